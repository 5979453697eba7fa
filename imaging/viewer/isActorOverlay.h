// isActorOverlay: the information texts of a pane laid out over its image:
// rows of small texts and buttons in the four corners of the render window
// and one orientation letter at the centre of each window edge. It does not
// decide what is shown (the pane and the volume viewer add the items); the
// texts update themselves from their own notifications, and the actor
// handles two in the window's scope:
//   9070 CMD_OVERLAY_EDGES, JSON "t", "b", "l", "r" -> the four edge letters
//                                                      (a missing key empties its letter)
//   9084 CMD_OVERLAY_TAGS, JSON of DICOM tags       -> items 9075, 9076, 9079-9083
//                                                      take their key's value ("" when absent)
//
// Corners are numbered as the engine's relative alignments: 1 top left,
// 3 top right, 7 bottom left, 9 (or any other number) bottom right. Each
// corner has a vertical container (made on first use) holding rows; rows of
// the left corners pack from the left, of the right corners from the right.
// Sizes are in window units and follow the screen's DPI (relayout): the font
// is the pixel size of 4 mm, kept within 20-30, and a row is 4 units taller.
//
// Owner: the pane's actor manager (retained there). Main loop only.
//
// Notification ids written by number above and below: 9075 `CMD_OVERLAY_EXAM`, 9076 `CMD_OVERLAY_SERIES`,
// 9079 `CMD_OVERLAY_EDGE_1`, 9080 `CMD_OVERLAY_EDGE_2`, 9081 `CMD_OVERLAY_EDGE_3`, 9082 `CMD_OVERLAY_EDGE_4`,
// 9083 `CMD_OVERLAY_TEXT_9083`, 9113 `CMD_OVERLAY_LABEL`.
#pragma once

#include "isActorObject.h"

#include <array>
#include <string>
#include <vector>

namespace cocos2d {
class Node;
class Ref;
} // namespace cocos2d

namespace NSUI {
class NSLayout;
class NSNotificationData;
} // namespace NSUI

namespace isImageSDK {

class isNodeOverlaySprite;
class isNodeOverlayText;

class isActorOverlay : public isActorObject
{
public:
    static constexpr int kTopLeft = 1;
    static constexpr int kTopRight = 3;
    static constexpr int kBottomLeft = 7;
    static constexpr int kBottomRight = 9;
    // Relative alignments of the edge letters.
    static constexpr int kAlignTop = 2;
    static constexpr int kAlignLeft = 4;
    static constexpr int kAlignRight = 6;
    static constexpr int kAlignBottom = 8;

    static constexpr int kInitialFontSize = 30;
    static constexpr int kInitialRowHeight = 34;
    static constexpr int kInitialHalfWidth = 100;
    static constexpr int kMinFontSize = 20;
    static constexpr int kMaxFontSize = 30;
    static constexpr int kRowPadding = 4;
    static constexpr float kFontMillimetres = 4.0f;
    static constexpr float kMillimetresPerInch = 25.4f;
    static constexpr int kZOrder = 100;

    enum class Edge : int
    {
        Top = 0,
        Bottom = 1,
        Left = 2,
        Right = 3,
    };

    // new, init, autorelease; null when init fails.
    static isActorOverlay* create();
    bool init() override;
    void cleanup() override;
    // The base's attach, clearItems, then 9070 and 9084 in the window's scope;
    // the half width from the window's width.
    void attachToWindow(isRenderWindow* window) override;

    // Detaches every node from the window and forgets the letters, the
    // containers and their rows (the items list stays).
    void clearItems();
    // The corner's row count (rows minus one); makes its container and
    // current row when missing.
    int getRow(int corner);
    // A new current row in corner 1, 3 or 7 (its first row when it has
    // none, as getRow makes it); other corners: nothing.
    void newRow(int corner);
    void newBottomLeftRow() { newRow(kBottomLeft); }

    // A text with the given value and id 9113 in the corner's current row.
    isNodeOverlayText* addText(int corner, const std::string& text);
    isNodeOverlayText* addTopLeftText(const std::string& text) { return addText(kTopLeft, text); }
    isNodeOverlayText* addBottomLeftText(const std::string& text) { return addText(kBottomLeft, text); }
    isNodeOverlayText* addTopRightText(const std::string& text) { return addText(kTopRight, text); }
    // A button in the top-right current row, sized to the row; the caller
    // gives it its images, command and name.
    isNodeOverlaySprite* addTopRightButton();

    // The first node of that name in the containers, searched deep in the
    // order top left, bottom left, top right, bottom right; null when none.
    cocos2d::Node* findItem(const std::string& name) const;
    // Shows or hides the node findItem finds; nothing when none.
    void setItemVisible(const std::string& name, bool visible);
    // The edge letters and every existing container.
    void setTextVisible(bool visible);
    // Sizes from the window's width and the screen's DPI; only with a window.
    void relayout();

    void onNotification(cocos2d::Ref* sender, unsigned int id, NSUI::NSNotificationData* data);
    void setEdgeLetters(const std::string& top, const std::string& bottom, const std::string& left,
                        const std::string& right);
    void applyCornerTags(const std::string& json);

    // The DPI rule: the pixel size of 4 mm at that DPI, within 20-30.
    static int fontSizeForDpi(int dpi);
    static int rowHeightForFontSize(int fontSize) { return fontSize + kRowPadding; }

    int getFontSize() const { return _fontSize; }
    int getRowHeight() const { return _rowHeight; }
    int getHalfWidth() const { return _halfWidth; }
    // Null until the corner's first row.
    NSUI::NSLayout* getContainer(int corner) const;
    const std::vector<NSUI::NSLayout*>& getRows(int corner) const;
    // Rows minus one, as getRow returns it.
    int getRowCount(int corner) const;
    const std::vector<cocos2d::Node*>& getItems() const { return _items; }
    // Null until the first 9070 or setEdgeLetters.
    isNodeOverlayText* getEdgeLetter(Edge edge) const { return _letters[static_cast<int>(edge)]; }

protected:
    isActorOverlay() = default;
    ~isActorOverlay() override;

private:
    // One corner's container and rows. The container and rows are children of
    // the window through the actor's node list (the container) and the
    // container (the rows); none is retained here.
    struct Corner
    {
        int rowCount = 0;
        int itemsInRow = 0;
        NSUI::NSLayout* container = nullptr;
        std::vector<NSUI::NSLayout*> rows;
        NSUI::NSLayout* currentRow = nullptr;
    };

    // Slot of a corner number, in the order top left, top right, bottom
    // left, bottom right (any other number is the bottom right).
    static int slotOf(int corner);
    NSUI::NSLayout* makeRow(int corner);
    void sizeContainer(Corner& corner);
    void dropObservers();

    std::array<Corner, 4> _corners;
    // Every text and button added, in order; retained.
    std::vector<cocos2d::Node*> _items;
    // Top, bottom, left, right; held by the actor's node list.
    std::array<isNodeOverlayText*, 4> _letters{};
    int _halfWidth = kInitialHalfWidth;
    int _fontSize = kInitialFontSize;
    int _rowHeight = kInitialRowHeight;
};

} // namespace isImageSDK
