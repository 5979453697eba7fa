/*
 * Splits a node address into title and host, joins the two again and reads a port from text,
 * keeping no state between calls.
 */
#include "dcmNodeAddress.h"

namespace dcmSDK {

dcmNodeAddress dcmNodeAddress::parse(const std::string& text)
{
    dcmNodeAddress address;
    const size_t at = text.find('@');
    const std::string title = at == std::string::npos ? std::string() : text.substr(0, at);
    // "PACS@store" gives title "PACS" and host "store", while "@store" has an empty title and
    // stays whole as the host.
    if (title.empty() || title.size() > kMaxTitleLength || title.find_first_of(" \\\t") != std::string::npos) {
        address.host = text;
        return address;
    }
    address.title = title;
    address.host = text.substr(at + 1);
    return address;
}

int dcmNodeAddress::portNumber(const std::string& text)
{
    // Five digits at most keep std::stoi from overflowing; "99999" gets past this line and becomes
    // 0 at the range check.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    const int port = std::stoi(text);
    return port <= 65535 ? port : 0;
}

std::string dcmNodeAddress::join(const std::string& title, const std::string& host)
{
    return title.empty() ? host : title + "@" + host;
}

} // namespace dcmSDK
