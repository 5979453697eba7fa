/*
 * Cuts date and time texts by character position alone, without checking that they hold digits.
 */
#include "dicomDateText.h"

namespace dicomDateText {

std::string dottedDate(const std::string& date)
{
    if (date.size() != 8) {
        return date;
    }
    return date.substr(0, 4) + "." + date.substr(4, 2) + "." + date.substr(6, 2);
}

std::string joinQueryDateTime(const std::string& date, const std::string& time)
{
    const std::string joined = date + time;
    if (joined.size() < 14) {
        return joined;
    }
    // 20240131 with 093005.25 gives 2024.01.31 09:30:05; the length test above keeps each substr
    // start inside the text.
    return joined.substr(0, 4) + "." + joined.substr(4, 2) + "." + joined.substr(6, 2) + " " + joined.substr(8, 2) +
           ":" + joined.substr(10, 2) + ":" + joined.substr(12, 2);
}

} // namespace dicomDateText
