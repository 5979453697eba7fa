// test-labels: threads
// The exit waits for every thread that still uses the library before the
// codecs go.
#include "dcmLibrary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

using dcmSDK::dcmLibrary;
using dcmSDK::dcmLibraryUser;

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
