/*
 * Builds up to four corner blocks of texts and buttons plus four edge letters, and adds them to
 * the render window through the base class's node list. Adding an item first makes the corner's
 * container and current row if they are missing, then appends to that row. Items are retained in
 * one flat list, which relayout and the tag update walk without regard to corners; containers,
 * rows and letters are plain pointers that are valid only while their nodes are attached. So
 * clearItems has to detach the nodes and forget the pointers together. Attaching to a window
 * starts from an empty layout.
 */
#include "isActorOverlay.h"

#include "isNodeOverlaySprite.h"
#include "isNodeOverlayText.h"
#include "isRenderWindow.h"

#include "NSLayout.h"
#include "NSNotificationCenter.h"
#include "NSNotificationData.h"
#include "NotificationIds.h"
#include "UIJson.h"

#include "platform/Device.h"
#include "ui/Margin.h"

#include <algorithm>

namespace isImageSDK {

namespace {

using LayoutType = cocos2d::ui::Layout::Type;

// The corner texts that take their value from the DICOM tags of a 9084.
struct CornerTag
{
    unsigned int id;
    const char* key;
};

// Pairs a text's content id with the JSON key it reads. applyCornerTags takes the first row whose
// id matches, so each id should stand here once.
constexpr CornerTag kCornerTags[] = {
    {NSUI::CMD_OVERLAY_EXAM, "studyID"},       {NSUI::CMD_OVERLAY_SERIES, "seriesID"},
    {NSUI::CMD_OVERLAY_EDGE_1, "hospital"},    {NSUI::CMD_OVERLAY_EDGE_2, "seriesTime"},
    {NSUI::CMD_OVERLAY_EDGE_3, "patient"},     {NSUI::CMD_OVERLAY_EDGE_4, "patientInfo"},
    {NSUI::CMD_OVERLAY_TEXT_9083, "imageDesc"},
};

// The search order of findItem.
constexpr int kSearchOrder[] = {isActorOverlay::kTopLeft, isActorOverlay::kBottomLeft, isActorOverlay::kTopRight,
                                isActorOverlay::kBottomRight};

bool isLeftCorner(int corner)
{
    return corner == isActorOverlay::kTopLeft || corner == isActorOverlay::kBottomLeft;
}

// Half the window's width, truncated; the initial width for a window too
// narrow to hold a corner.
int halfWidthOf(isRenderWindow* window)
{
    // A width of 1023 gives 511.5 and so 511; a width of 1 gives 0 and falls back to 100, so rows
    // never get a zero width.
    const int half = static_cast<int>(window->getContentSize().width * 0.5f);
    return half >= 1 ? half : isActorOverlay::kInitialHalfWidth;
}

} // namespace

isActorOverlay* isActorOverlay::create()
{
    auto* actor = new isActorOverlay();
    if (!actor->init()) {
        delete actor;
        return nullptr;
    }
    actor->autorelease();
    return actor;
}

isActorOverlay::~isActorOverlay()
{
    isActorObject::cleanup();
    // The observers capture this object by plain pointer, so they must be gone before it is.
    dropObservers();
    clearItems();
}

bool isActorOverlay::init()
{
    if (!isActorObject::init()) {
        return false;
    }
    _fontSize = kInitialFontSize;
    _rowHeight = kInitialRowHeight;
    _halfWidth = kInitialHalfWidth;
    clearItems();
    return true;
}

void isActorOverlay::cleanup()
{
    isActorObject::cleanup();
    dropObservers();
    clearItems();
}

void isActorOverlay::dropObservers()
{
    if (auto* centre = NSUI::NSNotificationCenter::getInstanceIfExists()) {
        centre->removeAllObservers(this);
    }
}

void isActorOverlay::attachToWindow(isRenderWindow* window)
{
    isActorObject::attachToWindow(window);
    clearItems();
    // Attaching a second time would otherwise register the same two ids twice and handle each
    // notification twice.
    dropObservers();
    if (getWindow() == nullptr) {
        return;
    }
    NSUI::NSNotificationCenter* centre = NSUI::NSNotificationCenter::getInstance();
    for (unsigned int id : {NSUI::CMD_OVERLAY_EDGES, NSUI::CMD_OVERLAY_TAGS}) {
        // The window is the scope, so this actor answers for its own pane only. Both ids share one
        // handler, which tells them apart by the id it is given.
        centre->addObserver(
            this, getWindow(),
            [this](cocos2d::Ref* sender, unsigned int heardId, NSUI::NSNotificationData* data) {
                onNotification(sender, heardId, data);
            },
            id);
    }
    _halfWidth = halfWidthOf(getWindow());
}

void isActorOverlay::clearItems()
{
    // The nodes are taken off the window before the pointers are cleared, as the letters and
    // corners hold no references of their own. The items list is emptied too, each item losing the
    // reference taken when it was added.
    detachFromWindow();
    _letters.fill(nullptr);
    for (Corner& corner : _corners) {
        corner = Corner();
    }
    // The items went with their containers; holding them would let a later
    // relayout or 9084 reach texts no one shows.
    for (cocos2d::Node* item : _items) {
        item->release();
    }
    _items.clear();
}

int isActorOverlay::slotOf(int corner)
{
    switch (corner) {
    case kTopLeft:
        return 0;
    case kTopRight:
        return 1;
    case kBottomLeft:
        return 2;
    // Any number other than 1, 3 or 7 lands in the bottom right, so the result is a valid index
    // for every input.
    default:
        return 3;
    }
}

NSUI::NSLayout* isActorOverlay::getContainer(int corner) const
{
    return _corners[slotOf(corner)].container;
}

const std::vector<NSUI::NSLayout*>& isActorOverlay::getRows(int corner) const
{
    return _corners[slotOf(corner)].rows;
}

int isActorOverlay::getRowCount(int corner) const
{
    return _corners[slotOf(corner)].rowCount;
}

NSUI::NSLayout* isActorOverlay::makeRow(int corner)
{
    NSUI::NSLayout* row = NSUI::NSLayout::create();
    // Right corners pack from the right, so the first item added to a row sits at the outer edge
    // of the pane.
    row->setLayoutType(isLeftCorner(corner) ? LayoutType::ROW_FROM_LEFT : LayoutType::ROW_FROM_RIGHT);
    row->setContentSize(cocos2d::Size(static_cast<float>(_halfWidth), static_cast<float>(_rowHeight)));
    return row;
}

void isActorOverlay::sizeContainer(Corner& corner)
{
    // rowCount is one less than the number of rows, hence the plus one: with a row height of 34, a
    // rowCount of 0 gives 34 and a rowCount of 2 gives 102.
    corner.container->setContentSize(cocos2d::Size(static_cast<float>(_halfWidth),
                                                   static_cast<float>((corner.rowCount + 1) * _rowHeight)));
}

int isActorOverlay::getRow(int cornerNumber)
{
    Corner& corner = _corners[slotOf(cornerNumber)];
    bool madeContainer = false;
    if (corner.container == nullptr) {
        corner.container = NSUI::NSLayout::create();
        // An unlisted number such as 5 shares the bottom right slot, so its alignment is turned
        // into 9 to match; otherwise the first caller's number would decide where the shared
        // container goes.
        corner.container->setRelativeLayout(slotOf(cornerNumber) == 3 ? kBottomRight : cornerNumber, "",
                                            cocos2d::ui::Margin());
        madeContainer = true;
    }
    if (corner.currentRow == nullptr) {
        corner.currentRow = makeRow(cornerNumber);
        corner.rows.push_back(corner.currentRow);
        corner.rowCount = 0;
        corner.itemsInRow = 0;
        corner.container->addChild(corner.currentRow);
    }
    // Done after the row block because sizeContainer reads rowCount, which that block has just set
    // to 0. The container thus enters the window with its first row and its size in place.
    if (madeContainer) {
        corner.container->setLocalZOrder(kZOrder);
        corner.container->setLayoutType(LayoutType::VERTICAL);
        sizeContainer(corner);
        addNode(corner.container);
    }
    return corner.rowCount;
}

void isActorOverlay::newRow(int cornerNumber)
{
    // The bottom right stays at the single row getRow makes for it.
    if (cornerNumber != kTopLeft && cornerNumber != kTopRight && cornerNumber != kBottomLeft) {
        return;
    }
    Corner& corner = _corners[slotOf(cornerNumber)];
    if (corner.currentRow == nullptr) {
        // The corner's first row: no blank row above the items to come.
        getRow(cornerNumber);
        return;
    }
    corner.currentRow = makeRow(cornerNumber);
    corner.rows.push_back(corner.currentRow);
    corner.container->addChild(corner.currentRow);
    // Raised before sizeContainer so the height includes the new row: the second row makes
    // rowCount 1 and the container two rows high.
    corner.rowCount += 1;
    corner.itemsInRow = 0;
    sizeContainer(corner);
}

isNodeOverlayText* isActorOverlay::addText(int cornerNumber, const std::string& text)
{
    getRow(cornerNumber);
    Corner& corner = _corners[slotOf(cornerNumber)];
    isNodeOverlayText* item = isNodeOverlayText::create();
    corner.currentRow->addChild(item);
    corner.itemsInRow += 1;
    item->setScope(getWindow());
    // The label id is not in kCornerTags, so a text made here keeps its value through tag updates
    // until its content id is changed to one of the listed ids.
    item->setContent(text, "", "", NSUI::CMD_OVERLAY_LABEL, false);
    item->setFontSize(static_cast<float>(_fontSize));
    // A corner text never reaches across the pane into the other corner's
    // texts: a long patient name ends in an ellipsis instead.
    item->setEllipsisWidth(static_cast<float>(_halfWidth));
    // This reference belongs to _items and is given back in clearItems; the row holds its own as
    // parent.
    item->retain();
    _items.push_back(item);
    return item;
}

isNodeOverlaySprite* isActorOverlay::addTopRightButton()
{
    getRow(kTopRight);
    Corner& corner = _corners[slotOf(kTopRight)];
    isNodeOverlaySprite* button = isNodeOverlaySprite::create();
    corner.currentRow->addChild(button);
    corner.itemsInRow += 1;
    button->setScope(getWindow());
    // Icons take the row height, so relayout has to resize them whenever the font, and with it the
    // row, changes.
    button->setIconSize(static_cast<float>(_rowHeight));
    button->retain();
    _items.push_back(button);
    return button;
}

cocos2d::Node* isActorOverlay::findItem(const std::string& name) const
{
    for (int cornerNumber : kSearchOrder) {
        const NSUI::NSLayout* container = _corners[slotOf(cornerNumber)].container;
        if (container == nullptr) {
            continue;
        }
        if (cocos2d::Node* found = container->findChildByName(name)) {
            return found;
        }
    }
    return nullptr;
}

void isActorOverlay::setItemVisible(const std::string& name, bool visible)
{
    // Every container in findItem's order: stopping at the first container
    // that exists would never reach the top-right cine buttons, as the top
    // left always exists.
    if (cocos2d::Node* item = findItem(name)) {
        item->setVisible(visible);
    }
}

void isActorOverlay::setTextVisible(bool visible)
{
    // Only letters and containers that exist now are changed; ones made after a hide are not
    // affected by it. Buttons sit in the containers and so follow the texts.
    for (isNodeOverlayText* letter : _letters) {
        if (letter != nullptr) {
            letter->setVisible(visible);
        }
    }
    for (Corner& corner : _corners) {
        if (corner.container != nullptr) {
            corner.container->setVisible(visible);
        }
    }
}

int isActorOverlay::fontSizeForDpi(int dpi)
{
    // At 160 DPI this is 160 * 4 / 25.4 = 25.2, cut to 25. At 96 DPI it is 15, raised to 20, and
    // at 320 DPI it is 50, lowered to 30.
    const int size = static_cast<int>(static_cast<float>(dpi) * kFontMillimetres / kMillimetresPerInch);
    return std::clamp(size, kMinFontSize, kMaxFontSize);
}

void isActorOverlay::relayout()
{
    if (getWindow() == nullptr) {
        return;
    }
    // The three sizes are renewed first, since everything below and every item added later reads
    // them. The row height depends on the new font size, so it comes last.
    _halfWidth = halfWidthOf(getWindow());
    _fontSize = fontSizeForDpi(cocos2d::Device::getDPI());
    _rowHeight = rowHeightForFontSize(_fontSize);
    for (cocos2d::Node* item : _items) {
        // The list mixes texts and buttons, and the cast tells which size applies: font and
        // ellipsis width for a text, icon size for a button.
        if (auto* text = dynamic_cast<isNodeOverlayText*>(item)) {
            text->setFontSize(static_cast<float>(_fontSize));
            text->setEllipsisWidth(static_cast<float>(_halfWidth));
        } else if (auto* button = dynamic_cast<isNodeOverlaySprite*>(item)) {
            button->setIconSize(static_cast<float>(_rowHeight));
        }
    }
    const cocos2d::Size rowSize(static_cast<float>(_halfWidth), static_cast<float>(_rowHeight));
    for (Corner& corner : _corners) {
        if (corner.container == nullptr) {
            continue;
        }
        // Here the row vector gives the count directly, which equals rowCount + 1 in
        // sizeContainer: three rows of 29 make 87.
        corner.container->setContentSize(
            cocos2d::Size(rowSize.width, rowSize.height * static_cast<float>(corner.rows.size())));
        for (NSUI::NSLayout* row : corner.rows) {
            row->setContentSize(rowSize);
        }
    }
    // The edge letters are not in _items and need their own pass. They get no ellipsis width, as
    // they belong to no corner.
    for (isNodeOverlayText* letter : _letters) {
        if (letter != nullptr) {
            letter->setFontSize(static_cast<float>(_fontSize));
        }
    }
}

void isActorOverlay::onNotification(cocos2d::Ref* /*sender*/, unsigned int id, NSUI::NSNotificationData* data)
{
    // A notification without data is handled as empty JSON rather than dropped.
    const std::string json = data != nullptr ? data->getStringValue() : std::string();
    switch (id) {
    case NSUI::CMD_OVERLAY_EDGES:
        setEdgeLetters(NSUI::UIJson::getString(json, "t"), NSUI::UIJson::getString(json, "b"),
                       NSUI::UIJson::getString(json, "l"), NSUI::UIJson::getString(json, "r"));
        break;
    case NSUI::CMD_OVERLAY_TAGS:
        applyCornerTags(json);
        break;
    default:
        break;
    }
}

void isActorOverlay::setEdgeLetters(const std::string& top, const std::string& bottom, const std::string& left,
                                    const std::string& right)
{
    static constexpr int kAlignments[] = {kAlignTop, kAlignBottom, kAlignLeft, kAlignRight};
    // Same order as kAlignments and the Edge enum, since one index serves all three; getEdgeLetter
    // relies on it.
    const std::string* letters[] = {&top, &bottom, &left, &right};
    for (size_t i = 0; i < _letters.size(); ++i) {
        // Letters are made on the first call after an attach or a clearItems, and later calls only
        // replace their content.
        if (_letters[i] == nullptr) {
            isNodeOverlayText* letter = isNodeOverlayText::create();
            letter->setRelativeLayout(kAlignments[i], "", cocos2d::ui::Margin());
            letter->setFontSize(static_cast<float>(_fontSize));
            letter->setLocalZOrder(kZOrder);
            addNode(letter);
            _letters[i] = letter;
        }
        _letters[i]->setContent(*letters[i], "", "", NSUI::CMD_OVERLAY_LABEL, false);
    }
}

void isActorOverlay::applyCornerTags(const std::string& json)
{
    for (cocos2d::Node* item : _items) {
        auto* text = dynamic_cast<isNodeOverlayText*>(item);
        if (text == nullptr) {
            continue;
        }
        for (const CornerTag& tag : kCornerTags) {
            if (text->getContentId() == tag.id) {
                // A key that is absent writes an empty value, so a text never keeps the value of
                // the previous image's tags.
                text->setValue(NSUI::UIJson::getStringWithDefault(json, tag.key, ""));
                break;
            }
        }
    }
}

} // namespace isImageSDK
