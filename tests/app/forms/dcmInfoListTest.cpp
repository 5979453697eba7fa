// test-labels: gl
#include "dcmInfoList.h"

#include "NSListView.h"
#include "NSResponseWindow.h"
#include "NSTableViewCell.h"
#include "UIControlBase.h"

#include "dcmReadTag.h"

#include "Gate.h"
#include "HeadlessInput.h"
#include "OffscreenDirector.h"
#include "TestPaths.h"
#include "Waits.h"

#include "2d/Scene.h"
#include "base/Director.h"
#include "base/EventMouse.h"
#include "platform/FileUtils.h"
#include "platform/GLViewImpl.h"
#include "renderer/Image.h"
#include "ui/Button.h"
#include "ui/Text.h"

#include <gtest/gtest.h>

#include <cstring>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace cocos2d;
using testing_support::HeadlessInput;
using testing_support::OffscreenDirector;

namespace {

// Drives the dcmInfoList pop-up and its scene form in an offscreen director with simulated input,
// and compares what they show with two references, the listing of dcmdump and a direct read
// through dcmReadTag. A test opens the screen with open(), steps frames in loaded() until the
// background read has ended, and then looks at row data, cells or pixels. The suite makes one file
// with private elements up front, while scene, view and input are new for each test. The load hook
// and the search paths are process-wide, so the fixture's destructor puts them back.
constexpr int kWaitMs = 20000;
constexpr int kSdlEscape = 27;
// The tests rely on this file's content: its last listed element is (0043,104E), its SOP Instance
// UID is wider than the value column and its SOP Class UID is not.
const std::string kCtSmall = "/usr/lib/python3/dist-packages/pydicom/data/test_files/CT_small.dcm";

// The standard output of a command.
std::string outputOf(const std::string& command)
{
    // Collects the pipe in blocks of up to 4096 bytes until fread returns 0. A pipe that cannot be
    // opened gives an empty string and the exit status is dropped, so a caller has to judge
    // success by the text, as expectRowsMatch does with its minimum count.
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    size_t read = 0;
    while ((read = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, read);
    pclose(pipe);
    return out;
}

// One element as dcmdump reports it, already brought into the notation of the list so that tags
// compare as plain strings.
struct ExpectedTag
{
    std::string tag; // as the list writes it: one ">" per sequence depth, upper-case hex
    bool isPrivate = false;
};

// dcmdump's elements of a file in file order, items and delimiters aside.
std::vector<ExpectedTag> dcmdumpTags(const std::string& path)
{
    std::vector<ExpectedTag> tags;
    const std::string listing = outputOf("dcmdump '" + path + "'");
    // Group 1 is the indentation, groups 2 and 3 the two halves of the tag. The anchor at the line
    // start keeps out tags that are quoted inside a value, and lines without a tag, such as
    // headings, do not match.
    const std::regex line("^( *)\\(([0-9a-f]{4}),([0-9a-f]{4})\\)", std::regex::icase);
    size_t start = 0;
    while (start < listing.size()) {
        size_t end = listing.find('\n', start);
        // A last line without a line feed ends at the end of the listing. The next start then lies
        // past the size and ends the loop.
        if (end == std::string::npos) end = listing.size();
        const std::string text = listing.substr(start, end - start);
        start = end + 1;
        std::smatch match;
        if (!std::regex_search(text, match, line)) continue;
        std::string group = match[2];
        std::string element = match[3];
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF. Upper case is what the list writes and what the FFFE test below compares
        // with.
        for (char& c : group) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (char& c : element) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (group == "FFFE") continue;
        // dcmdump indents an item by 2 and its elements by 4 per depth.
        const size_t depth = match[1].length() / 4;
        // DICOM marks private elements by an odd group number, so the hex text is turned into a
        // number and its lowest bit tested: 0009 is private, 0010 is not.
        const int groupNumber = std::stoi(group, nullptr, 16);
        // Four leading spaces before (0008,1150) give depth 1 and the tag ">(0008,1150)"; no
        // indentation gives no ">" at all.
        tags.push_back({std::string(depth, '>') + "(" + group + "," + element + ")", (groupNumber & 1) == 1});
    }
    return tags;
}

// Searches anywhere in the text, since a nested item carries ">" marks before its bracket.
// dcmdumpTags leaves group FFFE out, so such rows must also be dropped before the two lists are
// compared.
bool isItemRow(const std::string& tag)
{
    return tag.find("(FFFE,") != std::string::npos;
}

// Walks from lead byte to lead byte and checks that the promised continuation bytes follow. An
// empty text passes.
bool isWholeUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The top bits of the lead byte give the length: 0xE2 shifted right by 4 is 0xE, so "…"
        // takes 3 bytes. A continuation byte in lead position, such as 0x80, gets length 0 and
        // fails.
        const size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // The second condition catches a character cut off at the end of the text, and it also
        // keeps the inner loop within the string.
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

// Gives a marker naming the label when it is absent or not a text, so the comparison fails with a
// readable message instead of on a null pointer. The content node itself must not be null.
std::string labelText(Node* content, const char* name)
{
    auto* text = dynamic_cast<ui::Text*>(content->getChildByName(name));
    return text != nullptr ? text->getString() : "<missing " + std::string(name) + ">";
}

// Holds one offscreen director and one scene per test, and the generated private file for the
// whole suite.
class dcmInfoListTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = FileUtils::getInstance()->getWritablePath() + "dcmInfoListTest/";
        std::filesystem::create_directories(folder);
        privateFile = folder + "private.dcm";
        const std::string make =
            "/usr/bin/python3 " + testing_support::sourceDir() + "/tools/make_private_tags.py '" + privateFile + "'";
        // A failure of the script is only recorded here. The test that needs the file asserts the
        // flag, so the others still run without it.
        made = std::system(make.c_str()) == 0;
    }

    dcmInfoListTest() : frames(Size(1280, 800)), input(frames.view())
    {
        // FileUtils is a singleton, so a path added here would stay for later tests; the
        // destructor restores this copy.
        savedPaths = FileUtils::getInstance()->getSearchPaths();
        FileUtils::getInstance()->addSearchPath("res/pad");
        scene = frames.startScene();
    }

    ~dcmInfoListTest() override
    {
        // A hook set by a test captures that test's locals by reference, so it must not outlive
        // the test.
        dcmInfoList::setLoadHook(nullptr);
        FileUtils::getInstance()->setSearchPaths(savedPaths);
    }

    // The pop-up, opened on the scene for the file as a viewer screen does.
    dcmInfoList* open(const std::string& path)
    {
        // Uses EXPECT with an early return because gtest's ASSERT macros work only in functions
        // returning void. Callers therefore assert the returned pointer. The path is set before
        // the window joins the scene, so the screen knows its file when it enters.
        window = dcmInfoList::createWindow();
        EXPECT_NE(window, nullptr);
        if (window == nullptr) return nullptr;
        auto* screen = dynamic_cast<dcmInfoList*>(window->getChildByName(dcmInfoList::kNodeName));
        EXPECT_NE(screen, nullptr);
        if (screen == nullptr) return nullptr;
        screen->setFile(path);
        scene->addChild(window, NSUI::NSResponseWindow::kZOrder);
        return screen;
    }

    // Waits until the read has ended and its completion had its frame.
    ::testing::AssertionResult loaded(dcmInfoList* screen)
    {
        // The read runs outside the frame loop, so frames are stepped while isDone() is polled, up
        // to kWaitMs. The result is returned instead of asserted so that the calling test can stop
        // on it.
        auto done = frames.waitUntil([screen]() { return screen->isDone(); }, kWaitMs, "the tag read to end");
        frames.step(2);
        return done;
    }

    std::vector<dcmInfoList::listObject*> rows(dcmInfoList* screen) const
    {
        std::vector<dcmInfoList::listObject*> out;
        // An entry of another type becomes a null pointer here, which expectRowsMatch asserts
        // against before using a row.
        for (Ref* data : screen->getList()->rowData) out.push_back(dynamic_cast<dcmInfoList::listObject*>(data));
        return out;
    }

    bool messageShown() const
    {
        // Looks among the direct children of the scene. A box that is absent and one that is
        // hidden both count as no message.
        Node* box = scene->getChildByName(NSUI::UIControlBase::kMessageBoxName);
        return box != nullptr && box->isVisible();
    }

    Vec2 centreOf(Node* node) const
    {
        // The bounding box is given in the parent's coordinates, so the parent does the
        // conversion. The node must have one.
        const Rect box = node->getBoundingBox();
        return node->getParent()->convertToWorldSpace(Vec2(box.getMidX(), box.getMidY()));
    }

    // Checks one file in three passes: tags and order against dcmdump, each field against a second
    // read by dcmReadTag, and the labels of the first cell against the first row. A failing ASSERT
    // leaves this helper, not the test that called it.
    void expectRowsMatch(const std::string& path)
    {
        SCOPED_TRACE(path);
        dcmInfoList* screen = open(path);
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(loaded(screen));
        const std::vector<dcmInfoList::listObject*> shown = rows(screen);

        // What dcmdump lists, standard elements first, each group in file order.
        std::vector<ExpectedTag> dumped = dcmdumpTags(path);
        // Separates a dcmdump that is not installed or fails from a real difference in the rows.
        ASSERT_GT(dumped.size(), 5u) << "dcmdump listed nothing for " << path;
        std::vector<std::string> expected;
        // Two passes over the same list keep file order within each half. Elements of groups 0008,
        // 0009 and 0010 are expected as 0008, 0010, 0009.
        for (bool wantPrivate : {false, true}) {
            for (const ExpectedTag& tag : dumped) {
                if (tag.isPrivate == wantPrivate) expected.push_back(tag.tag);
            }
        }
        std::vector<std::string> shownTags;
        for (auto* row : shown) {
            ASSERT_NE(row, nullptr);
            if (!isItemRow(row->tag)) shownTags.push_back(row->tag);
        }
        EXPECT_EQ(shownTags, expected);

        // Values as the reader gives them; descriptions cut to whole characters.
        dcmSDK::dcmReadTag reader;
        ASSERT_TRUE(reader.setFile(path.c_str()));
        int count = 0;
        dcmSDK::dcmReadTag::DicomTags** records = reader.getTagList(count);
        ASSERT_NE(records, nullptr);
        std::vector<const dcmSDK::dcmReadTag::DicomTags*> ordered;
        for (int flag : {0, 1}) {
            for (int i = 0; i < count; ++i) {
                // Comparing the two truth values puts every non-zero flag into the second pass,
                // whatever its number.
                if ((records[i]->flag == 0) == (flag == 0)) ordered.push_back(records[i]);
            }
        }
        // Item rows count here, unlike in the tag comparison above. It has to be an ASSERT because
        // the loop indexes both lists by the same number.
        ASSERT_EQ(shown.size(), ordered.size());
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i]->tag, ordered[i]->tag) << "row " << i;
            EXPECT_EQ(shown[i]->value, ordered[i]->value) << "row " << i;
            // A cut description ends in the ellipsis after its whole characters.
            std::string description = shown[i]->description;
            const std::string ellipsis = "\xE2\x80\xA6";
            // The size is tested first because the subtraction is unsigned and would wrap for a
            // description shorter than the three bytes of the ellipsis.
            const bool cut = description.size() >= ellipsis.size() &&
                             description.compare(description.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0;
            if (cut) {
                description.resize(description.size() - ellipsis.size());
            }
            // The mark has to appear exactly when the original exceeds the limit, so a text of
            // just that length must stay unmarked.
            EXPECT_EQ(cut, std::strlen(ordered[i]->description) > dcmInfoList::kDescriptionBytes) << "row " << i;
            // The limit applies to the text without its mark, so a cut description may be three
            // bytes longer in the row.
            EXPECT_LE(description.size(), dcmInfoList::kDescriptionBytes) << "row " << i;
            EXPECT_TRUE(isWholeUtf8(description)) << "row " << i;
            // What is left after removing the ellipsis must be a prefix of the reader's
            // description.
            EXPECT_EQ(std::string(ordered[i]->description).compare(0, description.size(), description), 0)
                << "row " << i;
        }

        // The first visible row shows the first record in its three columns.
        NSUI::NSTableViewCell* first = screen->getList()->cellAtIndex(0);
        ASSERT_NE(first, nullptr);
        Node* content = first->getChildByTag(dcmInfoList::kCellContentTag);
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(labelText(content, "tag"), shown[0]->tag);
        EXPECT_EQ(labelText(content, "intro"), shown[0]->description);
        EXPECT_EQ(labelText(content, "value"), shown[0]->value);
        EXPECT_FALSE(messageShown());
    }

    static std::string folder;
    // Set once by SetUpTestSuite and shared by the suite's tests.
    static std::string privateFile;
    static bool made;

    // Must stay declared before input, which is built from its view; members are initialised in
    // order of declaration.
    OffscreenDirector frames;
    HeadlessInput input;
    std::vector<std::string> savedPaths;
    Scene* scene = nullptr;
    // Set by open() and not retained. Once the window has left the scene the pointer must not be
    // used until open() has run again.
    Node* window = nullptr;
};

std::string dcmInfoListTest::folder;
std::string dcmInfoListTest::privateFile;
bool dcmInfoListTest::made = false;

TEST_F(dcmInfoListTest, ListsEveryElementStandardFirstThenPrivate)
{
    ASSERT_TRUE(frames.isReady());
    ASSERT_TRUE(made) << "tools/make_private_tags.py failed";
    expectRowsMatch(privateFile);
    // Takes the first pop-up away so that the second file is checked with its own window alone on
    // the scene.
    window->removeFromParent();
    expectRowsMatch(kCtSmall);
}

TEST_F(dcmInfoListTest, PopUpShowsThreeColumnsAtTheTopCentre)
{
    ASSERT_TRUE(frames.isReady());
    dcmInfoList* screen = open(kCtSmall);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(loaded(screen));
    Node* panel = screen->getChildByName(dcmInfoList::kPanelFile);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getAnchorPoint(), Vec2(0.5f, 1.0f));
    // Half the view's width of 1280 and its full height of 800; with the anchor at the top centre
    // the panel hangs from the upper edge.
    EXPECT_EQ(panel->getPosition(), Vec2(640, 800));
    EXPECT_EQ(screen->getList()->maxAutoScrollSpeed, dcmInfoList::kMaxFlickSpeed);
    EXPECT_FALSE(panel->getChildByName(dcmInfoList::kListPlaceholder)->isVisible());

    std::unique_ptr<Image> image = frames.drawAndRead();
    ASSERT_NE(image, nullptr);
    OffscreenDirector::writePng(*image, "dcmInfoList_CT_small.png");
    // The panel is dark grey, the window around it stays clear.
    const Color4B panelGround = OffscreenDirector::pixelAt(*image, 300, 40);
    EXPECT_NEAR(panelGround.r, 44, 6);
    EXPECT_NEAR(panelGround.g, 44, 6);
    EXPECT_EQ(OffscreenDirector::pixelAt(*image, 100, 400), Color4B(0, 0, 0, 255));
    // The first row (panel top 800, list top at 715) has text in each column.
    const Rect listBox(10, 5, 700, 690);
    const Vec2 origin = panel->convertToWorldSpace(Vec2::ZERO);
    const int rowTop = static_cast<int>(origin.y + listBox.getMaxY());
    // Scans the 34 pixel lines below the list top, 681 to 714, for one light pixel. All three
    // channels must exceed 150, far above the panel's ground of about 44, so a hit means text.
    auto brightIn = [&](int x0, int x1) {
        for (int y = rowTop - 34; y < rowTop; ++y) {
            for (int x = x0; x < x1; ++x) {
                const Color4B c = OffscreenDirector::pixelAt(*image, x, y);
                if (c.r > 150 && c.g > 150 && c.b > 150) return true;
            }
        }
        return false;
    };
    const int left = static_cast<int>(origin.x);
    EXPECT_TRUE(brightIn(left + 15, left + 150)) << "no tag text in the first row";
    EXPECT_TRUE(brightIn(left + 155, left + 350)) << "no description in the first row";
    EXPECT_TRUE(brightIn(left + 355, left + 700)) << "no value in the first row";

    // The wheel takes the user to the end of the list, where the private elements are.
    NSUI::NSListView* list = screen->getList();
    const int last = list->getRowCount() - 1;
    // The pointer is placed over the list first, so that the wheel events that follow are meant
    // for it.
    input.mouseMove(panel->convertToWorldSpace(Vec2(360, 300)));
    // Until the list stops at its end.
    Vec2 previous(-1.0f, -1.0f);
    // Ends as soon as a wheel step no longer moves the container. The cap of 400 steps keeps a
    // list that never settles from hanging the test, and the assertion after the loop tells the
    // two endings apart.
    for (int i = 0; i < 400 && list->getInnerContainerPosition() != previous; ++i) {
        previous = list->getInnerContainerPosition();
        input.wheel(-5.0f);
        frames.step();
    }
    ASSERT_EQ(list->getLastVisibleRow(), last) << "the wheel did not reach the end of the list";
    NSUI::NSTableViewCell* end = list->cellAtIndex(last);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(labelText(end->getChildByTag(dcmInfoList::kCellContentTag), "tag"), "(0043,104E)");
    image = frames.drawAndRead();
    ASSERT_NE(image, nullptr);
    OffscreenDirector::writePng(*image, "dcmInfoList_CT_small_end.png");
}

// A UID wider than its column is shown whole on more lines of a taller row,
// inside the panel; short values keep one line.
TEST_F(dcmInfoListTest, AUidIsShownWholeOnATallerRow)
{
    ASSERT_TRUE(frames.isReady());
    dcmInfoList* screen = open(kCtSmall);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(loaded(screen));
    NSUI::NSListView* list = screen->getList();
    // Stays at -1 when the tag is not found, which the assertions below turn into a clear failure
    // before the index is used.
    int uidRow = -1;
    int shortRow = -1;
    for (int i = 0; i < list->getRowCount(); ++i) {
        const auto* row = dynamic_cast<dcmInfoList::listObject*>(list->rowData[i]);
        if (row->tag == "(0008,0018)") {
            uidRow = i;
        } else if (row->tag == "(0008,0016)") {
            shortRow = i;
        }
    }
    ASSERT_GE(uidRow, 0) << "no SOP Instance UID row";
    ASSERT_GE(shortRow, 0) << "no SOP Class UID row";
    struct Case
    {
        std::string what;
        int index;
        // Whether the value needs more than one line and so a row higher than kRowHeight.
        bool wraps;
    };
    for (const Case& c : {Case{"the SOP Instance UID", uidRow, true}, Case{"the SOP Class UID, narrower than its column", shortRow, false}}) {
        SCOPED_TRACE(c.what);
        frames.step(2);
        NSUI::NSTableViewCell* cell = list->cellAtIndex(c.index);
        ASSERT_NE(cell, nullptr);
        Node* content = cell->getChildByTag(dcmInfoList::kCellContentTag);
        auto* value = dynamic_cast<ui::Text*>(content->getChildByName("value"));
        ASSERT_NE(value, nullptr);
        const auto* row = dynamic_cast<dcmInfoList::listObject*>(list->rowData[c.index]);
        EXPECT_EQ(value->getString(), row->value) << "the value is shown whole";
        // The label is a child of the content node, so its box can be compared with the content's
        // size directly, without a conversion.
        const Rect box = value->getBoundingBox();
        EXPECT_LE(box.getMaxX(), content->getContentSize().width) << "past the panel edge";
        EXPECT_GE(box.getMinY(), 0.0f) << "below its row";
        EXPECT_LE(box.getMaxY(), content->getContentSize().height) << "above its row";
        if (c.wraps) {
            EXPECT_GT(content->getContentSize().height, dcmInfoList::kRowHeight);
        } else {
            // A value that fits must leave the row at exactly the base height; the taller row is
            // for wrapped values alone.
            EXPECT_EQ(content->getContentSize().height, dcmInfoList::kRowHeight);
        }
    }
    std::unique_ptr<Image> image = frames.drawAndRead();
    ASSERT_NE(image, nullptr);
    OffscreenDirector::writePng(*image, "dcmInfoList_whole_uid.png");
}

TEST_F(dcmInfoListTest, ShortPathAndUnreadableFileGiveAnEmptyListQuietly)
{
    ASSERT_TRUE(frames.isReady());
    const std::string notDicom = folder + "notDicom.dcm";
    ASSERT_TRUE(std::system(("printf 'plain text, no DICOM' > '" + notDicom + "'").c_str()) == 0);
    // A path of two characters, a file that is not DICOM and a file that does not exist. In each
    // case the read must still report its end, or loaded() would run into its timeout.
    for (const std::string& path : {std::string("/a"), notDicom, folder + "missing.dcm"}) {
        SCOPED_TRACE(path);
        dcmInfoList* screen = open(path);
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(loaded(screen));
        EXPECT_EQ(screen->getList()->getRowCount(), 0);
        EXPECT_FALSE(messageShown());
        window->removeFromParent();
    }
}

TEST_F(dcmInfoListTest, DescriptionsAreCutToWholeCharactersWithin20BytesAndEndInAnEllipsis)
{
    struct Case
    {
        const char* description;
        const char* shown;
    };
    // The first two stay unmarked, at 11 and exactly 20 bytes. The 25-byte text keeps 20 bytes.
    // Nineteen bytes plus "é" make 21, so the cut falls back to 19; eighteen plus a three-byte
    // character fall back to 18. Seven three-byte characters are 21 bytes, of which six, or 18
    // bytes, remain.
    const Case cases[] = {
        {"PatientName", "PatientName"},
        {"ExactlyTwentyBytes__", "ExactlyTwentyBytes__"},
        // A cut text ends in "…", so that it is not taken for a whole one.
        {"TwentyFiveBytesLong______", "TwentyFiveBytesLong_\xE2\x80\xA6"},
        // "é" takes bytes 20 and 21: it goes whole.
        {"NineteenBytesLong__\xC3\xA9", "NineteenBytesLong__\xE2\x80\xA6"},
        // A three-byte character across the limit.
        {"EighteenBytesLong_\xE4\xB8\xAD!", "EighteenBytesLong_\xE2\x80\xA6"},
        {"\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD",
         "\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\xE2\x80\xA6"},
    };
    for (const Case& c : cases) {
        dcmSDK::dcmReadTag::DicomTags record{};
        std::snprintf(record.tag, sizeof(record.tag), "(0010,0010)");
        // Longer than the description limit on purpose, to show that the value is taken over
        // uncut.
        std::snprintf(record.value, sizeof(record.value), "%s", "a value longer than twenty bytes, shown whole");
        std::snprintf(record.description, sizeof(record.description), "%s", c.description);
        dcmInfoList::listObject* row = dcmInfoList::createRow(record);
        EXPECT_EQ(row->description, c.shown) << c.description;
        EXPECT_EQ(row->tag, "(0010,0010)");
        EXPECT_EQ(row->value, "a value longer than twenty bytes, shown whole");
    }
}

TEST_F(dcmInfoListTest, ClosingWhileTheReadIsHeldWaitsForItAndFillsNothing)
{
    ASSERT_TRUE(frames.isReady());
    testing_support::Gate gate;
    std::atomic<bool> entered{false};
    std::atomic<bool> removing{false};
    std::atomic<bool> released{false};
    // Runs within the read and holds it at the gate, so that the pop-up can be closed while the
    // read is certainly under way.
    dcmInfoList::setLoadHook([&]() {
        entered = true;
        gate.pass();
    });
    dcmInfoList* screen = open(kCtSmall);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(testing_support::eventually([&]() { return entered.load(); }, "the read to reach its hook"));
    NSUI::NSListView* list = screen->getList();
    list->retain(); // outlives the screen, so its rows can be counted afterwards

    // Closing blocks the test's own thread until the read ends, so the gate has to be opened from
    // another one. Without it the cleanup would wait for good.
    std::thread opener([&]() {
        testing_support::eventually([&]() { return removing.load(); }, "the test to close the pop-up");
        // Give a cleanup that does not wait the time to return first.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Set before the gate opens, so a cleanup that waited for the read is bound to find it
        // true.
        released = true;
        gate.open();
    });
    removing = true;
    window->removeFromParent(); // frees the screen once its cleanup returns
    EXPECT_TRUE(released.load()) << "cleanup returned while the read was still held";
    // Joined before the gate and the flags, which the thread uses by reference, go out of scope.
    opener.join();

    // Gives a completion that was still queued its frames; it must not add rows to the list.
    frames.step(5);
    EXPECT_EQ(list->getRowCount(), 0);
    EXPECT_EQ(list->delegate, nullptr);
    list->release();
}

TEST_F(dcmInfoListTest, BackButtonAndEscapeCloseThePopUp)
{
    ASSERT_TRUE(frames.isReady());
    // Counted before the pop-up opens, so that equality afterwards shows that closing removed the
    // window and left nothing else behind.
    const ssize_t before = scene->getChildrenCount();
    dcmInfoList* screen = open(kCtSmall);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(loaded(screen));
    Node* back = screen->getChildByName(dcmInfoList::kPanelFile)->getChildByName(dcmInfoList::kBackButton);
    ASSERT_NE(back, nullptr);
    input.tap(centreOf(back));
    frames.step(2);
    EXPECT_EQ(scene->getChildrenCount(), before) << "the back button left the pop-up on the scene";

    screen = open(kCtSmall);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(loaded(screen));
    input.keyDown(kSdlEscape);
    input.keyUp(kSdlEscape);
    frames.step(2);
    EXPECT_EQ(scene->getChildrenCount(), before) << "Escape left the pop-up on the scene";
}

// The scene form: the frame over the tag list, the panel under the bar with
// its own back button hidden; "goBack" and Escape pop the scene.
TEST_F(dcmInfoListTest, SceneFormListsTheFileAndPopsByGoBackAndEscape)
{
    ASSERT_TRUE(frames.isReady());
    // Each pass pushes a new form, because leaving it pops the scene.
    for (bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Escape" : "goBack");
        Scene* form = dcmInfoList::createScene();
        ASSERT_NE(form, nullptr);
        auto* screen = dynamic_cast<dcmInfoList*>(form->findChildByName(dcmInfoList::kNodeName));
        ASSERT_NE(screen, nullptr);
        screen->setFile(kCtSmall);
        // The director changes scenes at a frame boundary, hence the steps before the screen is
        // examined and again after the pop.
        Director::getInstance()->pushScene(form);
        frames.step(2);
        ASSERT_TRUE(loaded(screen));
        EXPECT_GT(screen->getList()->getRowCount(), 10);
        Node* panel = screen->getChildByName(dcmInfoList::kPanelFile);
        ASSERT_NE(panel, nullptr);
        const Size window = Director::getInstance()->getWinSize();
        // The middle of the panel's top edge in its own coordinates, converted to world space, so
        // the check does not depend on the panel's anchor.
        const Vec2 top = panel->convertToWorldSpace(Vec2(panel->getContentSize().width / 2, panel->getContentSize().height));
        EXPECT_FLOAT_EQ(top.x, window.width / 2);
        EXPECT_FLOAT_EQ(top.y, window.height - 60.0f) << "the panel does not start under the bar";
        EXPECT_FALSE(panel->getChildByName(dcmInfoList::kBackButton)->isVisible());
        Node* back = form->findChildByName("goBack");
        ASSERT_NE(back, nullptr);
        if (byKey) {
            input.keyDown(kSdlEscape);
            input.keyUp(kSdlEscape);
        } else {
            input.tap(centreOf(back));
        }
        frames.step(3);
        // The fixture's scene stayed on the director's stack below the form, so it must be the
        // running one again.
        EXPECT_EQ(Director::getInstance()->getRunningScene(), scene) << "the scene form stayed";
    }
}

} // namespace
