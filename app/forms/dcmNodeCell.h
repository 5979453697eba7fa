// dcmNodeCell: the cells of the send screen's destination list, built from
// "dcmNodeInfo.csb" with a text field for the row where an address is typed,
// and refilled from a row by its kind: the typed-address row (its label, the
// field, a send button shown once the text changes), this device's row, or a
// known node with its device icon, Wi-Fi mark (green when seen in the last
// 10 s) and favourite star. Used by dcmSend; main loop only.
#pragma once

#include "math/Size.h"

#include <functional>
#include <string>

namespace cocos2d {
class Node;
class Ref;
} // namespace cocos2d

namespace NSUI {
class NSTableViewCell;
}

class dcmNodeObject;

class dcmNodeCell
{
public:
    static constexpr const char* kLayoutFile = "dcmNodeInfo.csb";
    static constexpr const char* kInputSendName = "dcmNode_send_input";
    static constexpr int kInputFieldTag = 101;

    using Handler = std::function<void(cocos2d::Ref* sender)>;

    // A new cell; its text field sits at fieldZOrder and reports each edit to
    // onEdited (the field is the sender).
    static NSUI::NSTableViewCell* create(const cocos2d::Size& size, int fieldZOrder, const Handler& onEdited);
    // Shows the row; the typed-address row's send button reports to onSend.
    static void fill(NSUI::NSTableViewCell* cell, dcmNodeObject* row, const cocos2d::Size& size, const Handler& onSend);
    // The layout inside a cell, or null.
    static cocos2d::Node* layoutOf(NSUI::NSTableViewCell* cell);
    // The Wi-Fi picture of a node last seen at stamp.
    static const char* wifiImage(const std::string& stamp);
    static const char* deviceImage(int device);
};
