// dcmInfoList: the tag-list pop-up: every data element of one DICOM file as a
// row of tag, short description and value, the standard elements first and
// the private ones after them, each group in file order. The viewer screens
// open it through createWindow, find the child named "dcmInfo" and call
// setFile before adding the window to their scene. The phone layout opens it
// as a scene of its own (createScene: the frame "bkScene.csb", whose "goBack"
// or the back key pops the scene), found and given its file the same way.
//
// The file is read on a one-off thread that this screen owns (its
// NSThreadSafeDestroy base); the rows are filled on the main loop once the
// read has finished. cleanup waits for a read still running, so a closed
// screen is never written to by its reader.
//
// Event sequence -> what fires
//   "btn_back" clicked              -> the pop-up window (or this screen) is removed
//   Escape (the back key)           -> the pop-up window is removed
//   row touched                     -> nothing
//
// Owner: the pop-up window it sits in. Main loop only, apart from the read.
#pragma once

#include "NSTableViewDelegate.h"
#include "NSThreadSafeDestroy.h"

#include "dcmLanguage.h"
#include "dcmReadTag.h"

#include "2d/Node.h"

#include <functional>
#include <string>
#include <vector>

namespace cocos2d {
class Scene;
}

namespace NSUI {
class NSListView;
}

class dcmInfoList : public cocos2d::Node, public NSUI::NSTableViewDelegate, public NSUI::NSThreadSafeDestroy
{
public:
    // One row of the list.
    class listObject : public cocos2d::Ref
    {
    public:
        listObject(std::string tagText, std::string descriptionText, std::string valueText)
            : tag(std::move(tagText)), description(std::move(descriptionText)), value(std::move(valueText))
        {
        }

        std::string tag;
        std::string description; // at most kDescriptionBytes bytes of whole characters, "…" after a cut
        std::string value;
        float height = 0.0f; // the row's height once measured
    };

    static constexpr const char* kNodeName = "dcmInfo";
    static constexpr const char* kPanelFile = "dcmInfo.csb";
    static constexpr const char* kCellFile = "tagInfo.csb";
    static constexpr const char* kListPlaceholder = "dcmList";
    static constexpr const char* kBackButton = "btn_back";
    static constexpr const char* kCaption = "caption";
    static constexpr float kRowHeight = 35.0f;
    // The value column of tagInfo.csb: from x 350 to the cell's right edge.
    static constexpr float kValueWidth = 340.0f;
    static constexpr float kValueFontSize = 16.0f;
    static constexpr float kValueTopMargin = 8.0f;
    static constexpr size_t kDescriptionBytes = 20;
    static constexpr int kCellContentTag = 100;
    static constexpr float kMaxFlickSpeed = 4000.0f;
    // Shorter paths cannot name a file; they give an empty list.
    static constexpr size_t kShortestPath = 3;

    // A full-window pop-up holding a new built screen; the caller finds the
    // child named kNodeName, sets its file and adds the window. Null when
    // the panel's layout is missing.
    static cocos2d::Node* createWindow();
    // The scene form: the frame titled with the panel's caption and a built
    // screen below it; the caller sets the file and pushes the scene.
    static cocos2d::Scene* createScene();
    static dcmInfoList* create();

    bool init() override;
    // Puts the list in place of the panel's placeholder and binds the back button.
    void build();
    // Before the screen enters the scene.
    void setFile(const std::string& path);
    const std::string& getFile() const { return _path; }
    // Removes the pop-up window, or this screen when it stands alone; both
    // are freed when the frame ends.
    void close();

    void onEnterTransitionDidFinish() override;
    void cleanup() override;

    cocos2d::Size tableCellSizeForIndex(NSUI::NSTableView* table, int index, cocos2d::Ref* data) override;
    // kRowHeight, or taller where the value wraps; measured once per row.
    static float rowHeight(listObject& row);
    NSUI::NSTableViewCell* tableCellAtIndex(NSUI::NSTableView* table, int index, const cocos2d::Size& size) override;

    // The row of one record, autoreleased.
    static listObject* createRow(const dcmSDK::dcmReadTag::DicomTags& record);

    NSUI::NSListView* getList() const { return _list; }
    // Tests: called on the reading thread after the file was read and before
    // its records are kept. Empty to remove.
    static void setLoadHook(std::function<void()> hook);

protected:
    dcmInfoList() = default;
    ~dcmInfoList() override;

private:
    void startLoad();
    void load();  // on the reading thread
    void fill();  // on the main loop, after the read

    std::string _path;
    dcmSDK::LanguageType _language = dcmSDK::LanguageType::ENGLISH;
    // Written by the reading thread only while it runs, read by fill after it.
    std::vector<const dcmSDK::dcmReadTag::DicomTags*> _records;
    NSUI::NSListView* _list = nullptr; // a child of the panel
    bool _firstEnter = true;
    bool _closed = false; // cleanup ran: nothing more is filled in
};
