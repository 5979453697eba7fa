/*
 * Loads scene layouts from JSON text in .csb files through CSLoader and checks the node tree that
 * results, its arrangement, the error reports and the file cache. The good cases share one layout,
 * everyType.csb, whose images the fixture writes to a temporary folder and makes reachable through
 * the search paths. The bad cases are a table of broken files run through one parameterised test:
 * each has to give null and a single log line with the file and the reason. The search paths and
 * the loader's cache are shared by the whole process, so the fixture puts back the first and
 * clears the second after each test.
 */
#include "studio/CSLoader.h"

#include "2d/Sprite.h"
#include "platform/FileUtils.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/Helper.h"
#include "ui/ImageView.h"
#include "ui/Layout.h"
#include "ui/LinearLayoutParameter.h"
#include "ui/Scale9Sprite.h"
#include "ui/Slider.h"
#include "ui/Text.h"
#include "ui/TextField.h"

#include "FileBytes.h"
#include "HeadlessDirector.h"
#include "LogCapture.h"
#include "TestImageFiles.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

using namespace cocos2d;
using testing_support::HeadlessDirector;
using testing_support::LogCapture;
using testing_support::TestImageFiles;

namespace {

std::string fixturePath(const std::string& name)
{
    return testing_support::sourceDir() + "/tests/engine/layouts/" + name;
}

std::string fixtureText(const std::string& name)
{
    return testing_support::readFile(fixturePath(name));
}

// Gives each test a running director, the images named by the layouts and search paths that lead
// to both. Derived fixtures get the same setup.
class CSLoaderTest : public ::testing::Test
{
protected:
    CSLoaderTest()
    {
        // All the images are 40 x 20, the number behind the size and position checks further down.
        for (const char* name : {"btn_normal.png", "btn_pressed.png", "thumb.png", "bar.png", "ball.png", "box.png",
                                 "cross.png", "logo.png", "frame.png"}) {
            images.writePng(name, 40, 20);
        }
        // Has to be read before the two additions below, since the destructor restores exactly
        // this list.
        savedPaths = FileUtils::getInstance()->getSearchPaths();
        // The true puts the folder at the front of the list, so these files win over others with
        // the same name. The layouts folder is added last and is therefore searched first.
        FileUtils::getInstance()->addSearchPath(images.folder(), true);
        FileUtils::getInstance()->addSearchPath(testing_support::sourceDir() + "/tests/engine/layouts", true);
    }
    ~CSLoaderTest() override
    {
        FileUtils::getInstance()->setSearchPaths(savedPaths);
        // Empties the loader's cache, so the next test starts without layouts parsed by this one.
        cocostudio::destroyCocosStudio();
    }

    // Looks at the root itself, then below it. The result is null both when no node has the name
    // and when the node is of another type, so a non-null result confirms name and type together.
    template <class T>
    T* find(Node* root, const std::string& name)
    {
        Node* node = root->getName() == name ? root : root->findChildByName(name);
        return dynamic_cast<T*>(node);
    }

    HeadlessDirector frames;
    TestImageFiles images;
    std::vector<std::string> savedPaths;
};

TEST_F(CSLoaderTest, EveryTypeLoadsIntoTheExpectedTree)
{
    Node* root = CSLoader::createNode("everyType.csb");
    // ASSERT rather than EXPECT, here and after the lookups below: the following lines dereference
    // the pointer, and a null would crash the run instead of failing one test.
    ASSERT_NE(root, nullptr);
    auto* layout = dynamic_cast<ui::Layout*>(root);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(root->getName(), "root");
    EXPECT_EQ(root->getContentSize(), Size(480, 320));
    EXPECT_EQ(root->getChildrenCount(), 12);

    auto* panel = find<ui::Layout>(root, "panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getLayoutType(), ui::Layout::Type::VERTICAL);
    EXPECT_TRUE(panel->isClippingEnabled());
    EXPECT_EQ(panel->getBackGroundColor(), Color3B(88, 88, 88));
    EXPECT_EQ(panel->getBackGroundColorOpacity(), 233);

    auto* title = find<ui::Text>(root, "title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getString(), "Title");
    EXPECT_EQ(title->getFontSize(), 24);
    EXPECT_EQ(title->getTextColor(), Color4B(255, 255, 0, 255));
    EXPECT_EQ(title->getTextHorizontalAlignment(), TextHAlignment::CENTER);
    EXPECT_TRUE(title->isShadowEnabled());
    // The layout parameter comes back as its base type; the cast is null unless the file's setting
    // produced the linear kind.
    auto* linear = dynamic_cast<ui::LinearLayoutParameter*>(title->getLayoutParameter());
    ASSERT_NE(linear, nullptr);
    EXPECT_EQ(linear->getGravity(), ui::LinearLayoutParameter::LinearGravity::CENTER_HORIZONTAL);
    // The margin's order is left, top, right, bottom, so this is 4 above the title.
    EXPECT_EQ(linear->getMargin(), ui::Margin(0, 4, 0, 0));

    auto* ok = find<ui::Button>(root, "btnOk");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->getTitleText(), "OK");
    EXPECT_EQ(ok->getTitleColor(), Color3B(21, 170, 254));
    EXPECT_TRUE(ok->isPressedActionEnabled());
    EXPECT_EQ(ok->getContentSize(), Size(40, 20)) << "images resolve through the search paths";

    auto* thumb = find<ui::ImageView>(root, "thumb");
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->getVirtualRendererSize(), Size(40, 20));
    auto* field = find<ui::TextField>(root, "editIP");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->getPlaceHolder(), "address");
    EXPECT_EQ(field->getFontSize(), 18);
    EXPECT_EQ(field->getContentSize(), Size(150, 30));
    EXPECT_EQ(field->getLocalZOrder(), 3);
    auto* slider = find<ui::Slider>(root, "slider");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->getPercent(), 30);
    auto* box = find<ui::CheckBox>(root, "chkAll");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isSelected());
    EXPECT_EQ(box->getTag(), 77);
    auto* logo = find<Sprite>(root, "logo");
    ASSERT_NE(logo, nullptr);
    EXPECT_TRUE(logo->isFlippedX());
    EXPECT_EQ(logo->getOpacity(), 128);
    auto* frame = find<ui::Scale9Sprite>(root, "frame");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getCapInsets(), Rect(20, 20, 10, 10));
    EXPECT_EQ(frame->getContentSize(), Size(160, 40));
    auto* deep = find<ui::Text>(root, "deep");
    ASSERT_NE(deep, nullptr);
    // deep is not a direct child of the root, which shows that children are loaded, and found, at
    // more than one level.
    EXPECT_EQ(deep->getParent()->getName(), "group");
    EXPECT_EQ(deep->getUserString(), "note");
    auto* goBack = find<ui::Button>(root, "goBack");
    ASSERT_NE(goBack, nullptr);
    // A hidden and disabled widget is still part of the tree and can be found by name.
    EXPECT_FALSE(goBack->isVisible());
    EXPECT_FALSE(goBack->isEnabled());

    // The engine's own lookups have to reach the same nodes as find does, by name and by tag, and
    // give null for a name that does not occur.
    EXPECT_EQ(ui::Helper::seekWidgetByName(root, "corner"), find<ui::Button>(root, "corner"));
    EXPECT_EQ(ui::Helper::seekWidgetByTag(root, 77), box);
    EXPECT_EQ(ui::Helper::seekWidgetByName(root, "nothing"), nullptr);
}

TEST_F(CSLoaderTest, LayoutAfterTheRootIsSizedToTheWindow)
{
    Node* root = CSLoader::createNode("everyType.csb");
    ASSERT_NE(root, nullptr);
    // The new size alone does not settle the children; doLayout then works out their positions and
    // sizes from it.
    root->setContentSize(Size(1024, 768));
    ui::Helper::doLayout(root);

    auto* thumb = find<ui::ImageView>(root, "thumb");
    // 1024 - 20 and 768 - 10: the position lies half of the 40 x 20 image inside the right and top
    // edges.
    EXPECT_EQ(thumb->getPosition(), Vec2(1004, 758)) << "right and top edges kept with their margins";
    auto* list = find<ui::Widget>(root, "list");
    // Half of the width, 1024 * 0.5 = 512, and four fifths of the height, 768 * 0.8 = 614.4.
    EXPECT_EQ(list->getContentSize(), Size(512, 614.4f)) << "the placeholder takes its share of the window";
    EXPECT_EQ(list->getPosition(), Vec2(10, 0));
    auto* pct = find<ui::Text>(root, "pct");
    // Half of the width and a quarter of the height: 768 / 4 = 192.
    EXPECT_EQ(pct->getPosition(), Vec2(512, 192));
    auto* slider = find<ui::Slider>(root, "slider");
    EXPECT_EQ(slider->getPosition(), Vec2(240, 40)) << "a widget without a layout stays where it was";
}

TEST_F(CSLoaderTest, RelativeAndLinearLayoutsArrangeAtTheFirstVisit)
{
    Node* root = CSLoader::createNode("everyType.csb");
    ASSERT_NE(root, nullptr);
    auto* relbox = find<ui::Layout>(root, "relbox");
    // Arranges this box directly, without waiting for a frame to be drawn.
    relbox->doLayout();
    auto* corner = find<ui::Button>(root, "corner");
    // From the right edge at 100, less the margin of 5 and half the button's width, 20, gives x =
    // 75. From the bottom, the margin of 5 and half the height, 10, give y = 15.
    EXPECT_EQ(corner->getPosition(), Vec2(100 - 5 - 20, 5 + 10)) << "bottom-right with its margins";
}

// One row of the table of broken files: what to write and what the loader has to say about it.
struct BadFile
{
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    // The word "truncated" is special as well: the test replaces it with the first 700 bytes of
    // everyType.csb. An empty string writes an empty file.
    std::string content; // "-" means the file is not written at all
    // Only a part of the log line, matched as a substring, so the rest of the wording may change.
    const char* reason;
};

class CSLoaderBadFileTest : public CSLoaderTest, public ::testing::WithParamInterface<BadFile>
{
};

// Wraps a bare node in depth parents, so the result has depth + 1 nodes in a chain: nested(0) is
// the root alone, nested(2) a root, a child and a grandchild.
std::string nested(int depth)
{
    std::string node = "{\"type\": \"Node\"}";
    for (int i = 0; i < depth; ++i) {
        node = "{\"type\": \"Node\", \"children\": [" + node + "]}";
    }
    return "{\"format\": \"csb-json\", \"version\": 1, \"root\": " + node + "}";
}

// Puts a valid header around the given text. The text is pasted in as it is, so a row can also
// pass a root that is not an object, such as "[1, 2]".
std::string withRoot(const std::string& root)
{
    return "{\"format\": \"csb-json\", \"version\": 1, \"root\": " + root + "}";
}

TEST_P(CSLoaderBadFileTest, GivesNullAndOneLogLine)
{
    const BadFile& c = GetParam();
    // For the row that writes nothing, this stays the path of a file that does not exist.
    std::string path = images.folder() + "/bad.csb";
    if (c.content != "-") {
        path = images.writeBytes("bad.csb", c.content == "truncated" ? fixtureText("everyType.csb").substr(0, 700)
                                                                     : c.content);
    }
    // Created after the file is written, so that only the load can add to the lines counted.
    LogCapture logs;
    EXPECT_EQ(CSLoader::createNode(path), nullptr);
    const auto lines = logs.lines();
    // Stops the test when the count is wrong, because the checks below index lines[0]. The message
    // has to guard against an empty list for the same reason.
    ASSERT_EQ(lines.size(), 1u) << (lines.empty() ? "" : lines[0]);
    EXPECT_NE(lines[0].find("bad.csb"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
}

// The rows go from the file as a whole, through its header, to single settings. Where a reason
// holds a path, it leads to the faulty value with children counted from zero:
// root.children[1].layoutParam.align is in the second child. The function at the end names each
// test after its row instead of a number.
INSTANTIATE_TEST_SUITE_P(
    BadFiles, CSLoaderBadFileTest,
    ::testing::Values(
        BadFile{"Missing", "-", "no such file"},
        BadFile{"Empty", "", "empty"},
        BadFile{"Malformed", "{\"format\": \"csb-json\", \"version\": 1, \"root\": {\"type\": }", "not valid JSON"},
        BadFile{"Truncated", "truncated", "not valid JSON"},
        BadFile{"NotOurFormat", "{\"format\": \"other\", \"version\": 1, \"root\": {}}", "format"},
        BadFile{"LaterVersion", "{\"format\": \"csb-json\", \"version\": 2, \"root\": {}}", "version"},
        BadFile{"UnknownType", withRoot("{\"type\": \"PageView\"}"), "unknown type \"PageView\""},
        BadFile{"UnknownKey", withRoot("{\"type\": \"Node\", \"colour\": [1, 2, 3]}"), "root.colour: unknown setting"},
        BadFile{"WrongValueType", withRoot("{\"type\": \"Text\", \"text\": 12}"), "root.text: expected a string"},
        BadFile{"BeyondAFloat", withRoot("{\"type\": \"Node\", \"position\": [1e300, 0]}"), "root.position"},
        BadFile{"ColourOutOfRange", withRoot("{\"type\": \"Node\", \"color\": [1, 2, 300]}"), "root.color"},
        BadFile{"WidgetSettingOnANode", withRoot("{\"type\": \"Node\", \"touchEnabled\": true}"), "unknown setting"},
        BadFile{"BadChildDeepDown",
                withRoot("{\"type\": \"Layout\", \"children\": [{\"type\": \"Button\"}, {\"type\": \"Text\", "
                         "\"layoutParam\": {\"kind\": \"relative\", \"align\": 12}}]}"),
                "root.children[1].layoutParam.align"},
        BadFile{"UnknownLayoutType", withRoot("{\"type\": \"Layout\", \"layoutType\": 2}"), "layoutType"},
        BadFile{"UnknownEdge", withRoot("{\"type\": \"Widget\", \"layout\": {\"horizontalEdge\": \"middle\"}}"),
                "horizontalEdge"},
        BadFile{"RootNotAnObject", withRoot("[1, 2]"), "root: expected an object"},
        BadFile{"TooDeep", nested(CSLoader::kMaxDepth + 1), "nested deeper than"}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

// The other side of the TooDeep row: kMaxDepth levels below the root load, and one more fails. The
// two together fix the limit exactly.
TEST_F(CSLoaderTest, NestingUpToTheLimitLoads)
{
    const std::string path = images.writeBytes("deep.csb", nested(CSLoader::kMaxDepth));
    EXPECT_NE(CSLoader::createNode(path), nullptr);
}

TEST_F(CSLoaderTest, CacheFollowsTheFileAndIsFreedByDestroy)
{
    const std::string path = images.writeBytes("cached.csb", withRoot("{\"type\": \"Node\", \"name\": \"first\"}"));
    ASSERT_NE(CSLoader::createNode(path), nullptr);
    EXPECT_EQ(CSLoader::createNode(path)->getName(), "first");
    // Two loads of the same path leave one entry, so the count is of files and not of loads.
    EXPECT_EQ(CSLoader::getInstance()->getCachedFileCount(), 1u);

    // A resource update replaces the file: the next load reads it again.
    images.writeBytes("cached.csb", withRoot("{\"type\": \"Node\", \"name\": \"second, longer\"}"));
    // Both writes can fall within one tick of the file system's clock. Moving the time two seconds
    // ahead makes the change visible to a comparison of modification times.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(2));
    EXPECT_EQ(CSLoader::createNode(path)->getName(), "second, longer");

    // The fixture's destructor calls this again, so it has to tolerate a second call. getInstance
    // has to work afterwards too, and starts with an empty cache.
    cocostudio::destroyCocosStudio();
    EXPECT_EQ(CSLoader::getInstance()->getCachedFileCount(), 0u);
}

} // namespace
