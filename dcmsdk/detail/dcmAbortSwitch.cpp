/*
 * Keeps the sockets and the tripped flag under one mutex, so a socket is shut whether it joins
 * before or after the trip.
 */
#include "dcmAbortSwitch.h"

#include <sys/socket.h>

namespace dcmSDK {

void dcmAbortSwitch::add(int socket)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _sockets.insert(socket);
    if (_tripped)
        ::shutdown(socket, SHUT_RD);
}

void dcmAbortSwitch::remove(int socket)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _sockets.erase(socket);
}

void dcmAbortSwitch::trip()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _tripped = true;
    for (int socket : _sockets)
        ::shutdown(socket, SHUT_RD);
}

void dcmAbortSwitch::reset()
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Sockets already shut stay shut; clearing the flag only spares those added later.
    _tripped = false;
}

bool dcmAbortSwitch::isTripped() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _tripped;
}

} // namespace dcmSDK
