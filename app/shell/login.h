// login: the account layer: sign in, register, set a mail address with a
// verification code, change the password, ask for a password mail, sign
// out. One layer ("login_view") over the layout "login.csb" switches
// between five views built in code; it lives on top of the current screen
// or inside its own loginScene. Requests follow the online-service message
// convention (base64 JSON POSTs, "Status" "0" for success).
//
// The sign-in state lives in the settings store and is announced with
// NOTIFY_LOGIN_CHANGED (2034); the statics below let the re-login check and
// the home screen read and clear it without the screens.
//
// Clicks, by control name (every view's own controls carry user string "1"
// and go when the view changes):
//   "skip"              -> close (not in the scene, which has its back bar)
//   "new" / "setMail"   -> register view / set-mail view
//   "change"            -> change-password view, from the signed-in view only
//   "getCode"           -> "getCode" for the typed mail
//   "send"              -> register view: the privacy page; else "send"
//   "login"             -> by view: sign in, sign out, change, register, set mail
//   "goBack", back key  -> views 2-4: the base view; views 0-1: close
// Requests that show the busy indicator ("login", "register", "change",
// "setMail") remove it with any reply, failed or not.
//
// Owner: its parent (a screen, an NSResponseWindow, or loginScene). Its
// cleanup cancels its requests, so a closed layer gets no reply.
// Threads: the main loop only.
#pragma once

#include "UIControlBase.h"
#include "UIControlGenerater.h"
#include "UIHttpPhisical.h"
#include "UIJson.h"
#include "UILocalConfig.h"

#include "2d/Node.h"

#include <cstdint>
#include <string>

namespace cocos2d {
class Scene;
namespace ui {
class Button;
}
} // namespace cocos2d

class login : public cocos2d::Node,
              public NSUI::UIControlGenerater,
              public NSUI::UILocalConfig,
              public NSUI::UIControlBase,
              public NSUI::UIJson,
              public NSUI::UIHttpPhisical
{
public:
    enum class View : int
    {
        SIGN_IN = 0,
        SIGNED_IN = 1,
        CHANGE_PASSWORD = 2,
        REGISTER = 3,
        SET_MAIL = 4,
    };

    static constexpr const char* kLayerName = "login_view";
    static constexpr const char* kLayoutFile = "login.csb";
    static constexpr const char* kTranslationPrefix = "login.";
    static constexpr const char* kViewMark = "1";
    static constexpr float kMessageSeconds = 1.5f;
    static constexpr const char* kBadNameText = "The character in name must be A~Z or a~z or 0~9 or '.-_'";
    static constexpr const char* kBadPasswordText =
        "The character in password must be A~Z or a~z or 0~9 or '.-_'";

    // Adds a new layer to parent (the desktop layout), or pushes a
    // loginScene on a phone layout.
    static void open(cocos2d::Node* parent);
    // A new layer added to parent, its layout at parent's top centre,
    // showing the view of the sign-in state. Null when the layout is missing.
    static login* create(cocos2d::Node* parent);
    // A new layer filling size inside scene (below its back bar).
    static login* createInScene(cocos2d::Scene* scene, const cocos2d::Size& size);

    bool init() override;
    void cleanup() override;
    bool onResponseReturn() override;
    void onHttpResponse(NSUI::UIHttpResponse* response) override;

    // The click handler of every button of the layer.
    void onButtonClicked(cocos2d::Ref* sender);
    void showView(View view);
    // The signed-in view when "app_logined" is non-zero, else sign-in.
    void showBaseView();
    // Pops the scene, or removes the response window that holds the layer,
    // or the layer.
    void close();

    View getView() const { return _mode; }
    bool isInScene() const { return _inScene; }
    cocos2d::Node* getRoot() const { return _root; }
    const std::string& getVerifyCode() const { return _verifyCode; }

    // "app_logined" and "app_login_id", each "0" when not stored.
    static void getSavedLogin(std::string& logined, std::string& loginId);
    // The sign-in time in seconds since 1970. Until it is known (0 or 1) it is
    // read from "app_login_timestamp", or taken as the current time when that
    // is not stored, and then kept for the rest of the run.
    static uint32_t getLoginTimestamp();
    // Posts 2034 `NOTIFY_LOGIN_CHANGED` with -1 and no sender, and stores "app_logined" = "0".
    static void logout();

protected:
    login() = default;

private:
    void bindLayoutButtons();
    void removeViewControls();
    void addField(const std::string& name, const std::string& placeHolder, float fromTop, bool password,
                  const std::string& text = "");
    cocos2d::ui::Button* addButton(const std::string& name, const std::string& title, float fromTop);
    void showLayoutButtons(bool send, bool change);
    void setTitle(const std::string& text);
    // The trimmed text of a field of the view; "" when there is none.
    std::string fieldText(const std::string& name) const;
    void say(const std::string& languageKey);

    void signIn();
    void signOut();
    void changePassword();
    void registerAccount();
    void setMail();
    // "getCode" and "send": {"mail": the typed mail}, when it is one.
    void sendMailRequest(const char* tag, const char* path);
    bool isVerified(const std::string& code) const;
    void send(const char* tag, const char* path, const std::string& json, bool busy);

    void onReply(const std::string& tag, const std::string& reply);
    void onSignInReply(const std::string& reply);

    cocos2d::Node* _root = nullptr; // child of this layer
    View _mode = View::SIGN_IN;
    bool _inScene = false;
    std::string _verifyCode;
};
