/*
 * Exercises listing, path, read, write, copy and file time helpers on real files. The fixture
 * gives each test its own folder under /tmp, makeFile and makeTree fill it, and the results are
 * read back with readAll and exists rather than the code under test. The program also defines its
 * own fclose, which passes calls on to the real one but can report an error for one chosen path.
 * That switch is shared static state, so a test has to set the path first, then the flag, and
 * clear the flag again.
 */
#include "FileUtil.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

using namespace NSUI;

namespace {

// While set, closing the file at this path fails with EIO after the file
// has really been closed: a write error that the system reports only at
// close, as a full quota or a network file system does.
std::atomic<bool> s_failClose{false};
// Read only while s_failClose is set, so it is filled before the flag. It has to be a resolved
// path, because it is compared with the link target under /proc.
std::string s_failClosePath;

// Finds the path behind an open stream through /proc/self/fd, which needs Linux and an open
// descriptor. readlink adds no terminating zero, so its length bounds the text; a failed lookup
// counts as no match.
bool isTheFailingFile(FILE* file)
{
    char link[64];
    std::snprintf(link, sizeof(link), "/proc/self/fd/%d", ::fileno(file));
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof(target) - 1);
    return length > 0 && std::string(target, static_cast<size_t>(length)) == s_failClosePath;
}

} // namespace

// Every fclose of this test program comes here first.
extern "C" int fclose(FILE* file)
{
    using Close = int (*)(FILE*);
    // RTLD_NEXT looks past this program's own definition to the next fclose, normally the C
    // library's; calling fclose by name here would recurse. The static keeps the result of the
    // first lookup.
    static const auto realClose = reinterpret_cast<Close>(::dlsym(RTLD_NEXT, "fclose"));
    // Decided before the close, since afterwards the stream must not be touched and its descriptor
    // is gone.
    const bool fail = s_failClose.load() && file != nullptr && isTheFailingFile(file);
    const int result = realClose(file);
    if (fail) {
        // Set after the real close, which may change errno itself.
        errno = EIO;
        return EOF;
    }
    return result;
}

namespace {

// A file that cannot be opened gives "<missing>", which keeps it apart from an empty file's "".
std::string readAll(const std::string& path)
{
    std::string content;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return "<missing>";
    }
    char chunk[4096];
    size_t read = 0;
    while ((read = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
        content.append(chunk, read);
    }
    std::fclose(file);
    return content;
}

// stat follows links, so a link whose target is gone counts as absent.
bool exists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// A fresh folder per test, removed afterwards.
class FileUtilTest : public ::testing::Test
{
protected:
    // Done here rather than in a constructor because ASSERT macros return from the function, which
    // a constructor does not allow.
    void SetUp() override
    {
        char pattern[] = "/tmp/glenarch-fileutil-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr) << "cannot make a test folder: " << std::strerror(errno);
        _root = pattern;
    }
    void TearDown() override
    {
        // rm removes z_dir/loop as a link and does not follow it back into the tree.
        const std::string command = "rm -rf '" + _root + "'";
        std::system(command.c_str());
    }

    // Creates the parent folders through the shell, so the path must not contain a single quote. A
    // failed ASSERT leaves only this helper; the calling test carries on.
    void makeFile(const std::string& relative, const std::string& content)
    {
        const std::string path = _root + "/" + relative;
        const std::string command = "mkdir -p \"$(dirname '" + path + "')\"";
        ASSERT_EQ(std::system(command.c_str()), 0);
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr) << "cannot write " << path;
        std::fwrite(content.data(), 1, content.size(), file);
        std::fclose(file);
    }

    // Files at several depths, hidden files and folders, and a link back to
    // the root that a recursive walk must not follow.
    void makeTree()
    {
        makeFile("b.txt", "bee");
        makeFile("a.dcm", "ay");
        makeFile(".hidden_file", "hid");
        makeFile(".git/inner.txt", "skipped folder");
        makeFile("z_dir/m.txt", "em");
        makeFile("z_dir/deep/deeper/leaf.dcm", "leaf");
        makeFile("c_dir/c1.txt", "see one");
        makeFile("c_dir/.cache/x.bin", "hidden below");
        ASSERT_EQ(::mkdir((_root + "/empty_dir").c_str(), 0755), 0);
        ASSERT_EQ(::symlink(_root.c_str(), (_root + "/z_dir/loop").c_str()), 0);
    }

    std::string _root;
};

} // namespace

TEST_F(FileUtilTest, ListsFilesOfOneFolderSortedByName)
{
    makeTree();
    std::vector<std::string> names;
    getFilesInDirectory(_root, names, false, false);
    EXPECT_EQ(names, (std::vector<std::string>{".hidden_file", "a.dcm", "b.txt"}));

    std::vector<std::string> paths;
    // A trailing slash on the folder must not show up as a double slash in the results. The dot
    // sorts before the letters, which puts .hidden_file first.
    getFilesInDirectory(_root + "/", paths, false, true);
    EXPECT_EQ(paths, (std::vector<std::string>{_root + "/.hidden_file", _root + "/a.dcm", _root + "/b.txt"}));
}

TEST_F(FileUtilTest, RecursiveListingSkipsHiddenFoldersAndGoesDepthFirst)
{
    makeTree();
    // Six of the eight files of makeTree: hidden files are listed, but .git/inner.txt and
    // c_dir/.cache/x.bin lie below hidden folders.
    const std::vector<std::string> expected{
        _root + "/.hidden_file",
        _root + "/a.dcm",
        _root + "/b.txt",
        _root + "/c_dir/c1.txt",
        _root + "/z_dir/deep/deeper/leaf.dcm",
        _root + "/z_dir/m.txt",
    };
    std::vector<std::string> paths;
    getFilesInDirectory(_root, paths, true, true);
    EXPECT_EQ(paths, expected);

    // Results are appended; what the caller's vector already held stays in front.
    std::vector<std::string> names{"already there"};
    getFilesInDirectory(_root + "/", names, true, false);
    EXPECT_EQ(names, (std::vector<std::string>{"already there", ".hidden_file", "a.dcm", "b.txt", "c1.txt",
                                               "leaf.dcm", "m.txt"}));
}

// What a listing cannot take is handed back with its reason instead of
// vanishing: the import tells the user about each.
TEST_F(FileUtilTest, EntriesLeftOutAreHandedBackWithTheirReason)
{
    makeTree();
    ASSERT_EQ(::mkfifo((_root + "/pipe").c_str(), 0644), 0);
    // The two links point at each other, so resolving either one fails with ELOOP, while the
    // dangling link fails with ENOENT.
    ASSERT_EQ(::symlink((_root + "/loopB").c_str(), (_root + "/loopA").c_str()), 0);
    ASSERT_EQ(::symlink((_root + "/loopA").c_str(), (_root + "/loopB").c_str()), 0);
    ASSERT_EQ(::symlink((_root + "/gone").c_str(), (_root + "/c_dir/dangling").c_str()), 0);
    std::vector<std::string> paths;
    std::vector<SkippedEntry> skipped;
    getFilesInDirectory(_root, paths, true, true, &skipped);
    EXPECT_EQ(paths.size(), 6u) << "the regular files are listed as before";
    struct Expected
    {
        std::string path;
        std::string reason;
    };
    // Hidden folders and z_dir/loop, a link to a folder, are passed over without an entry here.
    const std::vector<Expected> expected = {
        {_root + "/c_dir/dangling", std::strerror(ENOENT)},
        {_root + "/loopA", std::strerror(ELOOP)},
        {_root + "/loopB", std::strerror(ELOOP)},
        {_root + "/pipe", "a FIFO"},
    };
    // Left out in the order met on disk.
    std::sort(skipped.begin(), skipped.end(),
              [](const SkippedEntry& a, const SkippedEntry& b) { return a.path < b.path; });
    // Stops the test on a wrong count, as the loop below indexes both lists.
    ASSERT_EQ(skipped.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(skipped[i].path, expected[i].path);
        EXPECT_EQ(skipped[i].reason, expected[i].reason) << expected[i].path;
    }
}

TEST_F(FileUtilTest, MissingFolderListsNothing)
{
    std::vector<std::string> out;
    getFilesInDirectory(_root + "/absent", out, true, true);
    getSubDirectories(_root + "/absent", out);
    // An empty name must list nothing, neither the current folder nor the root.
    getFilesInDirectory("", out, true, true);
    EXPECT_TRUE(out.empty());
}

TEST_F(FileUtilTest, SubDirectoriesAreFullPathsWithoutHiddenOnes)
{
    makeTree();
    std::vector<std::string> folders;
    getSubDirectories(_root, folders);
    EXPECT_EQ(folders, (std::vector<std::string>{_root + "/c_dir", _root + "/empty_dir", _root + "/z_dir"}));

    // Two levels, the way a patient's series folders are walked: each result
    // is usable as the next folder.
    std::vector<std::string> second;
    for (const std::string& folder : folders) {
        getSubDirectories(folder + "/", second);
    }
    // Links to folders are returned here, although the recursive file listing does not follow
    // them. c_dir holds just a hidden folder and empty_dir nothing, so both add no result.
    EXPECT_EQ(second, (std::vector<std::string>{_root + "/z_dir/deep", _root + "/z_dir/loop"}));
}

TEST(FileUtilPathTest, ParentPath)
{
    struct Case
    {
        const char* path;
        const char* parent;
    };
    // Trailing separators go first, then the text is cut at the last slash or backslash. "name//"
    // becomes "name", which has no separator left and is returned as it is; "/top" leaves an empty
    // text.
    const Case cases[] = {
        {"/data/lh/dicom/p1/s1/", "/data/lh/dicom/p1"},
        {"/data/lh/dicom/p1/s1", "/data/lh/dicom/p1"},
        {"/data/lh/dicom/p1/s1///", "/data/lh/dicom/p1"},
        {"C:\\images\\series", "C:\\images"},
        {"a/b\\c", "a/b"},
        {"name", "name"},
        {"name//", "name"},
        {"/top", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getParentPath(c.path), c.parent) << c.path;
    }
    EXPECT_EQ(getParentPath(getParentPath("/r/patient/study/series/")), "/r/patient");
}

TEST_F(FileUtilTest, ReadsBytesWithTenSpareZeros)
{
    // The explicit length of 7 keeps the zero byte inside the content, where a plain literal would
    // end after one byte.
    const std::string content("\x01\x00\xff" "text", 7);
    makeFile("bytes.bin", content);
    for (const bool binary : {true, false}) {
        int size = -1;
        std::unique_ptr<unsigned char[]> buffer(readFileToBuffer((_root + "/bytes.bin").c_str(), &size, binary));
        ASSERT_NE(buffer, nullptr);
        ASSERT_EQ(size, 7);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.get()), 7), content);
        // Indexes 7 to 16 are the ten bytes after the content; a reader that runs slightly past
        // the end finds zeros there.
        for (int i = 7; i < 17; ++i) {
            EXPECT_EQ(buffer[i], 0) << "spare byte " << i;
        }
    }
}

TEST_F(FileUtilTest, MissingEmptyOrFolderReadsAsNull)
{
    makeFile("empty.txt", "");
    for (const std::string& path : {_root + "/absent.bin", _root + "/empty.txt", _root}) {
        // Starts at 99 so that the 0 expected below proves the function wrote it on failure.
        int size = 99;
        std::unique_ptr<unsigned char[]> buffer(readFileToBuffer(path.c_str(), &size, true));
        EXPECT_EQ(buffer, nullptr) << path;
        EXPECT_EQ(size, 0) << path;
    }
}

TEST_F(FileUtilTest, RefusesAFileLargerThanAnIntSize)
{
    const std::string path = _root + "/huge.raw";
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // Sparse: takes no disk space.
    const off_t length = static_cast<off_t>(INT_MAX) + 5;
    const bool grown = ::ftruncate(fd, length) == 0;
    ::close(fd);
    if (!grown) {
        GTEST_SKIP() << "this file system cannot hold a sparse file of " << length << " bytes";
    }
    int size = 99;
    std::unique_ptr<unsigned char[]> buffer(readFileToBuffer(path.c_str(), &size, true));
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, 0);
}

TEST_F(FileUtilTest, WriteCreatesFoldersAndReplacesContent)
{
    const std::string path = _root + "/new/nested/folder/out.bin";
    ASSERT_TRUE(writeBufferToFile(path.c_str(), "first content", 13));
    EXPECT_EQ(readAll(path), "first content");
    // Five bytes over thirteen: if the old content were not cut off, its tail would still follow
    // the x.
    ASSERT_TRUE(writeStringToFile(path.c_str(), std::string("2nd\0x", 5)));
    EXPECT_EQ(readAll(path), std::string("2nd\0x", 5));
    // A null buffer is accepted with size 0 and still creates the file.
    ASSERT_TRUE(writeBufferToFile((_root + "/zero.bin").c_str(), nullptr, 0));
    EXPECT_EQ(readAll(_root + "/zero.bin"), "");
}

TEST_F(FileUtilTest, FailedWriteIsLoggedAndReported)
{
    makeFile("plain.txt", "a file, not a folder");
    testing_support::LogCapture log;
    EXPECT_FALSE(writeBufferToFile((_root + "/plain.txt/child.bin").c_str(), "abc", 3));
    EXPECT_TRUE(log.contains("writeBufferToFile: faild, size=3,writeSize=0"));
    // A negative size has to be refused before the file is opened, since no file may be left
    // behind.
    EXPECT_FALSE(writeBufferToFile((_root + "/negative.bin").c_str(), "abc", -1));
    EXPECT_FALSE(exists(_root + "/negative.bin"));
}

TEST_F(FileUtilTest, AnErrorReportedAtCloseIsAFailedWrite)
{
    // The path under /proc has its links resolved, so the comparison would miss if /tmp were
    // itself a link. realpath allocates the result, hence the free below.
    char* folder = ::realpath(_root.c_str(), nullptr);
    ASSERT_NE(folder, nullptr);
    const std::string out = std::string(folder) + "/out.bin";
    std::free(folder);
    makeFile("src.bin", "payload");
    // The path is set before the flag, and src.bin is written before both, so its own close is
    // unaffected.
    s_failClosePath = out;
    s_failClose = true;
    testing_support::LogCapture log;
    const bool wrote = writeBufferToFile(out.c_str(), "abc", 3);
    const bool wroteNothing = writeBufferToFile(out.c_str(), "", 0);
    const bool copied = copyFile(_root + "/src.bin", out);
    // Cleared before the checks, so that no later close in this program is made to fail.
    s_failClose = false;
    EXPECT_FALSE(wrote);
    EXPECT_FALSE(wroteNothing);
    // The three bytes did reach the file, yet writeSize is logged as 0, because a failed close
    // makes the whole write count as failed.
    EXPECT_TRUE(log.contains("writeBufferToFile: faild, size=3,writeSize=0"));
    EXPECT_FALSE(copied);
    EXPECT_TRUE(log.contains("copy file: faild"));
}

TEST_F(FileUtilTest, CopiesFileIntoNewFolder)
{
    const std::string content("copy\0me", 7);
    makeFile("src.bin", content);
    EXPECT_TRUE(copyFile(_root + "/src.bin", _root + "/dst/inner/copy.bin"));
    EXPECT_EQ(readAll(_root + "/dst/inner/copy.bin"), content);
    // Copying a file onto itself must keep its bytes; opening the target for writing first would
    // empty the source.
    EXPECT_TRUE(copyFile(_root + "/src.bin", _root + "/src.bin"));
    EXPECT_EQ(readAll(_root + "/src.bin"), content);
    makeFile("empty.bin", "");
    EXPECT_TRUE(copyFile(_root + "/empty.bin", _root + "/empty-copy.bin"));
    EXPECT_EQ(readAll(_root + "/empty-copy.bin"), "");
}

TEST_F(FileUtilTest, CopyOfAMissingSourceFailsAndMakesNoFile)
{
    EXPECT_FALSE(copyFile(_root + "/absent.bin", _root + "/copy.bin"));
    // The source has to be opened before the target is created, or an empty copy would remain.
    EXPECT_FALSE(exists(_root + "/copy.bin"));
}

TEST_F(FileUtilTest, FailedCopyWriteIsLogged)
{
    makeFile("src.bin", "payload");
    makeFile("plain.txt", "a file, not a folder");
    testing_support::LogCapture log;
    EXPECT_FALSE(copyFile(_root + "/src.bin", _root + "/plain.txt/copy.bin"));
    EXPECT_TRUE(log.contains("copy file: faild"));
}

TEST_F(FileUtilTest, CopiesDirectoryTreeToSameRelativePaths)
{
    makeTree();
    ASSERT_TRUE(copyDirectory(_root, _root + "-copy"));
    const std::string copy = _root + "-copy";
    EXPECT_EQ(readAll(copy + "/a.dcm"), "ay");
    EXPECT_EQ(readAll(copy + "/.hidden_file"), "hid");
    EXPECT_EQ(readAll(copy + "/c_dir/c1.txt"), "see one");
    EXPECT_EQ(readAll(copy + "/z_dir/deep/deeper/leaf.dcm"), "leaf");
    // The copy leaves out hidden folders just as the recursive listing does, while .hidden_file is
    // copied.
    EXPECT_FALSE(exists(copy + "/.git/inner.txt"));
    EXPECT_TRUE(copyDirectory(_root, _root));
    // Doubled trailing slashes still keep the paths relative to the folder.
    EXPECT_TRUE(copyDirectory(_root + "/c_dir//", copy + "/again"));
    EXPECT_EQ(readAll(copy + "/again/c1.txt"), "see one");
    // The copy stands beside _root, not in it, so TearDown does not remove it.
    std::system(("rm -rf '" + copy + "'").c_str());
}

TEST_F(FileUtilTest, CopyDirectoryRefusesAnEmptyFolderName)
{
    // "" with its trailing "/" would be the root. Into a target below a
    // plain file nothing could be written even if the root were walked.
    makeFile("plain.txt", "a file, not a folder");
    EXPECT_FALSE(copyDirectory("", _root + "/plain.txt/copy"));

    // The process id keeps the probe names of parallel runs apart.
    const std::string probe = "glenarch-copy-probe-" + std::to_string(::getpid()) + ".txt";
    makeFile("src/" + probe, "probe");
    EXPECT_FALSE(copyDirectory(_root + "/src", ""));
    // Recorded before the unlink, so a probe that did land in the root folder is cleaned up and
    // still reported.
    const bool copiedIntoRoot = exists("/" + probe);
    ::unlink(("/" + probe).c_str());
    EXPECT_FALSE(copiedIntoRoot) << "a file was copied into the root folder";
}

TEST_F(FileUtilTest, CreationTimeText)
{
    EXPECT_EQ(getFileCreationTime(""), "");

    makeFile("dated.dcm", "x");
    const std::string path = _root + "/dated.dcm";
    // 2001-02-03 04:05:06 UTC as the modification time.
    const timeval times[2] = {{981173106, 0}, {981173106, 0}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
    const std::string text = getFileCreationTime(path);
    // Month and day carry no leading zero, so 2001.2.3 matches and 2001.02.03 does not.
    const std::regex layout("[0-9]{4}\\.[1-9][0-9]?\\.[1-9][0-9]? [0-9]{1,2}:[0-9]{1,2}:[0-9]{1,2}");
    EXPECT_TRUE(std::regex_match(text, layout)) << text;
    // Where the file system keeps a birth time, that is now; else the modification time.
    const bool birthTime = text.rfind("2001.", 0) != 0;
    if (!birthTime) {
        // The epoch value 981173106 reads as 4:5:6 in UTC, so this check depends on the text being
        // formatted in UTC.
        EXPECT_EQ(text, "2001.2.3 4:5:6");
    }

    // A missing file gives the current time in the other layout.
    const std::string missing = getFileCreationTime(_root + "/absent.dcm");
    EXPECT_TRUE(std::regex_match(missing, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}")))
        << missing;
}
