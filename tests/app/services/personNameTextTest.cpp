// personNameText: stored person names as the screens show them.
#include "personNameText.h"

#include <gtest/gtest.h>

namespace {

TEST(personNameTextTest, familyCommaTheOtherComponentsBlankOnesDropped)
{
    struct Case
    {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"Browse^Alice", "Browse, Alice"},
        {"Doe^John^Quincy^Dr^Jr", "Doe, John Quincy Dr Jr"},
        {"Doe^^Q", "Doe, Q"},                         // a blank middle component leaves no gap
        {"Smith", "Smith"},
        {"Smith^^^^", "Smith"},                       // trailing carets: no comma
        {"^Alice", "Alice"},                          // no family name: no leading comma
        {"^^^^", ""},                                 // every component blank
        {"", ""},
        {" Doe ^ John ", "Doe, John"},                // DICOM pads with spaces
        {"Yamada^Tarou=山田^太郎=やまだ^たろう", "Yamada, Tarou"},
        {"=山田^太郎", "山田, 太郎"},                   // only the ideographic form written
        {"^^^^=^^", ""},
        {"Müller^Jörg", "Müller, Jörg"},
        {"O'Neil-Smith^Mary Ann", "O'Neil-Smith, Mary Ann"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(personNameText::display(c.stored), c.shown) << '"' << c.stored << '"';
    }
}

} // namespace
