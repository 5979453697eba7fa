/*
 * Checks that TextColumns::clip shortens the texts of a row so that each ends a gap before its
 * right-hand neighbour. The fixture builds a row of six texts, two of them far too long for their
 * columns. The tests clip the row and compare right edges with the left edge of the next item on
 * the same line, or with the row's own width where nothing follows.
 */
#include "TextColumns.h"

#include "2d/Node.h"
#include "ui/ImageView.h"
#include "ui/Text.h"

#include "HeadlessDirector.h"

#include <gtest/gtest.h>

#include <string>

using namespace cocos2d;
using NSUI::TextColumns;
using testing_support::HeadlessDirector;

namespace {

ui::Text* addText(Node* row, const std::string& value, Vec2 anchor, Vec2 position, float fontSize = 20.0f)
{
    ui::Text* text = ui::Text::create(value, "", fontSize);
    text->setAnchorPoint(anchor);
    text->setPosition(position);
    row->addChild(text);
    return text;
}

// The anchor is the share of the width that lies left of the position, so the rest lies right of
// it: anchor 0 gives x plus the whole width, anchor 1 gives x itself.
float rightOf(const ui::Text* text)
{
    return text->getPosition().x + (1.0f - text->getAnchorPoint().x) * text->getContentSize().width;
}

// A patient row as the list lays it out: name over id, description and date
// in a column further right, the counts right-aligned at the end.
class TextColumnsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        row = Node::create();
        row->retain();
        row->setContentSize(Size(1280, 100));
        name = addText(row, std::string(10000, 'W'), Vec2(0, 0.5f), Vec2(44, 70), 28);
        id = addText(row, "EXAMPLE001", Vec2(0, 0.5f), Vec2(44, 30));
        birthday = addText(row, "1970.01.01", Vec2(0, 0.5f), Vec2(240, 30));
        desc = addText(row, std::string(500, 'D'), Vec2(0, 0.5f), Vec2(512, 70), 22);
        date = addText(row, "2024.05.06", Vec2(0, 0.5f), Vec2(512, 30));
        counts = addText(row, "2-3-120", Vec2(1, 0.5f), Vec2(1200, 50), 22);
    }
    void TearDown() override { row->release(); }

    HeadlessDirector frames;
    Node* row = nullptr;
    ui::Text* name = nullptr;
    ui::Text* id = nullptr;
    ui::Text* birthday = nullptr;
    ui::Text* desc = nullptr;
    ui::Text* date = nullptr;
    ui::Text* counts = nullptr;
};

TEST_F(TextColumnsTest, LongTextsEndBeforeTheNextColumnAndShortOnesStayWhole)
{
    const Size countsBefore = counts->getContentSize();
    const Size idBefore = id->getContentSize();
    TextColumns::clip(row);

    EXPECT_LE(rightOf(name), desc->getPosition().x - TextColumns::kGap);
    EXPECT_TRUE(name->getLabel()->isEllipsized());
    EXPECT_EQ(name->getString().size(), 10000u) << "the stored value is untouched";

    // The counts are anchored at their right end, so their left edge is 1200 minus the width
    // measured before the clip.
    const float countsLeft = counts->getPosition().x - countsBefore.width;
    EXPECT_LE(rightOf(desc), countsLeft - TextColumns::kGap) << "the description stops before the counts";

    for (const ui::Text* whole : {id, birthday, date, counts}) {
        EXPECT_FALSE(whole->getLabel()->isEllipsized()) << whole->getString();
    }
    EXPECT_EQ(counts->getContentSize(), countsBefore);
    EXPECT_EQ(id->getContentSize(), idBefore);
}

TEST_F(TextColumnsTest, ALastColumnEndsAtTheRowsEdgeAndHiddenItemsDoNotLimit)
{
    counts->setVisible(false);
    TextColumns::clip(row);
    // With the counts hidden nothing follows the description, so the limit is the row's width of
    // 1280.
    EXPECT_LE(rightOf(desc), row->getContentSize().width);
    EXPECT_GT(rightOf(desc), 1100.0f) << "a hidden neighbour takes no room";

    // An item on another line is no neighbour: the id keeps its width under a
    // picture that stands beside the name only.
    auto* picture = ui::ImageView::create();
    picture->setContentSize(Size(30, 30));
    picture->setAnchorPoint(Vec2(0, 0.5f));
    // Centred on y 85 and 30 high, the picture covers y 70 to 100: it meets the name at y 70 and
    // clears the id at y 30.
    picture->setPosition(Vec2(150, 85));
    row->addChild(picture);
    id->setString(std::string(40, 'I'));
    TextColumns::clip(row);
    EXPECT_LE(rightOf(name), 150.0f - TextColumns::kGap);
    EXPECT_LE(rightOf(id), birthday->getPosition().x - TextColumns::kGap);
    // Ending past 150 proves that the id was cut for the birthday at x 240 and not for the
    // picture.
    EXPECT_GT(rightOf(id), 150.0f);
}

} // namespace
