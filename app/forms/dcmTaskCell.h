// dcmTaskCell: the cells of the send screen's task list, built from
// "dcmNodeSendInfo.csb" and refilled from a send or retrieve task: where it
// goes or comes from, what it carries, and its state ("Waiting", a
// percentage, "Done", or a retry button once it failed, beside "Failed: "
// and a send's reason in a smaller label of its own, "reason"). Used by
// dcmSend; main loop only.
#pragma once

#include "math/Size.h"

#include <functional>

namespace cocos2d {
class Node;
class Ref;
} // namespace cocos2d

namespace NSUI {
class NSTableViewCell;
}

class dcmTask;

class dcmTaskCell
{
public:
    static constexpr const char* kLayoutFile = "dcmNodeSendInfo.csb";
    static constexpr const char* kRetryName = "dcmNodeSend_retry";
    static constexpr const char* kReasonName = "reason";
    // Small enough for the longest reason to pass the task's address.
    static constexpr float kReasonFontSize = 16.0f;

    using Handler = std::function<void(cocos2d::Ref* sender)>;

    // A new cell; its retry button sits at retryZOrder and reports to onRetry.
    static NSUI::NSTableViewCell* create(const cocos2d::Size& size, int retryZOrder, const Handler& onRetry);
    static void fill(NSUI::NSTableViewCell* cell, dcmTask* task);
    // The layout inside a cell, or null.
    static cocos2d::Node* layoutOf(NSUI::NSTableViewCell* cell);
};
