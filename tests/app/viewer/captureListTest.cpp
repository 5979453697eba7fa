// test-labels: threads gl
#include "CaptureListFixture.h"

using namespace capturetest;

// Checks the list of favourites by storing rows, captures and DICOM files first, building the list
// on them, and then comparing row kinds, heights, textures, files and database counts. The list
// has to be built after the storing, because rows are found by kind or image path in what the list
// has loaded. Store answers and thumbnail conversions arrive from other work, so the tests step
// the loop until a condition holds before they look. Taps go in as world positions worked out from
// a cell, and what they open comes back in selected. A derived suite adds what sharing needs and
// records each mail hand-off.
class captureListTest : public CaptureListFixture
{
};

// ---- Rows -------------------------------------------------------------------------------

TEST_F(captureListTest, StoredRowsBecomeShownRowsOfTheirHeights)
{
    // One set of rows in the order they are stored. The two expected vectors run in parallel, one
    // entry for each row the list shows.
    struct Case
    {
        const char* name;
        std::vector<StoredRow> stored;
        std::vector<Kind> shown;
        std::vector<float> shownHeights;
    };
    // One second apart, so order by time equals the stored order. The last case gives every row t1
    // instead and leaves only the ID to order them.
    const char* t1 = "2026-01-02 10:00:00";
    const char* t2 = "2026-01-02 10:00:01";
    const char* t3 = "2026-01-02 10:00:02";
    // A marker stays only when an item follows it before the next marker, so trailing markers
    // vanish and a store with markers alone shows the placeholder. The float is width over height:
    // a capture at 1.2 or 2 gets a row of 90 and at 0.5 one of 170, while a DICOM row is 30 higher
    // in each class (120 and 200). For DICOM items 1.0 still counts as the low class and 0.98
    // already as the high one.
    const std::vector<Case> cases = {
        {"none", {}, {Kind::PLACEHOLDER}, {160}},
        {"marker, marker, capture",
         {{Kind::MARKER, t1, 1.0f}, {Kind::MARKER, t2, 1.0f}, {Kind::CAPTURE, t3, 2.0f}},
         {Kind::MARKER, Kind::CAPTURE},
         {40, 90}},
        {"capture, marker, marker",
         {{Kind::CAPTURE, t1, 0.5f}, {Kind::MARKER, t2, 1.0f}, {Kind::MARKER, t3, 1.0f}},
         {Kind::CAPTURE},
         {170}},
        {"only markers", {{Kind::MARKER, t1, 1.0f}, {Kind::MARKER, t2, 1.0f}}, {Kind::PLACEHOLDER}, {160}},
        // Stored in one second: the row ID keeps the marker before its item.
        {"marker and items of one second",
         {{Kind::MARKER, t1, 1.0f}, {Kind::CAPTURE, t1, 1.2f}, {Kind::DICOM, t1, 1.0f}, {Kind::DICOM, t1, 0.5f},
          {Kind::DICOM, t1, 0.98f}},
         {Kind::MARKER, Kind::CAPTURE, Kind::DICOM, Kind::DICOM, Kind::DICOM},
         {40, 90, 120, 200, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The store is closed before its file is deleted and opened again after, so every case
        // begins with no rows and with IDs counted from 1, which the ID check below relies on.
        closeDb();
        std::filesystem::remove(dbPath());
        openDb();
        storeRows(c.stored);
        makeList();
        EXPECT_EQ(kinds(), c.shown);
        EXPECT_EQ(heights(), c.shownHeights);
        // Two cases get here and both start with a marker. For marker, marker, capture the second
        // stored row is a marker, so ID 2 is expected; for the one-second case it is a capture,
        // giving 2 - 1 = 1. The size test also keeps stored[1] from being read in the case that
        // stores nothing.
        if (c.shown.size() > 1) {
            // The later of two markers stays.
            EXPECT_EQ(row(0)->id, 2 - (c.stored[1].kind == Kind::MARKER ? 0 : 1));
        }
    }
}

TEST_F(captureListTest, RealFavouritesGetTheirHeightsAndTheNewestIsInView)
{
    // These items go through the program's own capture and file paths, so their scale is measured
    // from the pictures and not given by the test as above.
    addCapture(Color3B(220, 30, 30), 400, 200);
    addCapture(Color3B(30, 200, 30), 200, 400);
    addDicom(generated("wide.dcm"), "wide.dcm");
    addDicom(generated("tall.dcm"), "tall.dcm");
    addDicom(storetest::pydicomFile("CT_small.dcm"), "ct.dcm");
    addCapture(Color3B(30, 30, 220), 400, 200);
    makeList();
    // One marker for this run of the store, then the items in their order.
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::MARKER, Kind::CAPTURE, Kind::CAPTURE, Kind::DICOM, Kind::DICOM,
                                          Kind::DICOM, Kind::CAPTURE}));
    // The 400 x 200 captures have scale 2 and get 90, the 200 x 400 one has scale 0.5 and gets
    // 170. The sum is 40 + 90 + 170 + 120 + 200 + 120 + 90 = 830.
    EXPECT_EQ(heights(), (std::vector<float>{40, 90, 170, 120, 200, 120, 90}));
    EXPECT_FLOAT_EQ(row(3)->scale, 2.0f);
    EXPECT_FLOAT_EQ(row(4)->scale, 0.5f);
    // 830 high in a view of 740: the newest row is at the bottom, in view.
    const int last = view()->getRowCount() - 1;
    ASSERT_NE(view()->cellAtIndex(last), nullptr);
    EXPECT_EQ(view()->getLastVisibleRow(), last);
    // An inner position of 0 lines up the bottom of the content with the bottom of the view; the
    // top would be at 740 - 830 = -90.
    EXPECT_FLOAT_EQ(view()->getInnerContainerPosition().y, 0.0f);
    EXPECT_EQ(view()->cellAtIndex(0), nullptr) << "the marker is scrolled out of view";
}

TEST_F(captureListTest, WithoutAStoreTheListShowsThePlaceholder)
{
    // With a null database there is no answer to wait for, so the list has to put up its
    // placeholder row by itself.
    closeDb();
    makeListOn(nullptr);
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::PLACEHOLDER}));
    EXPECT_EQ(heights(), (std::vector<float>{160}));
}

TEST_F(captureListTest, EnteringTheListResetsTheNewFavouritesCount)
{
    addDicom(generated("wide.dcm"), "wide.dcm");
    // Read before the list is built, so that the 0 below proves a reset and not a count that never
    // rose.
    ASSERT_EQ(db()->getFavoriteCount(), 1);
    makeList();
    EXPECT_EQ(db()->getFavoriteCount(), 0);
}

// ---- Touches ----------------------------------------------------------------------------

TEST_F(captureListTest, ATapInsideAThumbnailOpensItsItem)
{
    addCapture(Color3B(220, 30, 30), 400, 200);
    const std::string dicom = addDicom(generated("wide.dcm"), "wide.dcm");
    // A file that cannot be converted keeps its small waiting picture, which gives the tests below
    // a thumbnail smaller than the least area that answers a tap.
    const std::string refused = temp() + "/small.dcm";
    std::ofstream(refused) << "not a DICOM file";
    const std::string waiting = addDicom(refused, "small.dcm");
    makeList();

    struct Tap
    {
        const char* name;
        int index;
        Vec2 fromTopRight; // from the thumbnail's top-right corner, in its cell
        bool opens;
    };
    const int capture = indexOfKind(Kind::CAPTURE);
    const int dicomRow = indexOfImage(dicom);
    const int waitingRow = indexOfImage(waiting);
    // The row's picture must be settled before it is tapped: the offsets for this row are chosen
    // for the waiting picture's size.
    ASSERT_TRUE(loop.waitUntil([&] { return captureThumbnails::getInstance().hasFailed(waiting); }, 20000,
                               "the refused file to fail"));
    // Offsets are negative to the left and downwards. For the small thumbnail, (-49, -49) lies
    // outside the 48 x 48 picture but inside 50 x 50 and must open; (-51, -20) is one past the
    // limit in x alone and must not.
    const std::vector<Tap> taps = {
        {"inside the capture", capture, Vec2(-20, -20), true},
        {"inside the DICOM item", dicomRow, Vec2(-20, -20), true},
        {"beside the capture, left of it", capture, Vec2(-255, -20), false},
        {"on the capture's check-box side", capture, Vec2(15, -20), false},
        // The waiting picture is 48 x 48: it answers in 50 x 50.
        {"in the 50 x 50 of a small thumbnail", waitingRow, Vec2(-49, -49), true},
        {"just outside the 50 x 50", waitingRow, Vec2(-51, -20), false},
        {"on the marker", indexOfKind(Kind::MARKER), Vec2(-150, -10), false},
    };
    for (const Tap& tap : taps) {
        SCOPED_TRACE(tap.name);
        selected.clear();
        // A row out of view has no cell, so it is brought into view first and its position is read
        // only then.
        NSUI::NSTableViewCell* cell = showRow(tap.index);
        ASSERT_NE(cell, nullptr);
        cocos2d::Sprite* thumbnail = thumbnailOf(cell);
        // A thumbnail is placed by its top-right corner. For a row that is not an item, the same
        // corner is worked out from the margins and the space for check boxes.
        const Vec2 topRight = row(tap.index)->isItem()
                                  ? thumbnail->getPosition()
                                  : Vec2(kListSize.width - captureList::kSideMargin - list->getCheckBoxSpace(),
                                         cell->getSize().height - captureList::kTopMargin);
        input->tap(cell->convertToWorldSpace(topRight + tap.fromTopRight));
        loop.step();
        if (tap.opens) {
            // Cleared before each tap, so a size of 1 also rules out an item reported twice. The
            // pair holds the image path and the kind as a number.
            ASSERT_EQ(selected.size(), 1u);
            EXPECT_EQ(selected[0].first, row(tap.index)->image);
            EXPECT_EQ(selected[0].second, static_cast<int>(row(tap.index)->kind));
        } else {
            EXPECT_TRUE(selected.empty());
        }
    }
}

TEST_F(captureListTest, ACellReusedWhileItsPictureLoadsShowsItsNewRow)
{
    // With the marker these make 11 rows of 40 + 10 x 90 = 940 in a view of 740. The list opens at
    // its bottom, so the first rows are out of view and scrolling up by 200 has to reuse cells.
    for (int i = 0; i < 10; ++i) {
        addCapture(Color3B(25 * i, 90, 200 - 15 * i), 400, 200);
    }
    // The first rows' pictures are cached already: a cell that comes to
    // show them gets its picture at once, before older loads finish.
    for (int i = 0; i < 4; ++i) {
        // Ordered by ID, so row i of the answer is the i-th capture made. The stored path is
        // relative to the writable folder, while the texture cache is asked with the full path.
        const std::string file = query("select image from favorite where type=1 order by ID").getValue(i, 0);
        ASSERT_NE(cocos2d::Director::getInstance()->getTextureCache()->addImage(writable() + file), nullptr);
    }
    // The list is put together by hand here to get hold of it as soon as its rows exist, while
    // picture loads still wait. The database and the size are set before build, which uses them.
    releaseList();
    list = captureList::create();
    list->retain();
    list->setDatabase(db());
    list->setContentSize(kListSize);
    scene->addChild(list);
    list->build();
    ASSERT_TRUE(loop.waitUntil([this] { return view()->getRowCount() == 11; }, 20000, "the rows"));
    // A condition of the test: with no load waiting, none could finish late for a cell that has
    // moved on to another row.
    ASSERT_GT(list->getPendingCount(), 0u) << "loads of the rows at the bottom wait";
    // To the top at once: the bottom rows' cells now show the first rows.
    view()->setInnerContainerPosition(Vec2(0.0f, kListSize.height - view()->getInnerContainerSize().height));
    // Waits for the queue and for the load under way, because a late picture meant for a bottom
    // row is the one that could land in a reused cell.
    ASSERT_TRUE(loop.waitUntil([this] { return list->getPendingCount() == 0 && !list->isLoading(); }, 20000,
                               "every load to finish"));
    loop.step(2);
    // Only rows in view have cells, and the marker has no picture to compare.
    for (int i = view()->getFirstVisibleRow(); i <= view()->getLastVisibleRow(); ++i) {
        if (row(i)->isItem()) {
            EXPECT_TRUE(showsTexture(i, row(i)->image)) << "row " << i;
        }
    }
}

// ---- Ticks and removal ------------------------------------------------------------------

TEST_F(captureListTest, BoxesAreTickedByTapsAndBySelectAll)
{
    // Enough rows to overflow the view, so that selectAll also meets rows that have no cell.
    for (int i = 0; i < 10; ++i) {
        addCapture(Color3B(20 * i, 100, 200), 400, 200);
    }
    makeList();
    const int last = view()->getRowCount() - 1;
    NSUI::NSTableViewCell* cell = view()->cellAtIndex(last);
    ASSERT_NE(cell, nullptr);
    auto* box = static_cast<cocos2d::ui::CheckBox*>(cell->getChildByTag(captureList::kCheckBoxTag));
    // Taps a point 12 left of and 12 below the box's position. Both the row's record and the box
    // are checked after it, since the two have to change together.
    input->tap(cell->convertToWorldSpace(box->getPosition() - Vec2(12, 12)));
    loop.step();
    EXPECT_TRUE(row(last)->ticked);
    EXPECT_TRUE(box->isSelected());
    input->tap(cell->convertToWorldSpace(box->getPosition() - Vec2(12, 12)));
    loop.step();
    EXPECT_FALSE(row(last)->ticked);

    // Row 1 has no cell now, so selectAll can only tick its record. The box is checked after
    // scrolling, when a cell has been filled from that record.
    EXPECT_EQ(view()->cellAtIndex(1), nullptr) << "the first capture is out of view";
    list->selectAll(true);
    for (int i = 0; i < view()->getRowCount(); ++i) {
        EXPECT_TRUE(row(i)->ticked) << "row " << i;
    }
    cell = showRow(1);
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(static_cast<cocos2d::ui::CheckBox*>(cell->getChildByTag(captureList::kCheckBoxTag))->isSelected());
    // The cell from above is still in view, so its box has to follow at once, without the row
    // being shown anew.
    list->selectAll(false);
    EXPECT_FALSE(static_cast<cocos2d::ui::CheckBox*>(cell->getChildByTag(captureList::kCheckBoxTag))->isSelected());
}

TEST_F(captureListTest, RemovingTickedItemsTakesFilesThumbnailsAndRows)
{
    addCapture(Color3B(220, 30, 30), 400, 200);
    const std::string wide = addDicom(generated("wide.dcm"), "wide.dcm");
    const std::string tall = addDicom(generated("tall.dcm"), "tall.dcm");
    makeList();
    const int capture = indexOfKind(Kind::CAPTURE);
    const std::string captureFile = row(capture)->image;
    const std::string widePng = captureThumbnails::thumbnailPathFor(wide);
    showRow(indexOfImage(wide));
    // The thumbnail file has to exist before the removal, or its absence afterwards would prove
    // nothing.
    ASSERT_TRUE(loop.waitUntil([&] { return showsTexture(indexOfImage(wide), widePng); }, 20000, "the thumbnail"));
    // The marker and the three items.
    ASSERT_EQ(count("favorite"), 4);

    // Ticks are set straight on the row records, which is what removeChecked goes by; no check box
    // is involved.
    row(capture)->ticked = true;
    row(indexOfImage(wide))->ticked = true;
    list->removeChecked();
    EXPECT_FALSE(std::filesystem::exists(captureFile));
    EXPECT_FALSE(std::filesystem::exists(wide));
    EXPECT_FALSE(std::filesystem::exists(widePng));
    EXPECT_TRUE(std::filesystem::exists(tall));
    EXPECT_EQ(count("favorite"), 2) << "the marker and the tall image stay";
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::MARKER, Kind::DICOM}));
    ASSERT_EQ(selected.size(), 1u) << "the first remaining item is opened";
    // The 2 is the number of Kind::DICOM.
    EXPECT_EQ(selected[0], std::make_pair(tall, 2));

    selected.clear();
    // This ticks the marker as well, yet removeChecked leaves it in the store: one row remains
    // below. As it has no item after it any more, the list shows the placeholder.
    list->selectAll(true);
    list->removeChecked();
    EXPECT_FALSE(std::filesystem::exists(tall));
    EXPECT_EQ(count("favorite"), 1);
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::PLACEHOLDER}));
    // The screen is told to let go of the removed file: an empty DICOM pick.
    ASSERT_EQ(selected.size(), 1u) << "nothing is left to open";
    EXPECT_EQ(selected[0], std::make_pair(std::string(), 2));
}

TEST_F(captureListTest, ALockedStoreKeepsFilesRowsAndItems)
{
    addCapture(Color3B(220, 30, 30), 400, 200);
    const std::string wide = addDicom(generated("wide.dcm"), "wide.dcm");
    makeList();
    const int capture = indexOfKind(Kind::CAPTURE);
    const std::string captureFile = row(capture)->image;
    row(capture)->ticked = true;
    row(indexOfImage(wide))->ticked = true;

    // A second connection that holds the write lock: after "begin immediate" SQLite still lets
    // others read but refuses their writes, so the list's delete fails.
    NSUI::NSDBUtil holder;
    ASSERT_TRUE(holder.open(dbPath().c_str()));
    ASSERT_TRUE(holder.execute("begin immediate"));
    list->removeChecked();
    // The files may go only once the store has given up their rows. In the other order a refused
    // delete would leave rows that point at missing files.
    EXPECT_TRUE(std::filesystem::exists(captureFile));
    EXPECT_TRUE(std::filesystem::exists(wide));
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::MARKER, Kind::CAPTURE, Kind::DICOM}));
    EXPECT_TRUE(selected.empty());
    // Two items are ticked but one refusal is logged, so the second item was not tried.
    EXPECT_EQ(logCount("the store did not delete its row"), 1) << "one refusal ends the removal";
    ASSERT_TRUE(holder.execute("rollback"));
    // Counted after the rollback: the marker and both items are still stored.
    EXPECT_EQ(count("favorite"), 3);

    // Once the store is free again, the same ticks remove both.
    list->removeChecked();
    EXPECT_FALSE(std::filesystem::exists(captureFile));
    EXPECT_FALSE(std::filesystem::exists(wide));
    EXPECT_EQ(count("favorite"), 1);
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::PLACEHOLDER}));
}

// ---- Share ------------------------------------------------------------------------------

class captureListShareTest : public captureListTest
{
protected:
    // Sets up what sharing uses besides the list: the English texts, a statistics database in a
    // folder that must exist before it is opened, and a hook in place of the mail program. The
    // hook records the three strings it is handed and returns the current value of answer.
    captureListShareTest()
    {
        language.load(cocos2d::LanguageType::ENGLISH);
        NSUI::UILocalConfig::setLanguageTable(&language);
        const std::string folder = writable() + "stat/";
        std::filesystem::create_directories(folder);
        statApplication::getInstance()->openDatabase(folder);
        NSUI::setMailHandOffHook([this](const std::string& subject, const std::string& body,
                                        const std::string& attachments) {
            handOffs.push_back({subject, body, attachments});
            return answer;
        });
    }
    // The statistics database is closed before its owner is destroyed. The language table is a
    // member of this fixture, so the global pointer to it is cleared before the member goes.
    ~captureListShareTest() override
    {
        statApplication::getInstance()->close();
        statApplication::destroyInstance();
        NSUI::UILocalConfig::setLanguageTable(nullptr);
    }
    // Counts through a connection of its own, so it sees what has been written to the database
    // file and not what the application object holds in memory.
    int statRows(int type)
    {
        NSUI::NSDBUtil second;
        NSUI::NSDBDataModel model;
        EXPECT_TRUE(second.open((writable() + "stat/statDB").c_str()));
        EXPECT_TRUE(second.select("select count(*) from stat where type=" + std::to_string(type), model));
        return std::atoi(model.getValue(0, 0).c_str());
    }
    // Gives the text of the message box in view, or an empty string when there is no box, no text
    // in it, or the box is hidden.
    std::string messageText() const
    {
        auto* box = dynamic_cast<cocos2d::ui::Layout*>(scene->getChildByName(NSUI::UIControlBase::kMessageBoxName));
        auto* text = box != nullptr
                         ? dynamic_cast<cocos2d::ui::Text*>(box->getChildByName(NSUI::UIControlBase::kMessageTextName))
                         : nullptr;
        // A text is found only inside a box, so testing text first also keeps a null box from
        // being used.
        return text != nullptr && box->isVisible() ? text->getString() : "";
    }

    NSUI::NSLanguage language;
    std::vector<HandOff> handOffs;
    // Read at the moment of each hand-off, so a test sets it before it calls shareChecked.
    std::string answer;
};

TEST_F(captureListShareTest, TickedItemsAreHandedToTheMailInRowOrder)
{
    addCapture(Color3B(220, 30, 30), 400, 200);
    const std::string wide = addDicom(generated("wide.dcm"), "wide.dcm");
    addCapture(Color3B(30, 200, 30), 200, 400);
    makeList();
    const std::string firstCapture = row(indexOfKind(Kind::CAPTURE, 0))->image;

    // Nothing ticked, or only the marker: nothing is handed over.
    list->shareChecked();
    row(0)->ticked = true;
    list->shareChecked();
    EXPECT_TRUE(handOffs.empty());

    // Ticked in the reverse of their row order, to show that the attachments follow the rows and
    // not the order of ticking.
    row(indexOfImage(wide))->ticked = true;
    row(indexOfKind(Kind::CAPTURE, 0))->ticked = true;
    list->shareChecked();
    ASSERT_EQ(handOffs.size(), 1u);
    // The paths are keyed by their position from "0" on, and the count follows as a string. The
    // marker is still ticked here and is not counted.
    EXPECT_EQ(handOffs[0].attachments, "{\"0\":\"" + firstCapture + "\",\"1\":\"" + wide + "\",\"number\":\"2\"}");
    // Checked for content first, as two empty strings would compare equal below.
    ASSERT_FALSE(language.getString("shareToSubject").empty());
    EXPECT_EQ(handOffs[0].subject, language.getString("shareToSubject"));
    // The language table keeps the body as Base64, and the mail has to get it decoded.
    const std::string body = cocos2d::safeBase64DecodeString(language.getString("shareToBody"));
    ASSERT_FALSE(body.empty());
    EXPECT_EQ(handOffs[0].body, body);
    EXPECT_EQ(statRows(16), 1);

    // The first capture stays ticked, so two captures and no DICOM item are shared now. Such a
    // hand-off has no subject and no body and is counted as type 17, while the mixed one above was
    // counted as type 16.
    row(indexOfImage(wide))->ticked = false;
    row(indexOfKind(Kind::CAPTURE, 1))->ticked = true;
    list->shareChecked();
    ASSERT_EQ(handOffs.size(), 2u);
    EXPECT_EQ(NSUI::UIJson::getString(handOffs[1].attachments, "number"), "2");
    EXPECT_EQ(handOffs[1].subject, "");
    EXPECT_EQ(handOffs[1].body, "");
    EXPECT_EQ(statRows(17), 1);
}

TEST_F(captureListShareTest, TheHandOffsAnswersAreShownOrNot)
{
    addCapture(Color3B(220, 30, 30), 400, 200);
    makeList();
    row(indexOfKind(Kind::CAPTURE))->ticked = true;
    struct Case
    {
        const char* answer;
        std::string shown;
    };
    // Of these answers only the missing mail account is reported to the user; an empty answer and
    // "not support" both leave the screen without a message.
    const std::vector<Case> cases = {
        {"", ""},
        {"not support", ""},
        {"NoValidMailConfig", "Please config the account of the mail."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        answer = c.answer;
        loop.stepWithDt(2.0f); // the previous message has gone
        list->shareChecked();
        loop.step();
        EXPECT_EQ(messageText(), c.shown);
    }
    // Each case must have reached the hook, otherwise the two empty messages would mean nothing.
    EXPECT_EQ(handOffs.size(), 3u);
}

// ---- Lifetime ---------------------------------------------------------------------------

TEST_F(captureListTest, AListGoneBeforeItsFavouritesArriveHearsNothing)
{
    addDicom(generated("wide.dcm"), "wide.dcm");
    // Built and released in one frame: the answer is still on its way.
    captureList* gone = captureList::create();
    gone->setDatabase(db());
    gone->setContentSize(kListSize);
    scene->addChild(gone);
    gone->build();
    // A condition of the test: the request must still be open when the list goes.
    ASSERT_TRUE(db()->hasPendingRequests());
    // The list was not retained, so once it leaves the scene only the autorelease pool holds it
    // and it ends with the frame. The steps below then deliver the answer with no list there to
    // take it; gone must not be used again.
    gone->removeFromParent();
    settle();
    loop.step(5);
    // A second list still gets its answer.
    makeList();
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::MARKER, Kind::DICOM}));
}

TEST_F(captureListTest, AListDestroyedWithoutCleanupIsNotCalled)
{
    // Holds the thumbnail's conversion at a chosen point, so that the list can be destroyed while
    // the conversion is certainly still running.
    testing_support::Gate gate;
    {
        // The conversion runs on another thread and looks at the watch too, so the gate is set
        // under its lock.
        std::lock_guard<std::mutex> guard(pngWatch.lock);
        pngWatch.gate = &gate;
    }
    const std::string file = addDicom(generated("tall.dcm"), "late.dcm");
    const std::string png = captureThumbnails::thumbnailPathFor(file);
    // Never on stage, so cleanup never runs.
    captureList* alone = captureList::create();
    // This reference alone keeps the list alive over the following frames, as no parent holds it.
    // Releasing it later destroys the list on the spot.
    alone->retain();
    alone->setDatabase(db());
    alone->setContentSize(kListSize);
    alone->build();
    // The marker and the DICOM item.
    ASSERT_TRUE(loop.waitUntil([&] { return alone->getListView()->getRowCount() == 2; }, 20000, "the rows"));
    alone->getListView()->setInnerContainerPosition(Vec2(0, 0));
    // The picture is first written under a partial name, and seeing that name shows that the
    // conversion has begun and not ended.
    ASSERT_TRUE(loop.waitUntil([&] { return pngWatch.count(png + captureThumbnails::kPartialSuffix) == 1; }, 20000,
                               "the conversion to start"));
    NSUI::NSListView* orphan = alone->getListView();
    // Keeps the list view alive beyond its owner, so that its delegate can be examined afterwards.
    orphan->retain();
    alone->release();
    // The thumbnail's 2033 and the list view's own work find nobody.
    gate.open();
    ASSERT_TRUE(loop.waitUntil([&] { return !captureThumbnails::getInstance().isRunning(file); }, 20000,
                               "the conversion to end"));
    loop.step(5);
    // The list must have cleared this pointer when it was destroyed, or reloadData would call into
    // freed memory.
    EXPECT_EQ(orphan->delegate, nullptr);
    orphan->reloadData();
    EXPECT_EQ(orphan->getUsedCellCount(), 0u) << "no delegate was asked for a cell";
    orphan->release();
    // The conversion finishes its file even though the list that asked for it is gone.
    EXPECT_TRUE(std::filesystem::exists(png));
}

// ---- What a user sees -------------------------------------------------------------------

TEST_F(captureListTest, TheListAsAUserSeesIt)
{
    addCapture(Color3B(220, 30, 30), 400, 200);
    addCapture(Color3B(30, 200, 30), 200, 400);
    const std::string wide = addDicom(generated("wide.dcm"), "wide.dcm");
    const std::string tall = addDicom(generated("tall.dcm"), "tall.dcm");
    addDicom(storetest::pydicomFile("CT_small.dcm"), "ct.dcm");
    makeList();
    // Rows 40 + 90 + 170 + 120 + 200 + 120 = 740: all in view.
    for (int i = 0; i < view()->getRowCount(); ++i) {
        if (!row(i)->isItem()) {
            continue;
        }
        // A DICOM row shows the PNG converted from its file, while a capture is shown from its own
        // file.
        const std::string picture =
            row(i)->kind == Kind::DICOM ? captureThumbnails::thumbnailPathFor(row(i)->image) : row(i)->image;
        ASSERT_TRUE(loop.waitUntil([&] { return showsTexture(i, picture); }, 20000, "thumbnail " + picture));
    }
    NSUI::NSTableViewCell* tallCell = view()->cellAtIndex(indexOfImage(tall));
    auto* box = static_cast<cocos2d::ui::CheckBox*>(tallCell->getChildByTag(captureList::kCheckBoxTag));
    input->tap(tallCell->convertToWorldSpace(box->getPosition() - Vec2(12, 12)));
    loop.step(2);
    ASSERT_TRUE(row(indexOfImage(tall))->ticked);

    // All pixel checks below read this one frame, so the thumbnails and the tick had to be in
    // place before it was drawn.
    std::unique_ptr<cocos2d::Image> frame = loop.drawAndRead();
    ASSERT_NE(frame, nullptr);
    std::filesystem::create_directories(kPictureFolder);
    frame->saveToFile(kPictureFolder + "captureList.png");

    // The time bubble, its date centred in the row.
    NSUI::NSTableViewCell* marker = view()->cellAtIndex(0);
    auto* label = static_cast<cocos2d::Label*>(marker->getChildByTag(captureList::kLabelTag));
    auto* bubble = static_cast<cocos2d::ui::Scale9Sprite*>(marker->getChildByTag(captureList::kBubbleTag));
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->getString(), row(0)->time);
    EXPECT_FLOAT_EQ(label->getPosition().x, kListSize.width / 2);
    // Two pixels inside the bubble's left edge at half its height, where the centred date does not
    // reach and the plain ground shows.
    const Vec2 bubbleLeft = marker->convertToWorldSpace(
        Vec2(bubble->getBoundingBox().getMinX() + 2, bubble->getBoundingBox().getMidY()));
    EXPECT_LT(colourDistance(OffscreenDirector::pixelAt(*frame, static_cast<int>(bubbleLeft.x),
                                                        static_cast<int>(bubbleLeft.y)),
                             Color4B(70, 110, 160, 255)),
              30);

    // No thumbnail reaches into a neighbouring row or under the check boxes.
    const float checkBoxLeft = kListSize.width - captureList::kSideMargin - list->getCheckBoxSpace();
    // The boxes are in the cell's own coordinates, so 0 to the cell's height is exactly the row.
    // The 0.01 at the right edge allows for rounding of floats.
    for (int i = 0; i < view()->getRowCount(); ++i) {
        NSUI::NSTableViewCell* cell = view()->cellAtIndex(i);
        if (!row(i)->isItem()) {
            continue;
        }
        SCOPED_TRACE(i);
        const cocos2d::Rect thumb = thumbnailOf(cell)->getBoundingBox();
        EXPECT_GE(thumb.getMinY(), 0.0f);
        EXPECT_LE(thumb.getMaxY(), cell->getSize().height);
        EXPECT_GE(thumb.getMinX(), 0.0f);
        EXPECT_LE(thumb.getMaxX(), checkBoxLeft + 0.01f);
        // The DICOM badge under a DICOM thumbnail only.
        EXPECT_EQ(cell->getChildByTag(captureList::kBadgeTag)->isVisible(), row(i)->kind == Kind::DICOM);
    }
    // The capture's own colour on screen, the tall DICOM's white and black.
    const cocos2d::Rect redBox = thumbnailOnScreen(view()->cellAtIndex(indexOfKind(Kind::CAPTURE)));
    EXPECT_LT(colourDistance(OffscreenDirector::pixelAt(*frame, static_cast<int>(redBox.getMidX()),
                                                        static_cast<int>(redBox.getMidY())),
                             Color4B(220, 30, 30, 255)),
              40);
    const cocos2d::Rect tallBox = thumbnailOnScreen(tallCell);
    // The tall image has scale 0.5, so it must appear twice as high as it is wide.
    EXPECT_NEAR(tallBox.size.height / tallBox.size.width, 2.0f, 0.02f);
    // Y grows upwards, so this point lies 5 below the top edge of the picture, in its white part.
    EXPECT_LT(colourDistance(OffscreenDirector::pixelAt(*frame, static_cast<int>(tallBox.getMidX()),
                                                        static_cast<int>(tallBox.getMaxY() - 5)),
                             Color4B(255, 255, 255, 255)),
              30);
    // The right-hand area stays empty.
    EXPECT_EQ(OffscreenDirector::pixelAt(*frame, 900, 400), Color4B(0, 0, 0, 255));
}

TEST_F(captureListTest, TheEmptyListAsAUserSeesIt)
{
    makeList();
    ASSERT_EQ(kinds(), (std::vector<Kind>{Kind::PLACEHOLDER}));
    std::unique_ptr<cocos2d::Image> frame = loop.drawAndRead();
    ASSERT_NE(frame, nullptr);
    std::filesystem::create_directories(kPictureFolder);
    frame->saveToFile(kPictureFolder + "captureListEmpty.png");
    NSUI::NSTableViewCell* cell = view()->cellAtIndex(0);
    auto* label = static_cast<cocos2d::Label*>(cell->getChildByTag(captureList::kLabelTag));
    auto* bubble = static_cast<cocos2d::ui::Scale9Sprite*>(cell->getChildByTag(captureList::kBubbleTag));
    // The label carries the introduction in the placeholder row, where a marker row carries its
    // time.
    EXPECT_EQ(label->getString(), captureList::kIntroduction);
    // The text wraps inside its bubble.
    const cocos2d::Rect text = label->getBoundingBox();
    // Label and bubble are children of the same cell, so their boxes can be compared directly.
    const cocos2d::Rect ground = bubble->getBoundingBox();
    // With 15 taken for one line, a height above 30 means that the text runs over more than two
    // lines.
    EXPECT_GT(text.size.height, 2 * 15.0f) << "wrapped over several lines";
    EXPECT_GE(text.getMinX(), ground.getMinX());
    EXPECT_LE(text.getMaxX(), ground.getMaxX());
    EXPECT_GE(text.getMinY(), ground.getMinY());
    EXPECT_LE(text.getMaxY(), ground.getMaxY());
    // Three pixels inside the left edge at half height, on the bubble's ground beside the text.
    const Vec2 corner = cell->convertToWorldSpace(Vec2(ground.getMinX() + 3, ground.getMidY()));
    EXPECT_LT(colourDistance(OffscreenDirector::pixelAt(*frame, static_cast<int>(corner.x), static_cast<int>(corner.y)),
                             Color4B(70, 110, 160, 255)),
              30);
}
