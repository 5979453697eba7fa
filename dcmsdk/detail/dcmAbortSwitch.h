// dcmAbortSwitch: the open sockets of one network object's associations, so
// that stop() can cut them from another thread: a shut-down socket makes the
// association's blocked read or write fail at once, whatever DCMTK waits for.
// A socket that joins after trip() is shut at once. reset() arms the switch
// again for the object's next task.
// Owner: shared by the object and the connections its transport layer makes.
// Threads: any.
#pragma once

#include <mutex>
#include <set>

namespace dcmSDK {

class dcmAbortSwitch
{
public:
    void add(int socket);
    // Called before the socket is closed, so trip() never touches a number
    // that the system has handed to another file.
    void remove(int socket);
    void trip();
    void reset();
    bool isTripped() const;

private:
    mutable std::mutex _mutex; // guards _sockets and _tripped
    std::set<int> _sockets;
    bool _tripped = false;
};

} // namespace dcmSDK
