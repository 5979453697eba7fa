// Values read from an answer as DCMTK prints it: only from the tag's own line.
#include "findAnswerText.h"

#include <gtest/gtest.h>

// Puts one printed answer through findAnswerText and compares the bracketed values, the empty
// result for a tag with no value or no line, and the presence check.
TEST(findAnswerTextTest, ValueStandsOnTheTagsOwnLine)
{
    // The last line has no closing newline, so the lookup of 0020,000d also covers a value at the
    // very end of the text.
    const std::string answer = "# Dicom-Data-Set\n"
                               "(0008,0020) DA [20240102]                               #   8, 1 StudyDate\n"
                               "(0008,0080) LO (no value available)                     #   0, 0 InstitutionName\n"
                               "(0008,1030) LO [Study of A1]                            #  12, 1 StudyDescription\n"
                               "(0010,0010) PN [M\xc3\xbcller^Anna]                          #  12, 1 PatientName\n"
                               "(0020,000d) UI [1.2.826.0.1.2]                          #  14, 1 StudyInstanceUID";
    EXPECT_EQ(findAnswerText::valueOf(answer, "0008,0020"), "20240102");
    // This tag has a line, but its placeholder stands in parentheses, so nothing is returned.
    EXPECT_EQ(findAnswerText::valueOf(answer, "0008,0080"), "");
    EXPECT_EQ(findAnswerText::valueOf(answer, "0008,1030"), "Study of A1");
    EXPECT_EQ(findAnswerText::valueOf(answer, "0010,0010"), "M\xc3\xbcller^Anna");
    EXPECT_EQ(findAnswerText::valueOf(answer, "0020,000d"), "1.2.826.0.1.2");
    EXPECT_EQ(findAnswerText::valueOf(answer, "0010,0020"), "");
    EXPECT_TRUE(findAnswerText::containsTag(answer, "0010,0010"));
    EXPECT_FALSE(findAnswerText::containsTag(answer, "0008,0060"));
    // The missing bracket must not be borrowed from the PatientName line below.
    EXPECT_EQ(findAnswerText::valueOf("(0008,0080) LO [unclosed\n(0010,0010) PN [A]", "0008,0080"), "");
}
