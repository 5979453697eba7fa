/*
 * Builds the account layer's controls in code over a loaded layout and turns clicks into posted
 * JSON requests. A click goes through onButtonClicked, which picks the action from the button's
 * name and, for "login", from _mode. The action checks the typed fields and calls send; the reply
 * comes back through onHttpResponse to onReply, matched by the tag it was sent with. showView sets
 * _mode and rebuilds the controls, placing them by the content size of _root, so that size must be
 * final before the first view is shown. Sign-in state is kept in the settings store under the
 * "app_" keys, with the sign-in time also cached in a static.
 */
#include "login.h"

#include "AppConfig.h"
#include "loginScene.h"
#include "privacyScene.h"

#include "EmailCheck.h"
#include "NSActivity.h"
#include "NSHttpClient.h"
#include "NSNotificationCenter.h"
#include "NSResponseWindow.h"
#include "NSTextField.h"
#include "NotificationIds.h"
#include "StringUtil.h"
#include "TimeUtil.h"
#include "UIHttpResponse.h"

#include "2d/Scene.h"
#include "base/Director.h"
#include "base/base64.h"
#include "studio/CSLoader.h"
#include "ui/Button.h"
#include "ui/Helper.h"
#include "ui/ImageView.h"
#include "ui/Text.h"

#include <atomic>
#include <cstdlib>
#include <vector>

namespace {

// Becomes "1" when a sign-in is accepted and "0" on sign-out. showBaseView takes any stored value
// other than "0" as signed in.
constexpr const char* kLoginedKey = "app_logined";
constexpr const char* kLoginIdKey = "app_login_id";
// The nickname or mail as last typed for a sign-in, whether or not it was accepted; it fills the
// field the next time the sign-in view is built.
constexpr const char* kLoginStringKey = "app_login_string";
constexpr const char* kLoginTimeKey = "app_login_time";
// Seconds as decimal text, written by signIn and parsed back by getLoginTimestamp.
constexpr const char* kLoginTimestampKey = "app_login_timestamp";
constexpr const char* kNicknameKey = "app_login_nickname";

constexpr const char* kFieldImage = "UIRes/white.png";
constexpr const char* kButtonImage = "UIRes/blueBtn.png";
constexpr const char* kPrivacyLinkText = "View the Privacy Policy here";
const cocos2d::Size kFieldSize(400.0f, 44.0f);
constexpr float kButtonTitleSize = 22.0f;

// The requests that show the busy indicator until their reply.
bool showsIndicator(const std::string& tag)
{
    // Must name the same tags that are passed to send with busy set. A busy tag missing here would
    // leave the indicator up after its reply.
    return tag == "login" || tag == "register" || tag == "change" || tag == "setMail";
}

// Shared by all layers and the static getter; 0 stands for not read yet.
std::atomic<uint32_t> s_loginTimestamp{0};

// Both 0 and 1 count as unknown. Text that is not a number parses to 0, so such a setting is never
// taken for a kept time and is read again on the next call.
bool isKnown(uint32_t timestamp)
{
    return timestamp > 1;
}

} // namespace

// ---- Sign-in state ----------------------------------------------------------

void login::getSavedLogin(std::string& logined, std::string& loginId)
{
    logined = NSUI::UILocalConfig::getStringForKey(kLoginedKey, "0");
    loginId = NSUI::UILocalConfig::getStringForKey(kLoginIdKey, "0");
}

uint32_t login::getLoginTimestamp()
{
    const uint32_t kept = s_loginTimestamp.load();
    if (isKnown(kept)) {
        return kept;
    }
    // The current time serves as the default, so with nothing stored the first call fixes the
    // value. Later calls return that same number instead of moving with the clock, until signIn
    // replaces it.
    const std::string stored = NSUI::UILocalConfig::getStringForKey(kLoginTimestampKey, NSUI::getTimestampString());
    const auto timestamp = static_cast<uint32_t>(std::strtoul(stored.c_str(), nullptr, 10));
    s_loginTimestamp.store(timestamp);
    return timestamp;
}

// Clears the flag alone: the stored id, nickname and timestamp stay, so a reader has to test
// "app_logined" before using the id.
void login::logout()
{
    NSUI::NSNotificationCenter::getInstance()->postIntNotification(nullptr, NSUI::NOTIFY_LOGIN_CHANGED, -1, nullptr,
                                                                   NSUI::kFrameQueue);
    NSUI::UILocalConfig::setStringForKey(kLoginedKey, "0");
}

// ---- The layer ----------------------------------------------------------------

void login::open(cocos2d::Node* parent)
{
    AppConfig* config = AppConfig::getInstance();
    if (!config->isPhone) {
        create(parent);
        return;
    }
    loginScene::create();
}

login* login::create(cocos2d::Node* parent)
{
    auto* layer = new login();
    if (!layer->init()) {
        // Still owned here, since autorelease comes only after a successful init; deleting it
        // directly is therefore correct, and would be a double release further down.
        delete layer;
        return nullptr;
    }
    // Gives up the reference held from new, leaving the parent as the owner once addChild has
    // retained the layer.
    layer->autorelease();
    layer->enableAndroidReturnKey(true);
    layer->bindLayoutButtons();
    parent->addChild(layer);
    const cocos2d::Size area = parent->getContentSize();
    // Hangs the layout by the middle of its top edge. In a parent of 960 by 640 that point lands
    // on (480, 640), and the layout extends downwards from there.
    layer->_root->setAnchorPoint(cocos2d::Vec2(0.5f, 1.0f));
    layer->_root->setPosition(cocos2d::Vec2(area.width / 2, area.height));
    layer->showBaseView();
    return layer;
}

login* login::createInScene(cocos2d::Scene* scene, const cocos2d::Size& size)
{
    auto* layer = new login();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    layer->setContentSize(size);
    layer->setAnchorPoint(cocos2d::Vec2::ZERO);
    layer->setPosition(cocos2d::Vec2::ZERO);
    layer->_root->setAnchorPoint(cocos2d::Vec2::ZERO);
    layer->_root->setPosition(cocos2d::Vec2::ZERO);
    layer->_root->setContentSize(size);
    // init has already laid the layout out at its own size. The new size needs a second pass so
    // that the layout's children follow it.
    cocos2d::ui::Helper::doLayout(layer->_root);
    // Has to come after init, which resets it to false. From here on close pops the scene instead
    // of closing a form, and "skip" does nothing.
    layer->_inScene = true;
    layer->bindLayoutButtons();
    scene->addChild(layer);
    layer->showBaseView();
    return layer;
}

bool login::init()
{
    if (!cocos2d::Node::init()) {
        return false;
    }
    setName(kLayerName);
    setControlRoot(this);
    // cleanup cancels requests by this same owner, so it has to be in place before anything is
    // sent.
    setHttpOwner(this);
    _root = cocos2d::CSLoader::createNode(kLayoutFile);
    if (_root == nullptr) {
        return false;
    }
    cocos2d::ui::Helper::doLayout(_root);
    // Without a config object the layout simply keeps the texts stored in its file.
    if (AppConfig* config = AppConfig::getInstanceIfExists()) {
        config->translateNode(_root, kTranslationPrefix);
    }
    addChild(_root, 0, kLayoutFile);
    _inScene = false;
    return true;
}

// Runs when the layer is removed from its parent with cleanup. The null checks let it finish when
// the notification center or the HTTP client does not exist, and the base class call then stops
// the node's own actions and timers.
void login::cleanup()
{
    if (NSUI::NSNotificationCenter* center = NSUI::NSNotificationCenter::getInstanceIfExists()) {
        center->removeAllObservers(this);
    }
    if (NSUI::NSHttpClient* client = NSUI::NSHttpClient::getInstanceIfExists()) {
        client->cancelRequestsForOwner(getHttpOwner());
    }
    cocos2d::Node::cleanup();
}

// Called once per layer, because these three buttons belong to the layout file and survive view
// changes, unlike those made by addButton. A name that is missing from the layout, or is not a
// Button, is skipped. The listeners hold a bare this, so the buttons must not outlive the layer.
void login::bindLayoutButtons()
{
    for (const char* name : {"send", "change", "skip"}) {
        if (auto* button = dynamic_cast<cocos2d::ui::Button*>(_root->findChildByName(name))) {
            button->addClickEventListener([this](cocos2d::Ref* sender) { onButtonClicked(sender); });
        }
    }
}

void login::close()
{
    if (_inScene) {
        // The director lets the scene go when the next frame starts.
        cocos2d::Director* director = cocos2d::Director::getInstance();
        // popScene removes whichever scene is on top. If a reply closes the layer while the
        // privacy page is pushed over it, popping would take away that page, so nothing is done
        // then.
        if (director->getRunningScene() == getParent()) {
            director->popScene();
        }
        return;
    }
    // A click or a reply may close the layer: it returns through it.
    NSUI::NSResponseWindow::closeForm(this);
}

bool login::onResponseReturn()
{
    // These three views are one step away from a base view. showBaseView reads the flag again, so
    // going back from REGISTER normally lands on SIGN_IN, and from CHANGE_PASSWORD on SIGNED_IN.
    if (_mode == View::CHANGE_PASSWORD || _mode == View::REGISTER || _mode == View::SET_MAIL) {
        showBaseView();
    } else {
        close();
    }
    return true;
}

// ---- Views --------------------------------------------------------------------

void login::showBaseView()
{
    showView(getStringForKey(kLoginedKey, "0") != "0" ? View::SIGNED_IN : View::SIGN_IN);
}

// Rebuilds the view from nothing, so text typed into the previous fields is lost. The control
// names given here are the ones the action methods pass to fieldText and onButtonClicked compares,
// so both sides must change together. The bare numbers are distances from the top edge of _root
// down to a control's centre.
void login::showView(View view)
{
    _mode = view;
    removeViewControls();
    const std::string nickname = getStringForKey(kNicknameKey, "");
    switch (view) {
    case View::SIGN_IN:
        setTitle("");
        addField("email", "Nickname or Email", 110, false, getStringForKey(kLoginStringKey, ""));
        addField("password", "Password", 170, true);
        addButton("login", getLanguageString("login.login"), 260);
        addButton("new", getLanguageString("login.new"), 330);
        showLayoutButtons(true, false);
        break;
    case View::SIGNED_IN:
        setTitle(nickname);
        addButton("setMail", getLanguageString("login_set_mail"), 180);
        // Keeps the name "login" under a sign-out title; the click is told apart by _mode, not by
        // the name.
        addButton("login", getLanguageString("login.logout"), 340);
        showLayoutButtons(false, true);
        break;
    case View::CHANGE_PASSWORD:
        setTitle(nickname);
        addField("old", "Old password", 110, true);
        addField("password1", "New Password", 170, true);
        addField("password2", "Confirm Password", 230, true);
        addButton("login", getLanguageString("login.change"), 320);
        showLayoutButtons(false, false);
        break;
    case View::REGISTER:
        setTitle("");
        addField("email", "Optional, email to protect your password", 110, false);
        addField("confirm", "Verify Code", 170, false);
        addField("password", "Password", 230, true);
        addField("name", "Nickname", 290, false);
        addButton("login", getLanguageString("login.register"), 370);
        addButton("getCode", getLanguageString("login.getCode"), 440);
        showLayoutButtons(true, false);
        // Must follow showLayoutButtons, which sets the ordinary title on this same button. In
        // this view the button opens the privacy page.
        if (auto* link = dynamic_cast<cocos2d::ui::Button*>(_root->findChildByName("send"))) {
            link->setTitleText(kPrivacyLinkText);
        }
        break;
    case View::SET_MAIL:
        setTitle(nickname);
        addField("email", "Email to protect your password", 110, false);
        addField("confirm", "Verify Code", 170, false);
        addButton("getCode", getLanguageString("login.getCode"), 250);
        addButton("login", getLanguageString("login_setmail_btn"), 330);
        showLayoutButtons(false, false);
        break;
    }
}

void login::removeViewControls()
{
    // Collected first because removing a child changes the container being walked. Only direct
    // children of _root are examined, which is where addField and addButton put theirs.
    std::vector<cocos2d::Node*> marked;
    for (cocos2d::Node* child : _root->getChildren()) {
        if (child->getUserString() == kViewMark) {
            marked.push_back(child);
        }
    }
    // The clicked button may be among them: it lives until the frame ends.
    for (cocos2d::Node* child : marked) {
        child->retain();
        child->autorelease();
        child->removeFromParent();
    }
}

void login::addField(const std::string& name, const std::string& placeHolder, float fromTop, bool password,
                     const std::string& text)
{
    const cocos2d::Size area = _root->getContentSize();
    // The y axis points up, so the distance from the top is subtracted. In a root 600 high, a
    // field at 110 is centred on y 490 and covers 468 to 512; the next one at 170 covers 408 to
    // 452, leaving a gap of 16.
    const cocos2d::Vec2 centre(area.width / 2, area.height - fromTop);

    auto* ground = cocos2d::ui::ImageView::create(kFieldImage);
    // Without this the image would keep the size of its texture and ignore kFieldSize.
    ground->ignoreContentAdaptWithSize(false);
    ground->setContentSize(kFieldSize);
    ground->setPosition(centre);
    // The suffix keeps the background from being found under the field's own name, which fieldText
    // looks up.
    ground->setName(name + ".ground");
    ground->setUserString(kViewMark);
    _root->addChild(ground);

    // Comes to 384 by 36, a margin of 8 at each side and 4 above and below inside the background.
    const cocos2d::Size inner(kFieldSize.width - 16, kFieldSize.height - 8);
    NSUI::NSTextField* field = NSUI::NSTextField::create(placeHolder, inner);
    field->setName(name);
    field->setUserString(kViewMark);
    field->passwordEnabled = password;
    field->setAnchorPoint(cocos2d::Vec2(0.5f, 0.5f));
    field->setPosition(centre);
    if (!text.empty()) {
        field->setString(text);
    }
    // Order 1 draws the field above its background, which was added at order 0.
    _root->addChild(field, 1);
}

cocos2d::ui::Button* login::addButton(const std::string& name, const std::string& title, float fromTop)
{
    const cocos2d::Size area = _root->getContentSize();
    auto* button = cocos2d::ui::Button::create(kButtonImage);
    button->setName(name);
    button->setUserString(kViewMark);
    button->setPressedActionEnabled(true);
    button->setTitleText(title);
    button->setTitleFontSize(kButtonTitleSize);
    button->setPosition(cocos2d::Vec2(area.width / 2, area.height - fromTop));
    button->addClickEventListener([this](cocos2d::Ref* sender) { onButtonClicked(sender); });
    _root->addChild(button, 1);
    return button;
}

void login::showLayoutButtons(bool send, bool change)
{
    if (auto* link = dynamic_cast<cocos2d::ui::Button*>(_root->findChildByName("send"))) {
        link->setVisible(send);
        // Set on every view change, because REGISTER replaces the title with the privacy link text
        // and the next view has to get the usual one back.
        link->setTitleText(getLanguageString("login.send"));
    }
    if (cocos2d::Node* button = _root->findChildByName("change")) {
        button->setVisible(change);
    }
}

void login::setTitle(const std::string& text)
{
    if (auto* title = dynamic_cast<cocos2d::ui::Text*>(_root->findChildByName("title"))) {
        title->setString(text);
    }
}

// Trims passwords as well as names, so spaces at either end of a password are never sent. A name
// that the current view does not have gives an empty text, which the callers handle like an empty
// field.
std::string login::fieldText(const std::string& name) const
{
    auto* field = dynamic_cast<NSUI::NSTextField*>(_root->getChildByName(name));
    std::string text = field != nullptr ? field->getString() : std::string();
    return NSUI::trim(text);
}

void login::say(const std::string& languageKey)
{
    showMessage(getLanguageString(languageKey), kMessageSeconds);
}

// ---- Clicks -------------------------------------------------------------------

void login::onButtonClicked(cocos2d::Ref* sender)
{
    auto* node = dynamic_cast<cocos2d::Node*>(sender);
    if (node == nullptr) {
        return;
    }
    const std::string& name = node->getName();
    if (name == "skip") {
        if (!_inScene) {
            close();
        }
    } else if (name == "getCode") {
        sendMailRequest("getCode", "/lg/sdvr.php");
    } else if (name == "goBack") {
        onResponseReturn();
    } else if (name == "setMail") {
        showView(View::SET_MAIL);
    } else if (name == "new") {
        showView(View::REGISTER);
    } else if (name == "change") {
        if (_mode == View::SIGNED_IN) {
            showView(View::CHANGE_PASSWORD);
        }
    } else if (name == "send") {
        if (_mode == View::REGISTER) {
            cocos2d::Director::getInstance()->pushScene(privacyScene::create());
        } else {
            sendMailRequest("send", "/lg/sd.php");
        }
    } else if (name == "login") {
        switch (_mode) {
        case View::SIGN_IN: signIn(); break;
        case View::SIGNED_IN: signOut(); break;
        case View::CHANGE_PASSWORD: changePassword(); break;
        case View::REGISTER: registerAccount(); break;
        case View::SET_MAIL: setMail(); break;
        }
    }
}

void login::signIn()
{
    const std::string text = fieldText("email");
    const std::string password = fieldText("password");
    // An "@" decides how the text is used. "player.1" has none, so it is sent as "nickname" with
    // "ismail" "0"; text with one must pass the mail check and is sent as "mail" with "ismail"
    // "1".
    const bool isMail = text.find('@') != std::string::npos;
    if (isMail && !NSUI::isValidEmail(text)) {
        say("login_check_mail");
        return;
    }
    if (password.empty()) {
        say("login_input");
        return;
    }
    const std::string now = NSUI::getCurrentTimeString();
    const std::string seconds = NSUI::getTimestampString();
    // Stored when the attempt is made, before any answer. The flag, the user id and the nickname
    // wait for onSignInReply, so a refused attempt does not mark the user as signed in.
    setStringForKey(kLoginStringKey, text);
    setStringForKey(kLoginTimeKey, now);
    setStringForKey(kLoginTimestampKey, seconds);
    // Keeps the cache in step with the setting just written: once it holds a known time,
    // getLoginTimestamp no longer reads the store.
    s_loginTimestamp.store(static_cast<uint32_t>(std::strtoul(seconds.c_str(), nullptr, 10)));

    std::string json;
    setString(json, "ismail", isMail ? "1" : "0");
    setString(json, isMail ? "mail" : "nickname", text);
    setString(json, "password", password);
    setString(json, "loginTime", now);
    setString(json, "isMobile", "0");
    send("login", "/lg/lg.php", json, true);
}

// Purely local: no request is sent to the service. The value -1 announces a sign-out, where
// onSignInReply posts 1.
void login::signOut()
{
    NSUI::NSNotificationCenter::getInstance()->postIntNotification(this, NSUI::NOTIFY_LOGIN_CHANGED, -1, nullptr,
                                                                   NSUI::kFrameQueue);
    setStringForKey(kLoginedKey, "0");
    close();
}

void login::changePassword()
{
    const std::string old = fieldText("old");
    const std::string fresh = fieldText("password1");
    const std::string repeat = fieldText("password2");
    // Two empty new passwords are equal, so emptiness is tested separately and gets the same
    // message as a mismatch.
    if (fresh != repeat || fresh.empty()) {
        say("login_confirm_password");
    } else if (old.empty()) {
        say("login_input");
    } else if (!NSUI::isValidAccountCharacters(old)) {
        showMessage(kBadNameText, kMessageSeconds);
    } else if (!NSUI::isValidAccountCharacters(fresh)) {
        showMessage(kBadPasswordText, kMessageSeconds);
    } else {
        std::string json;
        setString(json, "old", old);
        setString(json, "new", fresh);
        // The form does not ask which account is meant; the nickname saved at the last accepted
        // sign-in identifies it.
        setString(json, "nickname", getStringForKey(kNicknameKey, ""));
        send("change", "/lg/cg.php", json, true);
    }
}

void login::registerAccount()
{
    const std::string mail = fieldText("email");
    const std::string name = fieldText("name");
    const std::string code = fieldText("confirm");
    const std::string password = fieldText("password");
    // The mail is optional. Left empty, both mail checks are passed over and only name and
    // password count; once something is typed, it must be a valid address and the code must match.
    // The first failing test decides the message, so only one is shown per click.
    if (!mail.empty() && !NSUI::isValidEmail(mail)) {
        say("login_check_mail");
    } else if (!mail.empty() && !isVerified(code)) {
        say("login_vcode_wrong");
    } else if (password.empty() || name.empty()) {
        say("login_input");
    } else if (!NSUI::isValidAccountCharacters(name)) {
        showMessage(kBadNameText, kMessageSeconds);
    } else if (!NSUI::isValidAccountCharacters(password)) {
        showMessage(kBadPasswordText, kMessageSeconds);
    } else {
        std::string json;
        setString(json, "mail", mail);
        setString(json, "nickname", name);
        setString(json, "password", password);
        send("register", "/lg/rg.php", json, true);
    }
}

void login::setMail()
{
    const std::string mail = fieldText("email");
    const std::string code = fieldText("confirm");
    // Unlike in registerAccount, an empty mail is not exempt here and goes through the same check
    // as any other text.
    if (!NSUI::isValidEmail(mail)) {
        say("login_check_mail");
    } else if (!isVerified(code)) {
        say("login_vcode_wrong");
    } else {
        std::string json;
        setString(json, "mail", mail);
        setString(json, "nickname", getStringForKey(kNicknameKey, ""));
        send("setMail", "/lg/sm.php", json, true);
    }
}

void login::sendMailRequest(const char* tag, const char* path)
{
    // SIGN_IN, REGISTER and SET_MAIL each have a field of this name, so one method serves them
    // all. In the sign-in view it may hold a nickname, which is then refused as a mail address.
    const std::string mail = fieldText("email");
    if (!NSUI::isValidEmail(mail)) {
        say("login_check_mail");
        return;
    }
    std::string json;
    setString(json, "mail", mail);
    // Sent without the busy indicator, in agreement with showsIndicator, which does not list
    // "getCode" or "send".
    send(tag, path, json, false);
}

bool login::isVerified(const std::string& code) const
{
    // No code has arrived yet: an empty typed code must not pass for it.
    return !_verifyCode.empty() && code == _verifyCode;
}

// The whole JSON text is base64 encoded as the request body, and onHttpResponse decodes the reply
// in the same way. The tag is the only link between a request and its branch in onReply, so a new
// request needs a matching branch there.
void login::send(const char* tag, const char* path, const std::string& json, bool busy)
{
    httpPost(AppConfig::getServerBaseUrl() + path, cocos2d::safeBase64EncodeString(json), tag, "", "");
    if (busy) {
        // Without a running scene there is nothing to show the indicator on; the request has been
        // sent all the same.
        if (cocos2d::Scene* scene = cocos2d::Director::getInstance()->getRunningScene()) {
            NSUI::NSActivity::getInstance(scene);
        }
    }
}

// ---- Replies ------------------------------------------------------------------

void login::onHttpResponse(NSUI::UIHttpResponse* response)
{
    const std::string& tag = response->getTag();
    // Comes before the failure test, whose early return would otherwise leave the indicator on
    // screen.
    if (showsIndicator(tag)) {
        NSUI::NSActivity::removeInstance();
    }
    // Both a completed transfer and code 200 are required, so an error page is never decoded as a
    // reply.
    if (!response->isSucceeded() || response->getResponseCode() != 200) {
        say("net_check_status");
        return;
    }
    onReply(tag, cocos2d::safeBase64DecodeString(response->getText()));
}

void login::onReply(const std::string& tag, const std::string& reply)
{
    const std::string status = getString(reply, "Status");
    if (tag == "change") {
        if (status == "0") {
            showView(View::SIGNED_IN);
            say("login_change_ok");
        } else {
            say("login_change_fail");
        }
    } else if (tag == "setMail") {
        if (status == "0") {
            say("login_setmail_ok");
            showBaseView();
        } else {
            say("net_check_status");
        }
    } else if (tag == "register") {
        if (status == "0") {
            say("login_reg_ok");
            // Registering does not sign the user in. The sign-in view opens with the text of the
            // last sign-in attempt, not with the name just registered.
            showView(View::SIGN_IN);
        } else {
            say(status == "1" ? "login_nickname_fail" : "net_check_status");
        }
    } else if (tag == "login") {
        onSignInReply(reply);
    } else if (tag == "getCode") {
        const std::string code = getString(reply, "code");
        // A refused or empty answer leaves a code received earlier in place. The code is held by
        // this layer only, so a newly opened one starts without any.
        if (status == "0" && !code.empty()) {
            _verifyCode = code;
            say("login_setmail_getcode");
        } else {
            say("login_check_mail");
        }
    } else if (tag == "send") {
        say(status == "0" ? "login_sendMail" : "login_check_mail");
    }
}

void login::onSignInReply(const std::string& reply)
{
    const std::string userId = getString(reply, "userid");
    // Success without a user id counts as a failure, so an empty "app_login_id" is never stored
    // next to a set flag.
    if (getString(reply, "Status") != "0" || userId.empty()) {
        say("login_login_fail");
        return;
    }
    // Posted with kFrameQueue ahead of the writes below. An observer called directly at this point
    // would still read the old flag and id from the settings.
    NSUI::NSNotificationCenter::getInstance()->postIntNotification(this, NSUI::NOTIFY_LOGIN_CHANGED, 1, nullptr,
                                                                   NSUI::kFrameQueue);
    setStringForKey(kLoginedKey, "1");
    setStringForKey(kLoginIdKey, userId);
    // Taken from the reply rather than the typed text, which may have been a mail address. It
    // becomes the title of the signed-in views and names the account in the "change" and "setMail"
    // requests.
    setStringForKey(kNicknameKey, getString(reply, "nickname"));
    close();
}
