// The library's hooks: each message to its notification with its payload and
// queue, the code-page cut, the file loader and the PNG writer read back by
// libpng.
#include "dcmServiceCallbacks.h"

#include "HeadlessDirector.h"

#include "DCM_MESSAGE.h"
#include "NSNotificationCenter.h"
#include "NotificationIds.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The values are copied out during delivery, so the checks do not depend on the notification's
// data object living on. A notification without data is kept as empty text, zeros and a null
// pointer.
struct Delivered
{
    unsigned int id;
    std::string text;
    unsigned int uintValue;
    float floatValue;
    void* userData;
};

// Observes every id the messages can reach and keeps what arrives.
class Recorder : public cocos2d::Ref
{
public:
    // Registers once per id, which relies on the constants between the two ends being consecutive
    // numbers. A new id outside that range would go unrecorded.
    Recorder()
    {
        auto* center = NSUI::NSNotificationCenter::getInstance();
        for (unsigned int id = NSUI::NOTIFY_SERIES_LOADED; id <= NSUI::NOTIFY_PATIENT_ROW_CHANGED; ++id) {
            if (id == NSUI::NOTIFY_DICOM_FILE_RECEIVED) {
                continue; // message 3 is also checked with nobody observing it
            }
            center->addObserver(
                this, nullptr,
                [this](cocos2d::Ref*, unsigned int id, NSUI::NSNotificationData* data) {
                    delivered.push_back({id, data != nullptr ? data->getStringValue() : "",
                                         data != nullptr ? data->getUintValue() : 0u,
                                         data != nullptr ? data->getFloatValue() : 0.0f,
                                         data != nullptr ? data->getUserData() : nullptr});
                },
                id);
        }
    }
    // The observers hold a pointer to this object, so they must be gone before it is.
    ~Recorder() override { NSUI::NSNotificationCenter::getInstance()->removeAllObservers(this); }

    std::vector<Delivered> delivered;
};

class dcmServiceCallbacksTest : public ::testing::Test
{
protected:
    dcmServiceCallbacksTest() { NSUI::NSNotificationCenter::getInstance(); }
    ~dcmServiceCallbacksTest() override
    {
        // The recorder goes before the center because its destructor calls getInstance(). Left to
        // the member destructors, it would run after destroyInstance() and reach for a center
        // already torn down.
        recorder.reset();
        NSUI::NSNotificationCenter::destroyInstance();
        // The overload with an error code does not throw on a file system error, which matters in
        // a destructor. Tests that created no folder pass through it without harm.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // Runs one round of delivery, so a test can tell what arrives in the first round from what is
    // left for the next.
    void dispatch() { NSUI::NSNotificationCenter::getInstance()->dispatchNotifications(0.0f); }

    testing_support::HeadlessDirector loop;
    std::unique_ptr<Recorder> recorder = std::make_unique<Recorder>();
    // The process id keeps test processes that run side by side out of each other's folder.
    std::string folder = std::filesystem::temp_directory_path().string() + "/glenarch-n3-callbacks-" +
                         std::to_string(::getpid());
};

} // namespace

// Each message posted twice, then one delivery: a batched id delivers both,
// a frame-queued id one.
TEST_F(dcmServiceCallbacksTest, EachMessageReachesItsNotificationOnItsQueue)
{
    struct Case
    {
        unsigned int message;
        const char* text;
        unsigned int notification;
        bool batched;
    };
    const Case cases[] = {
        {4, R"({"ok":"1","ip":"198.51.100.4"})", NSUI::NOTIFY_DCM_ECHO_REPLY, false},
        {5, "(0010,0010) PN [A^B]", NSUI::NOTIFY_DCM_FIND_RESULT, false},
        {6, "association refused", NSUI::NOTIFY_DCM_FIND_FAILED, false},
        {7, "1.2.3|4|5|0|0", NSUI::NOTIFY_DCM_GET_PROGRESS, true},
        {9, "1.2.3", NSUI::NOTIFY_DCM_GET_FAILED, false},
        {10, "A^B(3,CT)", NSUI::NOTIFY_DCM_GET_READY, true},
        {11, "a,b,c,d,e,f,g,h,i,j", NSUI::NOTIFY_DCM_GET_ERROR, true},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty record, and the one before has drained its queue with the
        // second dispatch.
        recorder->delivered.clear();
        dcmMessageCallback(c.message, c.text);
        dcmMessageCallback(c.message, c.text);
        dispatch();
        // This is where the queues differ: two equal posts arrive together when batched, but one
        // per round when queued by frame. The second dispatch brings both kinds to 2, so nothing
        // is dropped or merged.
        ASSERT_EQ(recorder->delivered.size(), c.batched ? 2u : 1u) << "message " << c.message;
        EXPECT_EQ(recorder->delivered[0].id, c.notification) << "message " << c.message;
        EXPECT_EQ(recorder->delivered[0].text, c.text) << "message " << c.message;
        dispatch();
        EXPECT_EQ(recorder->delivered.size(), 2u) << "message " << c.message;
    }
}

TEST_F(dcmServiceCallbacksTest, TaskMessagesCarryTheTaskIdAndProgress)
{
    const std::string progress = R"({"taskID":42,"value":37.5})";
    dcmMessageCallback(0, progress.c_str());
    dcmMessageCallback(1, R"({"taskID":43})");
    dcmMessageCallback(2, R"({"taskID":44,"reason":"refused"})");
    // Text that does not parse is still delivered, with task id 0 and progress 0, rather than
    // being dropped.
    dcmMessageCallback(0, "not json");
    dispatch();
    // All four arrive in one round, including the two posts of message 0, so task messages are
    // batched.
    ASSERT_EQ(recorder->delivered.size(), 4u);
    EXPECT_EQ(recorder->delivered[0].id, NSUI::NOTIFY_DCM_TASK_MESSAGE_0);
    EXPECT_EQ(recorder->delivered[0].uintValue, 42u);
    EXPECT_FLOAT_EQ(recorder->delivered[0].floatValue, 37.5f);
    // Progress passes the whole JSON on as its text, whereas a failure passes only the reason
    // taken out of it.
    EXPECT_EQ(recorder->delivered[0].text, progress);
    EXPECT_EQ(recorder->delivered[1].id, NSUI::NOTIFY_DCM_TASK_MESSAGE_1);
    EXPECT_EQ(recorder->delivered[1].uintValue, 43u);
    EXPECT_EQ(recorder->delivered[2].id, NSUI::NOTIFY_DCM_TASK_MESSAGE_2);
    EXPECT_EQ(recorder->delivered[2].uintValue, 44u);
    EXPECT_EQ(recorder->delivered[2].text, "refused") << "a failure carries its reason";
    EXPECT_EQ(recorder->delivered[3].uintValue, 0u);
    EXPECT_FLOAT_EQ(recorder->delivered[3].floatValue, 0.0f);
}

TEST_F(dcmServiceCallbacksTest, MessageEightIsTheAppMessageThenMessage8AndLaterIdsAreIgnored)
{
    dcmMessageCallback(8, "/store/patient/study/series/");
    dcmMessageCallback(12, "ignored");
    dcmMessageCallback(4000, "ignored");
    // More rounds than the two expected notifications need, so that anything posted for 12 or 4000
    // would have had time to show up.
    for (int i = 0; i < 3; ++i) {
        dispatch();
    }
    ASSERT_EQ(recorder->delivered.size(), 2u);
    EXPECT_EQ(recorder->delivered[0].id, NSUI::NOTIFY_APP_MESSAGE);
    EXPECT_EQ(recorder->delivered[1].id, NSUI::NOTIFY_DCM_MESSAGE_8);
    EXPECT_EQ(recorder->delivered[1].text, "/store/patient/study/series/");
}

// Nobody observes 2017 here: the record still goes with its payload (the
// AddressSanitizer build reports it otherwise).
TEST_F(dcmServiceCallbacksTest, AStoredInstanceWithNobodyListeningIsFreed)
{
    // Message 3 passes a record through the text pointer. The callback takes it over, so the test
    // does not delete it.
    auto* record = new dcmSDK::DCM_MESSAGE();
    std::strcpy(record->fileName, "1.2.3.4");
    dcmMessageCallback(3, reinterpret_cast<const char*>(record));
    dispatch();
    // The recorder leaves out this one id, so an empty record is expected; the pending count shows
    // that the notification was consumed and is not still waiting.
    EXPECT_TRUE(recorder->delivered.empty());
    EXPECT_EQ(NSUI::NSNotificationCenter::getInstance()->getPendingCount(), 0u);
}

TEST_F(dcmServiceCallbacksTest, CodePageTextIsCutOnACharacterBoundary)
{
    // "Müller" in the Western code page; in UTF-8 the u-umlaut takes two bytes.
    const char* latin = "M\xfcller";
    struct Case
    {
        int size;
        std::string expected;
    };
    // The size includes the closing zero. Size 3 leaves two bytes of text, room for M and half of
    // the umlaut, so the cut falls back to M; size 4 fits the whole character. Size 1 holds the
    // zero alone.
    const Case cases[] = {{1, ""}, {2, "M"}, {3, "M"}, {4, "M\xc3\xbc"}, {20, "M\xc3\xbcller"}};
    for (const Case& c : cases) {
        // Four bytes beyond the stated size are filled with x, so a write past the end changes a
        // known value instead of foreign memory.
        std::vector<char> destination(static_cast<size_t>(c.size) + 4, 'x');
        dcmGb2Utf8Callback(latin, destination.data(), c.size);
        EXPECT_EQ(std::string(destination.data()), c.expected) << "size " << c.size;
        // The rest of the destination must be zeros up to its size, not just one zero after the
        // text.
        for (int i = static_cast<int>(c.expected.size()); i < c.size; ++i) {
            EXPECT_EQ(destination[static_cast<size_t>(i)], '\0') << "size " << c.size << " byte " << i;
        }
        EXPECT_EQ(destination[static_cast<size_t>(c.size)], 'x') << "wrote past the destination of " << c.size;
    }
}

TEST_F(dcmServiceCallbacksTest, FileLoaderGivesTheBytesOrNull)
{
    std::filesystem::create_directories(folder);
    // The explicit length of 5 keeps the zero byte in the middle; without it the string would end
    // after ab. The loader's size is then the only way to know the length.
    std::ofstream(folder + "/data.bin", std::ios::binary) << std::string("ab\0cd", 5);
    int size = -1;
    char* bytes = dcmReadFileCallback((folder + "/data.bin").c_str(), size, true);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(bytes, static_cast<size_t>(size)), std::string("ab\0cd", 5));
    // The buffer belongs to the caller and was allocated as an array.
    delete[] bytes;
    EXPECT_EQ(dcmReadFileCallback((folder + "/missing").c_str(), size, true), nullptr);
    // The size still held 5 from the first read, so a failed load has to reset it.
    EXPECT_EQ(size, 0);
}

TEST_F(dcmServiceCallbacksTest, PngIsWrittenTopDownAndReadsBackPixelForPixel)
{
    std::filesystem::create_directories(folder);
    const int width = 3;
    const int height = 2;
    std::vector<unsigned char> rgb(static_cast<size_t>(width * height * 3));
    for (size_t i = 0; i < rgb.size(); ++i) {
        // The 18 bytes run from 7 to 17 * 13 + 7 = 228 without wrapping, so no two are equal and a
        // flipped row or swapped channel cannot go unnoticed.
        rgb[i] = static_cast<unsigned char>(i * 13 + 7);
    }
    const std::string path = folder + "/image.png";
    ASSERT_TRUE(dcmSavePngCallback(width, height, rgb.data(), path.c_str()));

    png_image image;
    // libpng's simplified API expects a cleared structure with the version set before the first
    // call.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
    EXPECT_EQ(image.width, 3u);
    EXPECT_EQ(image.height, 2u);
    // Checked before the next line overwrites it: at this point the field tells how the file was
    // stored, RGB without alpha.
    EXPECT_EQ(image.format, static_cast<png_uint_32>(PNG_FORMAT_RGB));
    image.format = PNG_FORMAT_RGB;
    // The size macro works from the format set above: 3 * 2 pixels of 3 bytes, 18 in all. A row
    // stride of 0 in the read below means tightly packed rows from the top down.
    std::vector<unsigned char> read(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, read.data(), 0, nullptr)) << image.message;
    EXPECT_EQ(read, rgb);
}

TEST_F(dcmServiceCallbacksTest, PngBelowAPlainFileFails)
{
    std::filesystem::create_directories(folder);
    // A plain file stands where the path needs a folder, which fails whatever rights the test runs
    // with.
    std::ofstream(folder + "/plain") << "x";
    const unsigned char rgb[3] = {1, 2, 3};
    EXPECT_FALSE(dcmSavePngCallback(1, 1, rgb, (folder + "/plain/image.png").c_str()));
    // The folder exists here, so the width of 0 is the only reason to fail.
    EXPECT_FALSE(dcmSavePngCallback(0, 1, rgb, (folder + "/empty.png").c_str()));
}
