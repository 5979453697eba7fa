// HttpTestServer: a small HTTP/1.1 server on 127.0.0.1 for tests of the HTTP
// client and of the services that talk to the online service. It binds port 0,
// records every request it reads (method, target, headers, body) and answers
// from a script the test sets per path: status, body, extra headers, a delay,
// a redirect, or a hold until the test releases it. Paths without a script
// get 404. Every answer closes its connection.
//
// Owner: one test. start() and stop() on the test's thread; the script, the
// record and the gate may be read and changed from any thread while it runs.
// Each connection is served on a thread of its own, all joined by stop().
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testing_support {

struct HttpTestRequest
{
    std::string method;
    std::string target; // as sent, query included
    std::string path;   // target without its query
    std::vector<std::pair<std::string, std::string>> headers; // in order, names as sent
    std::string body;   // de-chunked when sent chunked

    // The first header of that name (any case), "" when absent.
    std::string header(const std::string& name) const;
    size_t headerCount(const std::string& name) const;
    // The body read as Base64 text, as the online service's messages are.
    std::string decodedBody() const;
};

struct HttpTestReply
{
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    int delayMs = 0;
    // When set: status 301 with this Location, body and status ignored.
    std::string redirectTo;
    // Waits for releaseHeld() (or stop()) before answering.
    bool held = false;
    // When set, the body is this chunk sent again and again, streamIntervalMs
    // apart, until streamBytes were sent (0: until the client goes or the
    // server stops), and body is ignored. Content-Length (streamBytes) is
    // announced only when announceLength is set.
    std::string streamChunk;
    int streamIntervalMs = 0;
    uint64_t streamBytes = 0;
    bool announceLength = false;
};

class HttpTestServer
{
public:
    using Handler = std::function<HttpTestReply(const HttpTestRequest&)>;

    HttpTestServer() = default;
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    // Binds 127.0.0.1 on a free port and starts accepting.
    ::testing::AssertionResult start();
    // Stops accepting, ends held and delayed answers without replying, joins
    // every thread. Safe to call twice.
    void stop();

    int port() const { return _port; }
    // "http://127.0.0.1:<port>" followed by the path.
    std::string url(const std::string& path) const;

    void setReply(const std::string& path, const HttpTestReply& reply);
    // The handler runs on the connection's thread for each request to path.
    void setHandler(const std::string& path, Handler handler);

    std::vector<HttpTestRequest> requests() const;
    size_t requestCount() const;
    ::testing::AssertionResult waitForRequests(size_t count, int timeoutMs) const;

    // Answers waiting at the gate right now.
    size_t heldCount() const;
    ::testing::AssertionResult waitForHeld(size_t count, int timeoutMs) const;
    // Lets every answer now waiting at the gate go; later held answers wait again.
    void releaseHeld();

private:
    void acceptLoop();
    void serveConnection(int fd);
    bool readRequest(int fd, HttpTestRequest& request);
    bool readMore(int fd, std::string& buffer);
    void streamBody(int fd, const HttpTestReply& reply);
    HttpTestReply replyFor(const HttpTestRequest& request);
    // False when stop() cut the wait short.
    bool waitAtGate();
    bool sleepUnlessStopped(int delayMs);
    void record(const HttpTestRequest& request);

    int _listenFd = -1;
    int _port = 0;
    std::atomic<bool> _stopping{false};
    std::thread _acceptThread;

    std::mutex _connectionsMutex; // guards _connections
    std::list<std::thread> _connections;

    mutable std::mutex _scriptMutex; // guards _replies, _handlers
    std::map<std::string, HttpTestReply> _replies;
    std::map<std::string, Handler> _handlers;

    // Lock order: _recordMutex is never held with another of these.
    mutable std::mutex _recordMutex; // guards _requests
    mutable std::condition_variable _recordChanged;
    std::vector<HttpTestRequest> _requests;

    mutable std::mutex _gateMutex; // guards _held, _gateGeneration
    mutable std::condition_variable _gateChanged;
    size_t _held = 0;
    unsigned long _gateGeneration = 0;
};

} // namespace testing_support
