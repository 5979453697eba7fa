// Date and time texts as the study screens show them: DICOM's "YYYYMMDD"
// dotted, and a query answer's date and time joined. Pure functions, any thread.
#pragma once

#include <string>

namespace dicomDateText {

// An eight-character date "YYYYMMDD" becomes "YYYY.MM.DD"; any other text is
// returned unchanged.
std::string dottedDate(const std::string& date);

// date + time; when that has at least 14 characters, its first 14 are
// rewritten "YYYY.MM.DD hh:mm:ss" (the rest dropped), else it is returned
// unchanged.
std::string joinQueryDateTime(const std::string& date, const std::string& time);

} // namespace dicomDateText
