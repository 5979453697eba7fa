// dcmStoreService: the receiving server behind dcmServer. A few acceptor
// threads take turns accepting connections; each reads one association
// request (for at most the ACSE timeout, so a silent or garbling peer holds
// one acceptor that long while the others go on), turns it away when the
// pool is full, and otherwise hands it to a thread of its own. An
// association may echo and store; each instance is written as received into a
// temporary file in the root's ".incoming" folder, described with
// dcmServer::makeStoreRecord, renamed into its series folder, answered with
// success at once (its write to disk begun, not waited for: the study
// database syncs a batch's files before it commits their rows) and only then
// reported as message 3. An instance that does not fit on the disk is read to
// its end, answered "out of resources" (0xA700) and the association goes on.
// Owner: dcmServer, from BeginDicomServer to StopDicomServer.
// Threads: start() and stop() from the owner's thread; the rest on its own.
#pragma once

#include "dcmNetworkTimeouts.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct T_ASC_Association;
struct T_ASC_Network;

namespace dcmSDK {

class dcmAbortSwitch;
class dcmConnectionLayer;
class dcmInstanceFile;

class dcmStoreService
{
public:
    struct Settings
    {
        int port = 0; // 0: any free port (see getPort)
        // No AE title: every calling and called title is served.
        std::string root; // ends with "/"
        int poolSize = 16;
        dcmNetworkTimeouts timeouts;
    };

    explicit dcmStoreService(const Settings& settings);
    ~dcmStoreService();
    dcmStoreService(const dcmStoreService&) = delete;
    dcmStoreService& operator=(const dcmStoreService&) = delete;

    // Binds the port and starts listening; false with the reason in error.
    bool start(std::string& error);
    // The port actually bound (the configured one, or the free one for 0).
    int getPort() const { return _boundPort; }
    // Cuts every association, stops listening and joins every thread.
    void stop();

private:
    struct Worker
    {
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void listen();
    void reapWorkers(bool all);
    void negotiate(T_ASC_Association* association);
    void serve(T_ASC_Association* association);
    // False when the association is lost (the caller aborts it).
    bool store(T_ASC_Association* association, unsigned char presentationId, const void* request);
    // A new file in the root's temporary folder (made again when missing).
    std::unique_ptr<dcmInstanceFile> createTemporary();

    const Settings _settings;
    std::shared_ptr<dcmAbortSwitch> _abortSwitch;
    std::unique_ptr<dcmConnectionLayer> _layer;
    T_ASC_Network* _network = nullptr;
    int _boundPort = 0;
    std::atomic<bool> _stopping{false};
    std::atomic<unsigned long> _fileCounter{0};
    std::vector<std::thread> _acceptors;
    std::mutex _workersMutex; // guards _workers
    std::list<std::unique_ptr<Worker>> _workers;
};

} // namespace dcmSDK
