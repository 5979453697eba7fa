// importSummary: the panel that tells what an import did once it ends:
// how many files were stored, how many the store held already, what was
// skipped and why, what failed and the first reason. A full disk says so and
// stays until "OK" is pressed, since the user may be about to delete the
// source; any other summary also goes by itself after kShowSeconds.
//
// Event sequence -> what fires
//   show(parent, result)             -> panel on top of parent; an earlier one replaced
//   "OK" pressed                     -> panel removed
//   kShowSeconds pass, disk not full -> panel removed
//
// Owner: the screen it is shown on. Main loop only.
#pragma once

#include "importResult.h"

#include "ui/Layout.h"

#include <string>

class importSummary : public cocos2d::ui::Layout
{
public:
    static constexpr const char* kName = "importSummary";
    static constexpr const char* kTextName = "importSummary.text";
    static constexpr const char* kOkName = "importSummary.ok";
    static constexpr float kShowSeconds = 12.0f;
    static constexpr int kZOrder = 10400; // below the busy indicator

    // The lines the panel shows for result.
    static std::string describe(const importResult& result);
    // The panel on parent, replacing one shown there before.
    static importSummary* show(cocos2d::Node* parent, const importResult& result);

    const std::string& getText() const { return _text; }
    bool staysUntilDismissed() const { return _staysUntilDismissed; }
    // Hides the panel and removes it on the next frame.
    void dismiss();

protected:
    importSummary() = default;
    bool initWith(const importResult& result, const cocos2d::Size& window);

private:
    std::string _text;
    bool _staysUntilDismissed = false;
};
