// dcmThreadName: names the calling thread (seen in debuggers and top).
// Threads: any; names only the caller.
#pragma once

namespace dcmSDK {

class dcmThreadName
{
public:
    // At most 15 characters are kept.
    static void set(const char* name);
};

} // namespace dcmSDK
