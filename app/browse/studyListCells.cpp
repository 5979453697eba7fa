/*
 * Fills the table cells of the study list and its protocol strip from their row objects. Both fill
 * functions build a cell's children on first use, find them again by tag when the cell comes back,
 * and then write the current row's values over the old ones. No state is kept here: what a cell
 * already holds is read from its children, so the tags must stay distinct within one cell.
 */
#include "studyListCells.h"

#include "AppConfig.h"

#include "NSSpriteView.h"
#include "NSTableViewCell.h"
#include "TextColumns.h"

#include "2d/Label.h"
#include "2d/Sprite.h"
#include "studio/CSLoader.h"
#include "ui/Helper.h"
#include "ui/Text.h"

#include <cstdio>

namespace {

std::string formatInt(int value)
{
    // The longest 32-bit value, "-2147483648", needs 12 bytes with its terminator, so 16 are
    // enough.
    char text[16];
    std::snprintf(text, sizeof(text), "%i", value);
    return text;
}

void setText(cocos2d::Node* layout, const char* name, const std::string& text)
{
    // A layout without this name, or with another node type under it, is skipped silently.
    if (auto* label = dynamic_cast<cocos2d::ui::Text*>(layout->getChildByName(name))) {
        label->setString(text);
    }
}

// The patient rows' arrow, centred in the right-most units that open the viewer.
void showOpenArrow(cocos2d::Node* layout, const cocos2d::Size& size)
{
    cocos2d::Node* arrow = layout->getChildByName(studyList::kOpenArrowName);
    if (arrow == nullptr) {
        arrow = cocos2d::Sprite::create(studyList::kOpenArrowImage);
        if (arrow == nullptr) {
            return;
        }
        arrow->setName(studyList::kOpenArrowName);
        arrow->setAnchorPoint(cocos2d::Vec2(0.5f, 0.5f));
        layout->addChild(arrow);
    }
    // Placed on each fill, so a reused row follows the size passed in. A row 600 wide puts the
    // centre at 568, the middle of the zone from 536 to 600.
    arrow->setPosition(cocos2d::Vec2(size.width - studyList::kOpenZoneWidth / 2, size.height / 2));
}

} // namespace

void studyListCells::fillStudyCell(NSUI::NSTableViewCell* cell, studyList::listObject* row, const cocos2d::Size& size)
{
    const bool series = row->isSeries();
    const int wanted = series ? studyList::kSeriesLayoutTag : studyList::kHeaderLayoutTag;
    const int other = series ? studyList::kHeaderLayoutTag : studyList::kSeriesLayoutTag;
    // A reused cell may hold the other kind's layout; left in place, it would show beneath the new
    // one.
    if (cocos2d::Node* stale = cell->getChildByTag(other)) {
        stale->removeFromParent();
    }
    cocos2d::Node* layout = cell->getChildByTag(wanted);
    if (layout == nullptr) {
        layout = cocos2d::CSLoader::createNode(series ? studyList::kSeriesLayoutFile : studyList::kHeaderLayoutFile);
        if (layout == nullptr) {
            // The cell stays without a layout, and the next fill tries again.
            return;
        }
        layout->setAnchorPoint(cocos2d::Vec2::ZERO);
        layout->setPosition(cocos2d::Vec2::ZERO);
        layout->setContentSize(size);
        // Needs the content size set just above, since children are arranged against it.
        cocos2d::ui::Helper::doLayout(layout);
        if (AppConfig* config = AppConfig::getInstance()) {
            config->translateNode(layout, "");
        }
        cell->addChild(layout, 0, wanted);
    }
    if (series) {
        showOpenArrow(layout, size);
        setText(layout, "id", row->seriesNumber);
        setText(layout, "seriesPara", row->seriesPara);
        // 512 columns, 512 rows and 30 images read "512x512 of 30".
        setText(layout, "imageDesc",
                formatInt(row->columns) + "x" + formatInt(row->rows) + " of " + formatInt(row->imageNumber));
        setText(layout, "hospital", row->hospital);
        setText(layout, "modality", row->modality);
        setText(layout, "seriesDesc", row->seriesDesc);
    } else {
        setText(layout, "id", row->studyIDHospital);
        setText(layout, "time", row->studyDate);
        setText(layout, "desc", row->studyDesc);
    }
    // Comes last because it must work on the texts of this fill.
    NSUI::TextColumns::clip(layout);
}

void studyListCells::fillProtocolCell(NSUI::NSTableViewCell* cell, studyList::protocalObject* item, const cocos2d::Size& size)
{
    auto* picture = dynamic_cast<NSUI::NSSpriteView*>(cell->getChildByTag(studyList::kProtocolPictureTag));
    auto* label = dynamic_cast<cocos2d::Label*>(cell->getChildByTag(studyList::kProtocolLabelTag));
    if (picture == nullptr) {
        const float pictureHeight = size.height - studyList::kProtocolLabelSpace;
        picture = NSUI::NSSpriteView::create();
        // The cell takes the touches: a protocol is chosen by tapping it.
        picture->setTouchEnabled(false);
        picture->setContentSize(cocos2d::Size(studyList::kProtocolCellSide, pictureHeight));
        picture->setAnchorPoint(cocos2d::Vec2(0.5f, 0.5f));
        // In a cell 100 high the picture is 60 high and centred at 60, so it spans 30 to 90 and
        // leaves the bottom 30 to the label, centred at 15.
        picture->setPosition(cocos2d::Vec2(size.width / 2, pictureHeight / 2 + 30.0f));
        cell->addChild(picture, 0, studyList::kProtocolPictureTag);
    }
    if (label == nullptr) {
        label = cocos2d::Label::createWithSystemFont("", "", studyList::kProtocolFontSize);
        label->setAnchorPoint(cocos2d::Vec2(0.5f, 0.5f));
        label->setPosition(cocos2d::Vec2(size.width / 2, 15.0f));
        cell->addChild(label, 1, studyList::kProtocolLabelTag);
    }
    // Set on every fill, as a reused cell still shows its previous protocol.
    picture->setImageFile(item->type);
    label->setString(item->title);
}
