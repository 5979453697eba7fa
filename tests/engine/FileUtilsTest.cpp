#include "platform/FileUtils.h"
#include "FileBytes.h"
#include "LogCapture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace cocos2d;

namespace {

void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary);
    out << content;
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

using testing_support::readFile;

bool exists(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// Restores an environment variable when the test ends.
class EnvironmentGuard
{
public:
    explicit EnvironmentGuard(const char* name) : _name(name)
    {
        const char* value = std::getenv(name);
        _had = value != nullptr;
        if (_had) {
            _value = value;
        }
    }
    ~EnvironmentGuard()
    {
        if (_had) {
            ::setenv(_name, _value.c_str(), 1);
        } else {
            ::unsetenv(_name);
        }
    }

private:
    const char* _name;
    bool _had = false;
    std::string _value;
};

// A resource tree in a fresh temporary folder:
//   root/a.txt "root a"       root/res/pad/a.txt "pad a"
//   root/imageSDK/b.txt "sdk b"   root/imageSDK/a.txt "sdk a"
//   root/UIRes/sub/c.txt "ui c"
class FileUtilsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/glenarch-fileutils-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        temp = pattern;
        root = temp + "/root/";
        files = FileUtils::getInstance();
        ASSERT_TRUE(files->createDirectory(root + "res/pad"));
        ASSERT_TRUE(files->createDirectory(root + "imageSDK"));
        ASSERT_TRUE(files->createDirectory(root + "UIRes/sub"));
        writeFile(root + "a.txt", "root a");
        writeFile(root + "res/pad/a.txt", "pad a");
        writeFile(root + "imageSDK/b.txt", "sdk b");
        writeFile(root + "imageSDK/a.txt", "sdk a");
        writeFile(root + "UIRes/sub/c.txt", "ui c");
        savedRoot = files->getDefaultResourceRootPath();
        files->setDefaultResourceRootPath(root);
        files->setSearchPaths({});
    }
    void TearDown() override
    {
        files->setSearchPaths({});
        files->setDefaultResourceRootPath(savedRoot);
        files->setWritablePath("");
        files->setFileDialogHandler(nullptr);
        std::string command = "rm -rf '" + temp + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    std::string temp;
    std::string root;
    std::string savedRoot;
    FileUtils* files = nullptr;
};

} // namespace

TEST_F(FileUtilsTest, SearchPathsAreTriedInOrderThenTheRoot)
{
    files->setSearchPaths({"res/pad", "imageSDK", "UIRes"});
    EXPECT_EQ(files->fullPathForFilename("a.txt"), root + "res/pad/a.txt");
    EXPECT_EQ(files->fullPathForFilename("b.txt"), root + "imageSDK/b.txt");
    EXPECT_EQ(files->fullPathForFilename("sub/c.txt"), root + "UIRes/sub/c.txt");
    EXPECT_EQ(files->getStringFromFile("a.txt"), "pad a");

    files->setSearchPaths({"imageSDK", "res/pad"});
    EXPECT_EQ(files->getStringFromFile("a.txt"), "sdk a");

    files->setSearchPaths({"UIRes"});
    EXPECT_EQ(files->getStringFromFile("a.txt"), "root a"); // the root comes last

    const std::vector<std::string> expected = {root + "UIRes/", root};
    EXPECT_EQ(files->getSearchPaths(), expected);
}

TEST_F(FileUtilsTest, MissingFilesGiveEmptyResultsAndALogLine)
{
    testing_support::LogCapture capture;
    EXPECT_EQ(files->fullPathForFilename("nowhere.txt"), "");
    EXPECT_TRUE(capture.contains("nowhere.txt"));
    EXPECT_TRUE(files->getDataFromFile("nowhere.txt").isNull());
    EXPECT_EQ(files->getStringFromFile("nowhere.txt"), "");
    EXPECT_FALSE(files->isFileExist("nowhere.txt"));
    EXPECT_EQ(files->getFileSize("nowhere.txt"), -1);
    EXPECT_EQ(files->fullPathForFilename(""), "");
    // A folder is not a file.
    EXPECT_FALSE(files->isFileExist("imageSDK"));
    EXPECT_EQ(files->fullPathForFilename("imageSDK"), "");
}

TEST_F(FileUtilsTest, ChangingTheSearchPathsInvalidatesCachedLookups)
{
    files->setSearchPaths({"imageSDK"});
    EXPECT_EQ(files->fullPathForFilename("a.txt"), root + "imageSDK/a.txt");

    files->addSearchPath("res/pad", true);
    EXPECT_EQ(files->fullPathForFilename("a.txt"), root + "res/pad/a.txt");
    EXPECT_EQ(files->getSearchPaths().front(), root + "res/pad/");

    // A path that is already there is not added twice: added at the end it
    // keeps its place, added at the front it moves there (an update folder
    // made current again must win).
    files->addSearchPath("imageSDK", false);
    std::vector<std::string> expected = {root + "res/pad/", root + "imageSDK/", root};
    EXPECT_EQ(files->getSearchPaths(), expected);
    files->addSearchPath(root + "imageSDK", true);
    expected = {root + "imageSDK/", root + "res/pad/", root};
    EXPECT_EQ(files->getSearchPaths(), expected);
    EXPECT_EQ(files->fullPathForFilename("a.txt"), root + "imageSDK/a.txt");

    files->setSearchPaths({"imageSDK"});
    EXPECT_EQ(files->fullPathForFilename("a.txt"), root + "imageSDK/a.txt");

    // Lookups are cached: a file that appears in an earlier folder is seen
    // once the cache is purged or the paths change.
    ASSERT_TRUE(files->createDirectory(root + "update"));
    files->setSearchPaths({"update", "imageSDK"});
    EXPECT_EQ(files->fullPathForFilename("a.txt"), root + "imageSDK/a.txt");
    writeFile(root + "update/a.txt", "update a");
    EXPECT_EQ(files->fullPathForFilename("a.txt"), root + "imageSDK/a.txt");
    files->purgeCachedEntries();
    EXPECT_EQ(files->getStringFromFile("a.txt"), "update a");
    files->addSearchPath("res/pad", true);
    EXPECT_EQ(files->getStringFromFile("a.txt"), "pad a");
    // A cached file that has been removed is not reported any more: the
    // next folder's copy is found, and with none left, nothing.
    ASSERT_TRUE(files->removeFile(root + "res/pad/a.txt"));
    EXPECT_EQ(files->fullPathForFilename("a.txt"), root + "update/a.txt");
    ASSERT_TRUE(files->removeFile(root + "update/a.txt"));
    ASSERT_TRUE(files->removeFile(root + "imageSDK/a.txt"));
    ASSERT_TRUE(files->removeFile(root + "a.txt"));
    EXPECT_FALSE(files->isFileExist("a.txt"));
    EXPECT_EQ(files->getFileSize("a.txt"), -1);
    writeFile(root + "res/pad/a.txt", "pad a");
    // The relative paths move with the root, and the cached answer goes.
    files->setDefaultResourceRootPath(root + "res");
    EXPECT_EQ(files->fullPathForFilename("a.txt"), "");
    EXPECT_EQ(files->getSearchPaths().front(), root + "res/res/pad/");
}

TEST_F(FileUtilsTest, AbsolutePathsPassThroughAndAbsoluteSearchPathsWork)
{
    const std::string absent = temp + "/absent/file.txt";
    EXPECT_EQ(files->fullPathForFilename(absent), absent);
    EXPECT_FALSE(files->isFileExist(absent));
    EXPECT_TRUE(files->isFileExist(root + "imageSDK/b.txt"));
    EXPECT_EQ(files->getStringFromFile(root + "imageSDK/b.txt"), "sdk b");

    files->setSearchPaths({root + "UIRes/sub"});
    EXPECT_EQ(files->fullPathForFilename("c.txt"), root + "UIRes/sub/c.txt");

    files->setDefaultResourceRootPath(root + "imageSDK");
    EXPECT_EQ(files->getDefaultResourceRootPath(), root + "imageSDK/");
    EXPECT_EQ(files->getStringFromFile("b.txt"), "sdk b");
    EXPECT_EQ(files->getStringFromFile("a.txt"), "sdk a");
}

TEST_F(FileUtilsTest, FoldersAreCreatedWithParentsAndRemovedRecursively)
{
    const std::string deep = temp + "/w/x/y/z";
    EXPECT_FALSE(files->isDirectoryExist(deep));
    ASSERT_TRUE(files->createDirectory(deep + "/"));
    EXPECT_TRUE(files->isDirectoryExist(deep));
    EXPECT_TRUE(files->createDirectory(deep)); // already there: still true

    // Contents: files at several levels, an empty folder, a hidden file, and a
    // link to a folder outside that must survive.
    writeFile(temp + "/w/top.bin", std::string("\0\1\2", 3));
    writeFile(deep + "/leaf.txt", "leaf");
    writeFile(temp + "/w/x/.hidden", "h");
    ASSERT_TRUE(files->createDirectory(temp + "/w/empty"));
    ASSERT_TRUE(files->createDirectory(temp + "/outside"));
    writeFile(temp + "/outside/keep.txt", "keep");
    ASSERT_EQ(::symlink((temp + "/outside").c_str(), (temp + "/w/x/link").c_str()), 0);

    EXPECT_TRUE(files->removeDirectory(temp + "/w/"));
    EXPECT_FALSE(exists(temp + "/w"));
    EXPECT_EQ(readFile(temp + "/outside/keep.txt"), "keep");

    testing_support::LogCapture capture;
    EXPECT_FALSE(files->removeDirectory(temp + "/w"));
    EXPECT_TRUE(capture.contains(temp + "/w"));
    EXPECT_FALSE(files->removeDirectory("/"));
    EXPECT_FALSE(files->removeDirectory(""));
    EXPECT_FALSE(files->removeDirectory(temp + "/outside/keep.txt"));
    EXPECT_TRUE(exists(temp + "/outside/keep.txt"));
}

// A tree far deeper than a recursive walk survives, with links at its
// bottom: removed whole, in bounded memory, and nothing a link names goes.
TEST_F(FileUtilsTest, ATreeOfAnyDepthIsRemovedWithoutFollowingLinks)
{
    constexpr int kLevels = 32767;
    const testing_support::TempDir memory(testing_support::TempDir::Place::MEMORY);
    const std::string deep = memory.file("deep");
    ASSERT_TRUE(testing_support::makeDeepTree(deep, kLevels));
    ASSERT_TRUE(files->createDirectory(temp + "/outside"));
    writeFile(temp + "/outside/keep.txt", "keep");
    ASSERT_EQ(::symlink((temp + "/outside").c_str(), (deep + "/d/folderLink").c_str()), 0);
    ASSERT_EQ(::symlink((temp + "/outside/keep.txt").c_str(), (deep + "/d/d/fileLink").c_str()), 0);
    writeFile(deep + "/d/d/d/beside.txt", "b");

    EXPECT_TRUE(files->removeDirectory(deep));
    EXPECT_FALSE(exists(deep));
    EXPECT_EQ(readFile(temp + "/outside/keep.txt"), "keep");

    // The folder itself a link: refused, the folder it names kept.
    ASSERT_EQ(::symlink((temp + "/outside").c_str(), (temp + "/linked").c_str()), 0);
    EXPECT_FALSE(files->removeDirectory(temp + "/linked"));
    EXPECT_EQ(readFile(temp + "/outside/keep.txt"), "keep");
}

TEST_F(FileUtilsTest, CreateDirectoryFailsWhereAFileStands)
{
    writeFile(temp + "/plain", "x");
    testing_support::LogCapture capture;
    EXPECT_FALSE(files->createDirectory(temp + "/plain/sub"));
    EXPECT_TRUE(capture.contains(temp + "/plain"));
    EXPECT_FALSE(files->createDirectory(temp + "/plain"));
}

TEST_F(FileUtilsTest, RelativeFoldersAreFoundOnTheSearchPaths)
{
    files->setSearchPaths({"UIRes"});
    EXPECT_TRUE(files->isDirectoryExist("sub"));
    EXPECT_TRUE(files->isDirectoryExist("imageSDK")); // below the root
    EXPECT_FALSE(files->isDirectoryExist("nothing"));
    EXPECT_FALSE(files->isDirectoryExist(""));
}

TEST_F(FileUtilsTest, FilesAreReadRemovedRenamedAndSized)
{
    const std::string binary("PK\0\3\xff\x00tail", 10);
    writeFile(temp + "/one.bin", binary);
    const Data data = files->getDataFromFile(temp + "/one.bin");
    ASSERT_EQ(data.getSize(), 10);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data.getBytes()), 10), binary);
    EXPECT_EQ(files->getStringFromFile(temp + "/one.bin"), binary);
    EXPECT_EQ(files->getFileSize(temp + "/one.bin"), 10);
    EXPECT_EQ(files->getSuitableFOpen(temp + "/one.bin"), temp + "/one.bin");

    writeFile(temp + "/empty.txt", "");
    EXPECT_TRUE(files->getDataFromFile(temp + "/empty.txt").isNull());
    EXPECT_EQ(files->getFileSize(temp + "/empty.txt"), 0);

    EXPECT_TRUE(files->renameFile(temp + "/one.bin", temp + "/two.bin"));
    EXPECT_FALSE(files->isFileExist(temp + "/one.bin"));
    EXPECT_TRUE(files->renameFile(temp, "two.bin", "three.bin"));
    EXPECT_EQ(files->getStringFromFile(temp + "/three.bin"), binary);

    EXPECT_TRUE(files->removeFile(temp + "/three.bin"));
    testing_support::LogCapture capture;
    EXPECT_FALSE(files->removeFile(temp + "/three.bin"));
    EXPECT_TRUE(capture.contains("three.bin"));
    EXPECT_FALSE(files->renameFile(temp + "/gone", temp + "/also-gone"));
}

TEST_F(FileUtilsTest, PropertyListsAreReadFromFilesAndMemory)
{
    writeFile(root + "imageSDK/HotMetal.plist",
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
              "<key>Red</key><array><string>0</string><string>128</string><string>255</string></array>"
              "<key>name</key><string>hot</string></dict></plist>");
    files->setSearchPaths({"imageSDK"});
    const ValueMap map = files->getValueMapFromFile("HotMetal.plist");
    ASSERT_EQ(map.count("Red"), 1u);
    const ValueVector& red = map.at("Red").asValueVector();
    ASSERT_EQ(red.size(), 3u);
    EXPECT_EQ(red[1].asInt(), 128);
    EXPECT_EQ(map.at("name").asString(), "hot");

    const std::string text = "<plist><dict><key>protocal.number</key><string>2</string></dict></plist>";
    const ValueMap fromMemory = files->getValueMapFromData(text.data(), static_cast<int>(text.size()));
    EXPECT_EQ(fromMemory.at("protocal.number").asString(), "2");
}

TEST_F(FileUtilsTest, AMalformedPropertyListGivesAnEmptyMapAndSaysWhy)
{
    const std::string path = root + "broken.plist";
    writeFile(path, "<plist><dict><key>Red</key><array><string>1</string></dict></plist>");
    testing_support::LogCapture capture;
    EXPECT_TRUE(files->getValueMapFromFile("broken.plist").empty());
    bool named = false;
    for (const auto& line : capture.lines()) {
        named = named || (line.find(path) != std::string::npos && line.find("XML_ERROR_MISMATCHED_ELEMENT") != std::string::npos);
    }
    EXPECT_TRUE(named) << "expected one line naming " << path << " and the parser's error";

    capture.clear();
    EXPECT_TRUE(files->getValueMapFromData("<dict><key>x</key></dict>", 25).empty());
    EXPECT_TRUE(capture.contains("getValueMapFromData"));
    EXPECT_TRUE(files->getValueMapFromData(nullptr, 0).empty());
    EXPECT_TRUE(files->getValueMapFromFile("missing.plist").empty());
}

TEST_F(FileUtilsTest, WritablePathComesFromTheEnvironmentAndIsCreated)
{
    EnvironmentGuard writable("GLENARCH_WRITABLE_PATH");
    EnvironmentGuard xdg("XDG_DATA_HOME");
    EnvironmentGuard home("HOME");

    ::setenv("GLENARCH_WRITABLE_PATH", (temp + "/tests/writable").c_str(), 1);
    EXPECT_EQ(files->getWritablePath(), temp + "/tests/writable/");
    EXPECT_TRUE(files->isDirectoryExist(temp + "/tests/writable"));

    ::unsetenv("GLENARCH_WRITABLE_PATH");
    ::setenv("XDG_DATA_HOME", (temp + "/xdg").c_str(), 1);
    EXPECT_EQ(files->getWritablePath(), temp + "/xdg/glenarch/");
    EXPECT_TRUE(files->isDirectoryExist(temp + "/xdg/glenarch"));

    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", (temp + "/home/").c_str(), 1);
    EXPECT_EQ(files->getWritablePath(), temp + "/home/.local/share/glenarch/");
    EXPECT_TRUE(files->isDirectoryExist(temp + "/home/.local/share/glenarch"));

    // An explicit choice wins; the native getter ignores it.
    files->setWritablePath(temp + "/chosen");
    EXPECT_EQ(files->getWritablePath(), temp + "/chosen/");
    EXPECT_EQ(files->getNativeWritableAbsolutePath(), temp + "/home/.local/share/glenarch/");
}

TEST_F(FileUtilsTest, FileDialogUsesTheTestHandlerWhenSet)
{
    std::vector<std::pair<std::string, FileUtils::FileDialogKind>> calls;
    files->setFileDialogHandler([&calls](const std::string& filter, FileUtils::FileDialogKind kind) {
        calls.emplace_back(filter, kind);
        return calls.size() == 1 ? std::string("/data/study/IM0001") : std::string();
    });
    std::string chosen = "stale";
    EXPECT_TRUE(files->openFileDialog("", chosen));
    EXPECT_EQ(chosen, "/data/study/IM0001");
    EXPECT_FALSE(files->openFileDialog("*.zip", chosen, FileUtils::FileDialogKind::FOLDER));
    EXPECT_EQ(chosen, "");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].first, "*.zip");
    EXPECT_EQ(calls[1].second, FileUtils::FileDialogKind::FOLDER);
}

TEST_F(FileUtilsTest, FileDialogRunsZenityWithADisplayAndReadsItsAnswer)
{
    // A stand-in zenity on the PATH records its arguments and answers as
    // told by the file "answer" (exit code on the first line, path on the
    // second).
    EnvironmentGuard path("PATH");
    EnvironmentGuard display("DISPLAY");
    EnvironmentGuard wayland("WAYLAND_DISPLAY");
    const std::string bin = temp + "/bin";
    ASSERT_TRUE(files->createDirectory(bin));
    writeFile(bin + "/zenity",
              "#!/bin/sh\n"
              "printf '%s\\n' \"$@\" > '" + temp + "/arguments'\n"
              "code=$(sed -n 1p '" + temp + "/answer')\n"
              "sed -n 2p '" + temp + "/answer'\n"
              "exit $code\n");
    ASSERT_EQ(::chmod((bin + "/zenity").c_str(), 0755), 0);
    ::setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
    ::setenv("DISPLAY", ":99", 1);
    ::unsetenv("WAYLAND_DISPLAY");

    std::string chosen;
    writeFile(temp + "/answer", "0\n/srv/dicom/series 1/IM0001\n");
    EXPECT_TRUE(files->openFileDialog("", chosen));
    EXPECT_EQ(chosen, "/srv/dicom/series 1/IM0001");
    EXPECT_EQ(readFile(temp + "/arguments"), "--file-selection\n--title=Choose a file\n");

    writeFile(temp + "/answer", "0\n/srv/dicom\n");
    EXPECT_TRUE(files->openFileDialog("*.dcm", chosen, FileUtils::FileDialogKind::FOLDER));
    EXPECT_EQ(chosen, "/srv/dicom");
    EXPECT_EQ(readFile(temp + "/arguments"),
              "--file-selection\n--directory\n--title=Choose a folder\n--file-filter=*.dcm\n");

    // Cancel: exit code 1, nothing chosen, nothing logged.
    writeFile(temp + "/answer", "1\n\n");
    testing_support::LogCapture capture;
    chosen = "stale";
    EXPECT_FALSE(files->openFileDialog("", chosen));
    EXPECT_EQ(chosen, "");
    EXPECT_TRUE(capture.lines().empty());

    // A failing zenity is logged.
    writeFile(temp + "/answer", "5\n/should/not/be/used\n");
    EXPECT_FALSE(files->openFileDialog("", chosen));
    EXPECT_EQ(chosen, "");
    EXPECT_TRUE(capture.contains("exit code 5"));

    // No display: no chooser.
    capture.clear();
    ::unsetenv("DISPLAY");
    writeFile(temp + "/answer", "0\n/should/not/be/used\n");
    EXPECT_FALSE(files->openFileDialog("", chosen));
    EXPECT_EQ(chosen, "");
    EXPECT_TRUE(capture.contains("no display"));
}
