/*
 * Packs and unpacks real files in a temporary folder and judges the results with outside tools:
 * the shell, unzip and Python's zipfile. The fixture gives each test its own root, under which the
 * test builds sources, makes or damages an archive, calls zipFiles or unzipFile, and then looks at
 * the return value, the log and what is left on disk. The cancel flag and the member hook are set
 * through free functions, not held by the fixture, so it resets them around the tests.
 */
#include "ZipArchive.h"

#include "NSNotificationCenter.h"
#include "NotificationIds.h"

#include "FileBytes.h"
#include "HeadlessDirector.h"
#include "LogCapture.h"
#include "ScopedEnvironment.h"
#include "TrackedRef.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace NSUI;
using testing_support::readFile;

namespace {

// An absolute path, so the interpreter does not depend on PATH; without it the tests that build or
// list archives through Python fail.
const char* const kPython = "/usr/bin/python3";

struct CommandResult
{
    // Stays -1 when the command could not be started, so it can't be mistaken for success.
    int exitCode = -1;
    std::string output;
};

// Runs a shell command and collects its output. The appended redirection binds to the last command
// of a chain or pipeline only, so in "a | b" the errors of a are not in the output.
CommandResult run(const std::string& command)
{
    CommandResult result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char chunk[4096];
    size_t n = 0;
    // Reads to the end before pclose; a command with more output than the pipe holds would
    // otherwise never finish writing.
    while ((n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0) {
        result.output.append(chunk, n);
    }
    const int status = ::pclose(pipe);
    // Only a normal exit has an exit code; a shell ended by a signal is reported as -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Wraps text as one shell word. A single quote can't stand inside single quotes, so the word is
// closed, an escaped quote added and the word reopened: it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

bool exists(const std::string& path)
{
    struct stat st{};
    // lstat looks at the name itself, so a link whose target is gone still counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

// Counts files and folders at every depth, without the folder itself. For a missing folder find
// prints nothing to the pipe and the count is 0.
int countEntries(const std::string& folder)
{
    return std::stoi(run("find " + shellQuoted(folder) + " -mindepth 1 | wc -l").output);
}

// A fresh folder per test with the archive's source, archives and
// destinations side by side.
class ZipArchiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/glenarch-zip-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr) << "cannot make a test folder: " << std::strerror(errno);
        root = pattern;
        setZipCancelFlag(0);
    }
    void TearDown() override
    {
        // A hook or a cancel left set here would act on the next test's archive.
        setZipMemberWrittenHook(nullptr);
        setZipCancelFlag(0);
        std::system(("rm -rf " + shellQuoted(root)).c_str());
    }

    // Writes a file below root, making its parent folders and replacing an existing file. A failed
    // ASSERT leaves only this helper; the calling test goes on with its failure recorded.
    void makeFile(const std::string& relative, const std::string& content)
    {
        const std::string path = root + "/" + relative;
        ASSERT_EQ(std::system(("mkdir -p \"$(dirname " + shellQuoted(path) + ")\"").c_str()), 0);
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr) << "cannot write " << path;
        std::fwrite(content.data(), 1, content.size(), file);
        std::fclose(file);
    }

    // Python's zipfile writes an archive holding the given (name, content)
    // entries exactly as named, which no zip tool would do for hostile names.
    void pythonArchive(const std::string& zipPath, const std::vector<std::pair<std::string, std::string>>& entries)
    {
        // The script gets the archive's path as its first argument, while names and contents are
        // built into its text through pyString, so that quotes, backslashes and line breaks in
        // them can't end a Python literal early.
        std::string script = "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n";
        for (const auto& [name, content] : entries) {
            script += "z.writestr(" + pyString(name) + "," + pyString(content) + ")\n";
        }
        script += "z.close()\n";
        const CommandResult made =
            run(std::string(kPython) + " -c " + shellQuoted(script) + " " + shellQuoted(zipPath));
        ASSERT_EQ(made.exitCode, 0) << made.output;
    }

    static std::string pyString(const std::string& text)
    {
        // Every byte becomes a hex escape, Latin-1 turns those characters back into the same
        // bytes, and UTF-8 decoding gives the real text: é is written as '\xc3\xa9' and ends as
        // one character. Bytes that are not valid UTF-8 make the script fail.
        std::string out = "'";
        for (unsigned char c : text) {
            char hex[8];
            std::snprintf(hex, sizeof(hex), "\\x%02x", c);
            out += hex;
        }
        return out + "'.encode('latin-1').decode('utf-8')";
    }

    // Gives one "name flag" string per member in the order of the central directory. The flag is
    // bit 11 of the general purpose bits, which marks a UTF-8 name, so it prints as 2048 or 0.
    std::vector<std::string> namesInArchive(const std::string& zipPath)
    {
        const CommandResult listed = run(std::string(kPython) +
                                         " -c 'import zipfile,sys\nfor i in zipfile.ZipFile(sys.argv[1]).infolist(): "
                                         "print(i.filename, i.flag_bits & 0x800)' " + shellQuoted(zipPath));
        // EXPECT and not ASSERT, because ASSERT returns without a value and needs a void function.
        EXPECT_EQ(listed.exitCode, 0) << listed.output;
        std::vector<std::string> names;
        size_t start = 0;
        while (start < listed.output.size()) {
            const size_t end = listed.output.find('\n', start);
            names.push_back(listed.output.substr(start, end - start));
            // Output without a final newline ends here; going on would compute npos + 1, which
            // wraps to 0 and starts the scan over for ever.
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
        return names;
    }

    // Has no trailing slash; the tests add "/" themselves.
    std::string root;
};

TEST_F(ZipArchiveTest, FolderKeepsItsNameInTheArchiveAndPostsProgressBeforeEachMember)
{
    testing_support::HeadlessDirector frames;
    // Filled by the observer's callback, which holds a reference to this local.
    std::vector<int> progress;
    std::atomic<int> freed{0};
    cocos2d::Ref* observer = new testing_support::TrackedRef(&freed);
    NSNotificationCenter::getInstance()->addObserver(
        observer, nullptr,
        [&](cocos2d::Ref*, unsigned int, NSNotificationData* data) { progress.push_back(data->getIntValue()); },
        NOTIFY_ACTIVITY_PROGRESS);

    // Made in the order b, a, while the member list below expects a first: the archive's order
    // does not follow the order of creation.
    makeFile("share/study/b.dcm", "second file");
    makeFile("share/study/a.dcm", "first file");
    makeFile("share/study/series/c.dcm", std::string(100000, 'c'));

    // No extension: ".zip" is added; a trailing "/" of the source is dropped.
    ASSERT_TRUE(zipFiles(root + "/out/deeper/archive", root + "/share/study/", ""));
    const std::string zipPath = root + "/out/deeper/archive.zip";
    ASSERT_TRUE(exists(zipPath));

    // Frames are run until the posts have come in, as they need not have been delivered when
    // zipFiles returns.
    ASSERT_TRUE(frames.runUntil([&] { return progress.size() == 3; }, 120, "three progress posts"));
    // Each post is the share done before its member, rounded down: 0/3, 1/3 and 2/3 give 0, 33 and
    // 66. No 100 is expected.
    EXPECT_EQ(progress, (std::vector<int>{0, 33, 66}));

    const CommandResult tested = run("unzip -t " + shellQuoted(zipPath));
    EXPECT_EQ(tested.exitCode, 0) << tested.output;
    EXPECT_EQ(namesInArchive(zipPath),
              (std::vector<std::string>{"study/a.dcm 0", "study/b.dcm 0", "study/series/c.dcm 0"}));

    // Ends the registration before progress goes out of scope, and before the reference to the
    // observer is given up.
    NSNotificationCenter::getInstance()->removeAllObservers(observer);
    observer->release();
}

// The caller's rule leaves files of the folder out, wherever they lie in it;
// one file chosen as the source is packed whatever the rule says.
TEST_F(ZipArchiveTest, FilesTheCallerLeavesOutAreNoMembers)
{
    makeFile("s/r/1.dcm", "one");
    makeFile("s/r/skip", "left out");
    makeFile("s/skip", "left out too");
    // True means leave out. The length test has to come first: on a shorter path size() - 5 would
    // wrap around and substr would throw. The slash in the pattern keeps a name such as "noskip"
    // from matching.
    const auto leaveOut = [](const std::string& path) { return path.size() >= 5 && path.substr(path.size() - 5) == "/skip"; };
    ASSERT_TRUE(zipFiles(root + "/some.zip", root + "/s", "", leaveOut));
    EXPECT_EQ(namesInArchive(root + "/some.zip"), (std::vector<std::string>{"s/r/1.dcm 0"}));
    // A single file as the source becomes a member under its bare name, without the folder it lies
    // in.
    ASSERT_TRUE(zipFiles(root + "/one.zip", root + "/s/skip", "", leaveOut));
    EXPECT_EQ(namesInArchive(root + "/one.zip"), (std::vector<std::string>{"skip 0"}));
}

// Packed again into the folder it packs, the archive (now one of the files
// listed) is not copied into itself.
TEST_F(ZipArchiveTest, AnArchiveInsideTheFolderItPacksIsNotPackedIntoItself)
{
    makeFile("f/a.txt", std::string(70000, 'a'));
    // The first round starts with no archive in the folder, the second with the one just made. The
    // same single member after both also shows that the old archive is replaced and not added to.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(zipFiles(root + "/f/self.zip", root + "/f", ""));
        const CommandResult tested = run("unzip -t " + shellQuoted(root + "/f/self.zip"));
        EXPECT_EQ(tested.exitCode, 0) << tested.output;
        EXPECT_EQ(namesInArchive(root + "/f/self.zip"), (std::vector<std::string>{"f/a.txt 0"}));
    }
}

TEST_F(ZipArchiveTest, OurArchiveUnpacksByteForByteWithTheMembersTimes)
{
    testing_support::ScopedEnvironment env;
    env.set("TZ", "XYZ-3"); // not UTC, so a local/UTC mix-up shows
    // Makes the C library read the TZ just set; some of its time functions need not look at the
    // variable again by themselves.
    tzset();
    // The explicit length is needed because the content begins with a NUL, which would otherwise
    // end the string at once: 4 control bytes + 6 letters = 10.
    makeFile("src/pack/one.bin", std::string("\0\1\2\3binary", 10));
    makeFile("src/pack/inner/two.txt", "two");
    // An even second on purpose matters here: the classic ZIP time field counts in steps of two
    // seconds, so an odd one could not survive the exact comparison below.
    ASSERT_EQ(std::system(("touch -d '2021-03-04 05:06:08' " + shellQuoted(root + "/src/pack/inner/two.txt")).c_str()), 0);

    ASSERT_TRUE(zipFiles(root + "/pack.zip", root + "/src/pack", ""));
    ASSERT_TRUE(unzipFile(root + "/pack.zip", root + "/dest", ""));

    EXPECT_EQ(readFile(root + "/dest/pack/one.bin"), std::string("\0\1\2\3binary", 10));
    EXPECT_EQ(readFile(root + "/dest/pack/inner/two.txt"), "two");
    struct stat original{}, copy{};
    ASSERT_EQ(::stat((root + "/src/pack/inner/two.txt").c_str(), &original), 0);
    ASSERT_EQ(::stat((root + "/dest/pack/inner/two.txt").c_str(), &copy), 0);
    EXPECT_EQ(copy.st_mtime, original.st_mtime);
    tzset();
}

TEST_F(ZipArchiveTest, NonAsciiNamesCarryTheUtf8FlagAndAsciiNamesDoNot)
{
    makeFile("src/d\xc3\xa9j\xc3\xa0/\xc3\xa9.txt", "accent");
    makeFile("src/d\xc3\xa9j\xc3\xa0/plain.txt", "plain");
    ASSERT_TRUE(zipFiles(root + "/names.zip", root + "/src/d\xc3\xa9j\xc3\xa0", ""));
    // The flag goes by the whole member name: plain.txt is ASCII itself but lies in an accented
    // folder, so it carries 2048 too.
    EXPECT_EQ(namesInArchive(root + "/names.zip"),
              (std::vector<std::string>{"d\xc3\xa9j\xc3\xa0/plain.txt 2048", "d\xc3\xa9j\xc3\xa0/\xc3\xa9.txt 2048"}));

    makeFile("ascii/x.txt", "x");
    ASSERT_TRUE(zipFiles(root + "/ascii.zip", root + "/ascii", ""));
    EXPECT_EQ(namesInArchive(root + "/ascii.zip"), (std::vector<std::string>{"ascii/x.txt 0"}));
}

TEST_F(ZipArchiveTest, CancelAfterTheFirstMemberFailsAndLeavesAValidArchiveOfThatMember)
{
    makeFile("src/s/a.txt", "a");
    makeFile("src/s/b.txt", "b");
    makeFile("src/s/c.txt", "c");
    setZipCancelFlag(1); // a stale cancel from an earlier share must not stop this one
    // Asks for the cancel once member 0 is written, so it takes effect between two members and not
    // inside one.
    setZipMemberWrittenHook([](int index) {
        if (index == 0) {
            setZipCancelFlag(1);
        }
    });
    // A cancel counts as failure for the caller, yet the file is still closed properly: unzip
    // accepts it, and it lists a.txt alone.
    EXPECT_FALSE(zipFiles(root + "/cancelled.zip", root + "/src/s", ""));
    const CommandResult tested = run("unzip -t " + shellQuoted(root + "/cancelled.zip"));
    EXPECT_EQ(tested.exitCode, 0) << tested.output;
    EXPECT_EQ(namesInArchive(root + "/cancelled.zip"), (std::vector<std::string>{"s/a.txt 0"}));
}

TEST_F(ZipArchiveTest, InfoZipTreeWithFolderEntriesUnpacksWithItsTimes)
{
    testing_support::ScopedEnvironment env;
    env.set("TZ", "XYZ-3");
    tzset();
    makeFile("tree/top.txt", "top");
    makeFile("tree/a/b/deep.txt", "deep");
    // An empty folder reaches the archive only through an entry of its own, so it shows whether
    // folder entries are honoured.
    ASSERT_EQ(std::system(("mkdir -p " + shellQuoted(root + "/tree/empty")).c_str()), 0);
    ASSERT_EQ(std::system(("touch -d '2020-01-02 03:04:06' " + shellQuoted(root + "/tree/a/b/deep.txt")).c_str()), 0);
    // Changing into root first makes the member names start with "tree/" instead of the absolute
    // path.
    const CommandResult zipped = run("cd " + shellQuoted(root) + " && zip -q -r tree.zip tree");
    ASSERT_EQ(zipped.exitCode, 0) << zipped.output;

    // Starts after the archive is made, so it holds only what the unpacking logs.
    testing_support::LogCapture log;
    ASSERT_TRUE(unzipFile(root + "/tree.zip", root + "/out", ""));
    EXPECT_TRUE(log.contains("unzip result:0"));
    EXPECT_EQ(readFile(root + "/out/tree/top.txt"), "top");
    EXPECT_EQ(readFile(root + "/out/tree/a/b/deep.txt"), "deep");
    struct stat st{};
    EXPECT_EQ(::stat((root + "/out/tree/empty").c_str(), &st), 0) << "the check pass makes every folder";
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    struct stat original{}, copy{};
    ASSERT_EQ(::stat((root + "/tree/a/b/deep.txt").c_str(), &original), 0);
    ASSERT_EQ(::stat((root + "/out/tree/a/b/deep.txt").c_str(), &copy), 0);
    EXPECT_EQ(copy.st_mtime, original.st_mtime);
    tzset();
}

TEST_F(ZipArchiveTest, EntriesThatWouldLandOutsideTheDestinationRefuseTheWholeArchive)
{
    // Both kinds of slash count as separators here, and a drive prefix as an absolute path. Going
    // up is refused also when the name first goes down: a/../../x ends one level above the
    // destination.
    const std::vector<std::string> hostile = {"../x", "/abs", "a/../../x", "..\\x", "C:\\x", "ok/..\\..\\x"};
    for (const std::string& name : hostile) {
        SCOPED_TRACE(name);
        const std::string zipPath = root + "/hostile.zip";
        // The harmless entry comes first, so code that checked names only while writing would
        // already have put first/fine.txt on disk.
        pythonArchive(zipPath, {{"first/fine.txt", "fine"}, {name, "escaped"}});
        // The destination lies one level down, so that "../x" would land inside area and be
        // counted below.
        const std::string area = root + "/area";
        ASSERT_EQ(std::system(("rm -rf " + shellQuoted(area) + " && mkdir -p " + shellQuoted(area + "/dest")).c_str()), 0);

        EXPECT_FALSE(unzipFile(zipPath, area + "/dest", ""));
        EXPECT_EQ(countEntries(area), 1) << "only the empty destination may exist";
        EXPECT_FALSE(exists(root + "/x"));
        EXPECT_FALSE(exists("/abs"));
    }
}

TEST_F(ZipArchiveTest, DamagedOrTruncatedArchivesFailWithoutLeavingATruncatedMember)
{
    const std::string payload(50000, 'p');
    makeFile("src/m/first.txt", payload);
    ASSERT_TRUE(zipFiles(root + "/good.zip", root + "/src/m", ""));
    const std::string good = readFile(root + "/good.zip");

    // Level 9 makes a short deflate stream; flip a byte inside it (the local
    // header is 30 bytes plus the name).
    std::string flipped = good;
    // Offset 30 + 11 + 4 = 45 is the fifth byte of the compressed data. XOR with a nonzero value
    // is sure to change it.
    flipped[30 + std::strlen("m/first.txt") + 4] ^= 0x55;
    {
        FILE* f = std::fopen((root + "/flipped.zip").c_str(), "wb");
        std::fwrite(flipped.data(), 1, flipped.size(), f);
        std::fclose(f);
    }
    EXPECT_FALSE(unzipFile(root + "/flipped.zip", root + "/flipped", ""));
    EXPECT_FALSE(exists(root + "/flipped/m/first.txt"));

    {
        FILE* f = std::fopen((root + "/truncated.zip").c_str(), "wb");
        // The central directory stands at the end of a ZIP file, so half the file has lost it.
        std::fwrite(good.data(), 1, good.size() / 2, f);
        std::fclose(f);
    }
    EXPECT_FALSE(unzipFile(root + "/truncated.zip", root + "/truncated", ""));
    EXPECT_FALSE(exists(root + "/truncated/m/first.txt"));

    EXPECT_FALSE(unzipFile(root + "/missing.zip", root + "/missing", ""));

    // A stored member inflates fine whatever its bytes: only the CRC, checked
    // when the entry is closed, can tell.
    const CommandResult stored = run(std::string(kPython) +
        " -c 'import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],\"w\",zipfile.ZIP_STORED)\n"
        "z.writestr(\"s/stored.txt\", \"0123456789\"*100)\nz.close()' " + shellQuoted(root + "/stored.zip"));
    ASSERT_EQ(stored.exitCode, 0) << stored.output;
    std::string bytes = readFile(root + "/stored.zip");
    // Offset 30 + 12 + 500 = 542 lies in the middle of the 1000 data bytes; flipping the lowest
    // bit turns that '0' into '1'. The sizes still agree, so only the checksum differs.
    bytes[30 + std::strlen("s/stored.txt") + 500] ^= 0x01;
    {
        FILE* f = std::fopen((root + "/stored.zip").c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    testing_support::LogCapture log;
    EXPECT_FALSE(unzipFile(root + "/stored.zip", root + "/stored", ""));
    EXPECT_TRUE(log.contains("is damaged"));
    // By the time the checksum fails, the whole member has been read, so refusing it includes
    // taking its file away again.
    EXPECT_FALSE(exists(root + "/stored/s/stored.txt"));
}

// Python rewrites a small archive into a hostile one: 200 central entries
// that all point at the one member, or a member whose declared size is
// smaller than what it inflates to.
const char* const kHostileZipScript = R"PY(
import struct, sys, zipfile, zlib
kind, path = sys.argv[1], sys.argv[2]
if kind == "folders":
    with zipfile.ZipFile(path, "w") as z:
        for i in range(600):
            z.writestr("f%03d/" % i, b"")
    sys.exit(0)
data = b"\0" * (8 * 1024 * 1024)
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("member000.bin", data)
raw = bytearray(open(path, "rb").read())
eocd = raw.rfind(b"PK\x05\x06")
cd_size, cd_offset = struct.unpack_from("<II", raw, eocd + 12)
central = raw[cd_offset:cd_offset + cd_size]
if kind == "overlap":
    entries = b""
    for i in range(200):
        record = bytearray(central)
        record[46:46 + 13] = ("member%03d.bin" % i).encode()
        entries += record
    tail = bytearray(raw[eocd:eocd + 22])
    struct.pack_into("<HHII", tail, 8, 200, 200, len(entries), cd_offset)
    raw = raw[:cd_offset] + entries + tail
elif kind == "undersized":
    struct.pack_into("<I", raw, 22, 1000)            # local header
    struct.pack_into("<I", raw, cd_offset + 24, 1000)  # central record
open(path, "wb").write(raw)
)PY";

TEST_F(ZipArchiveTest, HostileArchivesAreRefusedOrStoppedAndLeaveNothingBehind)
{
    struct Case
    {
        const char* kind;
        const char* logged;
    };
    // For "overlap" the script repeats one central record 200 times under new names, so that one 8
    // MiB member would unpack to 1600 MiB. For "undersized" it sets the declared size to 1000 in
    // the local and the central header, while the data still inflates to 8 MiB.
    const Case cases[] = {
        {"overlap", "entries share their data"},
        {"undersized", "inflates past the 1000 bytes it declares"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string zipPath = root + "/" + c.kind + ".zip";
        const CommandResult made = run(std::string(kPython) + " -c " + shellQuoted(kHostileZipScript) + " " + c.kind +
                                       " " + shellQuoted(zipPath));
        ASSERT_EQ(made.exitCode, 0) << made.output;
        testing_support::LogCapture log;
        // None of these three folders exists yet, so cleaning up has to remove the whole chain and
        // not just the last one.
        const std::string destination = root + "/" + c.kind + "-out/deep/er";
        EXPECT_FALSE(unzipFile(zipPath, destination, ""));
        // The message shows that the intended check stopped the archive; the return value alone
        // would be false for a malformed file too.
        EXPECT_TRUE(log.contains(c.logged));
        EXPECT_FALSE(exists(root + "/" + c.kind + "-out")) << "the folders this call made are gone";
    }
}

// A failure after some members were written removes every file and folder
// the call made, and only those.
TEST_F(ZipArchiveTest, AFailedExtractionRemovesWhatItMade)
{
    const std::string payload(50000, 'p');
    makeFile("src/m/a/b/first.txt", payload);
    makeFile("src/m/c/d/second.txt", payload);
    ASSERT_TRUE(zipFiles(root + "/good.zip", root + "/src/m", ""));
    std::string bytes = readFile(root + "/good.zip");
    // Damage the second member's data: the first lands before it fails.
    const size_t second = bytes.find("m/c/d/second.txt");
    // The first match is the name in the local header, since the central directory comes after all
    // member data. Adding the name's length and 4 reaches the fifth byte of that member's data.
    ASSERT_NE(second, std::string::npos);
    bytes[second + std::strlen("m/c/d/second.txt") + 4] ^= 0x55;
    {
        FILE* f = std::fopen((root + "/damaged.zip").c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    makeFile("dest/kept.txt", "the user's");
    // Puts a file where the first member goes, so its folders exist before the call and must
    // outlast the failure.
    makeFile("dest/m/a/b/first.txt", "older");
    EXPECT_FALSE(unzipFile(root + "/damaged.zip", root + "/dest", ""));
    EXPECT_EQ(readFile(root + "/dest/kept.txt"), "the user's");
    EXPECT_TRUE(exists(root + "/dest/m/a/b")) << "folders that were there stay";
    EXPECT_FALSE(exists(root + "/dest/m/c")) << "folders the call made go";
    // The five are kept.txt, m, m/a, m/a/b and m/a/b/first.txt. Only the presence of first.txt is
    // checked here, not which content it has.
    EXPECT_EQ(countEntries(root + "/dest"), 5) << run("find " + shellQuoted(root + "/dest")).output;
}

// Links inside the destination lead nowhere: the archive fails and the
// places the links name stay as they were.
TEST_F(ZipArchiveTest, LinksInsideTheDestinationAreNotFollowed)
{
    pythonArchive(root + "/plain.zip", {{"x/pwned.txt", "hostile"}, {"leaf.txt", "hostile"}});
    makeFile("elsewhere/precious.txt", "kept");
    struct Case
    {
        const char* name;
        const char* link;
        const char* to;
    };
    const Case cases[] = {
        {"a linked folder", "x", "elsewhere"},
        {"a linked file", "leaf.txt", "elsewhere/precious.txt"},
        {"the destination a link", "", "elsewhere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a trailing slash rm removes a link itself and leaves the folder it names alone,
        // which matters after the round where dest is a link.
        ASSERT_EQ(std::system(("rm -rf " + shellQuoted(root + "/dest")).c_str()), 0);
        const std::string link = root + "/dest" + (c.link[0] != '\0' ? std::string("/") + c.link : std::string());
        // An empty link name makes dest itself the link, so dest must not exist then; symlink
        // fails on a name already taken.
        if (c.link[0] != '\0') {
            ASSERT_EQ(::mkdir((root + "/dest").c_str(), 0755), 0);
        }
        ASSERT_EQ(::symlink((root + "/" + c.to).c_str(), link.c_str()), 0);
        EXPECT_FALSE(unzipFile(root + "/plain.zip", root + "/dest", ""));
        EXPECT_EQ(readFile(root + "/elsewhere/precious.txt"), "kept");
        // One entry is precious.txt alone; a followed link would have added pwned.txt or leaf.txt.
        EXPECT_EQ(countEntries(root + "/elsewhere"), 1);
    }
}

// Into a small file system the archive is refused before anything is
// written: its members declare more than there is room for, or its folders
// take more blocks than there are (600 empty folders, which tmpfs itself
// would hold without a block).
TEST_F(ZipArchiveTest, AnArchiveLargerThanTheFreeSpaceIsRefusedUpFront)
{
    // The script has no branch for "plain", so it writes its 8 MiB member unaltered: small as an
    // archive, but eight times the file system's size once unpacked.
    for (const char* kind : {"plain", "folders"}) {
        SCOPED_TRACE(kind);
        const std::string zipPath = root + "/" + kind + ".zip";
        const CommandResult made = run(std::string(kPython) + " -c " + shellQuoted(kHostileZipScript) + " " + kind +
                                       " " + shellQuoted(zipPath));
        ASSERT_EQ(made.exitCode, 0) << made.output;
        const std::string small = root + "/small";
        ASSERT_EQ(::mkdir(small.c_str(), 0755), 0);
        // unshare changes the process that calls it, so the mount is left to a child and the test
        // process keeps its own view.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child reports through its exit status, since a failed expectation in it would not
        // reach the parent, and leaves with _exit so that it runs neither exit handlers nor the
        // fixture's cleanup. Mounts are made private before the tmpfs is mounted; with shared
        // propagation it would appear in the parent's namespace too.
        if (child == 0) {
            // A mount namespace of its own: the 1 MiB file system is seen by
            // this child only and goes with it.
            if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0) {
                ::_exit(77);
            }
            const bool unpacked = unzipFile(zipPath, small + "/dest", "");
            // Counts dest as well, so even an empty destination folder is reported as left behind.
            const int left = countEntries(small);
            ::_exit(unpacked ? 1 : (left == 0 ? 0 : 2));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        // 77 is the child's own code for "could not set up the mount"; it ends the whole test as
        // skipped, the second kind included.
        if (WEXITSTATUS(status) == 77) {
            GTEST_SKIP() << "no private mount namespace here (needs root)";
        }
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: unpacked into 1 MiB; 2: something was left behind";
        // The parent sees the bare folder below the child's mount. It must be empty to be removed,
        // and gone for the next round's mkdir.
        ASSERT_EQ(::rmdir(small.c_str()), 0);
    }
}

TEST_F(ZipArchiveTest, PasswordsAndArchivesWithoutAFolderAreRefusedBeforeAnythingIsWritten)
{
    makeFile("src/p/a.txt", "a");
    testing_support::LogCapture log;
    EXPECT_FALSE(zipFiles(root + "/out/locked.zip", root + "/src/p", "secret"));
    // zipFiles makes missing parent folders of an archive, so the absence of "out" shows that the
    // password is refused before that step.
    EXPECT_FALSE(exists(root + "/out"));
    EXPECT_TRUE(log.contains("password"));

    // Packs the same source without a password, so the refusal that follows is due to the password
    // given for unpacking.
    ASSERT_TRUE(zipFiles(root + "/plain.zip", root + "/src/p", ""));
    EXPECT_FALSE(unzipFile(root + "/plain.zip", root + "/locked", "secret"));
    EXPECT_FALSE(exists(root + "/locked"));
    EXPECT_FALSE(unzipFile("plain.zip", root + "/nofolder", ""));
    EXPECT_FALSE(exists(root + "/nofolder"));
    EXPECT_FALSE(unzipFile(root + "/plain.zip", "", ""));
    EXPECT_TRUE(log.contains("no destination folder"));
}

TEST_F(ZipArchiveTest, LongPathsRoundTripWhole)
{
    std::string deep = "src";
    // Each part ends in the length reached so far (3, then 36, then 70), so no two are alike.
    // Every single name stays far below the usual limit of 255 bytes while the path as a whole
    // passes 620.
    while (deep.size() < 620) {
        deep += "/folder_with_a_rather_long_name_" + std::to_string(deep.size());
    }
    makeFile(deep + "/leaf.txt", "leaf");
    ASSERT_TRUE(zipFiles(root + "/long.zip", root + "/src", ""));
    ASSERT_TRUE(unzipFile(root + "/long.zip", root + "/out", ""));
    EXPECT_EQ(readFile(root + "/out/" + deep + "/leaf.txt"), "leaf");
}

// A path deeper or longer than the rest of the system walks is refused
// before a single folder is made; paths just inside both limits unpack.
TEST_F(ZipArchiveTest, PathsTooDeepOrTooLongAreRefusedBeforeAnythingIsMade)
{
    struct Case
    {
        const char* what;
        const char* name; // a Python expression
        bool unpacks;
    };
    // The limits are tried from both sides. 63 folders and a file are 64 parts and pass, one
    // folder more does not. 16 parts of 255 + 1 bytes are 4096 and pass, one byte more does not.
    // The first case is 2 * 32767 + 1 = 65535 bytes long, the most a ZIP name field can state.
    const Case cases[] = {
        {"32,768 parts", "'d/' * 32767 + 'f'", false},
        {"65 parts", "'d/' * 64 + 'f'", false},
        {"64 parts", "'d/' * 63 + 'f'", true},
        {"4,097 bytes", "('n' * 255 + '/') * 16 + 'f'", false},
        {"4,096 bytes", "('n' * 255 + '/') * 16", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string zipPath = root + "/deep.zip";
        // The name expression goes in unquoted for Python to evaluate, which keeps the command
        // line short. first.txt precedes it, so a late refusal would leave that file behind.
        const std::string script = std::string("import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n") +
                                   "z.writestr('first.txt', b'x')\nz.writestr(" + c.name + ", b'x')\nz.close()\n";
        const CommandResult made =
            run(std::string(kPython) + " -c " + shellQuoted(script) + " " + shellQuoted(zipPath));
        ASSERT_EQ(made.exitCode, 0) << made.output;
        const std::string destination = root + "/out";
        testing_support::LogCapture log;
        EXPECT_EQ(unzipFile(zipPath, destination, ""), c.unpacks);
        if (c.unpacks) {
            EXPECT_EQ(readFile(destination + "/first.txt"), "x");
        } else {
            EXPECT_TRUE(log.contains("at most 4096 bytes in 64 parts are unpacked"));
            EXPECT_FALSE(exists(destination)) << "nothing is made";
        }
        ASSERT_EQ(std::system(("rm -rf " + shellQuoted(destination)).c_str()), 0);
    }
}

// Opt-in: writes a 4.5 GiB member (a sparse file, so only the archive takes
// disk space, about 4.5 MB compressed).
TEST_F(ZipArchiveTest, MemberOfMoreThanFourGibibytesUsesZip64)
{
    const char* large = std::getenv("GLENARCH_LARGE_TESTS");
    if (large == nullptr || std::string(large) != "1") {
        GTEST_SKIP() << "set GLENARCH_LARGE_TESTS=1 to run";
    }
    // truncate sets the size without writing data: 4608 MiB is 4831838208 bytes, more than the
    // 4294967295 a 32-bit size field can hold.
    ASSERT_EQ(std::system(("mkdir -p " + shellQuoted(root + "/big") + " && truncate -s 4608M " +
                           shellQuoted(root + "/big/sparse.bin")).c_str()),
              0);
    ASSERT_TRUE(zipFiles(root + "/big.zip", root + "/big", ""));
    const CommandResult tested = run("unzip -t " + shellQuoted(root + "/big.zip"));
    EXPECT_EQ(tested.exitCode, 0) << tested.output;
    ASSERT_TRUE(unzipFile(root + "/big.zip", root + "/out", ""));
    struct stat st{};
    ASSERT_EQ(::stat((root + "/out/big/sparse.bin").c_str(), &st), 0);
    // A size cut to 32 bits would come out as 4608 - 4096 = 512 MiB. The LL suffix keeps the
    // product itself from overflowing an int.
    EXPECT_EQ(st.st_size, 4608LL * 1024 * 1024);
}

} // namespace
