#include "dcmFileCheck.h"

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmdata/dctag.h"
#include "dcmtk/dcmdata/dcvr.h"
#include "dcmtk/dcmdata/dcxfer.h"

#include <zlib.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace dcmSDK {

namespace {

constexpr uint32_t kUndefinedLength = 0xFFFFFFFF;
constexpr uint64_t kNoEnd = UINT64_MAX;
constexpr const char* kRle = "1.2.840.10008.1.2.5";
// An RLE frame starts with a header of 16 four-byte words.
constexpr uint32_t kRleHeaderBytes = 64;
// A Directory Record Type is one CS value: at most 16 characters.
constexpr uint32_t kMaxRecordTypeBytes = 16;
// The JPEG processes DCMTK's own codec decodes ("1.2.840.10008.1.2.4.50" to
// ".70"); JPEG-LS and JPEG 2000 lie outside.
constexpr const char* kJpegFamily = "1.2.840.10008.1.2.4.";
// JPEG markers the codec's bit-depth scan reads before the frame header.
constexpr uint8_t kMarkerTem = 0x01;
constexpr uint8_t kMarkerSoi = 0xD8;
// FF 03 to FF BF are reserved markers without a length: the scan steps over
// their two bytes; anything else without a length ends it.
constexpr uint8_t kFirstReservedMarker = 0x03;
constexpr uint8_t kLastReservedMarker = 0xBF;

bool isDcmtkJpeg(const std::string& syntax)
{
    if (syntax.compare(0, std::strlen(kJpegFamily), kJpegFamily) != 0) {
        return false;
    }
    const int process = std::atoi(syntax.c_str() + std::strlen(kJpegFamily));
    return process >= 50 && process <= 70;
}

// DCMTK's codec reads the bit depth of a JPEG frame by walking its markers
// up to the frame header (SOF); a TEM marker (FF 01) there is one it never
// steps over, so the walk spins for ever. Walked the same way here, reserved
// markers stepped over as it does: false for a fragment that would spin.
// Whatever else the walk meets ends it inside the codec, which reports it.
bool jpegMarkersCanBeWalked(const std::vector<unsigned char>& data)
{
    const auto at16 = [&](size_t offset) { return static_cast<uint32_t>((data[offset] << 8) | data[offset + 1]); };
    size_t offset = 0;
    while (offset + 4 < data.size()) {
        const uint8_t lead = data[offset];
        const uint8_t marker = data[offset + 1];
        if (lead != 0xFF) {
            return true;
        }
        if ((marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)) {
            return true; // a frame header: the bit depth is found
        }
        if (marker == kMarkerTem) {
            return false;
        }
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == kMarkerSoi || marker == 0xD9 ||
            (marker >= kFirstReservedMarker && marker <= kLastReservedMarker)) {
            offset += 2;
        } else if (marker > kLastReservedMarker && marker < 0xFF) {
            offset += at16(offset + 2) + 2;
        } else {
            return true;
        }
    }
    return true;
}

// A forward-only stream of the file's bytes with a few bytes of push-back.
class ByteSource
{
public:
    virtual ~ByteSource() = default;

    bool read(unsigned char* out, size_t size)
    {
        // Most reads are a few bytes of a tag header inside the buffered block.
        if (_window != nullptr && _pushedBack.empty() && size <= size_t(_windowEnd - _window)) {
            std::memcpy(out, _window, size);
            _window += size;
            _position += size;
            return true;
        }
        const size_t taken = takePushedBack(out, size);
        size -= taken;
        if (size > 0 && !readMore(out + taken, size)) {
            return false;
        }
        _position += size;
        return true;
    }
    bool skip(uint64_t size)
    {
        size -= takePushedBack(nullptr, size);
        if (size > 0 && !skipMore(size)) {
            return false;
        }
        _position += size;
        return true;
    }
    void unread(const unsigned char* bytes, size_t size)
    {
        _pushedBack.insert(_pushedBack.begin(), bytes, bytes + size);
        _position -= size;
    }
    bool atEnd() { return _pushedBack.empty() && noMore(); }
    uint64_t position() const { return _position; }
    // What may still follow: the file's rest, or what the inflate bound allows.
    virtual uint64_t remaining() const = 0;
    // Set when the stream itself refuses the file (the inflate bound).
    const std::string& refusal() const { return _refusal; }

protected:
    virtual bool readMore(unsigned char* out, size_t size) = 0;
    virtual bool skipMore(uint64_t size) = 0;
    virtual bool noMore() = 0;

    std::string _refusal;
    // Buffered bytes a source may expose for read()'s fast path:
    // [_window, _windowEnd), consumed from the front. A source that
    // exposes them keeps them in step with its own position.
    const unsigned char* _window = nullptr;
    const unsigned char* _windowEnd = nullptr;

private:
    // Up to size pushed-back bytes, into out unless it is null; how many.
    size_t takePushedBack(unsigned char* out, uint64_t size)
    {
        const size_t taken = static_cast<size_t>(std::min<uint64_t>(size, _pushedBack.size()));
        if (out != nullptr) {
            std::copy(_pushedBack.begin(), _pushedBack.begin() + taken, out);
        }
        _pushedBack.erase(_pushedBack.begin(), _pushedBack.begin() + taken);
        _position += taken;
        return taken;
    }

    std::vector<unsigned char> _pushedBack;
    uint64_t _position = 0;
};

// The file through a block of its own: the walk reads tag headers a few
// bytes at a time, and a series scan walks every file, so one read a block
// (not a library call a field) and a skip inside the block is free.
class FileSource : public ByteSource
{
public:
    FileSource(std::FILE* file, uint64_t size) : _file(file), _size(size) {}
    uint64_t remaining() const override { return position() < _size ? _size - position() : 0; }

    // Up to size bytes from the current position into out, without
    // consuming them: how many there were.
    size_t peek(unsigned char* out, size_t size)
    {
        if (_window == _windowEnd) {
            fill();
        }
        const size_t take = std::min(size, size_t(_windowEnd - _window));
        if (take > 0) {
            std::memcpy(out, _window, take);
        }
        return take;
    }

protected:
    bool readMore(unsigned char* out, size_t size) override
    {
        while (size > 0) {
            if (_window == _windowEnd && !fill()) {
                return false;
            }
            const size_t take = std::min(size, size_t(_windowEnd - _window));
            std::memcpy(out, _window, take);
            _window += take;
            out += take;
            size -= take;
        }
        return true;
    }
    bool skipMore(uint64_t size) override
    {
        if (size > remaining()) {
            return false;
        }
        const size_t buffered = size_t(_windowEnd - _window);
        if (size <= buffered) {
            _window += static_cast<size_t>(size);
            return true;
        }
        _window = _windowEnd = _block;
        if (size == remaining()) {
            return true; // to the end (past the pixels, mostly): nothing is read after it, no seek is needed
        }
        return fseeko(_file, static_cast<off_t>(size - buffered), SEEK_CUR) == 0;
    }
    bool noMore() override { return remaining() == 0; }

private:
    bool fill()
    {
        // At the end the file's own offset may lag (see skipMore): nothing to read.
        if (remaining() == 0) {
            _window = _windowEnd = _block;
            return false;
        }
        const size_t got = std::fread(_block, 1, sizeof(_block), _file);
        _window = _block;
        _windowEnd = _block + got;
        return got > 0;
    }

    std::FILE* _file; // not owned; read only through _block, sought by absolute offsets elsewhere
    uint64_t _size;
    unsigned char _block[8192]; // the unread bytes of it are the window
};

// The dataset of a Deflated Explicit VR file, inflated as it is walked and
// counted against a bound.
class InflateSource : public ByteSource
{
public:
    InflateSource(std::FILE* file, uint64_t limit) : _file(file), _limit(limit) {}
    ~InflateSource() override
    {
        if (_started) {
            inflateEnd(&_stream);
        }
    }
    uint64_t remaining() const override { return position() < _limit ? _limit - position() : 0; }

protected:
    bool readMore(unsigned char* out, size_t size) override
    {
        while (size > 0) {
            if (!fill()) {
                return false;
            }
            const size_t take = std::min(size, _outEnd - _outStart);
            std::memcpy(out, _out + _outStart, take);
            _outStart += take;
            out += take;
            size -= take;
        }
        return true;
    }
    bool skipMore(uint64_t size) override
    {
        while (size > 0) {
            if (!fill()) {
                return false;
            }
            const size_t take = static_cast<size_t>(std::min<uint64_t>(size, _outEnd - _outStart));
            _outStart += take;
            size -= take;
        }
        return true;
    }
    bool noMore() override { return !fill(); }

private:
    bool start()
    {
        // Raw deflate as the standard says; a zlib header as some writers add.
        unsigned char head[2] = {0, 0};
        const long at = ftello(_file);
        const bool zlibHeader = std::fread(head, 1, 2, _file) == 2 && (head[0] & 0x0F) == 8 &&
                                ((head[0] << 8) | head[1]) % 31 == 0;
        fseeko(_file, at, SEEK_SET);
        std::memset(&_stream, 0, sizeof(_stream));
        if (inflateInit2(&_stream, zlibHeader ? 15 : -15) != Z_OK) {
            return false;
        }
        _started = true;
        return true;
    }
    // Makes at least one inflated byte ready; false at the end or on an error.
    bool fill()
    {
        if (_outStart < _outEnd) {
            return true;
        }
        if (_ended || _failed || (!_started && !start())) {
            return false;
        }
        _outStart = _outEnd = 0;
        while (_outEnd == 0) {
            if (_stream.avail_in == 0) {
                const size_t got = std::fread(_in, 1, sizeof(_in), _file);
                if (got == 0) {
                    _failed = true; // truncated: DCMTK reports it
                    return false;
                }
                _stream.next_in = _in;
                _stream.avail_in = static_cast<uInt>(got);
            }
            _stream.next_out = _out;
            _stream.avail_out = sizeof(_out);
            const int status = inflate(&_stream, Z_NO_FLUSH);
            _outEnd = sizeof(_out) - _stream.avail_out;
            _inflated += _outEnd;
            if (_inflated > _limit) {
                _refusal = "the deflated data inflates to more than " + std::to_string(_limit) + " bytes";
                _failed = true;
                return false;
            }
            if (status == Z_STREAM_END) {
                _ended = true;
                break;
            }
            // An error, or no progress although input and room were there.
            if ((status != Z_OK && status != Z_BUF_ERROR) || (_outEnd == 0 && _stream.avail_in > 0)) {
                _failed = true;
                break;
            }
        }
        return _outStart < _outEnd;
    }

    std::FILE* _file; // not owned
    uint64_t _limit;
    z_stream _stream;
    bool _started = false;
    bool _ended = false;
    bool _failed = false;
    uint64_t _inflated = 0;
    unsigned char _in[65536];
    unsigned char _out[65536];
    size_t _outStart = 0;
    size_t _outEnd = 0;
};

uint16_t read16(const unsigned char* p, bool big)
{
    return big ? uint16_t((p[0] << 8) | p[1]) : uint16_t(p[0] | (p[1] << 8));
}

uint32_t read32(const unsigned char* p, bool big)
{
    return big ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]
               : uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

bool isVrText(const unsigned char* p)
{
    return p[0] >= 'A' && p[0] <= 'Z' && p[1] >= 'A' && p[1] <= 'Z';
}

// The two VR bytes of an explicit element as DCMTK's parser takes them: any
// two bytes name a VR, a non-standard one too (it warns and reads on), and
// the VR alone says whether a 4-byte length follows two reserved bytes.
DcmVR vrOf(const unsigned char* bytes)
{
    const char name[3] = {static_cast<char>(bytes[0]), static_cast<char>(bytes[1]), '\0'};
    return DcmVR(name);
}

// Two capitals are looked up here, element after element: the standard's VRs
// with a 2-byte length are these, and DCMTK reads any other pair of capitals
// as a VR to come, with a 4-byte length. Other bytes go to DCMTK's own table.
bool hasLongLength(const unsigned char* vr)
{
    if (!isVrText(vr)) {
        return vrOf(vr).usesExtendedLengthEncoding();
    }
    static constexpr char kShortLength[][3] = {"AE", "AS", "AT", "CS", "DA", "DS", "DT", "FD", "FL", "IS", "LO",
                                               "LT", "PN", "SH", "SL", "SS", "ST", "TM", "UI", "UL", "US"};
    for (const char* name : kShortLength) {
        if (vr[0] == name[0] && vr[1] == name[1]) {
            return false;
        }
    }
    return true;
}

std::string tagText(uint16_t group, uint16_t element)
{
    char text[16];
    std::snprintf(text, sizeof(text), "(%04X,%04X)", group, element);
    return text;
}

std::string vrText(const unsigned char* vr)
{
    if (isVrText(vr)) {
        return std::string(reinterpret_cast<const char*>(vr), 2);
    }
    char text[8];
    std::snprintf(text, sizeof(text), "%02X %02X", vr[0], vr[1]);
    return text;
}

std::string trimmedValue(const std::vector<unsigned char>& bytes)
{
    std::string text(bytes.begin(), bytes.end());
    while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// The meta group (explicit little endian): transfer syntax and SOP class.
// Leaves the source at the first element after it.
void readMetaGroup(ByteSource& in, std::string& syntax, std::string& sopClass)
{
    unsigned char head[8];
    while (in.read(head, 8)) {
        if (read16(head, false) != 0x0002) {
            in.unread(head, 8);
            return;
        }
        const uint16_t element = read16(head + 2, false);
        uint32_t length = read16(head + 6, false);
        if (hasLongLength(head + 4)) {
            unsigned char wide[4];
            if (!in.read(wide, 4)) {
                return;
            }
            length = read32(wide, false);
        }
        if (length > 1024) {
            in.skip(length);
            continue;
        }
        std::vector<unsigned char> value(length);
        if (length > 0 && !in.read(value.data(), length)) {
            return;
        }
        if (element == 0x0010) {
            syntax = trimmedValue(value);
        } else if (element == 0x0002) {
            sopClass = trimmedValue(value);
        }
    }
}

struct Encoding
{
    bool implicit = false;
    bool bigEndian = false;
};

// How DCMTK reads a dataset whose transfer syntax it does not know, from its
// first six bytes: big endian when the tag is in its dictionary only read
// that way, explicit VR when the two bytes after it name a standard VR.
Encoding detectedEncoding(const unsigned char* head)
{
    const DcmTag little(read16(head, false), read16(head + 2, false));
    const DcmTag big(read16(head, true), read16(head + 2, true));
    Encoding encoding;
    encoding.bigEndian = little.error().bad() && big.error().good();
    encoding.implicit = !vrOf(head + 4).isStandard();
    return encoding;
}

struct Level
{
    bool sequence = false;
    bool pixels = false;   // a pixel sequence: its items are fragments
    bool implicit = false; // how the elements of its items are encoded
    bool bigEndian = false;
    bool directoryRecord = false; // a DICOMDIR's Directory Record Sequence, or one of its records
    uint64_t end = kNoEnd;        // defined length: where it ends
};

// The walk over the dataset; false with a reason for a fault that refuses
// the file. It ends without a reason only where DCMTK's parser stops: where
// the data ends, or at an item delimiter outside any item; what it cannot
// follow while DCMTK would read on is refused.
class TagWalk
{
public:
    TagWalk(ByteSource& in, bool implicit, bool bigEndian, bool rle, bool jpeg = false)
        : _in(in)
        , _rle(rle)
        , _jpeg(jpeg)
    {
        Level top;
        top.implicit = implicit;
        top.bigEndian = bigEndian;
        _levels.push_back(top);
    }

    bool run(std::string& reason)
    {
        while (step(reason)) {
        }
        if (!reason.empty()) {
            return false;
        }
        if (!_in.refusal().empty()) {
            reason = _in.refusal();
            return false;
        }
        return checkFragments(reason);
    }

private:
    // False when the walk ends (reason set when the file is refused).
    bool step(std::string& reason)
    {
        while (_levels.size() > 1 && _levels.back().end != kNoEnd && _in.position() >= _levels.back().end) {
            leave();
        }
        if (_in.atEnd()) {
            return false;
        }
        const Level level = _levels.back();
        unsigned char tag[4];
        if (!_in.read(tag, 4)) {
            return false;
        }
        const uint16_t group = read16(tag, level.bigEndian);
        const uint16_t element = read16(tag + 2, level.bigEndian);
        if (group == 0xFFFE) {
            return delimiterOrItem(element, level, reason);
        }
        if (level.sequence) {
            reason = "element " + tagText(group, element) + " inside a sequence, where only items belong";
            return false;
        }
        return dataElement(group, element, level, reason);
    }

    bool delimiterOrItem(uint16_t element, const Level& level, std::string& reason)
    {
        unsigned char bytes[4];
        if (!_in.read(bytes, 4)) {
            return false;
        }
        const uint32_t length = read32(bytes, level.bigEndian);
        if (element == 0xE000) {
            if (!level.sequence) {
                reason = "an item outside any sequence";
                return false;
            }
            if (level.pixels) {
                return fragment(length, reason);
            }
            Level item;
            item.implicit = level.implicit;
            item.bigEndian = level.bigEndian;
            item.directoryRecord = level.directoryRecord;
            item.end = length == kUndefinedLength ? kNoEnd : _in.position() + length;
            _levels.push_back(item);
            return true;
        }
        // DCMTK reads no delimiter's length, and ends an item or a sequence
        // at its delimiter even before its declared length is used up.
        if (element == 0xE00D) {
            if (level.sequence) {
                reason = "an item delimiter " + tagText(0xFFFE, element) + " in a sequence, outside any item";
                return false;
            }
            if (_levels.size() == 1) {
                return false; // DCMTK ends the data set there and reads no further
            }
            leave();
            return true;
        }
        if (element == 0xE0DD) {
            if (!level.sequence) {
                reason = "a sequence delimiter " + tagText(0xFFFE, element) +
                         (_levels.size() == 1 ? " outside any sequence" : " inside an item");
                return false;
            }
            leave();
            return true;
        }
        reason = "an unknown delimiter " + tagText(0xFFFE, element);
        return false;
    }

    bool fragment(uint32_t length, std::string& reason)
    {
        if (length == kUndefinedLength) {
            reason = "a pixel fragment of undefined length";
            return false;
        }
        if (length > _in.remaining()) {
            reason = "a pixel fragment declares " + std::to_string(length) + " bytes where " +
                     std::to_string(_in.remaining()) + " are left";
            return false;
        }
        if (_levels.size() == 2) {
            _fragments.push_back(length);
            if (_jpeg && _fragments.size() > 1 && length >= 2) {
                std::vector<unsigned char> data(length);
                if (!_in.read(data.data(), length)) {
                    return false;
                }
                if (!jpegMarkersCanBeWalked(data)) {
                    reason = "JPEG fragment " + std::to_string(_fragments.size() - 1) +
                             " has a TEM marker before its frame header";
                    return false;
                }
                return true;
            }
        }
        return _in.skip(length);
    }

    bool dataElement(uint16_t group, uint16_t element, const Level& level, std::string& reason)
    {
        unsigned char vr[2] = {0, 0};
        uint32_t length = 0;
        unsigned char bytes[4];
        if (level.implicit) {
            if (!_in.read(bytes, 4)) {
                return false;
            }
            length = read32(bytes, level.bigEndian);
        } else {
            if (!_in.read(vr, 2)) {
                return false;
            }
            if (hasLongLength(vr)) {
                if (!_in.read(bytes, 2) || !_in.read(bytes, 4)) {
                    return false;
                }
                length = read32(bytes, level.bigEndian);
            } else {
                if (!_in.read(bytes, 2)) {
                    return false;
                }
                length = read16(bytes, level.bigEndian);
            }
        }
        const bool isSq = !level.implicit && vr[0] == 'S' && vr[1] == 'Q';
        const bool isUn = !level.implicit && vr[0] == 'U' && vr[1] == 'N';
        const bool topLevel = _levels.size() == 1;
        _directorySequence = topLevel && group == 0x0004 && element == 0x1220;
        if (length == kUndefinedLength) {
            if (group == 0x7FE0 && element == 0x0010) {
                if (topLevel) {
                    _sawPixelSequence = true;
                }
                return enterSequence(true, level.implicit, level.bigEndian, kNoEnd, reason);
            }
            if (isSq || level.implicit) {
                return enterSequence(false, level.implicit, level.bigEndian, kNoEnd, reason);
            }
            if (isUn) {
                // Undefined-length UN is a sequence in implicit little endian.
                return enterSequence(false, true, false, kNoEnd, reason);
            }
            reason = "undefined length on " + tagText(group, element) + " of VR " + vrText(vr) +
                     ", which is no sequence";
            return false;
        }
        const uint64_t end = _in.position() + length;
        if (level.directoryRecord && group == 0x0004 && element == 0x1430 && length > kMaxRecordTypeBytes) {
            // DCMTK's directory-record code throws on it (and leaks what it built).
            reason = "a Directory Record Type of " + std::to_string(length) + " bytes, more than " +
                     std::to_string(kMaxRecordTypeBytes);
            return false;
        }
        if (isSq) {
            return enterSequence(false, level.implicit, level.bigEndian, end, reason);
        }
        if (level.implicit && length >= 4) {
            // Without a dictionary: a value that opens with an item is a sequence.
            unsigned char head[4];
            if (!_in.read(head, 4)) {
                return false;
            }
            _in.unread(head, 4);
            if (read16(head, level.bigEndian) == 0xFFFE && read16(head + 2, level.bigEndian) == 0xE000) {
                return enterSequence(false, true, level.bigEndian, end, reason);
            }
        }
        if (topLevel && group == 0x0028 && element == 0x0008 && length < 16) {
            std::vector<unsigned char> value(length);
            if (length > 0 && !_in.read(value.data(), length)) {
                return false;
            }
            _frames = std::max(1L, std::atol(trimmedValue(value).c_str()));
            return true;
        }
        return _in.skip(length);
    }

    bool enterSequence(bool pixels, bool implicit, bool bigEndian, uint64_t end, std::string& reason)
    {
        if (++_depth > dcmFileCheck::kMaxNesting) {
            reason = "sequences nested deeper than " + std::to_string(dcmFileCheck::kMaxNesting) + " levels";
            return false;
        }
        Level sequence;
        sequence.sequence = true;
        sequence.pixels = pixels;
        sequence.implicit = implicit;
        sequence.bigEndian = bigEndian;
        sequence.end = end;
        sequence.directoryRecord = _directorySequence;
        _levels.push_back(sequence);
        return true;
    }

    void leave()
    {
        if (_levels.back().sequence) {
            --_depth;
        }
        _levels.pop_back();
    }

    // The image's own pixel sequence: the offset table, then at least one
    // fragment a frame, none empty, RLE ones holding their header.
    bool checkFragments(std::string& reason) const
    {
        if (!_sawPixelSequence) {
            return true;
        }
        const size_t count = _fragments.empty() ? 0 : _fragments.size() - 1;
        if (count < static_cast<size_t>(_frames)) {
            reason = std::to_string(_frames) + " frames but " + std::to_string(count) +
                     " pixel fragments after the offset table";
            return false;
        }
        for (size_t i = 1; i < _fragments.size(); ++i) {
            if (_fragments[i] == 0 || (_rle && _fragments[i] < kRleHeaderBytes)) {
                reason = "pixel fragment " + std::to_string(i) + " holds " + std::to_string(_fragments[i]) +
                         " bytes, less than its codec's header";
                return false;
            }
        }
        return true;
    }

    ByteSource& _in;
    bool _rle;
    bool _jpeg; // the frames go to DCMTK's JPEG codec
    std::vector<Level> _levels;
    int _depth = 0;
    long _frames = 1;
    bool _sawPixelSequence = false;
    bool _directorySequence = false; // the element being entered is the Directory Record Sequence
    std::vector<uint32_t> _fragments; // of the top-level pixel sequence, the offset table first
};

} // namespace

bool dcmFileCheck::check(const std::string& path, Purpose purpose, std::string& reason)
{
    return run(path, purpose, false, reason) != Verdict::refused;
}

dcmFileCheck::Verdict dcmFileCheck::inspect(const std::string& path, Purpose purpose, std::string& reason)
{
    return run(path, purpose, true, reason);
}

namespace {

constexpr size_t kPrefixBytes = 132;

// A file is worth parsing when it carries the "DICM" prefix, or when it starts
// like a dataset without one: the first tag of a low group, in either byte order.
bool looksLikeDicom(const unsigned char* head, size_t read, std::string& reason)
{
    if (read >= kPrefixBytes && std::memcmp(head + 128, "DICM", 4) == 0) {
        return true;
    }
    if (read < 8) {
        reason = "file too short for DICOM";
        return false;
    }
    const unsigned int groupLittle = head[0] | (head[1] << 8);
    const unsigned int groupBig = (head[0] << 8) | head[1];
    const auto plausible = [](unsigned int group) {
        return group == 0x0000 || group == 0x0002 || group == 0x0004 || group == 0x0008;
    };
    if (plausible(groupLittle) || plausible(groupBig)) {
        return true;
    }
    reason = "no DICM prefix and no dataset start";
    return false;
}

} // namespace

dcmFileCheck::Verdict dcmFileCheck::run(const std::string& path, Purpose purpose, bool testFirstBytes,
                                        std::string& reason)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        reason = std::strerror(errno);
        return testFirstBytes ? Verdict::notDicom : Verdict::refused;
    }
    // The walk reads through a block of its own (and inflating through
    // buffers of its own): a stdio buffer would only be one more copy.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    struct stat info {};
    if (::fstat(fileno(file.get()), &info) != 0) {
        reason = std::strerror(errno);
        return Verdict::refused;
    }
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    FileSource plain(file.get(), size);
    if (testFirstBytes) {
        unsigned char head[kPrefixBytes] = {};
        if (!looksLikeDicom(head, plain.peek(head, sizeof(head)), reason)) {
            return Verdict::notDicom;
        }
    }
    unsigned char preamble[132];
    bool hasPrefix = false;
    if (plain.read(preamble, sizeof(preamble))) {
        hasPrefix = std::memcmp(preamble + 128, "DICM", 4) == 0;
        if (!hasPrefix) {
            plain.unread(preamble, sizeof(preamble));
        }
    } else {
        return Verdict::accepted; // too short to walk: DCMTK decides
    }
    std::string syntax;
    std::string sopClass;
    readMetaGroup(plain, syntax, sopClass);
    if (purpose == Purpose::images && sopClass == kDirectoryStorage) {
        reason = "a DICOMDIR (Media Storage Directory Storage) holds no image";
        return Verdict::refused;
    }
    const DcmXfer xfer(syntax.c_str());
    const bool known = !syntax.empty() && xfer.getXfer() != EXS_Unknown;
    const uint64_t datasetStart = plain.position();
    if (known && xfer.getStreamCompression() == ESC_zlib) {
        // The walk starts over on the inflated stream, at the dataset.
        if (fseeko(file.get(), static_cast<off_t>(datasetStart), SEEK_SET) != 0) {
            return Verdict::accepted;
        }
        const uint64_t limit = std::min(kMaxInflatedBytes, std::max(kMinInflatedBytes, size * kInflateRatio));
        InflateSource inflated(file.get(), limit);
        return TagWalk(inflated, false, false, false).run(reason) ? Verdict::accepted : Verdict::refused;
    }
    unsigned char head[6];
    if (!plain.read(head, sizeof(head))) {
        return Verdict::accepted; // too short to walk: DCMTK decides
    }
    plain.unread(head, sizeof(head));
    const bool rle = syntax == kRle;
    const bool jpeg = isDcmtkJpeg(syntax);
    if (!known) {
        const Encoding detected = detectedEncoding(head);
        return TagWalk(plain, detected.implicit, detected.bigEndian, rle, jpeg).run(reason) ? Verdict::accepted
                                                                                            : Verdict::refused;
    }
    const bool implicit = xfer.isImplicitVR();
    const bool bigEndian = xfer.getByteOrder() == EBO_BigEndian;
    // An explicit syntax whose first element shows no VR: DCMTK reads it
    // explicit all the same, each odd VR with a 2-byte length, while such a
    // file was mostly written implicit. Both readings are walked, so that a
    // fault is found in whichever stream a reader takes.
    const bool vrWritten = vrOf(head + 4).isStandard() || read16(head, bigEndian) == 0xFFFE;
    if (!implicit && !vrWritten) {
        if (!TagWalk(plain, true, bigEndian, rle, jpeg).run(reason)) {
            return Verdict::refused;
        }
        if (fseeko(file.get(), 0, SEEK_SET) != 0) {
            return Verdict::accepted;
        }
        FileSource again(file.get(), size);
        if (!again.skip(datasetStart)) {
            return Verdict::accepted;
        }
        return TagWalk(again, false, bigEndian, rle, jpeg).run(reason) ? Verdict::accepted : Verdict::refused;
    }
    return TagWalk(plain, implicit, bigEndian, rle, jpeg).run(reason) ? Verdict::accepted : Verdict::refused;
}

} // namespace dcmSDK
