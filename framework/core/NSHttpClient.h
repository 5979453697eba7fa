// NSHttpClient: the process's one HTTP client. Callers hand it requests and
// return at once; one worker thread performs them strictly one after another
// in the order they were sent, and each finished exchange goes back to the
// main loop, where the request's callback runs, but only while the request
// still has an owner. An owner that goes away cancels its requests: queued
// ones are dropped, undelivered replies are dropped, and the one in flight
// loses its owner and callback, so its reply is thrown away when it ends.
//
// Owner: the singleton, made by the first getInstance() and ended by
// destroyInstance(), which the process also runs at exit.
//
// Threads: getInstance, destroyInstance, send, cancelRequestsForOwner and the
// timeout setter on the main loop; the worker runs only the transfers and
// never calls back into callers. Lock order: _requestLock before _responseLock
// (only cancellation and shutdown hold both); the worker never holds both.
//
// Only http and https addresses are fetched, also as redirect targets; any
// other scheme fails the exchange before anything is read. A reply body past
// its request's bound (NSHttpRequest::getMaxBodyBytes) ends the exchange as a
// failure, so no server can fill memory or the disk; nothing a transfer
// throws leaves the worker.
//
// Shutdown is defined: destroyInstance() puts a sentinel at the head of the
// queue, makes libcurl's progress callback abort the transfer in flight, joins
// the worker and only then frees the queues, so nothing is left inside libcurl
// or on the client's locks when static destructors run.
#pragma once

#include "NSHttpRequest.h"
#include "NSHttpResponse.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace NSUI {

class NSHttpClient
{
public:
    static constexpr int kDefaultConnectTimeoutSeconds = 5;
    static constexpr int kDefaultTimeoutSeconds = 60;
    // Downloads into a file have no whole-exchange limit: they fail when no
    // byte came for this long.
    static constexpr int kDefaultDownloadStallSeconds = 30;
    // Redirects a following request takes before it fails: a redirect loop
    // ends at once instead of running to the transfer timeout.
    static constexpr int kMaxRedirects = 20;

    // Made on first use; sets libcurl up (once, on this thread) but starts
    // no thread.
    static NSHttpClient* getInstance();
    // Stops the worker (aborting the transfer in flight), drops every queued
    // request and undelivered reply, and forgets the singleton. Nothing when
    // there is none.
    static void destroyInstance();
    // Null when no client exists: nothing can be pending then.
    static NSHttpClient* getInstanceIfExists();

    // Queues the request (retained until its reply is delivered or dropped)
    // and starts the worker on first use. Callers release their own reference
    // afterwards.
    void send(NSHttpRequest* request);
    void cancelRequestsForOwner(void* owner);

    // Seconds allowed to connect and for the whole exchange (downloads into a
    // file: without a byte); the next transfer uses them.
    void setTimeouts(int connectTimeoutSeconds, int timeoutSeconds);
    int getConnectTimeoutSeconds() const { return _connectTimeoutSeconds.load(); }
    int getTimeoutSeconds() const { return _timeoutSeconds.load(); }
    void setDownloadStallSeconds(int seconds) { _downloadStallSeconds = seconds; }
    int getDownloadStallSeconds() const { return _downloadStallSeconds.load(); }

    bool isWorkerRunning() const { return _worker.joinable(); }

    virtual ~NSHttpClient();

private:
    NSHttpClient();
    NSHttpClient(const NSHttpClient&) = delete;
    NSHttpClient& operator=(const NSHttpClient&) = delete;

    bool startWorker();
    void stopWorker();
    void networkThread();
    void performRequest(NSHttpRequest* request, NSHttpResponse* response);
    // Main loop: delivers the oldest queued reply, if any.
    void dispatchResponse();
    static void dispatchPending();

    std::atomic<int> _connectTimeoutSeconds{kDefaultConnectTimeoutSeconds};
    std::atomic<int> _timeoutSeconds{kDefaultTimeoutSeconds};
    std::atomic<int> _downloadStallSeconds{kDefaultDownloadStallSeconds};
    // Read by the progress callback of the transfer in flight.
    std::atomic<bool> _abortTransfers{false};
    bool _globalInitDone = false;

    NSHttpRequest* _sentinel; // owned; type NONE, queued only to stop the worker
    std::thread _worker;      // main loop only: started by send, joined by stopWorker
    bool _stopped = false;    // main loop only: no worker may start again

    // Each queued request and reply holds one reference, taken by send() and
    // by the worker that made the reply.
    std::mutex _requestLock; // guards _requestQueue, and _current when it is set
    std::condition_variable _wake; // with _requestLock: the queue is no longer empty
    std::deque<NSHttpRequest*> _requestQueue;
    std::mutex _responseLock; // guards _responseQueue, and _current when it is cleared
    std::deque<NSHttpResponse*> _responseQueue;
    // The request being performed, null between requests; cancellation reads
    // it holding both locks.
    NSHttpRequest* _current = nullptr;
};

} // namespace NSUI
