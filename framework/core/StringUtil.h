// Text helpers used throughout the system: printf-style formatting, trimming,
// splitting, replacing and number texts. Free functions without shared state:
// any thread may call them (formatString prints into storage of its own thread).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace NSUI {

// The most bytes one formatString result may take, terminator included; a
// result of more than formatStringCapacity - 1 characters yields "".
constexpr int formatStringCapacity = 65533;

// printf-style formatting. Answers "" when printing fails or when the result
// would not fit in formatStringCapacity bytes (never a truncated text).
std::string formatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Remove the characters for which isspace() is true from the front, the back,
// or both (back first). They change the string in place and return it.
// Whether text begins with prefix, letters compared without case; prefix is
// written in lower case ("http://").
bool startsWithNoCase(const std::string& text, const char* prefix);

std::string& trimLeft(std::string& text);
std::string& trimRight(std::string& text);
std::string& trim(std::string& text);

// Appends every piece of text between delimiters to out, empty pieces included;
// the text is read as if it ended with one more delimiter, so "" gives one
// empty piece and "a,,b" gives "a", "", "b". An empty delimiter appends the
// whole text as one piece.
void splitString(const std::string& text, const std::string& delimiter, std::vector<std::string>& out);

// Replaces every occurrence of from, left to right, continuing after the
// inserted text (a replacement that contains from is not replaced again).
// An empty from changes nothing.
void replaceAll(std::string& text, const std::string& from, const std::string& to);

// The value with that many decimals, trailing zeros and a trailing "." removed:
// 1.500 -> "1.5", 2.000 -> "2". Negative decimal counts count as 0.
std::string floatToString(float value, int decimals);

// "%i".
std::string intToString(int value);

// "".
std::string emptyString();

// The platform's mail hand-off (subject, body and the attachment list as JSON
// text). The desktop has no mail hand-off: it starts nothing and answers "".
// Callers read "not support" and "NoValidMailConfig" from other platforms.
std::string emptyString(const std::string& subject, const std::string& body,
                        const std::string& attachments = std::string());

// Replaces the mail hand-off behind emptyString(subject, body, attachments),
// so tests can record what a share hands over and answer as another platform
// would; an empty function restores the desktop's. Any thread.
using MailHandOffHook =
    std::function<std::string(const std::string& subject, const std::string& body, const std::string& attachments)>;
void setMailHandOffHook(MailHandOffHook hook);
// Whether a hook stands in for the desktop's missing hand-off. Any thread.
bool hasMailHandOffHook();

} // namespace NSUI
