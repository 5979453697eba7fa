/*
 * Forwards the library's log lines, events, text conversion, file reads and PNG writes to function
 * pointers installed by the application. Each forwarding call loads its pointer once and tests and
 * calls that copy, so a setter running meanwhile cannot make it null in between. Without a hook
 * the call drops its input, frees it or reports failure.
 */
#include "dcmCallbacks.h"

#include "DCM_MESSAGE.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace dcmSDK {

namespace {

// The registered hooks. Set once at launch and read on every thread that uses
// the library, so each is an atomic pointer.
std::atomic<LogCallback> logHook{nullptr};
std::atomic<MsgCallback> msgHook{nullptr};
std::atomic<Gb2Utf8Callback> codePageHook{nullptr};
std::atomic<ReadFileCallback> readFileHook{nullptr};
std::atomic<SavePngCallback> savePngHook{nullptr};

} // namespace

// Passing null to a setter removes its hook again.
void setLogCallback(LogCallback callback) { logHook.store(callback); }
void setMsgCallback(MsgCallback callback) { msgHook.store(callback); }
void setgb2utf8Callback(Gb2Utf8Callback callback) { codePageHook.store(callback); }
void setReadFileCallback(ReadFileCallback callback) { readFileHook.store(callback); }
void setSavePngCallback(SavePngCallback callback) { savePngHook.store(callback); }

void dcmCallbacks::log(const char* format, ...)
{
    const LogCallback hook = logHook.load();
    if (hook == nullptr)
        return;
    // Longer lines are cut to 1023 characters. The buffer is on the stack, so a hook that keeps
    // the text must copy it.
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    hook(line);
}

void dcmCallbacks::message(dcmMessageId id, const char* text)
{
    const MsgCallback hook = msgHook.load();
    if (hook != nullptr)
        hook(toUint(id), text);
}

void dcmCallbacks::deliverRecord(DCM_MESSAGE* record)
{
    const MsgCallback hook = msgHook.load();
    if (hook == nullptr) {
        delete record;
        return;
    }
    // For this id the text pointer is really the record; the receiver must cast it back before
    // use.
    hook(toUint(dcmMessageId::INSTANCE_STORED), reinterpret_cast<const char*>(record));
}

bool dcmCallbacks::hasCodePageConverter()
{
    return codePageHook.load() != nullptr;
}

bool dcmCallbacks::codePageToUtf8(const std::string& source, std::string& utf8)
{
    const Gb2Utf8Callback hook = codePageHook.load();
    if (hook == nullptr)
        return false;
    // A code-page character becomes at most 4 UTF-8 bytes.
    std::vector<char> destination(source.size() * 4 + 1, '\0');
    // A 3-byte source gets 13 bytes, and an empty one still gets room for the NUL.
    hook(source.c_str(), destination.data(), static_cast<int>(destination.size()));
    // Ends the text even if the hook filled the whole buffer, since the assignment below reads up
    // to the first NUL.
    destination.back() = '\0';
    utf8 = destination.data();
    return true;
}

char* dcmCallbacks::readFile(const char* path, int& size, bool bytes)
{
    // Cleared first, so that a missing hook yields null together with size 0.
    size = 0;
    const ReadFileCallback hook = readFileHook.load();
    return hook == nullptr ? nullptr : hook(path, size, bytes);
}

bool dcmCallbacks::savePng(int width, int height, const unsigned char* rgb, const char* path)
{
    const SavePngCallback hook = savePngHook.load();
    if (hook == nullptr) {
        log("save PNG %s: no PNG writer registered", path);
        return false;
    }
    return hook(width, height, rgb, path);
}

} // namespace dcmSDK
