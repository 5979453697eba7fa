// dcmLibrary: the library's process-wide state: DCMTK's decoders (registered
// once, on first use, by whichever thread comes first), our JPEG 2000 decoder,
// DCMTK's log routed to the log hook, and the store of tag-list records.
// dcmsdk_destroy releases all of it at exit, after every user has stopped; a
// later use starts it again.
// Threads: any; start() and destroy() serialise on one mutex.
#pragma once

namespace dcmSDK {

class dcmLibrary
{
public:
    // Idempotent; every entry point of the library calls it first.
    static void start();
    static void destroy();
    static bool isStarted();
};

// Releases the library's global state; call at exit after the services.
void dcmsdk_destroy();

} // namespace dcmSDK
