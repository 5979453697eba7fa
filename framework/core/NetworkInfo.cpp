/*
 * Reads the host name and the IPv4 adapters, joins them into comma-separated lists, and derives
 * from those the neighbouring addresses to try in a subnet sweep. The readings come as one
 * snapshot from a replaceable source or, when none is set, from the system. getLocalNetworkInfo()
 * filters and cleans the snapshot, and getLocalSubnetAddresses() parses its lists back into
 * numbers. The text and number helpers use opposite byte orders, so ntohl() stands between them.
 * The source is shared between threads and guarded by a mutex.
 */
#include "NetworkInfo.h"

#include "DebugLog.h"
#include "StringUtil.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ifaddrs.h>
#include <mutex>
#include <netinet/in.h>
#include <unistd.h>

namespace NSUI {

namespace {

constexpr size_t hostNameBufferSize = 256;
constexpr const char* fallbackHostName = "Win32";

// Guards the replaceable source.
std::mutex& sourceMutex()
{
    static std::mutex m;
    return m;
}
// Returns a reference to the shared slot, so callers hold sourceMutex() while they use it. The
// slot is never freed, so a thread still querying at exit does not meet a destroyed function.
LocalNetworkSource& sourceSlot()
{
    static auto* source = new LocalNetworkSource();
    return *source;
}

LocalNetworkSnapshot queryNetwork()
{
    // Copied under the lock but called outside it: a slow source holds nobody up, and one that
    // calls setLocalNetworkSource() itself does not deadlock.
    LocalNetworkSource source;
    {
        std::lock_guard<std::mutex> lock(sourceMutex());
        source = sourceSlot();
    }
    return source ? source() : querySystemNetwork();
}

// Drops quotes, colons, braces and brackets and turns a comma into an underscore, so the name
// cannot break a comma-separated list: "a,b:c" becomes "a_bc".
std::string cleanHostName(const std::string& name)
{
    std::string cleaned;
    for (const char c : name) {
        if (c == '"' || c == ':' || c == '{' || c == '}' || c == '[' || c == ']') {
            continue;
        }
        cleaned.push_back(c == ',' ? '_' : c);
    }
    return cleaned;
}

void appendListed(std::string& list, const std::string& value)
{
    if (!list.empty()) {
        list += ",";
    }
    list += value;
}

std::string dottedText(const sockaddr* address)
{
    char text[INET_ADDRSTRLEN] = {};
    const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(address);
    if (inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof(text)) == nullptr) {
        return std::string();
    }
    return text;
}

} // namespace

// Hands back the source it replaces, so a caller can restore it later; an empty one returns
// queries to the system.
LocalNetworkSource setLocalNetworkSource(LocalNetworkSource source)
{
    std::lock_guard<std::mutex> lock(sourceMutex());
    LocalNetworkSource previous = std::move(sourceSlot());
    sourceSlot() = std::move(source);
    return previous;
}

LocalNetworkSnapshot querySystemNetwork()
{
    LocalNetworkSnapshot snapshot;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        debugLog("querySystemNetwork: getifaddrs failed: %s", std::strerror(errno));
    } else {
        snapshot.adaptersFound = true;
        for (const ifaddrs* item = list; item != nullptr; item = item->ifa_next) {
            // getifaddrs() gives one entry per address, not per adapter, and ifa_addr is null for
            // an interface without one, so null is tested before the family is read.
            if (item->ifa_addr == nullptr || item->ifa_addr->sa_family != AF_INET || item->ifa_name == nullptr) {
                continue;
            }
            bool seen = false;
            for (const NetworkAdapter& adapter : snapshot.adapters) {
                seen = seen || adapter.name == item->ifa_name;
            }
            if (seen) {
                continue; // only the first IPv4 address of an adapter counts
            }
            NetworkAdapter adapter;
            adapter.name = item->ifa_name;
            adapter.address = dottedText(item->ifa_addr);
            // A missing mask becomes all zeros, which getLocalSubnetAddresses() counts as 32 host
            // bits and refuses to sweep.
            adapter.mask = item->ifa_netmask != nullptr ? dottedText(item->ifa_netmask) : "0.0.0.0";
            snapshot.adapters.push_back(adapter);
        }
        ::freeifaddrs(list);
    }

    char name[hostNameBufferSize] = {};
    // One byte is held back because gethostname() may leave a truncated name unterminated; the
    // zeroed last byte then ends it.
    if (::gethostname(name, sizeof(name) - 1) != 0) {
        debugLog("querySystemNetwork: gethostname failed: %s", std::strerror(errno));
    } else {
        snapshot.hostNameFound = true;
        snapshot.hostName = name;
    }
    return snapshot;
}

void getLocalNetworkInfo(std::string& hostName, std::string& ipList, std::string& maskList)
{
    hostName.clear();
    ipList.clear();
    maskList.clear();
    const LocalNetworkSnapshot snapshot = queryNetwork();
    if (snapshot.adaptersFound) {
        for (const NetworkAdapter& adapter : snapshot.adapters) {
            if (adapter.address == "127.0.0.1" || adapter.address == "0.0.0.0") {
                continue;
            }
            // Address and mask are appended together, because getLocalSubnetAddresses() pairs the
            // two lists by position.
            appendListed(ipList, adapter.address);
            appendListed(maskList, adapter.mask);
        }
    }
    hostName = cleanHostName(snapshot.hostNameFound ? snapshot.hostName : fallbackHostName);
}

void getLocalSubnetAddresses(std::vector<std::string>& out)
{
    out.clear();
    std::string hostName;
    std::string ipList;
    std::string maskList;
    getLocalNetworkInfo(hostName, ipList, maskList);
    if (ipList.empty() || maskList.empty()) {
        return;
    }
    std::vector<std::string> addresses;
    std::vector<std::string> masks;
    splitString(ipList, ",", addresses);
    splitString(maskList, ",", masks);
    const size_t pairs = addresses.size() < masks.size() ? addresses.size() : masks.size();
    for (size_t i = 0; i < pairs; ++i) {
        const uint32_t ip = ntohl(ipv4TextToInt(addresses[i].c_str()));
        const uint32_t mask = ntohl(ipv4TextToInt(masks[i].c_str()));
        int hostBits = 0;
        // Counts the zero bits at the low end of the mask: a /24 gives 8, a /9 gives 23.
        while (hostBits < 32 && (mask & (1u << hostBits)) == 0) {
            ++hostBits;
        }
        // A single address has no neighbours; a network of /9 or wider (or no
        // mask at all) is too large to sweep, and ends the list.
        if (hostBits == 0 || hostBits >= 23) {
            return;
        }
        // Signed 64-bit arithmetic keeps own - k and own + k from wrapping at either end of the
        // 32-bit address range.
        const int64_t size = int64_t{1} << hostBits;
        int64_t first = ip & mask;
        if ((first & 0xFF) == 0) {
            first += 1;
        }
        int64_t last = (first & ~(size - 1)) + size - 1;
        if ((last & 0xFF) == 0xFF) {
            last -= 1;
        }
        const int64_t own = ip;
        const int64_t below = own - first + 1;
        const int64_t above = last - own + 1;
        // The larger distance to an edge, plus one. In a /24 with own host byte 10, first is 1 and
        // last is 254, so below is 10, above is 245 and k runs from 1 to 244, which just reaches
        // 254.
        const int64_t reach = below > above ? below : above;
        for (int64_t k = 1; k < reach; ++k) {
            // Nearest neighbours come first, above before below: 11, 9, 12, 8 and so on. Since k
            // starts at 1, the adapter's own address is left out, and the range test drops the
            // side that has run out.
            for (const int64_t candidate : {own + k, own - k}) {
                if (candidate >= first && candidate <= last && (candidate & 0xFF) != 0
                    && (candidate & 0xFF) != 0xFF) {
                    out.emplace_back(ipv4IntToText(static_cast<uint32_t>(candidate)));
                }
            }
        }
    }
}

// Puts the first number in the lowest byte, so "1.2" gives 1 + 2 * 256 = 513. Fewer than four
// numbers are accepted, as is trailing white space, but not leading. Bad text gives 0, which a
// caller cannot tell from an all-zero address.
uint32_t ipv4TextToInt(const char* text)
{
    if (text == nullptr) {
        return 0;
    }
    uint32_t result = 0;
    const char* p = text;
    for (int index = 0; index < 4; ++index) {
        if (*p < '0' || *p > '9') {
            return 0; // an empty number
        }
        unsigned value = 0;
        int digits = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + static_cast<unsigned>(*p - '0');
            if (++digits > 3 || value > 255) {
                return 0;
            }
            ++p;
        }
        result |= value << (8 * index);
        // Stops at the end of the number or after the fourth; whatever remains must be white
        // space, so a fifth group makes the result 0.
        if (*p != '.' || index == 3) {
            break;
        }
        ++p;
    }
    while (*p != '\0') {
        if (!std::isspace(static_cast<unsigned char>(*p))) {
            return 0;
        }
        ++p;
    }
    return result;
}

// Expects the first number in the highest byte, the reverse of ipv4TextToInt(). The buffer just
// fits the longest text, 15 characters and the terminator, and the next call on the same thread
// overwrites it, so callers copy the result.
const char* ipv4IntToText(uint32_t address)
{
    // Per thread: the sweep and the discovery format addresses on their own threads.
    thread_local char text[16];
    std::snprintf(text, sizeof(text), "%u.%u.%u.%u", (address >> 24) & 0xFF, (address >> 16) & 0xFF,
                  (address >> 8) & 0xFF, address & 0xFF);
    return text;
}

bool isValidIPAddress(const std::string& text)
{
    int groups = 0;
    int digits = 0;
    unsigned value = 0;
    for (const char c : text) {
        if (c == '.') {
            if (digits == 0) {
                return false; // an empty group: leading, doubled or trailing dot
            }
            ++groups;
            digits = 0;
            value = 0;
        } else if (c >= '0' && c <= '9') {
            if (++digits > 3) {
                return false;
            }
            value = value * 10 + static_cast<unsigned>(c - '0');
            if (value > 255) {
                return false;
            }
        } else {
            return false;
        }
    }
    // groups counts dots, so the last number has to be checked here: "1.2.3." has three dots but
    // no digits after the last, and fails. Empty text fails too.
    return groups == 3 && digits > 0;
}

} // namespace NSUI
