// The shipped layout files against the table of the controls the code looks
// up in them (layout-controls.txt): every file loads, and every control the
// table names is there with its type.
#include "studio/CSLoader.h"

#include "2d/Sprite.h"
#include "platform/FileUtils.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/ImageView.h"
#include "ui/Layout.h"
#include "ui/Scale9Sprite.h"
#include "ui/Slider.h"
#include "ui/Text.h"
#include "ui/TextField.h"

#include "FileBytes.h"
#include "HeadlessDirector.h"
#include "LogCapture.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace cocos2d;

namespace {

struct ControlRow
{
    std::string file;
    std::string control;
    std::string type;
    int line = 0;
};

// Returns the rows in the order of the file, which is also the order in which checkLayouts reports
// mismatches. Each row keeps its line number so that a problem can point back to it.
std::vector<ControlRow> readTable(const std::string& path)
{
    std::vector<ControlRow> rows;
    std::istringstream in(testing_support::readFile(path));
    std::string text;
    int line = 0;
    while (std::getline(in, text)) {
        ++line;
        if (text.empty() || text[0] == '#') continue;
        std::istringstream fields(text);
        ControlRow row;
        row.line = line;
        // Blanks and tabs both separate the fields, so a control name must not contain a space. A
        // row with fewer than three words is kept, with the remaining fields empty.
        fields >> row.file >> row.control >> row.type;
        rows.push_back(row);
    }
    return rows;
}

// The loader's type name of a node, most derived first.
std::string typeOf(Node* node)
{
    // The first match wins, so a class must stand before its own base classes: with the Widget
    // line at the top, a Button would be reported as a Widget. A widget class without a line of
    // its own comes out as "Widget".
    if (dynamic_cast<ui::Button*>(node)) return "Button";
    if (dynamic_cast<ui::Text*>(node)) return "Text";
    if (dynamic_cast<ui::ImageView*>(node)) return "ImageView";
    if (dynamic_cast<ui::TextField*>(node)) return "TextField";
    if (dynamic_cast<ui::Slider*>(node)) return "Slider";
    if (dynamic_cast<ui::CheckBox*>(node)) return "CheckBox";
    if (dynamic_cast<ui::Layout*>(node)) return "Layout";
    if (dynamic_cast<ui::Widget*>(node)) return "Widget";
    if (dynamic_cast<ui::Scale9Sprite*>(node)) return "Scale9Sprite";
    if (dynamic_cast<Sprite*>(node)) return "Sprite";
    return "Node";
}

// The folder of the phone layouts: its files share names with the pad
// layouts, so the table names them "phone/<file>".
const std::string kPhoneFolder = "phone";

// Every .csb below the folder, by file name ("phone/" before the names of
// the phone layouts).
std::map<std::string, std::string> layoutFilesIn(const std::string& folder)
{
    std::map<std::string, std::string> files;
    // The directory iterator throws on a folder that does not exist. Here such a folder gives an
    // empty map, and checkLayouts then reports the file of each row as absent.
    if (!std::filesystem::is_directory(folder)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".csb") {
            // Only the folder directly above the file counts: a file in phone/ becomes
            // "phone/a.csb", one in phone/sub/ is plain "a.csb".
            const bool phone = entry.path().parent_path().filename() == kPhoneFolder;
            files[(phone ? kPhoneFolder + "/" : "") + entry.path().filename().string()] = entry.path().string();
        }
    }
    return files;
}

// One sentence per problem; none when the files match the table.
std::vector<std::string> checkLayouts(const std::string& folder, const std::string& tablePath)
{
    // Works in two passes: it loads each layout once, then goes through the table. A broken file
    // is thus reported even when no row mentions it. Load problems come first, sorted by file name
    // as the map keeps them, and row problems follow in table order.
    std::vector<std::string> problems;
    const auto files = layoutFilesIn(folder);
    std::map<std::string, Node*> roots;
    for (const auto& file : files) {
        Node* root = CSLoader::createNode(file.second);
        if (root == nullptr) {
            problems.push_back(file.first + " does not load (see the log)");
        }
        // A failed load is stored as null too. Its rows then find an entry and are passed over
        // below, so one broken file gives one problem instead of another for each of its rows.
        roots[file.first] = root;
    }
    for (const ControlRow& row : readTable(tablePath)) {
        const std::string where = "line " + std::to_string(row.line) + ": ";
        auto root = roots.find(row.file);
        if (root == roots.end()) {
            problems.push_back(where + row.file + " is not among the layout files");
            continue;
        }
        if (root->second == nullptr) continue;
        // A row may name the root node itself, so the root's own name is compared before its
        // children are searched.
        Node* control =
            root->second->getName() == row.control ? root->second : root->second->findChildByName(row.control);
        if (control == nullptr) {
            problems.push_back(where + row.file + " has no control \"" + row.control + "\"");
        } else if (typeOf(control) != row.type) {
            problems.push_back(where + row.file + ": \"" + row.control + "\" is a " + typeOf(control) + ", not a " +
                               row.type);
        }
    }
    return problems;
}

// The program's resource search paths, in its order; the resource root last.
// (With the phone layouts, "res/phone/" comes first.)
const std::vector<std::string> kProgramSearchPaths = {"res/phone/", "res/pad/", "imageSDK/", "dcmtk/",
                                                      "UIRes/",     "test/",    ""};

// The keys under which a layout names a picture.
const std::vector<std::string> kPictureKeys = {"image",      "normal", "pressed",     "disabled",
                                               "background", "cross",  "bar",         "ball",
                                               "ballPressed", "ballDisabled", "progressBar"};

// Walks the JSON tree depth first and appends to out, without clearing it or dropping repeats: a
// picture named twice is listed twice.
void collectPictures(const nlohmann::json& node, std::vector<std::string>& out)
{
    if (node.is_object()) {
        for (const auto& member : node.items()) {
            const bool picture = std::find(kPictureKeys.begin(), kPictureKeys.end(), member.key()) != kPictureKeys.end();
            // The type is tested before get, which throws on a value that is not a string. A
            // picture key that holds an object is searched further, so
            // {"normal":{"image":"a.png"}} gives a.png.
            if (picture && member.value().is_string() && !member.value().get<std::string>().empty()) {
                out.push_back(member.value().get<std::string>());
            } else {
                collectPictures(member.value(), out);
            }
        }
    } else if (node.is_array()) {
        for (const auto& element : node) collectPictures(element, out);
    }
}

// One sentence per picture a layout below folder names that no search path
// of the program finds below resourceRoot (a misspelt icon is a silent blank).
std::vector<std::string> checkPictures(const std::string& folder, const std::string& resourceRoot)
{
    std::vector<std::string> problems;
    for (const auto& file : layoutFilesIn(folder)) {
        nlohmann::json layout;
        try {
            layout = nlohmann::json::parse(testing_support::readFile(file.second));
        } catch (const std::exception& error) {
            problems.push_back(file.first + " is not JSON: " + error.what());
            continue;
        }
        std::vector<std::string> pictures;
        collectPictures(layout, pictures);
        for (const std::string& picture : pictures) {
            bool found = false;
            for (const std::string& path : kProgramSearchPaths) {
                // Each search path ends in a slash or is empty, so the parts can simply be joined:
                // "a.png" is looked for as res/phone/a.png first and directly below the resource
                // root last.
                found = found || std::filesystem::is_regular_file(resourceRoot + "/" + path + picture);
            }
            if (!found) problems.push_back(file.first + " names \"" + picture + "\", which the program cannot find");
        }
    }
    return problems;
}

TEST(LayoutFilesTest, EveryPictureOfAShippedLayoutIsInTheBuildsResources)
{
    // The layouts come from the source tree but the pictures from the build's output, so a picture
    // that was not copied there is reported.
    const std::string resources = testing_support::binaryDir() + "/resources";
    for (const std::string& problem : checkPictures(testing_support::sourceDir() + "/resources", resources)) {
        ADD_FAILURE() << problem;
    }
    // The check itself: the fixture's pictures are not shipped.
    const auto fixture = checkPictures(testing_support::sourceDir() + "/tests/engine/layouts", resources);
    EXPECT_NE(std::find(fixture.begin(), fixture.end(),
                        "everyType.csb names \"btn_normal.png\", which the program cannot find"),
              fixture.end());
    EXPECT_NE(std::find(fixture.begin(), fixture.end(),
                        "everyType.csb names \"ball.png\", which the program cannot find"),
              fixture.end());
}

TEST(LayoutFilesTest, ShippedFilesHoldTheControlsTheCodeLooksUp)
{
    testing_support::HeadlessDirector frames;
    const std::string source = testing_support::sourceDir();
    const auto problems = checkLayouts(source + "/resources", source + "/tests/engine/layout-controls.txt");
    for (const std::string& problem : problems) ADD_FAILURE() << problem;
    cocostudio::destroyCocosStudio();
}

TEST(LayoutFilesTest, TheCheckFindsMissingAndMistypedControls)
{
    testing_support::HeadlessDirector frames;
    testing_support::LogCapture logs; // the fixture's images are not on the search path
    const std::string source = testing_support::sourceDir();
    const std::string table = FileUtils::getInstance()->getWritablePath() + "layout-controls-check.txt";
    {
        // The inner scope closes the stream, which writes the rows out before checkLayouts reads
        // the file.
        std::ofstream out(table);
        out << "# file control type\n"
               "everyType.csb\tbtnOk\tButton\n"
               "everyType.csb\ttitle\tText\n"
               "everyType.csb\tlist\tWidget\n"
               "everyType.csb\tgoAway\tButton\n"
               "everyType.csb\tslider\tButton\n"
               "missing.csb\tx\tText\n";
    }
    const auto problems = checkLayouts(source + "/tests/engine/layouts", table);
    std::filesystem::remove(table);
    const std::vector<std::string> expected = {
        "line 5: everyType.csb has no control \"goAway\"",
        "line 6: everyType.csb: \"slider\" is a Slider, not a Button",
        "line 7: missing.csb is not among the layout files",
    };
    EXPECT_EQ(problems, expected);
    cocostudio::destroyCocosStudio();
}

} // namespace
