/*
 * Turns the texts of a remote node's address into fields, counting null as empty; dcmNodeAddress
 * does the parsing.
 */
#include "dcmPeerAddress.h"

#include "dcmNodeAddress.h"


namespace dcmSDK {

dcmPeerAddress dcmPeerAddress::from(const char* ip, const char* port, const char* callingAe, const char* calledAe)
{
    const auto text = [](const char* value) { return std::string(value != nullptr ? value : ""); };
    dcmPeerAddress address;
    const dcmNodeAddress node = dcmNodeAddress::parse(text(ip));
    address.ip = node.host;
    address.port = dcmNodeAddress::portNumber(text(port));
    address.callingAe = text(callingAe).empty() ? "glenarch" : text(callingAe);
    // A title passed on its own wins over one written into the address.
    address.calledAe = text(calledAe).empty() ? node.calledTitle() : text(calledAe);
    return address;
}

std::string dcmPeerAddress::describe() const
{
    return calledAe + "@" + ip + ":" + std::to_string(port);
}

} // namespace dcmSDK
