// NSPlaceholderTarget: what the language table needs of a text field to
// translate it: a placeholder text to set and show. The text field of the
// widget kit implements it, so the core never depends on the widgets.
//
// Main thread only.
#pragma once

#include <string>

namespace NSUI {

class NSPlaceholderTarget
{
public:
    virtual ~NSPlaceholderTarget() = default;
    // Sets the placeholder and shows it at once when the field is empty.
    virtual void setTranslatedPlaceholder(const std::string& text) = 0;
};

} // namespace NSUI
