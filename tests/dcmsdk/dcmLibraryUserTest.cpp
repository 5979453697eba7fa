// test-labels: threads
// The exit waits for every thread that still uses the library before the
// codecs go.
#include "dcmLibrary.h"
#include "dcmReadTag.h"

#include "dcmTestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

using dcmSDK::dcmLibrary;
using dcmSDK::dcmLibraryUser;
using dcmSDK::dcmReadTag;

TEST(dcmLibraryUserTest, WaitReturnsAtOnceWithNoUser)
{
    EXPECT_EQ(dcmLibrary::userCount(), 0);
    dcmLibrary::waitForUsers();
}

TEST(dcmLibraryUserTest, WaitBlocksUntilTheLastUserEnds)
{
    std::atomic<bool> release{false};
    std::atomic<bool> userEnded{false};
    std::atomic<int> started{0};
    auto worker = [&] {
        std::optional<dcmLibraryUser> user;
        user.emplace();
        ++started;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        userEnded = true;
        user.reset();
    };
    std::thread a(worker), b(worker);
    while (started < 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(dcmLibrary::userCount(), 2);

    std::atomic<bool> waited{false};
    std::thread waiter([&] {
        dcmLibrary::waitForUsers();
        waited = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(waited);
    release = true;
    waiter.join();
    EXPECT_TRUE(userEnded);
    EXPECT_EQ(dcmLibrary::userCount(), 0);
    a.join();
    b.join();
}

// The launch parses DCMTK's dictionary on a thread while it opens the window.
// A reader that starts meanwhile must still get the dictionary's VRs (an
// implicit-VR file has none of its own), the exit must wait for the thread,
// and a second call starts no second thread.
TEST(dcmLibraryUserTest, TheDictionaryReadInTheBackgroundServesAReaderStartedAtOnce)
{
    const std::string file = dcmtest::pydicomFile("MR_small_implicit.dcm");
    DCMTEST_REQUIRE_FILE(file);
    dcmLibrary::loadDictionaryInBackground();
    {
        dcmReadTag reader;
        ASSERT_TRUE(reader.setFile(file.c_str()));
        EXPECT_EQ(reader.getTag(0x0010, 0x0010), "CompressedSamples^MR1");
        EXPECT_EQ(reader.getTag(0x0028, 0x0010), "64") << "Rows is US only by the dictionary";
        EXPECT_EQ(reader.getTag(0x0018, 0x0050), "0.8000");
    }
    dcmLibrary::waitForUsers();
    EXPECT_EQ(dcmLibrary::userCount(), 0);
    dcmLibrary::loadDictionaryInBackground();
    EXPECT_EQ(dcmLibrary::userCount(), 0) << "the dictionary is read once per process";
    dcmSDK::dcmsdk_destroy();
}
