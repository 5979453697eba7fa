// dcmLibrary: the library's process-wide state: DCMTK's decoders (registered
// once, on first use, by whichever thread comes first), our JPEG 2000 decoder,
// DCMTK's log routed to the log hook, the store of tag-list records, and the
// network settings that DCMTK keeps process-wide (connect timeout, no host
// name lookups of peers).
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

    // Reads DCMTK's data dictionary on a thread of its own and returns at
    // once: the parse takes tens of milliseconds, which the program's launch
    // spends on its window meanwhile. The first use of the library then
    // finds it read, or waits for the rest of the parse under DCMTK's own
    // lock. The thread counts as a library user (waitForUsers waits for it).
    // Once per process; later calls do nothing. Logs nothing: start() still
    // reports a dictionary that could not be read.
    static void loadDictionaryInBackground();

    // DCMTK's TCP connect timeout, which is process-wide: every association
    // any object opens after the call waits at most this long for the peer's
    // port. start() sets defaultConnectSeconds.
    static constexpr int defaultConnectSeconds = 10;
    static void setConnectTimeout(int seconds);

    // Blocks until no dcmLibraryUser is alive. The exit calls it before
    // dcmsdk_destroy, so a background reader still inside DCMTK finishes
    // before the codecs it decodes with are deregistered.
    static void waitForUsers();
    static int userCount();
};

// Held by a thread of our own for as long as it may call into the library
// (a background tag reader, a PNG converter); construct it on that thread's
// start, or on the main loop before the thread starts.
class dcmLibraryUser
{
public:
    dcmLibraryUser();
    ~dcmLibraryUser();
    dcmLibraryUser(const dcmLibraryUser&) = delete;
    dcmLibraryUser& operator=(const dcmLibraryUser&) = delete;
};

// Releases the library's global state; call at exit after the services.
void dcmsdk_destroy();

} // namespace dcmSDK
