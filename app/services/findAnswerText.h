// findAnswerText: values read from a query answer as the DICOM library prints
// it, one element per line: "(0010,0010) PN [Doe^John]   # 8, 1 PatientName".
// A value is what stands between "[" and the next "]" on the element's own
// line; an empty element ("(0008,0080) LO (no value available)") or a missing
// one reads as "". Tags are "gggg,eeee" in lower-case hexadecimal, as printed.
// Pure functions, any thread.
#pragma once

#include <string>

namespace findAnswerText {

bool containsTag(const std::string& answer, const std::string& tag);
std::string valueOf(const std::string& answer, const std::string& tag);

} // namespace findAnswerText
