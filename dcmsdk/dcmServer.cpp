/*
 * Runs the receiving server and decides where an instance is stored and what its record says. The
 * setters only keep values; BeginDicomServer checks them, copies them into a new dcmStoreService
 * and keeps that service once it listens, so a held service means a running server. The static
 * functions need no server: makeStoreRecord reads the tags, fills in defaults and asks
 * getDicomFolder and getStoreFileName for the path. These build on the helpers at the top, which
 * turn free text into path components that depend on nothing but their input, so the same instance
 * gets the same place each time.
 */
#include "dcmServer.h"

#include "DCM_MESSAGE.h"
#include "dcmCallbacks.h"
#include "dcmReadTag.h"
#include "detail/dcmPathText.h"
#include "detail/dcmStoreService.h"
#include "detail/dcmUtf8.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace dcmSDK {

namespace {

// Bounds the components: a hashed one has at most 40 + 1 + 16 = 57 bytes and a plain UID at most
// 64. A folder of three components therefore needs at most 57 + 1 + 64 + 1 + 64 = 187 bytes, well
// within folderSize.
constexpr size_t readablePrefixBytes = 40;
constexpr size_t longestUid = 64;

// FNV-1a, 64 bits, wrapping on overflow. The running hash is a parameter so that several texts can
// be chained, as patientComponent does. Stored folder names contain the result, so changing the
// constants or the order would send new copies of known instances elsewhere.
uint64_t fnv1a(uint64_t hash, const std::string& text)
{
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// Sixteen digits with leading zeros plus the terminating NUL fill the 17 bytes; the fixed width
// keeps the hash part of a name equally long.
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
    // "Doe^John" becomes "Doe_John", and a run of replaced characters gives a single "_".
    // Different texts can end up equal here, so callers add a hash of the full original text.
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
        // The lead byte gives the length: 110xxxxx two bytes, 1110xxxx three, otherwise four. This
        // relies on the text being valid UTF-8, which the conversion above provides for.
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
    // Cutting can expose a "_" at the end, so trimming comes after it. The result may be empty,
    // for example for "^^", and callers have to cope with that.
    out = dcmUtf8::cut(out, readablePrefixBytes);
    while (!out.empty() && out.back() == '_')
        out.pop_back();
    return out;
}

// Accepts "1.2.840" and refuses "1..2", "1.2." and ".1". Whatever passes is used unchanged as a
// file or folder name, so loosening a test here affects paths directly.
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
    // "../x" gives "_._x_" followed by 16 hex digits. An empty UID also ends here and yields "_"
    // and the hash, so the component is not empty.
    return readablePrefix(uid) + "_" + hex(fnv1a(0xcbf29ce484222325ULL, uid));
}

// A name the file system takes as one ordinary entry of the series folder:
// no separators, no control characters, no leading dot (hidden, "." and
// ".."), nothing longer than a file name may be.
bool isSafeFileName(const std::string& name)
{
    // Counted in bytes, not characters, so a name in a multi-byte script reaches the limit sooner.
    static constexpr size_t longestFileName = 255;
    if (name.empty() || name.size() > longestFileName || name[0] == '.' || !dcmUtf8::isValid(name))
        return false;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':')
            return false;
    }
    return true;
}

std::string patientComponent(const std::string& name, const std::string& id)
{
    // The NUL between the two keeps ("ab", "c") apart from ("a", "bc").
    uint64_t hash = fnv1a(0xcbf29ce484222325ULL, name);
    // The hash covers the raw name and ID, not the readable form, so "Doe^John" and "Doe John"
    // share the prefix "Doe_John" but hash different bytes. The ID supplies the prefix when the
    // name leaves nothing readable.
    hash = fnv1a(hash, std::string(1, '\0'));
    hash = fnv1a(hash, id);
    std::string readable = readablePrefix(name);
    if (readable.empty())
        readable = readablePrefix(id);
    return readable + "_" + hex(hash);
}

} // namespace

dcmServer::dcmServer() = default;

dcmServer::~dcmServer()
{
    StopDicomServer();
}

void dcmServer::setPort(const char* host, const char* port, const char* aeTitle)
{
    // Like the other settings, these are read when BeginDicomServer runs; a server already running
    // keeps the copies it was started with.
    _host = host != nullptr ? host : "";
    _port = port != nullptr ? port : "";
    _aeTitle = aeTitle != nullptr ? aeTitle : "";
}

void dcmServer::setRoot(const char* folder)
{
    _root = dcmPathText::withSlash(folder != nullptr ? folder : "");
}

void dcmServer::setPoolSize(int associations)
{
    _poolSize = associations > 0 ? associations : 1;
}

void dcmServer::setTimeouts(const dcmNetworkTimeouts& timeouts)
{
    _timeouts = timeouts;
}

bool dcmServer::BeginDicomServer()
{
    // The old server goes first, even if the new settings then turn out to be unusable, in which
    // case no server runs afterwards.
    StopDicomServer();
    char* end = nullptr;
    const long port = std::strtol(_port.c_str(), &end, 10);
    // end has to reach the end of the text, so "4587x" is refused and not read as 4587. Port 0
    // passes on purpose: it asks for a free port.
    if (_port.empty() || end == nullptr || *end != '\0' || port < 0 || port > 65535) {
        dcmCallbacks::log("DICOM server %s on %s: port \"%s\" is not a port number", _aeTitle.c_str(), _host.c_str(),
                          _port.c_str());
        return false;
    }
    if (_root.empty()) {
        dcmCallbacks::log("DICOM server %s on port %ld: no store root set", _aeTitle.c_str(), port);
        return false;
    }
    dcmStoreService::Settings settings;
    settings.port = int(port);
    settings.root = _root;
    settings.poolSize = _poolSize;
    settings.timeouts = _timeouts;
    auto service = std::make_unique<dcmStoreService>(settings);
    std::string error;
    if (!service->start(error)) {
        dcmCallbacks::log("DICOM server %s on %s port %ld: cannot listen: %s", _aeTitle.c_str(), _host.c_str(), port,
                          error.c_str());
        return false;
    }
    // Stored only after a successful start; on failure the local pointer destroys the service and
    // isRunning() stays false.
    _service = std::move(service);
    return true;
}

void dcmServer::StopDicomServer()
{
    // The test makes repeated calls harmless, which BeginDicomServer and the destructor rely on.
    // stop() comes before the object is released.
    if (_service) {
        _service->stop();
        _service.reset();
    }
}

int dcmServer::getListeningPort() const
{
    // Asked from the service and not taken from _port, which may be "0" while a real port is in
    // use.
    return _service ? _service->getPort() : 0;
}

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

std::string dcmServer::getStoreFileName(const char* sopUid, const char* originalName)
{
    const std::string uid = sopUid != nullptr ? sopUid : "";
    // The UID wins over the original name. Without one, "image.dcm" is kept as it is, while "a/b"
    // becomes "a_b_" and a hash; two empty arguments still give a usable name.
    if (!uid.empty())
        return uidComponent(uid);
    const std::string name = originalName != nullptr ? originalName : "";
    return isSafeFileName(name) ? name : uidComponent(name);
}

bool dcmServer::makeStoreRecord(dcmReadTag& tags, const char* originalName, DCM_MESSAGE& record)
{
    if (!tags.hasFile())
        return false;
    // An absent tag takes the fallback; with nullptr the text stays empty.
    const auto tag = [&tags](unsigned short group, unsigned short element, const char* fallback) {
        std::string value = tags.getTopLevelTag(group, element);
        return value.empty() && fallback != nullptr ? std::string(fallback) : value;
    };
    const auto put = [](char* field, size_t size, const std::string& text) { dcmUtf8::copyTo(text, field, size); };
    constexpr size_t text = DCM_MESSAGE::textSize;
    constexpr size_t path = DCM_MESSAGE::pathSize;

    // Every byte defined: records of one instance compare equal as memory.
    std::memset(&record, 0, sizeof(record));
    // Read without a default, unlike the study and series UIDs. The record shows "unknownImageUID"
    // for an empty value, but getStoreFileName has to see it empty to fall back on originalName;
    // otherwise files without a UID would share one name within a series.
    const std::string sopUid = tags.getTopLevelTag(0x0008, 0x0018);
    const std::string studyUid = tag(0x0020, 0x000D, "unknownStudy");
    const std::string seriesUid = tag(0x0020, 0x000E, "unknownSeries");
    const std::string patientName = tag(0x0010, 0x0010, "ANONYMOUS");
    const std::string patientId = tag(0x0010, 0x0020, "EmptyID");
    std::string sex = tag(0x0010, 0x0040, nullptr);
    // Only the first letter is tested: "FEMALE" is kept whole, "O" becomes "U".
    if (sex.empty() || (sex[0] != 'F' && sex[0] != 'M'))
        sex = "U";

    put(record.modality, text, tag(0x0008, 0x0060, nullptr));
    put(record.studyUID, text, studyUid);
    put(record.studyID, text, tag(0x0020, 0x0010, nullptr));
    put(record.studyDate, text, tag(0x0008, 0x0020, nullptr));
    // Drops the fraction of a second: "101530.123456" is recorded as "101530".
    put(record.studyTime, text, dcmUtf8::cut(tag(0x0008, 0x0030, nullptr), 6));
    put(record.seriesUID, text, seriesUid);
    put(record.seriesDate, text, tag(0x0008, 0x0021, nullptr));
    put(record.seriesTime, text, dcmUtf8::cut(tag(0x0008, 0x0031, nullptr), 6));
    put(record.studyDescription, text, tag(0x0008, 0x1030, nullptr));
    put(record.seriesDescription, text, tag(0x0008, 0x103E, nullptr));
    put(record.sopInstanceUID, text, sopUid.empty() ? std::string("unknownImageUID") : sopUid);
    put(record.patientName, text, patientName);
    put(record.patientID, text, patientId);
    put(record.birthDate, text, tag(0x0010, 0x0030, nullptr));
    put(record.sex, text, sex);
    put(record.instanceNumber, text, tag(0x0020, 0x0013, "0"));
    put(record.fileName, path, getStoreFileName(sopUid.c_str(), originalName));
    char folder[folderSize];
    // Built from the full texts and not from the record's fields, which are cut to textSize; a cut
    // value would hash differently and lead to another folder. The defaults are already in, so a
    // file without a study UID goes under "unknownStudy" in hashed form.
    getDicomFolder(patientName.c_str(), patientId.c_str(), studyUid.c_str(), seriesUid.c_str(), folder);
    put(record.folder, path, std::string(folder) + "/");
    return true;
}

} // namespace dcmSDK
