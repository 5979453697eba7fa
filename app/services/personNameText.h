// personNameText: a stored person name as the screens show it. DICOM writes
// "Family^Given^Middle^Prefix^Suffix" (with "=" before ideographic and
// phonetic forms); people read "Family, Given Middle Prefix Suffix". The
// patient rows, the query rows and the send and share titles show names
// through this one rule; stored values keep their carets. Pure, any thread.
#pragma once

#include <string>

namespace personNameText {

// The first non-empty form: its family name, ", ", then the other
// components joined by spaces, blank ones dropped ("Doe^^Q" -> "Doe, Q");
// without a family name the others alone; "" when every component is blank.
std::string display(const std::string& stored);

} // namespace personNameText
