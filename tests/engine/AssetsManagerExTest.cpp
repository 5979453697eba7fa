// test-labels: threads
#include "extensions/AssetsManagerEx.h"
#include "extensions/EventAssetsManagerEx.h"
#include "extensions/EventListenerAssetsManagerEx.h"

#include "FileBytes.h"
#include "HeadlessDirector.h"
#include "HttpTestServer.h"
#include "UpdateManifest.h"

#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "platform/FileUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using cocos2d::extension::AssetsManagerEx;
using cocos2d::extension::EventAssetsManagerEx;
using cocos2d::extension::EventListenerAssetsManagerEx;
using testing_support::HttpTestReply;
using testing_support::HttpTestServer;
using testing_support::filesBelow;
using testing_support::readFile;
using testing_support::sha256Hex;
using testing_support::writeFile;
namespace fs = std::filesystem;

namespace {

// Upper limit in milliseconds for each wait; a wait ends as soon as its condition holds.
constexpr int kWaitMs = 15000;

// A copy of what one event said, kept after the event itself is gone. The code is stored as a
// plain number so that whole runs compare as lists.
struct Heard
{
    int code;
    std::string assetId;
    std::string message;
};

// Gives each test its own server, resource folder and storage folder, and records the events of
// one manager at a time. A test writes a manifest, sets the server's replies, calls startUpdate
// and waits; one that updates again must first release the manager and clear heard.
class AssetsManagerExTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The server starts first because manifests carry its URL.
        ASSERT_TRUE(server.start());
        // mkdtemp writes the final name into this array, so it cannot be a string literal.
        char pattern[] = "/tmp/assetsmanager-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        resources = folder + "/resources";
        storage = folder + "/storage";
        // Only the resource folder is made. The storage folder is left to the manager, and one
        // test checks that a refused manifest does not even create it.
        fs::create_directories(resources);
        // The paths are saved before the test folder goes in front, so TearDown can put back
        // exactly what was there.
        savedSearchPaths = cocos2d::FileUtils::getInstance()->getSearchPaths();
        cocos2d::FileUtils::getInstance()->addSearchPath(resources, true);
    }

    // The manager goes first, as it may still be transferring, and the folder last, once nothing
    // can write to it. A test that released the manager itself has left the pointer null, so it is
    // not released twice.
    void TearDown() override
    {
        if (manager != nullptr) {
            releaseManager();
        }
        cocos2d::FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
        server.stop();
        fs::remove_all(folder);
    }

    // A manifest in the resource folder naming each asset with the size and
    // digest of the given content.
    void writeManifest(const testing_support::ManifestAssets& assets)
    {
        writeFile(resources + "/project.manifest", testing_support::updateManifest(server.url("/res"), assets));
    }

    // The path is the one the request carries, so a space in an asset name has to be given as %20.
    void serve(const std::string& path, const std::string& body, int status = 200)
    {
        HttpTestReply reply;
        reply.status = status;
        reply.body = body;
        server.setReply("/res/" + path, reply);
    }

    // Makes a new manager and starts it. The listener is added before update(), so the first event
    // cannot be missed. The event is recorded before also runs, so a handler that releases the
    // manager still leaves its last event in heard.
    void startUpdate(const std::function<void(EventAssetsManagerEx*)>& also = nullptr)
    {
        manager = AssetsManagerEx::create("project.manifest", storage, true);
        manager->retain();
        listener = EventListenerAssetsManagerEx::create(manager, [this, also](EventAssetsManagerEx* event) {
            heard.push_back({static_cast<int>(event->getEventCode()), event->getAssetId(), event->getMessage()});
            if (also) {
                also(event);
            }
        });
        cocos2d::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
        manager->update();
    }

    // The listener goes before the manager, so the test hears nothing from the release itself. The
    // macro sets manager to null, which TearDown and the test that releases from a handler both
    // check.
    void releaseManager()
    {
        cocos2d::Director::getInstance()->getEventDispatcher()->removeEventListener(listener);
        CC_SAFE_RELEASE_NULL(manager);
    }

    ::testing::AssertionResult waitForEnd()
    {
        // Steps frames until an event that closes an update was heard. The tests show 0 and 2 for
        // a missing or refused manifest, 4 when nothing is stale, 8 for success and 9 for failure.
        // 7 is not in the list, because it reports one failed asset and 9 follows it. An old
        // closing code left in heard would end the wait at once.
        return director.waitUntil(
            [this]() {
                for (const Heard& h : heard) {
                    if (h.code == 0 || h.code == 2 || h.code == 4 || h.code == 8 || h.code == 9) {
                        return true;
                    }
                }
                return false;
            },
            kWaitMs, "the update to end");
    }

    std::vector<int> codes() const
    {
        std::vector<int> out;
        for (const Heard& h : heard) {
            out.push_back(h.code);
        }
        return out;
    }

    // Files in the storage folder, temporary ones included.
    std::vector<std::string> storedFiles() const { return filesBelow(storage); }

    testing_support::HeadlessDirector director;
    HttpTestServer server;
    std::string folder;
    std::string resources;
    std::string storage;
    std::vector<std::string> savedSearchPaths;
    AssetsManagerEx* manager = nullptr;
    EventListenerAssetsManagerEx* listener = nullptr;
    std::vector<Heard> heard;
};

// The other tests build their manifests with this helper, so it is checked against the published
// SHA-256 example first. A wrong helper would make good downloads look bad.
TEST_F(AssetsManagerExTest, DigestOfAKnownText)
{
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(AssetsManagerExTest, StaleAssetsLandVerifiedInTheStorageFolder)
{
    // Three assets, three ways: one with a space in its name, one behind a redirect that leads out
    // of /res, and one whose copy in the resource folder already matches.
    writeManifest({{"img/a b.png", "first asset"}, {"b.txt", "second"}, {"kept.txt", "same"}});
    writeFile(resources + "/kept.txt", "same");
    serve("img/a%20b.png", "first asset");
    HttpTestReply redirect;
    redirect.redirectTo = server.url("/elsewhere/b.txt");
    server.setReply("/res/b.txt", redirect);
    HttpTestReply moved;
    moved.body = "second";
    server.setReply("/elsewhere/b.txt", moved);

    startUpdate();
    ASSERT_TRUE(waitForEnd());
    // One 3 opens the update, each fetched asset adds a 5 and a 6, and 8 closes it. The first
    // event carries the manifest's version. kept.txt appears neither in the events nor in the
    // storage folder.
    EXPECT_EQ(codes(), (std::vector<int>{3, 5, 6, 5, 6, 8}));
    EXPECT_EQ(heard[0].assetId, "1.5");
    EXPECT_EQ(heard[1].assetId, "img/a b.png");
    EXPECT_EQ(heard[3].assetId, "b.txt");
    EXPECT_EQ(storedFiles(), (std::vector<std::string>{"b.txt", "img/a b.png"}));
    EXPECT_EQ(readFile(storage + "/img/a b.png"), "first asset");
    EXPECT_EQ(readFile(storage + "/b.txt"), "second");
    EXPECT_FALSE(manager->isUpdating());
}

// Both files match the manifest's size and digest, so the only event is 4 and the server sees no
// request.
TEST_F(AssetsManagerExTest, CurrentAssetsFetchNothing)
{
    writeManifest({{"a.txt", "alpha"}, {"sub/b.txt", "beta"}});
    writeFile(resources + "/a.txt", "alpha");
    writeFile(resources + "/sub/b.txt", "beta");
    startUpdate();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(codes(), (std::vector<int>{4}));
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_TRUE(storedFiles().empty());
}

// Without a manifest file the update ends with 0, with one that cannot be used it ends with 2. In
// the last part a single path that climbs out of the storage folder refuses the whole manifest:
// fine.txt is ready on the server and still not requested.
TEST_F(AssetsManagerExTest, MissingOrRefusedManifests)
{
    startUpdate();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(codes(), (std::vector<int>{0}));
    releaseManager();

    for (const std::string& text : {std::string("{not json"), std::string()}) {
        heard.clear();
        writeFile(resources + "/project.manifest", text);
        startUpdate();
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(codes(), (std::vector<int>{2}));
        releaseManager();
    }

    heard.clear();
    writeManifest({{"fine.txt", "x"}, {"../escape.txt", "y"}});
    serve("fine.txt", "x");
    startUpdate();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(codes(), (std::vector<int>{2}));
    EXPECT_NE(heard[0].message.find("../escape.txt"), std::string::npos) << heard[0].message;
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_FALSE(fs::exists(folder + "/escape.txt"));
}

// Sizes a server may claim: past the bound, or two that overflow a signed
// sum. The manifest is refused before anything is fetched.
TEST_F(AssetsManagerExTest, ManifestsClaimingHugeSizesAreRefused)
{
    const std::string sha = sha256Hex("x");
    // Writes the JSON by hand, because writeManifest takes sizes from real content and could not
    // claim a false one. The sizes are strings pasted in as they are, and the digest is right for
    // the served "x", so the size alone is at fault.
    const auto manifestOf = [&](const std::vector<std::pair<std::string, std::string>>& sizes) {
        std::string text = "{\"version\":\"1.5\",\"packageUrl\":\"" + server.url("/res") + "\",\"assets\":{";
        for (size_t i = 0; i < sizes.size(); ++i) {
            text += (i > 0 ? "," : "") + std::string("\"") + sizes[i].first + "\":{\"size\":" + sizes[i].second +
                    ",\"sha256\":\"" + sha + "\"}";
        }
        return text + "}}";
    };
    const std::string justPast = std::to_string(AssetsManagerEx::kMaxUpdateBytes + 1);
    // Each half fits the bound alone, but two of them exceed it. With a bound of 100 this gives
    // 51, and two make 102. Two of INT64_MAX would wrap to -2 in a 64-bit signed sum and look
    // small, so adding first and comparing afterwards would not catch them.
    const std::string half = std::to_string(AssetsManagerEx::kMaxUpdateBytes / 2 + 1);
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"two of INT64_MAX", manifestOf({{"a.bin", "9223372036854775807"}, {"b.bin", "9223372036854775807"}})},
        {"one just past the bound", manifestOf({{"a.bin", justPast}})},
        {"two halves past the bound together", manifestOf({{"a.bin", half}, {"b.bin", half}})},
    };
    serve("a.bin", "x");
    serve("b.bin", "x");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        heard.clear();
        writeFile(resources + "/project.manifest", c.second);
        startUpdate();
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(codes(), (std::vector<int>{2}));
        EXPECT_NE(heard[0].message.find("more than an update may bring"), std::string::npos) << heard[0].message;
        releaseManager();
    }
    // Counted over all three rounds, so none of them reached the server.
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_FALSE(fs::exists(storage));
}

// Links in the way of the storage folder send nothing elsewhere: the asset
// fails and the update with it, and the folder the link names stays empty.
TEST_F(AssetsManagerExTest, NothingIsWrittenThroughALink)
{
    // The target lies beside the storage folder but inside the test folder, so TearDown removes it
    // too.
    const std::string elsewhere = folder + "/elsewhere";
    struct Case
    {
        const char* name;
        std::function<void()> plant;
        std::string assetPath;
    };
    const std::vector<Case> cases = {
        {"a link inside the storage folder", [&]() { fs::create_directories(storage); fs::create_directory_symlink(elsewhere, storage + "/x"); },
         "x/pwned.txt"},
        {"a link deeper inside", [&]() { fs::create_directories(storage + "/a"); fs::create_directory_symlink(elsewhere, storage + "/a/b"); },
         "a/b/pwned.txt"},
        {"the storage folder a link", [&]() { fs::create_directory_symlink(elsewhere, storage); }, "pwned.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        // remove_all deletes a link itself and does not follow it, so a storage folder planted as
        // a link is cleared for the next round. The target is made again before plant runs, so
        // that each link leads to a real, empty folder.
        fs::remove_all(storage);
        fs::remove_all(elsewhere);
        fs::create_directories(elsewhere);
        c.plant();
        writeManifest({{c.assetPath, "hostile bytes"}});
        // The served bytes match the manifest, so only the link can make the asset fail.
        serve(c.assetPath, "hostile bytes");
        startUpdate();
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(codes(), (std::vector<int>{3, 7, 9}));
        // The message is built only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(filesBelow(elsewhere).empty()) << filesBelow(elsewhere).front();
        // When the storage folder is the link itself, its content is that of elsewhere, which was
        // checked just above.
        if (!fs::is_symlink(storage)) {
            for (const std::string& file : storedFiles()) {
                EXPECT_EQ(file.find(".asset-"), std::string::npos) << "no temporary file left: " << file;
            }
        }
        releaseManager();
    }
}

struct BadBody
{
    const char* name;
    std::string body;
    int status;
};

// Each row breaks one thing. The wrong text has the same 17 bytes as the right one, so only the
// digest tells them apart; the short body stops after 9 bytes; the long one begins with the right
// 17 and runs to 26; the 404 carries the right content, which its status must overrule.
TEST_F(AssetsManagerExTest, BadBodiesPlaceNothingAndFailTheUpdate)
{
    const std::string expected = "the right content";
    const std::vector<BadBody> cases = {
        {"other digest", "the wrong content", 200},
        {"short body", "the right", 200},
        {"oversized body", expected + " and more", 200},
        {"not found", expected, 404},
    };
    for (const BadBody& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        writeManifest({{"res.txt", expected}});
        // The older file makes the asset stale and shows that a failed download does not replace
        // or delete what was there.
        writeFile(storage + "/res.txt", "older resource");
        serve("res.txt", c.body, c.status);
        startUpdate();
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(codes(), (std::vector<int>{3, 7, 9}));
        EXPECT_EQ(heard[1].assetId, "res.txt");
        EXPECT_NE(heard[1].message.find(server.url("/res/res.txt")), std::string::npos) << heard[1].message;
        EXPECT_EQ(storedFiles(), (std::vector<std::string>{"res.txt"})) << "no temporary file left";
        EXPECT_EQ(readFile(storage + "/res.txt"), "older resource");
        releaseManager();
    }
}

// releaseManager runs while the manager's own event is still being handled. b.txt is ready on the
// server, so an update that went on would add more codes.
TEST_F(AssetsManagerExTest, ReleasedInItsOwnHandlerNothingFollows)
{
    writeManifest({{"a.txt", "alpha"}, {"b.txt", "beta"}});
    serve("a.txt", "alpha");
    serve("b.txt", "beta");
    startUpdate([this](EventAssetsManagerEx* event) {
        if (event->getEventCode() == EventAssetsManagerEx::EventCode::ASSET_UPDATED) {
            releaseManager();
        }
    });
    ASSERT_TRUE(director.waitUntil([this]() { return manager == nullptr; }, kWaitMs, "the first asset"));
    // The extra frames give a late event the chance to show up before the list is compared.
    director.step(30);
    EXPECT_EQ(codes(), (std::vector<int>{3, 5, 6}));
}

TEST_F(AssetsManagerExTest, ReleasedDuringATransferStopsAndJoins)
{
    writeManifest({{"slow.txt", "slow"}});
    HttpTestReply held;
    held.body = "slow";
    held.held = true;
    server.setReply("/res/slow.txt", held);
    startUpdate();
    // Waits until the server really holds the request, so the release falls into a running
    // transfer and not before it.
    ASSERT_TRUE(server.waitForHeld(1, kWaitMs));
    ASSERT_TRUE(director.waitUntil([this]() { return !heard.empty(); }, kWaitMs, "the new version event"));
    // The order is the point: the reply is still held here, so the release has to break off the
    // transfer by itself. If it waited for the body, it would hang, because releaseHeld comes only
    // afterwards.
    releaseManager();
    server.releaseHeld();
    director.step(30);
    EXPECT_EQ(codes(), (std::vector<int>{3}));
    EXPECT_TRUE(storedFiles().empty());
}

} // namespace
