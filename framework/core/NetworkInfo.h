// This machine's network identity: host name, the first IPv4 address and mask
// of each adapter, every host address of the local subnets (what the LAN
// discovery and the DICOM echo sweep walk), and dotted IPv4 texts.
// Any thread may call these; the adapter source may be replaced (for tests)
// before other threads use it, and the replacement is read under a lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace NSUI {

// One network adapter as the system lists it, with its first IPv4 address
// and that address's mask as dotted texts.
struct NetworkAdapter
{
    std::string name;
    std::string address;
    std::string mask;
};

// What the system reports about the local network; a failed query leaves
// its found flag false.
struct LocalNetworkSnapshot
{
    bool adaptersFound = false;
    std::vector<NetworkAdapter> adapters; // in the system's order
    bool hostNameFound = false;
    std::string hostName;
};

using LocalNetworkSource = std::function<LocalNetworkSnapshot()>;

// Replaces the source that getLocalNetworkInfo asks (an empty function
// restores the system's own, getifaddrs and gethostname). Returns the previous.
LocalNetworkSource setLocalNetworkSource(LocalNetworkSource source);

// The system's own source: every interface that has an IPv4 address, in the
// order getifaddrs first names it, with its first IPv4 address and mask.
LocalNetworkSnapshot querySystemNetwork();

// The host name with the characters that would break JSON text removed
// (double quote, ":", "{", "}", "[", "]") and "," made "_"; "Win32" when the
// name cannot be had. The adapters' addresses and masks as comma-joined lists,
// without "127.0.0.1" and "0.0.0.0". All three start empty.
void getLocalNetworkInfo(std::string& hostName, std::string& ipList, std::string& maskList);

// Every other host address of the local subnets in dotted form, nearest to
// the own address first, alternating above and below. A single-address mask
// or a network of /9 or wider ends the list there (later adapters skipped).
void getLocalSubnetAddresses(std::vector<std::string>& out);

// Up to four dotted decimal numbers; the first goes to the lowest byte (the
// network-order value read as a little-endian integer). 0 when anything but
// white space follows the numbers, or a number is empty or above 255.
uint32_t ipv4TextToInt(const char* text);

// "a.b.c.d" from the highest byte of the host-order value down, in storage of
// the calling thread, valid until that thread's next call.
const char* ipv4IntToText(uint32_t address);

// Four numbers of one to three digits, each at most 255, joined by three dots.
bool isValidIPAddress(const std::string& text);

} // namespace NSUI
