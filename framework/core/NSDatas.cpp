/*
 * Builds autoreleased data objects that act as their own HTTP owner, so that cancelling by that
 * owner reaches their requests.
 */
#include "NSDatas.h"

#include "NSHttpClient.h"

namespace NSUI {

NSDatas* NSDatas::create()
{
    auto* data = new NSDatas();
    if (!data->init()) {
        delete data;
        return nullptr;
    }
    data->autorelease();
    return data;
}

NSDatas::~NSDatas()
{
    // In a destructor this call runs NSDatas's own version, never a subclass's override.
    cancelRequests();
}

bool NSDatas::init()
{
    setHttpOwner(this);
    _updateInterval = 1;
    _updateCounter = 0;
    _callbackA = nullptr;
    _callbackB = nullptr;
    return true;
}

void NSDatas::cancelRequests()
{
    NSHttpClient* client = NSHttpClient::getInstanceIfExists();
    if (client != nullptr && getHttpOwner() != nullptr) {
        client->cancelRequestsForOwner(getHttpOwner());
    }
}

void NSDatas::update(float seconds)
{
}

} // namespace NSUI
