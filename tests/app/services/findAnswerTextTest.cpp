// Values read from an answer as DCMTK prints it: only from the tag's own line.
#include "findAnswerText.h"

#include <gtest/gtest.h>

TEST(findAnswerTextTest, ValueStandsOnTheTagsOwnLine)
{
    const std::string answer = "# Dicom-Data-Set\n"
                               "(0008,0020) DA [20240102]                               #   8, 1 StudyDate\n"
                               "(0008,0080) LO (no value available)                     #   0, 0 InstitutionName\n"
                               "(0008,1030) LO [Study of A1]                            #  12, 1 StudyDescription\n"
                               "(0010,0010) PN [M\xc3\xbcller^Anna]                          #  12, 1 PatientName\n"
                               "(0020,000d) UI [1.2.826.0.1.2]                          #  14, 1 StudyInstanceUID";
    EXPECT_EQ(findAnswerText::valueOf(answer, "0008,0020"), "20240102");
    EXPECT_EQ(findAnswerText::valueOf(answer, "0008,0080"), "");
    EXPECT_EQ(findAnswerText::valueOf(answer, "0008,1030"), "Study of A1");
    EXPECT_EQ(findAnswerText::valueOf(answer, "0010,0010"), "M\xc3\xbcller^Anna");
    EXPECT_EQ(findAnswerText::valueOf(answer, "0020,000d"), "1.2.826.0.1.2");
    EXPECT_EQ(findAnswerText::valueOf(answer, "0010,0020"), "");
    EXPECT_TRUE(findAnswerText::containsTag(answer, "0010,0010"));
    EXPECT_FALSE(findAnswerText::containsTag(answer, "0008,0060"));
    EXPECT_EQ(findAnswerText::valueOf("(0008,0080) LO [unclosed\n(0010,0010) PN [A]", "0008,0080"), "");
}

// A peer's text that holds a tag, and a sequence item's element, are not the
// element: a study answer stays a study answer with its own values.
TEST(findAnswerTextTest, OnlyTopLevelElementLinesCount)
{
    const std::string answer =
        "# Dicom-Data-Set\n"
        "(0008,1030) LO [(0008,0060) CS [CT] 0010,0020]           #  30, 1 StudyDescription\n"
        "(0008,1110) SQ (Sequence with explicit length #=1)      #  20, 1 ReferencedStudySequence\n"
        "  (fffe,e000) na (Item with explicit length #=1)          #  12, 1 Item\n"
        "    (0010,0020) LO [nested]                               #   6, 1 PatientID\n"
        "  (fffe,e00d) na (ItemDelimitationItem for re-encoding)   #   0, 0 ItemDelimitationItem\n"
        "(0010,0010) PN [Doe^Jane]                               #   8, 1 PatientName\n"
        "(0010,0020) LO [P-7]                                    #   4, 1 PatientID";
    EXPECT_FALSE(findAnswerText::containsTag(answer, "0008,0060"));
    EXPECT_TRUE(findAnswerText::containsTag(answer, "0010,0010"));
    EXPECT_EQ(findAnswerText::valueOf(answer, "0010,0020"), "P-7");
    EXPECT_EQ(findAnswerText::valueOf(answer, "0008,0060"), "");
    EXPECT_EQ(findAnswerText::valueOf(answer, "0010,0010"), "Doe^Jane");
}
