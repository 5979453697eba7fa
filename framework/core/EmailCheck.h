// Checks of what a user types into the account screens. Pure functions: any thread.
#pragma once

#include <string>

namespace NSUI {

// Whether the whole text is an e-mail address: letters, digits, ".", "-" and
// "_" before "@"; then a label of letters and digits, a dot and 2-5 letters or
// digits, optionally one more dot and 2-5 letters or digits. A text longer
// than 254 characters is never an address.
bool isValidEmail(const std::string& text);

// Whether the text is non-empty and made only of letters, digits, ".", "-"
// and "_", however long.
bool isValidAccountCharacters(const std::string& text);

} // namespace NSUI
