/*
 * Serves scripted HTTP/1.1 answers on the loopback address and records what clients send. start()
 * runs an accept thread, which gives each connection a thread of its own; that thread reads one
 * request, records it, picks a reply by path, may wait at the gate or for a delay, answers and
 * closes. Scripts, records, the gate and the thread list each have their own mutex. The waiting
 * loops look at _stopping about every 20 ms, which lets stop() join the threads.
 */
#include "HttpTestServer.h"
#include "SocketSend.h"

#include "base/base64.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace testing_support {

namespace {

constexpr int kPollMs = 20;
// 64 MiB, the most readMore() lets one buffer hold; a request that goes beyond it is dropped
// without an answer.
constexpr size_t kMaxRequestBytes = 64u * 1024u * 1024u;

// Ignores case, for header names and for the values 100-continue and chunked. The sizes are
// compared first because std::equal() reads b as far as a is long.
bool sameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

std::string trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return "";
    }
    // For " 12 " first is 1 and last is 2, which gives two characters. For a lone carriage return
    // last is npos, and npos - 0 + 1 wraps to length 0, an empty result.
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

const char* reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

} // namespace

// Gives the first match; an absent header and an empty one both give "", and headerCount() tells
// them apart.
std::string HttpTestRequest::header(const std::string& name) const
{
    for (const auto& entry : headers) {
        if (sameName(entry.first, name)) {
            return entry.second;
        }
    }
    return "";
}

size_t HttpTestRequest::headerCount(const std::string& name) const
{
    return static_cast<size_t>(std::count_if(headers.begin(), headers.end(),
                                             [&name](const auto& entry) { return sameName(entry.first, name); }));
}

std::string HttpTestRequest::decodedBody() const
{
    return cocos2d::safeBase64DecodeString(body);
}

HttpTestServer::~HttpTestServer()
{
    stop();
}

::testing::AssertionResult HttpTestServer::start()
{
    if (_listenFd >= 0) {
        return ::testing::AssertionFailure() << "the test HTTP server was started twice";
    }
    _listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (_listenFd < 0) {
        return ::testing::AssertionFailure() << "cannot create the test HTTP server's socket: " << std::strerror(errno);
    }
    const int on = 1;
    ::setsockopt(_listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname() reads back for url(), so tests
    // running side by side do not collide.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (::bind(_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(_listenFd, 16) != 0 ||
        ::getsockname(_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Copied before close(), which may change errno.
        const std::string reason = std::strerror(errno);
        ::close(_listenFd);
        _listenFd = -1;
        return ::testing::AssertionFailure() << "cannot listen on 127.0.0.1 for the test HTTP server: " << reason;
    }
    _port = ntohs(address.sin_port);
    // Cleared before the thread starts, or acceptLoop() could end at once after an earlier stop().
    _stopping = false;
    _acceptThread = std::thread([this]() { acceptLoop(); });
    return ::testing::AssertionSuccess();
}

// A second call, or one without start(), returns at once. The order matters: the flag is raised
// and the gate woken, then the accept thread is joined so that no more connections are added. Only
// then is the listening socket closed, so that thread never polls a descriptor number given to
// something else. The connection threads are joined last.
void HttpTestServer::stop()
{
    if (_listenFd < 0) {
        return;
    }
    _stopping = true;
    {
        std::lock_guard<std::mutex> lock(_gateMutex);
        _gateChanged.notify_all();
    }
    if (_acceptThread.joinable()) {
        _acceptThread.join();
    }
    ::close(_listenFd);
    _listenFd = -1;
    std::list<std::thread> connections;
    {
        std::lock_guard<std::mutex> lock(_connectionsMutex);
        connections.swap(_connections);
    }
    for (std::thread& connection : connections) {
        connection.join();
    }
}

std::string HttpTestServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(_port) + path;
}

void HttpTestServer::setReply(const std::string& path, const HttpTestReply& reply)
{
    std::lock_guard<std::mutex> lock(_scriptMutex);
    // A path has either a reply or a handler, so the later call wins.
    _handlers.erase(path);
    _replies[path] = reply;
}

void HttpTestServer::setHandler(const std::string& path, Handler handler)
{
    std::lock_guard<std::mutex> lock(_scriptMutex);
    _replies.erase(path);
    _handlers[path] = std::move(handler);
}

std::vector<HttpTestRequest> HttpTestServer::requests() const
{
    std::lock_guard<std::mutex> lock(_recordMutex);
    return _requests;
}

size_t HttpTestServer::requestCount() const
{
    std::lock_guard<std::mutex> lock(_recordMutex);
    return _requests.size();
}

::testing::AssertionResult HttpTestServer::waitForRequests(size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(_recordMutex);
    if (_recordChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [this, count]() { return _requests.size() >= count; })) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "after " << timeoutMs << " ms the test HTTP server had received "
                                         << _requests.size() << " requests, not " << count;
}

size_t HttpTestServer::heldCount() const
{
    std::lock_guard<std::mutex> lock(_gateMutex);
    return _held;
}

::testing::AssertionResult HttpTestServer::waitForHeld(size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(_gateMutex);
    if (_gateChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [this, count]() { return _held >= count; })) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "after " << timeoutMs << " ms the test HTTP server held " << _held
                                         << " answers, not " << count;
}

void HttpTestServer::releaseHeld()
{
    std::lock_guard<std::mutex> lock(_gateMutex);
    // Frees the answers waiting now; one that reaches the gate later reads the new number and
    // waits for the next release.
    ++_gateGeneration;
    _gateChanged.notify_all();
}

void HttpTestServer::acceptLoop()
{
    while (!_stopping) {
        pollfd entry{_listenFd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, kPollMs);
        if (ready <= 0) {
            continue;
        }
        const int fd = ::accept4(_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        std::lock_guard<std::mutex> lock(_connectionsMutex);
        // Finished threads stay in the list until stop() joins them.
        _connections.emplace_back([this, fd]() { serveConnection(fd); });
    }
}

// Appends what one recv() brings. False means the client closed, the socket failed, the size limit
// was passed or the server is stopping, and readRequest() then gives the request up. A signal
// during poll() or recv() just starts another turn.
bool HttpTestServer::readMore(int fd, std::string& buffer)
{
    while (!_stopping) {
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, kPollMs);
        if (ready < 0 && errno != EINTR) {
            return false;
        }
        if (ready <= 0) {
            continue;
        }
        char chunk[16384];
        const ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0 || buffer.size() + static_cast<size_t>(n) > kMaxRequestBytes) {
            return false;
        }
        buffer.append(chunk, static_cast<size_t>(n));
        return true;
    }
    return false;
}

// Reads the header block, then the body by chunks or by length; false leaves the connection to be
// closed unanswered. Bytes already received behind the blank line are kept in rest, as they belong
// to the body.
bool HttpTestServer::readRequest(int fd, HttpTestRequest& request)
{
    std::string buffer;
    size_t headerEnd = std::string::npos;
    while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
        if (!readMore(fd, buffer)) {
            return false;
        }
    }
    const std::string head = buffer.substr(0, headerEnd);
    std::string rest = buffer.substr(headerEnd + 4);

    size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const size_t firstSpace = requestLine.find(' ');
    const size_t secondSpace = requestLine.find(' ', firstSpace + 1);
    // GET /a?b=1 HTTP/1.1 has spaces at 3 and 10, which gives the target /a?b=1 and the path /a.
    // Without a first space, firstSpace + 1 wraps to 0 and the second search fails as well.
    if (firstSpace == std::string::npos || secondSpace == std::string::npos) {
        return false;
    }
    request.method = requestLine.substr(0, firstSpace);
    request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    request.path = request.target.substr(0, request.target.find('?'));
    while (lineEnd != std::string::npos) {
        const size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
            request.headers.emplace_back(line.substr(0, colon), trim(line.substr(colon + 1)));
        }
    }

    // A client that sends this may hold its body back until the interim answer, so that goes out
    // before the body is read.
    if (sameName(request.header("Expect"), "100-continue")) {
        sendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n");
    }

    if (sameName(request.header("Transfer-Encoding"), "chunked")) {
        for (;;) {
            size_t sizeEnd;
            while ((sizeEnd = rest.find("\r\n")) == std::string::npos) {
                if (!readMore(fd, rest)) {
                    return false;
                }
            }
            const size_t chunkSize = std::strtoul(rest.substr(0, sizeEnd).c_str(), nullptr, 16);
            // Waits for the size line, the data and the line end behind it. For a chunk of size 5
            // holding hello, sizeEnd is 1 and ten bytes are needed: 1 + 2 + 5 + 2. The closing
            // chunk of size 0 needs five.
            while (rest.size() < sizeEnd + 2 + chunkSize + 2) {
                if (!readMore(fd, rest)) {
                    return false;
                }
            }
            request.body.append(rest, sizeEnd + 2, chunkSize);
            rest.erase(0, sizeEnd + 2 + chunkSize + 2);
            if (chunkSize == 0) {
                return true;
            }
        }
    }

    const std::string lengthText = request.header("Content-Length");
    const size_t length = lengthText.empty() ? 0 : std::strtoul(lengthText.c_str(), nullptr, 10);
    while (rest.size() < length) {
        if (!readMore(fd, rest)) {
            return false;
        }
    }
    request.body = rest.substr(0, length);
    return true;
}

HttpTestReply HttpTestServer::replyFor(const HttpTestRequest& request)
{
    // Copied under the lock but called after its release, so a handler may script other paths, or
    // take its time, without blocking on _scriptMutex.
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(_scriptMutex);
        const auto reply = _replies.find(request.path);
        if (reply != _replies.end()) {
            return reply->second;
        }
        const auto found = _handlers.find(request.path);
        if (found != _handlers.end()) {
            handler = found->second;
        }
    }
    if (handler) {
        return handler(request);
    }
    HttpTestReply missing;
    missing.status = 404;
    missing.body = "no reply scripted for " + request.path;
    return missing;
}

void HttpTestServer::record(const HttpTestRequest& request)
{
    std::lock_guard<std::mutex> lock(_recordMutex);
    _requests.push_back(request);
    _recordChanged.notify_all();
}

// The generation is read and _held raised under one lock, so once waitForHeld() has seen this
// answer, releaseHeld() is sure to free it: with 3 read here, the release makes it 4. False means
// the server is stopping, and then nothing is sent.
bool HttpTestServer::waitAtGate()
{
    std::unique_lock<std::mutex> lock(_gateMutex);
    const unsigned long generation = _gateGeneration;
    ++_held;
    _gateChanged.notify_all();
    // Polls the stop flag too: stop() sets it without this lock.
    while (!_stopping && _gateGeneration == generation) {
        _gateChanged.wait_for(lock, std::chrono::milliseconds(kPollMs));
    }
    --_held;
    _gateChanged.notify_all();
    return !_stopping;
}

bool HttpTestServer::sleepUnlessStopped(int delayMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
    while (!_stopping && std::chrono::steady_clock::now() < deadline) {
        // Short slices let stop() cut in. A delay of 50 takes about three sleeps of 20, so it can
        // run over by part of a slice.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(delayMs, kPollMs)));
    }
    return !_stopping;
}

// Needs a chunk that is not empty, or sent would never grow; serveConnection() sees to that. With
// streamBytes 0 it goes on until a send fails or the server stops.
void HttpTestServer::streamBody(int fd, const HttpTestReply& reply)
{
    uint64_t sent = 0;
    while (!_stopping && (reply.streamBytes == 0 || sent < reply.streamBytes)) {
        std::string chunk = reply.streamChunk;
        if (reply.streamBytes != 0 && reply.streamBytes - sent < chunk.size()) {
            // Cuts the last chunk: 10 bytes in chunks of 4 go out as 4, 4 and 2.
            chunk.resize(static_cast<size_t>(reply.streamBytes - sent));
        }
        if (!sendAll(fd, chunk)) {
            return;
        }
        sent += chunk.size();
        if (reply.streamIntervalMs > 0 && !sleepUnlessStopped(reply.streamIntervalMs)) {
            return;
        }
    }
}

void HttpTestServer::serveConnection(int fd)
{
    HttpTestRequest request;
    if (readRequest(fd, request)) {
        // Recorded before the reply is chosen, so waitForRequests() also sees a request whose
        // answer is held.
        record(request);
        const HttpTestReply reply = replyFor(request);
        // The gate comes first, so the delay runs from the release.
        const bool answer = (!reply.held || waitAtGate()) && (reply.delayMs <= 0 || sleepUnlessStopped(reply.delayMs));
        if (answer) {
            // A redirect overrides the scripted status, body and stream.
            const int status = reply.redirectTo.empty() ? reply.status : 301;
            const std::string body = reply.redirectTo.empty() ? reply.body : "";
            std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) + "\r\n";
            const bool streamed = !reply.streamChunk.empty() && reply.redirectTo.empty();
            if (!streamed) {
                text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
            } else if (reply.announceLength) {
                text += "Content-Length: " + std::to_string(reply.streamBytes) + "\r\n";
            }
            // When no Content-Length was sent, the close is what ends the body for the client.
            text += "Connection: close\r\n";
            if (!reply.redirectTo.empty()) {
                text += "Location: " + reply.redirectTo + "\r\n";
            }
            for (const auto& header : reply.headers) {
                text += header.first + ": " + header.second + "\r\n";
            }
            if (!streamed) {
                text += "\r\n" + body;
                sendAll(fd, text);
            } else if (sendAll(fd, text + "\r\n")) {
                streamBody(fd, reply);
            }
        }
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

} // namespace testing_support
