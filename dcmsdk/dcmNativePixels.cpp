#include "dcmNativePixels.h"

#include "dcmLibrary.h"
#include "detail/dcmFileCheck.h"
#include "detail/dcmStoredValues.h"

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmdata/dctag.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace dcmSDK {

namespace {

constexpr uint32_t kUndefinedLength = 0xFFFFFFFFu;
constexpr size_t kFirstRead = 16u << 10;
// What may follow Pixel Data (trailing padding, a signature): more than this
// is not the common slice.
constexpr uint64_t kMostTrailerBytes = 64u << 10;
// The elements before Pixel Data are read whole; more than this is not the
// common slice, and goes through DCMTK.
constexpr size_t kMostHeaderBytes = 4u << 20;

constexpr uint32_t tagOf(uint16_t group, uint16_t element)
{
    return (uint32_t(group) << 16) | element;
}

constexpr uint32_t kItem = tagOf(0xFFFE, 0xE000);
constexpr uint32_t kItemEnd = tagOf(0xFFFE, 0xE00D);
constexpr uint32_t kSequenceEnd = tagOf(0xFFFE, 0xE0DD);
constexpr uint32_t kPixelData = tagOf(0x7FE0, 0x0010);

const char* const kImplicitLittle = "1.2.840.10008.1.2";
const char* const kExplicitLittle = "1.2.840.10008.1.2.1";

// The VRs DCMTK reads with a four-byte length after two reserved bytes.
bool hasLongLength(const unsigned char* vr)
{
    static const char* const longForms[] = {"OB", "OD", "OF", "OL", "OW", "SQ", "UC", "UN", "UR", "UT"};
    for (const char* form : longForms) {
        if (vr[0] == form[0] && vr[1] == form[1])
            return true;
    }
    return false;
}

bool isKnownVr(const unsigned char* vr)
{
    static const char* const forms[] = {"AE", "AS", "AT", "CS", "DA", "DS", "DT", "FL", "FD", "IS", "LO", "LT",
                                        "PN", "SH", "SL", "SS", "ST", "TM", "UI", "UL", "US"};
    for (const char* form : forms) {
        if (vr[0] == form[0] && vr[1] == form[1])
            return true;
    }
    return hasLongLength(vr);
}

uint16_t read16(const unsigned char* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t read32(const unsigned char* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

std::string trimmed(const unsigned char* p, size_t size)
{
    std::string text(reinterpret_cast<const char*>(p), size);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
        text.pop_back();
    return text;
}

// The grey header of the top level, as the walk meets it.
struct Header
{
    int rows = -1;
    int columns = -1;
    int samples = -1;
    int bitsAllocated = -1;
    int bitsStored = -1;
    int highBit = -1;
    int pixelRepresentation = -1;
    bool monochrome = false;
    bool frameCount = false;
};

// One pass over the bytes before Pixel Data. Each step either goes on, or
// ends the walk: the pixel data found, the file declined, or more bytes
// needed than were read.
class Walk
{
public:
    enum class Outcome
    {
        found,
        declined,
        needMore,
    };

    // bytes: the file's bytes from base on.
    Walk(const std::vector<unsigned char>& bytes, uint64_t base, uint64_t fileSize)
        : _bytes(bytes), _base(base), _fileSize(fileSize)
    {
    }

    Outcome run()
    {
        if (_bytes.size() < 132 || std::memcmp(_bytes.data() + 128, "DICM", 4) != 0)
            return Outcome::declined;
        _at = 132;
        std::string syntax;
        Outcome outcome = metaGroup(syntax);
        if (outcome != Outcome::found)
            return outcome;
        if (syntax == kImplicitLittle)
            _implicit = true;
        else if (syntax != kExplicitLittle)
            return Outcome::declined;
        if (_implicit)
            dcmLibrary::start(); // the dictionary tells which implicit elements are sequences
        return topLevel();
    }

    // The elements after Pixel Data, all in the bytes given, which run to the
    // end of the file: plain top-level elements in ascending order, walked as
    // DCMTK parses them, ending exactly there.
    Outcome trailer(bool implicit)
    {
        _implicit = implicit;
        _at = _base;
        if (_implicit)
            dcmLibrary::start();
        const Outcome outcome = elementsFrom(kPixelData);
        if (outcome != Outcome::found)
            return outcome;
        return _at == _fileSize ? Outcome::found : Outcome::declined;
    }

    bool isImplicit() const { return _implicit; }
    const Header& header() const { return _header; }
    uint64_t pixelOffset() const { return _pixelOffset; }
    uint32_t pixelBytes() const { return _pixelBytes; }

private:
    struct Element
    {
        uint32_t tag = 0;
        unsigned char vr[2] = {0, 0};
        uint32_t length = 0;
        uint64_t value = 0; // where the value starts
    };

    bool has(uint64_t size) const { return _at + size <= _base + _bytes.size(); }
    const unsigned char* byte(uint64_t position) const { return _bytes.data() + (position - _base); }
    // Positions past the end of the file decline; past the bytes read, ask for more.
    Outcome need(uint64_t size) const
    {
        if (_at + size > _fileSize)
            return Outcome::declined;
        return has(size) ? Outcome::found : Outcome::needMore;
    }

    // The meta group, explicit VR little endian, up to the first element of
    // another group; its group length, when given, must end it exactly.
    Outcome metaGroup(std::string& syntax)
    {
        std::string sopClass;
        int64_t declaredEnd = -1;
        for (;;) {
            Outcome outcome = need(2);
            if (outcome != Outcome::found)
                return outcome;
            if (read16(byte(_at)) != 0x0002)
                break;
            Element element;
            outcome = header(element, false);
            if (outcome != Outcome::found)
                return outcome;
            if (element.length == kUndefinedLength || (element.vr[0] == 'S' && element.vr[1] == 'Q'))
                return Outcome::declined;
            _at = element.value;
            outcome = need(element.length);
            if (outcome != Outcome::found)
                return outcome;
            const unsigned char* value = byte(element.value);
            if (element.tag == tagOf(0x0002, 0x0000)) {
                // DCMTK takes a group length only as UL: any other VR fails its parse.
                if (element.length != 4 || element.vr[0] != 'U' || element.vr[1] != 'L')
                    return Outcome::declined;
                declaredEnd = int64_t(element.value + element.length + read32(value));
            } else if (element.tag == tagOf(0x0002, 0x0010)) {
                syntax = trimmed(value, element.length);
            } else if (element.tag == tagOf(0x0002, 0x0002)) {
                sopClass = trimmed(value, element.length);
            }
            _at += element.length;
        }
        if (declaredEnd >= 0 && uint64_t(declaredEnd) != _at)
            return Outcome::declined;
        if (syntax.empty() || sopClass == dcmFileCheck::kDirectoryStorage)
            return Outcome::declined;
        return Outcome::found;
    }

    // The tag, VR and length of the element at _at; items and delimiters
    // have no VR in either encoding.
    Outcome header(Element& element, bool implicit)
    {
        Outcome outcome = need(8);
        if (outcome != Outcome::found)
            return outcome;
        const unsigned char* p = byte(_at);
        element.tag = tagOf(read16(p), read16(p + 2));
        if (implicit || (element.tag >> 16) == 0xFFFE) {
            element.vr[0] = element.vr[1] = 0;
            element.length = read32(p + 4);
            element.value = _at + 8;
            return Outcome::found;
        }
        element.vr[0] = p[4];
        element.vr[1] = p[5];
        if (!isKnownVr(element.vr))
            return Outcome::declined;
        if (!hasLongLength(element.vr)) {
            element.length = read16(p + 6);
            element.value = _at + 8;
            return Outcome::found;
        }
        outcome = need(12);
        if (outcome != Outcome::found)
            return outcome;
        element.length = read32(p + 8);
        element.value = _at + 12;
        return Outcome::found;
    }

    bool isSequence(const Element& element) const
    {
        if (!_implicit)
            return element.vr[0] == 'S' && element.vr[1] == 'Q';
        if (element.length == kUndefinedLength)
            return true;
        // Content that starts as an item is walked as one, whatever the
        // dictionary says: what DCMTK parses must parse.
        if (element.length >= 8 && element.value + 4 <= _base + _bytes.size() &&
            read32(byte(element.value)) == 0xE000FFFEu)
            return true;
        return DcmTag(DcmTagKey(uint16_t(element.tag >> 16), uint16_t(element.tag & 0xFFFF))).getEVR() == EVR_SQ;
    }

    Outcome topLevel() { return elementsFrom(0); }

    // Top-level elements from _at with tags above previous, up to Pixel Data
    // or, after it, to the end of the file.
    Outcome elementsFrom(uint32_t previous)
    {
        const bool afterPixels = previous == kPixelData;
        for (;;) {
            if (afterPixels && _at == _fileSize)
                return Outcome::found;
            Element element;
            Outcome outcome = header(element, _implicit);
            if (outcome != Outcome::found)
                return outcome;
            const uint16_t group = uint16_t(element.tag >> 16);
            if ((previous != 0 && element.tag <= previous) || group == 0x0002 || group == 0x0004 || group == 0xFFFE ||
                (element.tag > kPixelData && !afterPixels))
                return Outcome::declined;
            previous = element.tag;
            if (element.tag == kPixelData)
                return pixelData(element);
            _at = element.value;
            if (isSequence(element)) {
                outcome = sequence(element, 1);
                if (outcome != Outcome::found)
                    return outcome;
                continue;
            }
            if (element.length == kUndefinedLength)
                return Outcome::declined;
            if (group == 0x0028) {
                outcome = need(element.length);
                if (outcome != Outcome::found)
                    return outcome;
                if (!greyHeader(element))
                    return Outcome::declined;
            }
            outcome = skip(element.length);
            if (outcome != Outcome::found)
                return outcome;
        }
    }

    Outcome skip(uint64_t length)
    {
        if (_at + length > _fileSize)
            return Outcome::declined;
        _at += length;
        return Outcome::found;
    }

    bool readUs(const Element& element, int& value) const
    {
        if (value != -1 || element.length != 2 || (!_implicit && (element.vr[0] != 'U' || element.vr[1] != 'S')))
            return false;
        value = read16(byte(element.value));
        return true;
    }

    // The Image Pixel values the decoding depends on; an element of the
    // group that is not in its plain form declines the file.
    bool greyHeader(const Element& element)
    {
        switch (element.tag & 0xFFFF) {
        case 0x0002:
            return readUs(element, _header.samples);
        case 0x0010:
            return readUs(element, _header.rows);
        case 0x0011:
            return readUs(element, _header.columns);
        case 0x0100:
            return readUs(element, _header.bitsAllocated);
        case 0x0101:
            return readUs(element, _header.bitsStored);
        case 0x0102:
            return readUs(element, _header.highBit);
        case 0x0103:
            return readUs(element, _header.pixelRepresentation);
        case 0x0008:
            _header.frameCount = true;
            return false;
        case 0x0004: {
            if (!_implicit && (element.vr[0] != 'C' || element.vr[1] != 'S'))
                return false;
            const char* value = reinterpret_cast<const char*>(byte(element.value));
            const bool plain = (element.length == 11 || (element.length == 12 && value[11] == ' ')) &&
                               (std::memcmp(value, "MONOCHROME1", 11) == 0 ||
                                std::memcmp(value, "MONOCHROME2", 11) == 0);
            _header.monochrome = plain;
            return plain;
        }
        default:
            return true;
        }
    }

    // _at is the sequence's value. Items only, each a run of elements of
    // defined length or up to its delimiter; the sequence's own length,
    // when defined, must hold them exactly.
    Outcome sequence(const Element& sequenceElement, int depth)
    {
        if (depth >= dcmFileCheck::kMaxNesting)
            return Outcome::declined;
        return boundedRun(sequenceElement.length, kSequenceEnd, true, [&](const Element& item) {
            if (item.tag != kItem)
                return Outcome::declined;
            return itemElements(item.length, depth);
        });
    }

    Outcome itemElements(uint32_t length, int depth)
    {
        return boundedRun(length, kItemEnd, _implicit, [&](const Element& element) {
            if ((element.tag >> 16) == 0xFFFE || (element.tag >> 16) == 0x0004)
                return Outcome::declined;
            if (isSequence(element))
                return sequence(element, depth + 1);
            if (element.length == kUndefinedLength)
                return Outcome::declined;
            return skip(element.length);
        });
    }

    // The headers from _at on, each handed to each() with _at at its value:
    // exactly `length` bytes of them, or, where the length is undefined, up
    // to the delimiter `closing` (of zero length).
    template <typename Each>
    Outcome boundedRun(uint32_t length, uint32_t closing, bool implicit, Each each)
    {
        const bool defined = length != kUndefinedLength;
        const uint64_t end = defined ? _at + length : 0;
        if (defined && end > _fileSize)
            return Outcome::declined;
        for (;;) {
            if (defined && _at == end)
                return Outcome::found;
            if (defined && _at > end)
                return Outcome::declined;
            Element element;
            Outcome outcome = header(element, implicit);
            if (outcome != Outcome::found)
                return outcome;
            _at = element.value;
            if (!defined && element.tag == closing)
                return element.length == 0 ? Outcome::found : Outcome::declined;
            outcome = each(element);
            if (outcome != Outcome::found)
                return outcome;
        }
    }

    Outcome pixelData(const Element& element)
    {
        const Header& h = _header;
        if (!_implicit && (element.vr[0] != 'O' || element.vr[1] != 'W'))
            return Outcome::declined;
        if (h.rows < 1 || h.columns < 1 || h.samples != 1 || h.bitsAllocated != 16 || !h.monochrome ||
            h.frameCount || h.bitsStored < 1 || h.bitsStored > 16 || h.highBit < h.bitsStored - 1 || h.highBit > 15 ||
            (h.pixelRepresentation != 0 && h.pixelRepresentation != 1))
            return Outcome::declined;
        const uint64_t bytes = uint64_t(h.rows) * uint64_t(h.columns) * 2;
        if (element.length != bytes || element.value + bytes > _fileSize)
            return Outcome::declined;
        _pixelOffset = element.value;
        _pixelBytes = element.length;
        return Outcome::found;
    }

    const std::vector<unsigned char>& _bytes;
    const uint64_t _base;
    const uint64_t _fileSize;
    uint64_t _at = 0;
    bool _implicit = false;
    Header _header;
    uint64_t _pixelOffset = 0;
    uint32_t _pixelBytes = 0;
};

bool readAt(int fd, unsigned char* out, size_t size, uint64_t offset)
{
    while (size > 0) {
        const ssize_t got = ::pread(fd, out, size, off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        size -= size_t(got);
        offset += uint64_t(got);
    }
    return true;
}

// What follows Pixel Data, if anything, must parse as plainly as what leads to it.
bool trailerIsPlain(int fd, const Walk& walk, uint64_t fileSize)
{
    const uint64_t end = walk.pixelOffset() + walk.pixelBytes();
    if (end == fileSize)
        return true;
    if (fileSize - end > kMostTrailerBytes)
        return false;
    std::vector<unsigned char> tail(size_t(fileSize - end));
    if (!readAt(fd, tail.data(), tail.size(), end))
        return false;
    return Walk(tail, end, fileSize).trailer(walk.isImplicit()) == Walk::Outcome::found;
}

} // namespace

dcmNativePixels::~dcmNativePixels()
{
    close();
}

void dcmNativePixels::close()
{
    if (_fd >= 0)
        ::close(_fd);
    _fd = -1;
    _count = 0;
    _offset = 0;
}

bool dcmNativePixels::open(const char* path)
{
    close();
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
    (void)path;
    return false; // the values are handed out in the machine's byte order
#else
    if (path == nullptr)
        return false;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    const uint64_t fileSize = uint64_t(info.st_size);
    std::vector<unsigned char> bytes;
    size_t wanted = kFirstRead;
    for (;;) {
        bytes.resize(size_t(std::min<uint64_t>(wanted, fileSize)));
        if (!readAt(fd, bytes.data(), bytes.size(), 0)) {
            ::close(fd);
            return false;
        }
        Walk walk(bytes, 0, fileSize);
        const Walk::Outcome outcome = walk.run();
        if (outcome == Walk::Outcome::found && !trailerIsPlain(fd, walk, fileSize)) {
            ::close(fd);
            return false;
        }
        if (outcome == Walk::Outcome::found) {
            const Header& header = walk.header();
            _fd = fd;
            _offset = walk.pixelOffset();
            _count = int(walk.pixelBytes() / 2);
            _bitsStored = uint16_t(header.bitsStored);
            _highBit = uint16_t(header.highBit);
            _signed = header.pixelRepresentation == 1;
            return true;
        }
        if (outcome == Walk::Outcome::declined || bytes.size() >= fileSize || wanted >= kMostHeaderBytes) {
            ::close(fd);
            return false;
        }
        wanted *= 4;
    }
#endif
}

bool dcmNativePixels::read(unsigned char* out, const std::function<void(unsigned char*, size_t)>& done)
{
    if (_fd < 0 || out == nullptr || _count < 1)
        return false;
    const dcmStoredValues stored(16, _bitsStored, _highBit, _signed);
    const size_t bytes = byteCount();
    for (size_t at = 0; at < bytes; at += kBlockBytes) {
        const size_t block = std::min(kBlockBytes, bytes - at);
        if (!readAt(_fd, out + at, block, _offset + at))
            return false;
        stored.apply(out + at, block / 2);
        if (done)
            done(out + at, block / 2);
    }
    return true;
}

} // namespace dcmSDK
