#include "dcmServer.h"

#include "detail/dcmUtf8.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace dcmSDK {

namespace {

constexpr size_t readablePrefixBytes = 40;
constexpr size_t longestUid = 64;

uint64_t fnv1a(uint64_t hash, const std::string& text)
{
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::string hex(uint64_t value)
{
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// A readable, path-safe rendering of a text: ASCII letters, digits, "-" and
// "." kept, valid multi-byte UTF-8 characters kept, everything else one "_";
// no leading dot; at most readablePrefixBytes bytes.
std::string readablePrefix(const std::string& text)
{
    std::string out;
    const std::string utf8 = dcmUtf8::isValid(text) ? text : dcmUtf8::fromLatin1(text);
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            // A dot never leads and never doubles, so no component holds "..".
            const bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
                              (c == '.' && !out.empty() && out.back() != '.');
            if (keep)
                out += static_cast<char>(c);
            else if (out.empty() || out.back() != '_')
                out += '_';
            ++i;
            continue;
        }
        size_t length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
        // C1 control characters (U+0080-U+009F) are not kept.
        const bool control = c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) < 0xA0;
        if (control) {
            if (out.empty() || out.back() != '_')
                out += '_';
        } else {
            out.append(utf8, i, length);
        }
        i += length;
    }
    out = dcmUtf8::cut(out, readablePrefixBytes);
    while (!out.empty() && out.back() == '_')
        out.pop_back();
    return out;
}

bool isPlainUid(const std::string& uid)
{
    // Real UIDs never hold "..", nor end with a dot (which Windows would drop).
    if (uid.empty() || uid.size() > longestUid || uid[0] < '0' || uid[0] > '9' || uid.back() == '.' ||
        uid.find("..") != std::string::npos)
        return false;
    for (char c : uid) {
        if (!((c >= '0' && c <= '9') || c == '.'))
            return false;
    }
    return true;
}

// A UID made only of digits and dots is a safe component as it is; anything
// else gets a readable prefix and a hash. Hashed names hold "_", which plain
// UIDs never do, so the two forms cannot meet.
std::string uidComponent(const std::string& uid)
{
    if (isPlainUid(uid))
        return uid;
    return readablePrefix(uid) + "_" + hex(fnv1a(0xcbf29ce484222325ULL, uid));
}

std::string patientComponent(const std::string& name, const std::string& id)
{
    // The NUL between the two keeps ("ab", "c") apart from ("a", "bc").
    uint64_t hash = fnv1a(0xcbf29ce484222325ULL, name);
    hash = fnv1a(hash, std::string(1, '\0'));
    hash = fnv1a(hash, id);
    std::string readable = readablePrefix(name);
    if (readable.empty())
        readable = readablePrefix(id);
    return readable + "_" + hex(hash);
}

} // namespace

bool dcmServer::getDicomFolder(const char* patientName, const char* patientId, const char* studyUid,
                               const char* seriesUid, char* out)
{
    if (out == nullptr)
        return false;
    const auto text = [](const char* value) { return std::string(value != nullptr ? value : ""); };
    const std::string folder = patientComponent(text(patientName), text(patientId)) + "/" +
                               uidComponent(text(studyUid)) + "/" + uidComponent(text(seriesUid));
    dcmUtf8::copyTo(folder, out, folderSize);
    return true;
}

} // namespace dcmSDK
