/*
 * Judges an association request on a copy, before its bytes are taken off the socket. check()
 * peeks at the header, learns the length, peeks at the whole PDU and hands it to checkPdu(), which
 * walks the items and sends presentation contexts and user information to their own functions.
 * Both of these walk sub-items with the same Items class, bounded by the enclosing item's content.
 * The shared reason string doubles as the error flag: next() returns false at the end and on a bad
 * item alike, and only the reason tells them apart.
 */
#include "dcmAssociateRequestCheck.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace dcmSDK {

namespace {

// PDU and item types of the upper layer protocol.
constexpr uint8_t kAssociateRequest = 0x01;
constexpr uint8_t kApplicationContext = 0x10;
constexpr uint8_t kPresentationContext = 0x20;
constexpr uint8_t kAbstractSyntax = 0x30;
constexpr uint8_t kTransferSyntax = 0x40;
constexpr uint8_t kUserInformation = 0x50;
constexpr uint8_t kMaximumLength = 0x51;
constexpr uint8_t kImplementationClass = 0x52;
constexpr uint8_t kAsynchronousOperations = 0x53;
constexpr uint8_t kRoleSelection = 0x54;
constexpr uint8_t kImplementationVersion = 0x55;
constexpr uint8_t kExtendedNegotiation = 0x56;
constexpr uint8_t kCommonExtendedNegotiation = 0x57;
constexpr uint8_t kUserIdentity = 0x58;

constexpr size_t kPduHeaderBytes = 6;
// Protocol version, reserved, called and calling AE titles, reserved.
constexpr size_t kFixedFieldsBytes = 68;
constexpr size_t kItemHeaderBytes = 4;
constexpr size_t kMaxUidBytes = 64;
constexpr size_t kMaxVersionNameBytes = 16;
// What a connection's receive buffer holds before it is read, as the system
// sizes it at first; a larger request needs a larger buffer to be peeked at.
constexpr size_t kPeekableBytes = 64u << 10;

// Big-endian, as the protocol sends its numbers: bytes 01 02 give 258.
uint16_t read16(const unsigned char* p)
{
    return uint16_t((p[0] << 8) | p[1]);
}

uint32_t read32(const unsigned char* p)
{
    // The bytes are widened before the shift, because a first byte of 0x80 or more shifted by 24
    // would overflow a signed int.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

std::string hex(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof(text), "%02X", value);
    return text;
}

// One item or sub-item: type, reserved byte, 2-byte length, content.
struct Item
{
    uint8_t type = 0;
    const unsigned char* content = nullptr;
    size_t length = 0;
};

// Walks the items of [at, end); each must fit.
class Items
{
public:
    Items(const unsigned char* at, const unsigned char* end) : _at(at), _end(end) {}

    // False at the end; reason set when an item does not fit.
    bool next(Item& item, std::string& reason)
    {
        if (_at == _end)
            return false;
        if (size_t(_end - _at) < kItemHeaderBytes) {
            reason = "an item header cut short";
            return false;
        }
        item.type = _at[0];
        item.length = read16(_at + 2);
        item.content = _at + kItemHeaderBytes;
        if (item.length > size_t(_end - item.content)) {
            reason = "item " + hex(item.type) + " declares " + std::to_string(item.length) + " bytes where " +
                     std::to_string(_end - item.content) + " are left";
            return false;
        }
        // The length excludes the header: an item of length 17 moves the walk by 21 bytes. An
        // empty item still moves it by 4, so the walk always advances.
        _at = item.content + item.length;
        return true;
    }

private:
    const unsigned char* _at;
    const unsigned char* _end;
};

bool uidFits(const Item& item, std::string& reason)
{
    // Only the length is judged, 1 to 64 bytes; the characters are not looked at.
    if (item.length == 0 || item.length > kMaxUidBytes) {
        reason = "item " + hex(item.type) + " holds a UID of " + std::to_string(item.length) + " bytes";
        return false;
    }
    return true;
}

// A 2-byte length and that many bytes at *at, inside end; moves past them.
bool lengthPrefixed(const unsigned char*& at, const unsigned char* end, size_t maxBytes, std::string& reason)
{
    // The first test guards the two bytes that read16 needs. A length of zero passes, and on
    // failure at stays where it was.
    if (end - at < 2 || read16(at) > size_t(end - at - 2) || read16(at) > maxBytes) {
        reason = "a length-prefixed field that does not fit its sub-item";
        return false;
    }
    at += 2 + read16(at);
    return true;
}

bool presentationContext(const Item& context, std::string& reason)
{
    if (context.length < 4) {
        reason = "a presentation context of " + std::to_string(context.length) + " bytes";
        return false;
    }
    // Sub-items start after four fixed bytes, the context's ID among them. A context of exactly
    // four bytes gets this far and is refused below for having no syntaxes.
    Items subItems(context.content + 4, context.content + context.length);
    Item sub;
    int abstract = 0;
    int transfer = 0;
    while (subItems.next(sub, reason)) {
        if (sub.type == kAbstractSyntax)
            ++abstract;
        else if (sub.type == kTransferSyntax)
            ++transfer;
        else {
            reason = "sub-item " + hex(sub.type) + " in a presentation context";
            return false;
        }
        if (!uidFits(sub, reason))
            return false;
    }
    if (!reason.empty())
        return false;
    if (abstract != 1 || transfer == 0) {
        reason = "a presentation context with " + std::to_string(abstract) + " abstract and " +
                 std::to_string(transfer) + " transfer syntaxes";
        return false;
    }
    return true;
}

// Sub-items may come in any order and number, and none is required; only the shape of the known
// types is checked.
bool userInformation(const Item& information, std::string& reason)
{
    Items subItems(information.content, information.content + information.length);
    Item sub;
    while (subItems.next(sub, reason)) {
        const unsigned char* at = sub.content;
        const unsigned char* end = sub.content + sub.length;
        bool fits = true;
        switch (sub.type) {
        case kMaximumLength:
            fits = sub.length == 4;
            break;
        case kAsynchronousOperations:
            fits = sub.length == 4;
            break;
        case kImplementationClass:
            if (!uidFits(sub, reason))
                return false;
            break;
        case kImplementationVersion:
            fits = sub.length <= kMaxVersionNameBytes;
            break;
        case kRoleSelection:
            // A UID followed by two role bytes: with a UID of 17 bytes the sub-item is 2 + 17 + 2
            // = 21 bytes long.
            fits = lengthPrefixed(at, end, kMaxUidBytes, reason) && end - at == 2;
            break;
        case kExtendedNegotiation:
            fits = lengthPrefixed(at, end, kMaxUidBytes, reason);
            break;
        case kCommonExtendedNegotiation:
            fits = lengthPrefixed(at, end, kMaxUidBytes, reason) && lengthPrefixed(at, end, kMaxUidBytes, reason);
            if (fits && end - at >= 2) {
                // After the two UIDs comes the 2-byte size of a list of further length-prefixed
                // UIDs. Two of 17 bytes each make a list of 2 * 19 = 38 bytes.
                const unsigned char* listEnd = at + 2 + read16(at);
                fits = listEnd <= end;
                // Entries are bounded by the list and not by the sub-item, so one that runs over
                // the list's end fails and at cannot step past listEnd.
                for (at += 2; fits && at < listEnd;)
                    fits = lengthPrefixed(at, listEnd, kMaxUidBytes, reason);
                fits = fits && at == end;
            } else {
                fits = false;
            }
            break;
        case kUserIdentity:
            // Two single bytes, then two length-prefixed fields that must fill the sub-item
            // exactly; either may be empty. A first field of 5 bytes and an empty second give 2 +
            // 7 + 2 = 11.
            fits = sub.length >= 2;
            at += 2;
            fits = fits && lengthPrefixed(at, end, sub.length, reason) && lengthPrefixed(at, end, sub.length, reason) &&
                   at == end;
            break;
        default:
            break; // DCMTK passes over sub-items it does not know
        }
        // Overwrites what lengthPrefixed() wrote, so the message names the sub-item's type and
        // length whichever test failed.
        if (!fits) {
            reason = "user information sub-item " + hex(sub.type) + " of " + std::to_string(sub.length) +
                     " bytes does not hold its fields";
            return false;
        }
    }
    return reason.empty();
}

} // namespace

// The reason must be empty on entry, or a well-formed PDU is refused too.
bool dcmAssociateRequestCheck::checkPdu(const unsigned char* pdu, size_t size, std::string& reason)
{
    if (size < kPduHeaderBytes || pdu[0] != kAssociateRequest) {
        reason = "not an association request";
        return false;
    }
    const uint32_t length = read32(pdu + 2);
    // The limit is tested first, so the sum cannot wrap. The declared length leaves out the
    // header: 200 needs a size of exactly 206.
    if (length > kMaxRequestBytes || length + kPduHeaderBytes != size) {
        reason = "an association request declaring " + std::to_string(length) + " bytes";
        return false;
    }
    // Without this the item walk would start beyond the end of a short PDU.
    if (length < kFixedFieldsBytes) {
        reason = "an association request of " + std::to_string(length) + " bytes, too short for its fields";
        return false;
    }
    Items items(pdu + kPduHeaderBytes + kFixedFieldsBytes, pdu + size);
    Item item;
    int applicationContexts = 0;
    int presentationContexts = 0;
    int userInformations = 0;
    while (items.next(item, reason)) {
        switch (item.type) {
        case kApplicationContext:
            ++applicationContexts;
            if (!uidFits(item, reason))
                return false;
            break;
        case kPresentationContext:
            ++presentationContexts;
            if (!presentationContext(item, reason))
                return false;
            break;
        case kUserInformation:
            ++userInformations;
            if (!userInformation(item, reason))
                return false;
            break;
        default:
            reason = "item " + hex(item.type) + " in an association request";
            return false;
        }
    }
    if (!reason.empty())
        return false;
    if (applicationContexts != 1 || presentationContexts == 0 || userInformations > 1) {
        reason = "an association request with " + std::to_string(applicationContexts) + " application contexts, " +
                 std::to_string(presentationContexts) + " presentation contexts and " +
                 std::to_string(userInformations) + " user information items";
        return false;
    }
    return true;
}

bool dcmAssociateRequestCheck::check(int socket, std::chrono::steady_clock::time_point deadline, std::string& reason)
{
    std::vector<unsigned char> pdu(kPduHeaderBytes);
    size_t wanted = kPduHeaderBytes;
    for (;;) {
        // Each peek starts again at the first byte, so got is the total there so far, not an
        // increment. MSG_DONTWAIT keeps the call from blocking past the deadline.
        const ssize_t got = ::recv(socket, pdu.data(), wanted, MSG_PEEK | MSG_DONTWAIT);
        if (got == 0) {
            reason = "the peer closed the connection";
            return false;
        }
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            reason = std::strerror(errno);
            return false;
        }
        if (got == ssize_t(wanted)) {
            if (wanted > kPduHeaderBytes)
                return checkPdu(pdu.data(), pdu.size(), reason);
            const uint32_t length = read32(pdu.data() + 2);
            // checkPdu() refuses both cases from the header alone and supplies the reason. Leaving
            // here also keeps the peer's length from sizing the buffer beyond kMaxRequestBytes.
            if (pdu[0] != kAssociateRequest || length > kMaxRequestBytes)
                return checkPdu(pdu.data(), pdu.size(), reason);
            wanted = kPduHeaderBytes + length;
            pdu.resize(wanted);
            if (wanted > kPeekableBytes) {
                // Only what the receive buffer holds can be peeked at.
                const int room = int(2 * wanted);
                ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &room, sizeof(room));
            }
            continue;
        }
        // Not all there yet: wait for more, until the deadline.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        // The time left is rounded up, so a remainder of 0.3 ms counts as 1 and is neither taken
        // for the end nor passed to poll as 0.
        if (left <= 0) {
            reason = "the request was not all there within the wait for it";
            return false;
        }
        // A peek leaves the socket readable once part of the request is
        // there: then sleep a little instead of spinning on it.
        pollfd more{socket, POLLIN, 0};
        // With nothing there yet, the socket itself is polled for the whole time left; a timeout
        // or a signal just leads to another peek.
        const int ready = got > 0 ? ::poll(nullptr, 0, int(std::min<long>(left, 10))) : ::poll(&more, 1, int(left));
        if (ready < 0 && errno != EINTR) {
            reason = std::strerror(errno);
            return false;
        }
    }
}

} // namespace dcmSDK
