// dcmAbortSwitch: the open sockets of one network object's associations, so
// that stop() can cut them from another thread. Sockets are shut for reading:
// the association's blocked or next read fails at once (EOF), whatever DCMTK
// waits for, and DCMTK ends on its regular error path. (Shutting writes too
// makes a write of an association request fail, and DCMTK 3.6.7 then leaks
// the request's buffer; a write blocked on a stalled peer still ends within
// the socket timeout.) A socket that joins after trip() is shut at once.
// reset() arms the switch again for the object's next task.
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
