/*
 * Formats, trims, splits and replaces text, and holds the replaceable mail hand-off. Formatting
 * prints into a buffer kept per thread and copies the result out before returning, so one
 * formatString call may stand among the arguments of another. The number helpers are built on
 * formatString. The mail hook is the one state that threads share, and it is read and replaced
 * under its mutex.
 */
#include "StringUtil.h"

#include <cstring>
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>

namespace NSUI {

namespace {

// Each thread formats into a block of its own, so the worker threads and the
// main loop never print over each other's results.
char* threadFormatBuffer()
{
    thread_local std::unique_ptr<char[]> buffer(new char[formatStringCapacity]);
    return buffer.get();
}

// The cast keeps bytes above 127 from reaching isspace as negative numbers, for which its
// behaviour is undefined.
bool isSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

} // namespace

std::string formatString(const char* format, ...)
{
    if (format == nullptr) {
        return std::string();
    }
    char* buffer = threadFormatBuffer();
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, formatStringCapacity, format, args);
    va_end(args);
    // vsnprintf answers the length the whole text needs, terminator not counted, so 65532
    // characters still fit and 65533 do not.
    if (length < 0 || length >= formatStringCapacity) {
        return std::string();
    }
    return std::string(buffer, static_cast<size_t>(length));
}

bool startsWithNoCase(const std::string& text, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    if (text.size() < n) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        // Only text is lowered, so a capital letter in prefix finds no match.
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

std::string& trimLeft(std::string& text)
{
    const auto first = std::find_if(text.begin(), text.end(), [](char c) { return !isSpace(c); });
    text.erase(text.begin(), first);
    return text;
}

std::string& trimRight(std::string& text)
{
    while (!text.empty() && isSpace(text.back())) {
        text.pop_back();
    }
    return text;
}

std::string& trim(std::string& text)
{
    // With the back cut first, the erase at the front has fewer characters to move.
    trimRight(text);
    return trimLeft(text);
}

void splitString(const std::string& text, const std::string& delimiter, std::vector<std::string>& out)
{
    if (delimiter.empty()) {
        out.push_back(text);
        return;
    }
    // The added delimiter lets the loop close the last piece like the others: "a,,b" becomes
    // "a,,b,", with hits at 1, 2 and 4.
    const std::string whole = text + delimiter;
    size_t start = 0;
    size_t found = whole.find(delimiter, start);
    while (found != std::string::npos) {
        out.push_back(whole.substr(start, found - start));
        start = found + delimiter.size();
        found = whole.find(delimiter, start);
    }
}

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    if (from.empty()) {
        return;
    }
    size_t position = text.find(from);
    while (position != std::string::npos) {
        text.replace(position, from.size(), to);
        // Resuming behind the inserted text lets the loop end even when to contains from:
        // replacing "a" by "aa" at 0 searches on from 2.
        position = text.find(from, position + to.size());
    }
}

std::string floatToString(float value, int decimals)
{
    // For 2 decimals this builds "%.2f".
    const std::string printFormat = formatString("%%.%if", std::max(decimals, 0));
    std::string text = formatString(printFormat.c_str(), static_cast<double>(value));
    // Without a dot the zeros belong to the number: 100 with 0 decimals stays "100". With one,
    // cutting stops at the dot, so "20.00" becomes "20" and not "2".
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && (text.back() == '0' || text.back() == '.')) {
            const bool wasDot = text.back() == '.';
            text.pop_back();
            if (wasDot) {
                break;
            }
        }
    }
    return text;
}

std::string intToString(int value)
{
    return formatString("%i", value);
}

std::string emptyString()
{
    return std::string();
}

namespace {

std::mutex s_mailHandOffMutex; // guards s_mailHandOff
MailHandOffHook s_mailHandOff;

} // namespace

std::string emptyString(const std::string& subject, const std::string& body, const std::string& attachments)
{
    MailHandOffHook hook;
    {
        std::lock_guard<std::mutex> lock(s_mailHandOffMutex);
        hook = s_mailHandOff;
    }
    // Called outside the lock, so a hook may replace itself.
    return hook ? hook(subject, body, attachments) : std::string();
}

bool hasMailHandOffHook()
{
    std::lock_guard<std::mutex> lock(s_mailHandOffMutex);
    return static_cast<bool>(s_mailHandOff);
}

void setMailHandOffHook(MailHandOffHook hook)
{
    std::lock_guard<std::mutex> lock(s_mailHandOffMutex);
    s_mailHandOff = std::move(hook);
}

} // namespace NSUI
