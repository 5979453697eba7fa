/*
 * Carries the DICOM library's calls into the application: log text, messages, code-page
 * conversion, file reading and PNG writing. A message becomes a queued notification, so its
 * listeners run later on the main loop and not on the library's thread. Messages that carry a task
 * id or a record are packed by their own code; the others take their notification and queue from a
 * table indexed by message number. The handlers keep no state between calls.
 */
#include "dcmServiceCallbacks.h"

#include "dicomDB.h"

#include "CodePage.h"
#include "DebugLog.h"
#include "FileUtil.h"
#include "NSNotificationCenter.h"
#include "NotificationIds.h"
#include "UIJson.h"

#include "DCM_MESSAGE.h"
#include "dcmMessageId.h"

#include "base/Console.h"
#include "platform/FileUtils.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct MessageRoute
{
    unsigned int notification;
    bool batch;
};

using dcmSDK::dcmMessageId;

// ECHO_REPLY to GET_ERROR: the text travels as the string value.
constexpr MessageRoute kTextRoutes[] = {
    {NSUI::NOTIFY_DCM_ECHO_REPLY, NSUI::kFrameQueue},
    {NSUI::NOTIFY_DCM_FIND_RESULT, NSUI::kFrameQueue},
    {NSUI::NOTIFY_DCM_FIND_FAILED, NSUI::kFrameQueue},
    {NSUI::NOTIFY_DCM_GET_PROGRESS, NSUI::kBatchQueue},
    {NSUI::NOTIFY_DCM_MESSAGE_8, NSUI::kFrameQueue},
    {NSUI::NOTIFY_DCM_GET_FAILED, NSUI::kFrameQueue},
    {NSUI::NOTIFY_DCM_GET_READY, NSUI::kBatchQueue},
    {NSUI::NOTIFY_DCM_GET_ERROR, NSUI::kBatchQueue},
};
// A row's index is the message number less this value, so the rows must stay in the order of the
// message numbers.
constexpr unsigned int kFirstTextMessage = dcmSDK::toUint(dcmMessageId::ECHO_REPLY);
// A new library message without a row stops the build, which keeps the lookup in
// dcmMessageCallback inside the table. The count is checked here, not the order.
static_assert(sizeof(kTextRoutes) / sizeof(kTextRoutes[0]) ==
                  dcmSDK::toUint(dcmSDK::kLastMessageId) - kFirstTextMessage + 1,
              "one route per text message");

void postTaskProgress(NSUI::NSNotificationCenter* center, const std::string& text)
{
    auto* data = new NSUI::NSNotificationData();
    data->setStringValue(text);
    data->setUintValue(static_cast<unsigned int>(NSUI::UIJson::getInt(text, "taskID", 0)));
    data->setFloatValue(NSUI::UIJson::getFloat(text, "value", 0.0f));
    center->postNotification(nullptr, NSUI::NOTIFY_DCM_TASK_MESSAGE_0, data, nullptr, NSUI::kBatchQueue);
    data->release();
}

// The task id as uint, the reason in plain words as text.
void postTaskFailure(NSUI::NSNotificationCenter* center, const std::string& text)
{
    auto* data = new NSUI::NSNotificationData();
    data->setStringValue(NSUI::UIJson::getString(text, "reason"));
    data->setUintValue(static_cast<unsigned int>(NSUI::UIJson::getInt(text, "taskID", 0)));
    center->postNotification(nullptr, NSUI::NOTIFY_DCM_TASK_MESSAGE_2, data, nullptr, NSUI::kBatchQueue);
    data->release();
}

// Cuts UTF-8 text to at most limit bytes without splitting a character.
size_t utf8PrefixLength(const std::string& text, size_t limit)
{
    if (text.size() <= limit) {
        return text.size();
    }
    size_t length = limit;
    // Bytes of the form 10xxxxxx continue a character, so the cut moves back until the first
    // dropped byte starts one. With two three-byte characters and a limit of 4, byte 4 is a
    // continuation and byte 3 a start, so 3 bytes are kept.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
        --length;
    }
    return length;
}

// Lives in dcmSavePngCallback's frame and reaches the error handler through libpng's error
// pointer. The message is copied here because the jump abandons the handler's frame.
struct PngErrorState
{
    std::jmp_buf jump;
    std::string message;
};

// libpng requires that its error handler does not return, hence the jump back to the setjmp in
// dcmSavePngCallback. longjmp runs no destructors, so keep objects that need one out of this
// function.
void onPngError(png_structp png, png_const_charp message)
{
    auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
    state->message = message != nullptr ? message : "unknown libpng error";
    std::longjmp(state->jump, 1);
}

// Replaces libpng's default handler, which prints to stderr; a warning does not fail the save.
void onPngWarning(png_structp, png_const_charp) {}

} // namespace

void dcmLogCallback(const char* text)
{
    cocos2d::log("%s", text != nullptr ? text : "");
    // The library's failures (an instance refused for want of space, a lost
    // association) belong in the log file as well.
    NSUI::debugLog("dcmSDK: %s", text != nullptr ? text : "");
}

void dcmMessageCallback(unsigned int id, const char* text)
{
    if (id > dcmSDK::toUint(dcmSDK::kLastMessageId)) {
        return;
    }
    const auto messageId = static_cast<dcmMessageId>(id);
    // Must come before the text is copied into a string: for this id the pointer is a record, not
    // a C string.
    if (messageId == dcmMessageId::INSTANCE_STORED) {
        // The record came as the text; it is ours now, even with nobody listening.
        dicomDB::postStoredInstance(reinterpret_cast<dcmSDK::DCM_MESSAGE*>(const_cast<char*>(text)));
        return;
    }
    auto* center = NSUI::NSNotificationCenter::getInstance();
    const std::string message = text != nullptr ? text : "";
    switch (messageId) {
    case dcmMessageId::SEND_PROGRESS:
        postTaskProgress(center, message);
        return;
    case dcmMessageId::SEND_DONE: {
        const auto taskId = static_cast<unsigned int>(NSUI::UIJson::getInt(message, "taskID", 0));
        center->postBroadcast(NSUI::NOTIFY_DCM_TASK_MESSAGE_1, taskId, NSUI::kBatchQueue);
        return;
    }
    case dcmMessageId::SEND_FAILED:
        postTaskFailure(center, message);
        return;
    // Posts twice: here, and after the break through the table. The cases that return have numbers
    // below the table's first, where the unsigned subtraction would wrap.
    case dcmMessageId::GET_SERIES_FOLDER:
        center->postStringNotification(nullptr, NSUI::NOTIFY_APP_MESSAGE, message, nullptr, NSUI::kFrameQueue);
        break;
    default:
        break;
    }
    const MessageRoute& route = kTextRoutes[id - kFirstTextMessage];
    center->postStringNotification(nullptr, route.notification, message, nullptr, route.batch);
}

void dcmGb2Utf8Callback(const char* source, char* destination, int size)
{
    if (destination == nullptr || size <= 0) {
        return;
    }
    // The zeroes supply the terminator, since at most size - 1 bytes are copied over them, and
    // leave an empty string for a null source.
    std::memset(destination, 0, static_cast<size_t>(size));
    if (source == nullptr) {
        return;
    }
    const std::string utf8 = NSUI::ansiToUtf8(source);
    const size_t length = utf8PrefixLength(utf8, static_cast<size_t>(size - 1));
    std::memcpy(destination, utf8.data(), length);
}

char* dcmReadFileCallback(const char* path, int& size, bool bytes)
{
    size = 0;
    if (path == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<char*>(NSUI::readFileToBuffer(path, &size, bytes));
}

bool dcmSavePngCallback(int width, int height, const unsigned char* rgb, const char* path)
{
    if (rgb == nullptr || path == nullptr || width <= 0 || height <= 0) {
        NSUI::debugLog("save png %s: no pixels or a size of %dx%d", path != nullptr ? path : "(null)", width, height);
        return false;
    }
    // On Windows fopen does not take UTF-8 names; cocos2d converts the path to a form it accepts.
    const std::string suitable = cocos2d::FileUtils::getInstance()->getSuitableFOpen(path);
    FILE* file = std::fopen(suitable.c_str(), "wb");
    if (file == nullptr) {
        NSUI::debugLog("save png %s: cannot open for writing: %s", path, std::strerror(errno));
        return false;
    }
    PngErrorState state;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, onPngError, onPngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        // Serves both failures: libpng skips a null png, and frees png when just the info
        // structure is missing.
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        NSUI::debugLog("save png %s: libpng could not allocate its structures", path);
        return false;
    }
    // A libpng error in the calls below lands here with a non-zero value. file, png and info are
    // not changed after this point, so they still hold their values; objects with destructors must
    // not be created between here and the last libpng call.
    if (setjmp(state.jump) != 0) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        NSUI::debugLog("save png %s: libpng failed: %s", path, state.message.c_str());
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are packed without padding, so a width of 5 gives 15 bytes. The size_t arithmetic keeps
    // the offset of a large image from overflowing int.
    const size_t stride = static_cast<size_t>(width) * 3;
    for (int row = 0; row < height; ++row) {
        png_write_row(png, rgb + stride * static_cast<size_t>(row));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may be written out only now, so a full disk can first show here; the save
    // counts as done only when this succeeds.
    if (std::fclose(file) != 0) {
        NSUI::debugLog("save png %s: closing the file failed: %s", path, std::strerror(errno));
        return false;
    }
    return true;
}
