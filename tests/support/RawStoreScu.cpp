/*
 * Stores DICOM files over one association, building and reading the PDUs byte by byte. Small
 * helpers build the byte strings, parse() splits a file into its UIDs and its dataset, and
 * Connection moves bytes over a socket it owns. send() parses all files first, because the
 * association request must already list their presentation contexts; it then sends one command and
 * dataset at a time and reads the answer before the next. The other two entry points write the
 * caller's bytes unchanged and watch how the peer reacts.
 */
#include "RawStoreScu.h"

#include "FileBytes.h"
#include "LoopbackPort.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>

namespace testing_support {

namespace {

constexpr int kWaitMs = 10000;
// An even size keeps each piece before the last even; the last is even too, since parse() pads the
// dataset.
constexpr size_t kDataBytesPerPdu = 16000;
constexpr const char* kApplicationContext = "1.2.840.10008.3.1.1.1";

// High byte first, the order of PDU and item headers: 0x0102 is written as 01 02.
void put16(std::string& out, unsigned value)
{
    out += char(value >> 8);
    out += char(value & 0xFF);
}

void put32(std::string& out, uint32_t value)
{
    put16(out, value >> 16);
    put16(out, value & 0xFFFF);
}

// Low byte first, the order inside a command set: 0x0102 is written as 02 01.
void putLittle16(std::string& out, unsigned value)
{
    out += char(value & 0xFF);
    out += char(value >> 8);
}

void putLittle32(std::string& out, uint32_t value)
{
    putLittle16(out, value & 0xFFFF);
    putLittle16(out, value >> 16);
}

// The length field has 16 bits, so content must stay below 65536 bytes; pdu() has 32 bits for its
// own.
std::string item(uint8_t type, const std::string& content)
{
    std::string out(1, char(type));
    out += '\0';
    put16(out, unsigned(content.size()));
    return out + content;
}

std::string pdu(uint8_t type, const std::string& body)
{
    std::string out(1, char(type));
    out += '\0';
    put32(out, uint32_t(body.size()));
    return out + body;
}

// Fills with spaces, and cuts text longer than size, so the fixed fields after it keep their
// offsets.
std::string padded(std::string text, size_t size)
{
    text.resize(size, ' ');
    return text;
}

// DICOM values have even length: a UID of 7 characters gets one NUL and is sent as 8.
std::string even(std::string value)
{
    if (value.size() % 2)
        value += '\0';
    return value;
}

// An implicit VR little endian element of a command set.
std::string commandElement(unsigned element, const std::string& value)
{
    std::string out;
    putLittle16(out, 0x0000);
    putLittle16(out, element);
    putLittle32(out, uint32_t(value.size()));
    return out + value;
}

std::string us(unsigned value)
{
    std::string out;
    putLittle16(out, value);
    return out;
}

struct DicomFile
{
    std::string sopClass;
    std::string sopInstance;
    std::string syntax;
    std::string dataset;
};

// Takes off the padding that even() or another writer added, so that equal UIDs compare equal as
// context keys.
std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\0' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The meta group (explicit VR little endian) and what follows it.
bool parse(const std::string& bytes, DicomFile& file)
{
    // A 128-byte preamble and the 4 characters "DICM" come before the first element, at 132.
    if (bytes.size() < 132 || bytes.compare(128, 4, "DICM") != 0)
        return false;
    size_t at = 132;
    // The casts to uint8_t keep bytes from 0x80 up from being sign-extended where char is signed.
    const auto u16 = [&](size_t p) { return unsigned(uint8_t(bytes[p])) | (unsigned(uint8_t(bytes[p + 1])) << 8); };
    // Stops at the first element outside group 0002; at then marks where the dataset begins.
    while (at + 8 <= bytes.size() && u16(at) == 0x0002) {
        const unsigned element = u16(at + 2);
        const std::string vr = bytes.substr(at + 4, 2);
        size_t length = u16(at + 6);
        size_t value = at + 8;
        // These VRs have two reserved bytes and then a 32-bit length, so their header takes 12
        // bytes, not 8.
        if (vr == "OB" || vr == "UN" || vr == "SQ" || vr == "UT") {
            if (at + 12 > bytes.size())
                return false;
            length = u16(at + 8) | (size_t(u16(at + 10)) << 16);
            value = at + 12;
        }
        if (value + length > bytes.size())
            return false;
        const std::string text = trimmed(bytes.substr(value, length));
        if (element == 0x0002)
            file.sopClass = text;
        else if (element == 0x0003)
            file.sopInstance = text;
        else if (element == 0x0010)
            file.syntax = text;
        at = value + length;
    }
    // A PDV carries an even count of bytes: an odd dataset (a deflated one)
    // gets the pad byte a writer adds.
    file.dataset = even(bytes.substr(at));
    // The SOP class and the transfer syntax are required because they form the presentation
    // context; a missing instance UID is let through and sent empty.
    return !file.sopClass.empty() && !file.syntax.empty();
}

// Owns one TCP connection for its lifetime. A failed connect leaves _socket negative, so callers
// check ok() before they read or write.
class Connection
{
public:
    explicit Connection(int port) : _socket(connectTo(port))
    {
        // Each command goes in a PDU of its own: without this every file
        // would wait out a delayed acknowledgement.
        const int on = 1;
        if (_socket >= 0)
            ::setsockopt(_socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    }
    ~Connection()
    {
        if (_socket >= 0)
            ::close(_socket);
    }
    bool ok() const { return _socket >= 0; }

    bool write(const std::string& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            // send may take only part of the bytes, hence the loop; MSG_NOSIGNAL turns a closed
            // peer into a false return, not a SIGPIPE.
            const ssize_t n = ::send(_socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += size_t(n);
        }
        return true;
    }

    // Exactly size bytes, within the wait; false on a close or the wait's end.
    bool read(std::string& out, size_t size, int waitMs = kWaitMs)
    {
        out.resize(size);
        size_t got = 0;
        while (got < size) {
            // The wait starts again before each recv, so it limits a silence, not the whole read.
            pollfd ready{_socket, POLLIN, 0};
            if (::poll(&ready, 1, waitMs) <= 0)
                return false;
            const ssize_t n = ::recv(_socket, &out[got], size - got, 0);
            if (n <= 0)
                return false;
            got += size_t(n);
        }
        return true;
    }

    // The next PDU: its type and body; false when the server closed.
    bool readPdu(uint8_t& type, std::string& body)
    {
        std::string head;
        if (!read(head, 6))
            return false;
        type = uint8_t(head[0]);
        // Byte 1 is reserved and bytes 2 to 5 hold the length, high byte first: 00 00 01 00 is
        // 256.
        const uint32_t length = (uint32_t(uint8_t(head[2])) << 24) | (uint32_t(uint8_t(head[3])) << 16) |
                                (uint32_t(uint8_t(head[4])) << 8) | uint8_t(head[5]);
        return read(body, length);
    }

    // Discards whatever still arrives. A receive error, such as a reset, counts as closed; waitMs
    // without data or a close returns false.
    bool waitForClose(int waitMs)
    {
        char buffer[4096];
        for (;;) {
            pollfd ready{_socket, POLLIN, 0};
            if (::poll(&ready, 1, waitMs) <= 0)
                return false;
            if (::recv(_socket, buffer, sizeof(buffer), 0) <= 0)
                return true;
        }
    }

private:
    int _socket;
};

std::string associateRequest(const std::vector<std::pair<std::string, std::string>>& contexts)
{
    std::string body;
    put16(body, 1); // protocol version
    body += std::string(2, '\0');
    body += padded("glenarch", 16);
    body += padded("RAWSCU", 16);
    body += std::string(32, '\0');
    body += item(0x10, kApplicationContext);
    for (size_t i = 0; i < contexts.size(); ++i) {
        // Context ids must be odd: 1, 3, 5 and so on. They fit the byte up to i = 127, which gives
        // 255, and must match the ids send() assigns by the same formula.
        std::string content(1, char(2 * i + 1));
        content += std::string(3, '\0');
        // Each context offers a single transfer syntax, so its acceptance settles that exact pair
        // of SOP class and syntax.
        content += item(0x30, contexts[i].first) + item(0x40, contexts[i].second);
        body += item(0x20, content);
    }
    std::string maxLength;
    // The longest PDU body this side announces that it will take.
    put32(maxLength, 16384);
    body += item(0x50, item(0x51, maxLength) + item(0x52, "1.2.826.0.1.3680043.2.1125.99"));
    return pdu(0x01, body);
}

// The accepted presentation context ids of an A-ASSOCIATE-AC body.
std::vector<int> acceptedContexts(const std::string& body)
{
    std::vector<int> accepted;
    // The fixed part is 2 bytes of version, 2 reserved, two titles of 16 and 32 reserved: 68, as
    // in associateRequest().
    size_t at = 68;
    while (at + 4 <= body.size()) {
        const uint8_t type = uint8_t(body[at]);
        const size_t length = (size_t(uint8_t(body[at + 2])) << 8) | uint8_t(body[at + 3]);
        // After the 4-byte item header come the context id, a reserved byte and the result, where
        // 0 means accepted. Other items are stepped over: an application context of 21 bytes at 68
        // leads to 93.
        if (type == 0x21 && length >= 4 && body[at + 6] == 0)
            accepted.push_back(uint8_t(body[at + 4]));
        at += 4 + length;
    }
    return accepted;
}

// The status of a C-STORE-RSP command set, -1 when absent.
int statusOf(const std::string& command)
{
    size_t at = 0;
    while (at + 8 <= command.size()) {
        const auto u16 = [&](size_t p) { return unsigned(uint8_t(command[p])) | (unsigned(uint8_t(command[p + 1])) << 8); };
        const unsigned element = u16(at + 2);
        const size_t length = u16(at + 4) | (size_t(u16(at + 6)) << 16);
        // Element 0900 holds the status as two bytes, low first: 00 A7 gives 0xA700, or 42752.
        if (element == 0x0900 && length == 2 && at + 10 <= command.size())
            return int(u16(at + 8));
        at += 8 + length;
    }
    return -1;
}

std::string pData(int context, uint8_t control, const std::string& bytes)
{
    std::string pdv;
    // The PDV length also counts the context id and the control byte: 16000 bytes give 16002, in a
    // PDU body of 16006.
    put32(pdv, uint32_t(bytes.size() + 2));
    pdv += char(context);
    pdv += char(control);
    return pdu(0x04, pdv + bytes);
}

} // namespace

std::vector<RawStoreScu::Outcome> RawStoreScu::send(int port, const std::vector<std::string>& files)
{
    std::vector<Outcome> outcomes(files.size());
    std::vector<DicomFile> parsed(files.size());
    std::vector<std::pair<std::string, std::string>> contexts;
    std::map<std::pair<std::string, std::string>, int> contextIds;
    for (size_t i = 0; i < files.size(); ++i) {
        if (!parse(readFile(files[i]), parsed[i])) {
            outcomes[i].error = "no meta header to send it by";
            continue;
        }
        const auto key = std::make_pair(parsed[i].sopClass, parsed[i].syntax);
        // Files with the same SOP class and syntax share one context. The id is taken before the
        // push, so the first pair gets 1 and the second 3.
        if (contextIds.count(key) == 0) {
            contextIds[key] = int(2 * contexts.size() + 1);
            contexts.push_back(key);
        }
    }
    Connection connection(port);
    uint8_t type = 0;
    std::string body;
    if (!connection.ok() || !connection.write(associateRequest(contexts)) || !connection.readPdu(type, body) ||
        type != 0x02) {
        // Files that failed to parse keep their own, more exact error.
        for (Outcome& outcome : outcomes)
            if (outcome.error.empty())
                outcome.error = "association not accepted";
        return outcomes;
    }
    const std::vector<int> accepted = acceptedContexts(body);
    int messageId = 1;
    for (size_t i = 0; i < files.size(); ++i) {
        if (!outcomes[i].error.empty())
            continue;
        const DicomFile& file = parsed[i];
        const int context = contextIds[{file.sopClass, file.syntax}];
        if (std::find(accepted.begin(), accepted.end(), context) == accepted.end()) {
            outcomes[i].error = "presentation context refused";
            continue;
        }
        // Elements go in ascending order. 0100 = 0001 asks for a C-STORE, and a 0800 value other
        // than 0101 announces that a dataset follows.
        std::string command = commandElement(0x0002, even(file.sopClass)) + commandElement(0x0100, us(0x0001)) +
                              commandElement(0x0110, us(unsigned(messageId++))) + commandElement(0x0700, us(0)) +
                              commandElement(0x0800, us(0)) + commandElement(0x1000, even(file.sopInstance));
        // The group length counts the bytes after its own element, so it is taken before that
        // element is put in front.
        std::string groupLength;
        putLittle32(groupLength, uint32_t(command.size()));
        command = commandElement(0x0000, groupLength) + command;
        // Control bit 0x01 marks command bytes and 0x02 the last fragment; 0x03 is a whole command
        // in one piece.
        bool sent = connection.write(pData(context, 0x03, command));
        // A dataset of 40000 bytes goes out from 0, 16000 and 32000; the last piece has 8000 bytes
        // and control 0x02.
        for (size_t at = 0; sent && at < file.dataset.size(); at += kDataBytesPerPdu) {
            const bool last = at + kDataBytesPerPdu >= file.dataset.size();
            sent = connection.write(pData(context, last ? 0x02 : 0x00, file.dataset.substr(at, kDataBytesPerPdu)));
        }
        std::string answer;
        // Joins the fragments of the answer until one is both command and last. Another PDU type,
        // such as an abort, ends the loop too, and without a status in what was gathered the file
        // counts as unanswered.
        while (sent && connection.readPdu(type, body) && type == 0x04) {
            // One PDV a PDU from DCMTK: length, context, control, bytes.
            if (body.size() >= 6) {
                answer += body.substr(6);
                if ((uint8_t(body[5]) & 0x03) == 0x03)
                    break;
            }
        }
        outcomes[i].status = statusOf(answer);
        if (outcomes[i].status < 0) {
            outcomes[i].error = "no answer: the association ended";
            // Nothing more can be sent on this association, so the files still waiting get a
            // reason of their own.
            for (size_t k = i + 1; k < files.size(); ++k)
                if (outcomes[k].error.empty())
                    outcomes[k].error = "the association ended before it";
            return outcomes;
        }
    }
    // The release body is four reserved bytes. Its reply is read but not judged, as the outcomes
    // are already settled.
    std::string release(4, '\0');
    if (connection.write(pdu(0x05, release)))
        connection.readPdu(type, body);
    return outcomes;
}

bool RawStoreScu::writeAndWaitForClose(int port, const std::string& bytes, int waitMs)
{
    Connection connection(port);
    return connection.ok() && connection.write(bytes) && connection.waitForClose(waitMs);
}

// The whole PDU must arrive before its type is returned; a failed connect or a timeout gives -1 as
// well.
int RawStoreScu::writeAndReadReplyType(int port, const std::string& bytes)
{
    Connection connection(port);
    uint8_t type = 0;
    std::string body;
    if (!connection.ok() || !connection.write(bytes) || !connection.readPdu(type, body))
        return -1;
    return type;
}

} // namespace testing_support
