// Dates as the study screens show them, and the query records' date and time.
#include "dicomDateText.h"
#include "findSeriesRecord.h"
#include "findStudyRecord.h"

#include <gtest/gtest.h>

TEST(dicomDateTextTest, OnlyEightCharacterDatesAreDotted)
{
    // Length alone decides, not content. The last entry has eight characters, so it is cut 4-2-2
    // into "2020", ".0" and "1.", which joined by dots gives "2020..0.1.".
    const std::vector<std::pair<std::string, std::string>> table = {
        {"20200102", "2020.01.02"}, {"2020010", "2020010"}, {"202001021", "202001021"}, {"", ""}, {"2020.01.", "2020..0.1."}};
    for (const auto& [date, shown] : table) {
        EXPECT_EQ(dicomDateText::dottedDate(date), shown) << date;
    }
}

TEST(dicomDateTextTest, QueryDateAndTimeAreRewrittenFromFourteenCharacters)
{
    // Date and time are joined first, then the first 14 characters are used: the fraction in
    // "101112.345" drops off, while "20200102" with "1011" makes only 12 and stays undotted.
    const std::vector<std::tuple<std::string, std::string, std::string>> table = {
        {"20200102", "101112", "2020.01.02 10:11:12"},
        {"20200102", "101112.345", "2020.01.02 10:11:12"},
        {"20200102", "1011", "202001021011"},
        {"", "", ""},
        {"20200102101112", "", "2020.01.02 10:11:12"},
    };
    for (const auto& [date, time, shown] : table) {
        EXPECT_EQ(dicomDateText::joinQueryDateTime(date, time), shown) << date << "+" << time;
    }
    findStudyRecord* study = findStudyRecord::create();
    study->setDateTime("19991231", "235959");
    EXPECT_EQ(study->dateTime, "1999.12.31 23:59:59");
    findSeriesRecord* series = findSeriesRecord::create();
    series->setDateTime("1999", "12");
    // Six characters in all, so the two parts are merely joined.
    EXPECT_EQ(series->dateTime, "199912");
}
