// isNodeOverlay: what the two overlay widgets of a render window (corner
// texts and cine buttons) share: the notification id they follow and their
// kind, which the overlay actor reads when it lays its items out.
//
// Main loop only.
#pragma once

#include "NotificationIds.h"

namespace isImageSDK {

class isNodeOverlay
{
public:
    enum class Kind : int
    {
        Text = 1,
        Button = 2,
    };

    virtual ~isNodeOverlay() = default;

    unsigned int getCommandId() const { return _commandId; }
    Kind getKind() const { return _kind; }

protected:
    explicit isNodeOverlay(Kind kind) : _kind(kind) {}

    // CMD_OVERLAY_LABEL until content with a followed id arrives; no one posts it.
    unsigned int _commandId = NSUI::CMD_OVERLAY_LABEL;
    Kind _kind;
};

} // namespace isImageSDK
