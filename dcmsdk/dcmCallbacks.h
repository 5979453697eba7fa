// dcmCallbacks: the five hooks through which the library reaches the
// application (log, message, code-page conversion, file reading, PNG saving).
// The application registers them once at launch with the free setters below;
// the library's classes call them through the static members of dcmCallbacks.
// Threads: the setters may be called from any thread; the hooks are called on
// whichever thread uses the library (reader workers, the network threads), so
// the application's handlers must be thread-safe.
#pragma once

#include "dcmMessageId.h"

#include <string>

namespace dcmSDK {

struct DCM_MESSAGE;

// One line of diagnostic text, without a trailing newline.
using LogCallback = void (*)(const char* text);
// A library event (a dcmMessageId); the text's meaning depends on the id.
using MsgCallback = void (*)(unsigned int id, const char* text);
// Converts text in the system's 8-bit code page to UTF-8: writes at most
// size - 1 bytes and a terminating NUL into destination.
using Gb2Utf8Callback = void (*)(const char* source, char* destination, int size);
// Reads a whole file into a new[] buffer (raw bytes when bytes is true, else
// NUL-terminated text); size receives the byte count. Null when unreadable.
using ReadFileCallback = char* (*)(const char* path, int& size, bool bytes);
// Writes width x height interleaved 8-bit RGB pixels to a PNG file at path.
using SavePngCallback = bool (*)(int width, int height, const unsigned char* rgb, const char* path);

void setLogCallback(LogCallback callback);
void setMsgCallback(MsgCallback callback);
void setgb2utf8Callback(Gb2Utf8Callback callback);
void setReadFileCallback(ReadFileCallback callback);
void setSavePngCallback(SavePngCallback callback);

class dcmCallbacks
{
public:
    // printf-style line to the log hook; dropped when no hook is set.
    static void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void message(dcmMessageId id, const char* text);
    // INSTANCE_STORED: hands the record to the message hook, which owns it from
    // then on; with no hook set the library frees it itself.
    static void deliverRecord(DCM_MESSAGE* record);
    static bool hasCodePageConverter();
    // Converts 8-bit code-page text to UTF-8 through the hook; false without one.
    static bool codePageToUtf8(const std::string& source, std::string& utf8);
    // Null when no hook is set or the file cannot be read; the caller delete[]s it.
    static char* readFile(const char* path, int& size, bool bytes);
    // False when no hook is set or the hook fails.
    static bool savePng(int width, int height, const unsigned char* rgb, const char* path);
};

} // namespace dcmSDK
