// test-labels: threads
#include "NSHttpClient.h"
#include "NSHttpRequest.h"
#include "NSHttpResponse.h"

#include "FileBytes.h"
#include "HeadlessDirector.h"
#include "HttpTestServer.h"
#include "SelfSignedHttpsServer.h"
#include "Waits.h"

#include "base/Scheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using NSUI::NSHttpClient;
using NSUI::NSHttpRequest;
using NSUI::NSHttpResponse;
using testing_support::HttpTestReply;
using testing_support::HttpTestServer;
using testing_support::SelfSignedHttpsServer;
using Type = NSHttpRequest::Type;

namespace {

// Upper bound in milliseconds for each wait on a reply or a held request. It sits well above the
// limits of one to five seconds that some tests set on the client, so the client's own timeout is
// reported before the wait gives up.
constexpr int kWaitMs = 15000;

using testing_support::readFile;

// A copy of what the tests check, taken while the callback runs. Assertions made later read this
// copy and so do not depend on the request or the response still being alive.
struct Delivery
{
    std::string tag;
    bool succeeded = false;
    // The tests expect -1 where no HTTP status was obtained, as with a refused port or a timeout.
    // A failed exchange that did get a status keeps it, such as 404, or 301 for a redirect that
    // was not followed.
    int code = 0;
    std::string body;
    std::string headerText;
    std::string errorText;
    std::string fileContents; // POST_TO_FILE: the file as it stands when the callback runs
    bool fromTheClient = false;
};

// An owner of requests that records every reply delivered to it.
class Recorder
{
public:
    // Returns a request that carries the creator's reference, which send() gives up. The callback
    // captures this recorder, so the recorder must outlive the delivery or be cancelled first. Its
    // address is also the owner, the value that cancelRequestsForOwner() is called with.
    NSHttpRequest* make(Type type, const std::string& url, const std::string& tag)
    {
        auto* request = new NSHttpRequest();
        request->setType(type);
        request->setUrl(url);
        request->setTag(tag);
        request->setOwner(this);
        request->setCallback([this](NSHttpClient* client, NSHttpResponse* response) { record(client, response); });
        return request;
    }

    // Takes over the reference from make(): the caller must not touch the request afterwards
    // unless it called retain() before. The release comes after the client's send(), since
    // releasing first could destroy the request before the client has seen it.
    void send(NSHttpRequest* request)
    {
        NSHttpClient::getInstance()->send(request);
        request->release();
    }

    void send(Type type, const std::string& url, const std::string& tag) { send(make(type, url, tag)); }

    // Lists the tags in the order of delivery, so that one comparison with an expected list finds
    // a missing, doubled or misplaced reply.
    std::vector<std::string> tags() const
    {
        std::vector<std::string> result;
        for (const Delivery& delivery : deliveries) {
            result.push_back(delivery.tag);
        }
        return result;
    }

    std::vector<Delivery> deliveries;

private:
    // Copies the reply and appends it as the last step, so a test waiting for the number of
    // deliveries to grow finds a complete entry. The list has no lock, because replies are
    // delivered from the main loop that the test itself runs.
    void record(NSHttpClient* client, NSHttpResponse* response)
    {
        Delivery delivery;
        const NSHttpRequest* request = response->getRequest();
        delivery.tag = request->getTag();
        delivery.succeeded = response->isSucceeded();
        delivery.code = response->getResponseCode();
        delivery.body = response->getBodyText();
        // Assigning from a byte range keeps zero bytes, at which a conversion through a C string
        // would stop.
        delivery.headerText.assign(response->getHeaderBytes().begin(), response->getHeaderBytes().end());
        delivery.errorText = response->getErrorText();
        // The file is read here and not in the test body, because this shows what an owner would
        // find at the moment it is told of the reply.
        if (request->getType() == Type::POST_TO_FILE) {
            delivery.fileContents = readFile(request->getDownloadPath());
        }
        delivery.fromTheClient = client == NSHttpClient::getInstance();
        deliveries.push_back(delivery);
    }
};

// Gives each test its own server, temporary folder and director. The client is a singleton that
// outlives a single test, so TearDown() has to put its settings back and wait until its queue has
// run empty.
class NSHttpClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        HttpTestReply drained;
        drained.body = "drained";
        server.setReply("/drain", drained);
        // mkdtemp() replaces the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/nshttpclient-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
    }

    void TearDown() override
    {
        // The limits are restored before the drain, so that the drain request runs under the
        // defaults and no shortened limit reaches the next test.
        NSHttpClient::getInstance()->setTimeouts(NSHttpClient::kDefaultConnectTimeoutSeconds,
                                                 NSHttpClient::kDefaultTimeoutSeconds);
        NSHttpClient::getInstance()->setDownloadStallSeconds(NSHttpClient::kDefaultDownloadStallSeconds);
        // Held replies must be let go before the drain. Requests are performed one at a time, so a
        // transfer still held by the server would keep the drain request waiting behind it.
        server.releaseHeld();
        drain();
        std::filesystem::remove_all(folder);
    }

    // Requests are performed one at a time in order: once a request sent now
    // has been answered, every earlier transfer has ended.
    void drain()
    {
        Recorder last;
        last.send(Type::GET, server.url("/drain"), "drain");
        EXPECT_TRUE(director.waitUntil([&]() { return !last.deliveries.empty(); }, kWaitMs,
                                       "the reply to a request sent after all others"));
        // The recorder is about to go out of scope. If the wait above failed, its reply could
        // still arrive later and run a callback that points to a destroyed object; cancelling
        // prevents that.
        NSHttpClient::getInstance()->cancelRequestsForOwner(&last);
    }

    ::testing::AssertionResult waitForDeliveries(const Recorder& recorder, size_t count)
    {
        // Waits through the director, whose main loop delivers the replies. The condition is "at
        // least", so a test that cares about extra replies has to check the list itself, as the
        // order tests do with tags().
        return director.waitUntil([&]() { return recorder.deliveries.size() >= count; }, kWaitMs,
                                  std::to_string(count) + " replies to reach their owner");
    }

    // Counts what the server received for exactly this path. A result of zero shows that a request
    // was never performed, which the absence of a callback alone could not show.
    size_t requestsTo(const std::string& path) const
    {
        size_t count = 0;
        for (const auto& request : server.requests()) {
            count += request.path == path ? 1 : 0;
        }
        return count;
    }

    testing_support::HeadlessDirector director;
    HttpTestServer server;
    std::string folder;
};

// Each verb has its own path, status, header value and body text, so a reply that belonged to
// another verb would fail the comparison. The odd statuses 201 to 203 also show that success is
// not tied to 200.
TEST_F(NSHttpClientTest, EachVerbSendsItsMethodBodyAndHeadersAndReadsTheReply)
{
    struct Case
    {
        Type type;
        const char* method;
        // When false, the request is still given a body, and the server must see none.
        bool carriesBody;
        int status;
    };
    const Case cases[] = {
        {Type::GET, "GET", false, 200},
        {Type::POST, "POST", true, 201},
        {Type::PUT, "PUT", true, 202},
        {Type::DELETE, "DELETE", false, 203},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        const std::string path = std::string("/verb-") + c.method;
        HttpTestReply reply;
        reply.status = c.status;
        reply.body = std::string("reply to ") + c.method;
        reply.headers = {{"X-Reply", std::string("r-") + c.method}};
        server.setReply(path, reply);

        Recorder owner;
        NSHttpRequest* request = owner.make(c.type, server.url(path), std::string("tag-") + c.method);
        // The explicit length of 5 keeps the zero byte: built from the literal alone, the string
        // would end after "b". For GET the full body is "b", a zero byte, "dy-GET". A client that
        // measured bodies as C strings would send one byte.
        const std::string body = std::string("b\0dy-", 5) + c.method;
        request->setBody(body);
        request->addHeader(std::string("X-Probe: probe-") + c.method);
        request->addHeader("X-Second: two");
        // Comparing with the count before the send shows that exactly one request went out, and so
        // that the last entry in the server's log is the one under test.
        const size_t before = server.requestCount();
        owner.send(request);
        ASSERT_TRUE(waitForDeliveries(owner, 1));

        ASSERT_EQ(server.requestCount(), before + 1);
        const auto seen = server.requests().back();
        EXPECT_EQ(seen.method, c.method);
        EXPECT_EQ(seen.path, path);
        EXPECT_EQ(seen.header("X-Probe"), std::string("probe-") + c.method);
        EXPECT_EQ(seen.header("X-Second"), "two");
        EXPECT_EQ(seen.body, c.carriesBody ? body : "");

        const Delivery& got = owner.deliveries.front();
        EXPECT_EQ(got.tag, std::string("tag-") + c.method);
        EXPECT_TRUE(got.succeeded);
        EXPECT_EQ(got.code, c.status);
        EXPECT_EQ(got.body, reply.body);
        EXPECT_NE(got.headerText.find(std::string("X-Reply: r-") + c.method), std::string::npos) << got.headerText;
        EXPECT_EQ(got.errorText, "");
        EXPECT_TRUE(got.fromTheClient);
    }
}

// Addresses come from server replies and web pages: nothing but http and
// https is fetched, directly or through a redirect.
TEST_F(NSHttpClientTest, OnlyHttpAndHttpsAddressesAreFetched)
{
    const std::string secret = folder + "/secret.txt";
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // request refers to it.
    std::ofstream(secret) << "local secret";
    // Stands for an ftp server: it only counts who connects.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(listener, 0);
    // The port stays zero, so the system picks a free one; getsockname() then reads it back for
    // the ftp address.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string ftp = "ftp://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x";

    HttpTestReply toFile;
    toFile.redirectTo = "file://" + secret;
    server.setReply("/to-file", toFile);
    HttpTestReply toFtp;
    toFtp.redirectTo = ftp;
    server.setReply("/to-ftp", toFtp);
    // Short, so that a client that does connect gives up soon.
    NSHttpClient::getInstance()->setTimeouts(2, 2);

    struct Case
    {
        const char* tag;
        std::string url;
    };
    const Case cases[] = {
        {"file", "file://" + secret},
        {"ftp", ftp},
        {"redirect to file", server.url("/to-file")},
        {"redirect to ftp", server.url("/to-ftp")},
    };
    Recorder owner;
    for (const Case& c : cases) {
        owner.send(Type::GET, c.url, c.tag);
    }
    ASSERT_TRUE(waitForDeliveries(owner, 4));
    for (const Delivery& got : owner.deliveries) {
        SCOPED_TRACE(got.tag);
        EXPECT_FALSE(got.succeeded);
        EXPECT_EQ(got.body.find("local secret"), std::string::npos) << got.body;
        // The text tells a refusal of the scheme apart from a connection that was tried and
        // failed. Without this check, a client that did try ftp and timed out would also count as
        // failed.
        EXPECT_NE(got.errorText.find("not supported or disabled"), std::string::npos) << got.errorText;
    }
    // The system completes connections into the listen backlog without an accept() call, so an
    // earlier attempt would still be found here. The socket is non-blocking: with nobody waiting,
    // accept() returns -1 at once instead of hanging the test.
    EXPECT_LT(::accept(listener, nullptr, nullptr), 0) << "the client connected to the ftp address";
    ::close(listener);
}

// setBody() is not called at all. The explicit Content-Length of 0 shows that the end of the empty
// body is announced to the server, and that the request is not sent chunked or without a length.
TEST_F(NSHttpClientTest, PostWithEmptyBodySendsAZeroLengthBody)
{
    server.setReply("/empty", HttpTestReply{});
    Recorder owner;
    owner.send(Type::POST, server.url("/empty"), "empty");
    ASSERT_TRUE(waitForDeliveries(owner, 1));

    const auto seen = server.requests().back();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.header("Content-Length"), "0");
    EXPECT_EQ(seen.body, "");
    EXPECT_TRUE(owner.deliveries.front().succeeded);
}

// A type that does not follow redirects must report the 301 itself as a failure, and the target
// must see no request. PUT and POST_FORM are in that group, while DELETE and the other two POST
// kinds do follow.
TEST_F(NSHttpClientTest, RedirectsAreFollowedOnlyByTheTypesThatFollowThem)
{
    struct Case
    {
        Type type;
        const char* name;
        bool follows;
    };
    const Case cases[] = {
        {Type::GET, "get", true},           {Type::POST, "post", true},
        {Type::PUT, "put", false},          {Type::DELETE, "delete", true},
        {Type::POST_FORM, "form", false},   {Type::POST_TO_FILE, "file", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string moved = std::string("/moved-") + c.name;
        const std::string target = std::string("/target-") + c.name;
        HttpTestReply redirect;
        redirect.redirectTo = target;
        server.setReply(moved, redirect);
        HttpTestReply arrived;
        arrived.body = std::string("arrived at ") + target;
        server.setReply(target, arrived);

        Recorder owner;
        NSHttpRequest* request = owner.make(c.type, server.url(moved), c.name);
        // Body and download path are set whatever the type, which keeps the loop free of special
        // cases; only the form needs a part of its own.
        request->setBody("payload");
        if (c.type == Type::POST_FORM) {
            request->addFormText("field", "value");
        }
        const std::string file = folder + "/" + c.name + ".bin";
        request->setDownloadPath(file);
        owner.send(request);
        ASSERT_TRUE(waitForDeliveries(owner, 1));

        const Delivery& got = owner.deliveries.front();
        if (c.follows) {
            EXPECT_TRUE(got.succeeded) << got.errorText;
            EXPECT_EQ(got.code, 200);
            EXPECT_EQ(requestsTo(target), 1u);
            // A download leaves its body in the file, so the text to compare comes from there, and
            // from the response for the other types.
            EXPECT_EQ(c.type == Type::POST_TO_FILE ? got.fileContents : got.body, arrived.body);
        } else {
            EXPECT_FALSE(got.succeeded);
            EXPECT_EQ(got.code, 301);
            EXPECT_EQ(requestsTo(target), 0u);
        }
    }
}

// The path redirects to itself, so only the client's limit can end the exchange. Memory replies
// and file downloads are both tried, as the limit must hold for each.
TEST_F(NSHttpClientTest, RedirectLoopFailsAtTheRedirectLimit)
{
    struct Case
    {
        Type type;
        const char* name;
    };
    const Case cases[] = {{Type::GET, "get"}, {Type::POST_TO_FILE, "file"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string loop = std::string("/loop-") + c.name;
        HttpTestReply again;
        again.redirectTo = loop;
        server.setReply(loop, again);

        Recorder owner;
        NSHttpRequest* request = owner.make(c.type, server.url(loop), c.name);
        request->setDownloadPath(folder + "/" + c.name + ".bin");
        owner.send(request);
        ASSERT_TRUE(waitForDeliveries(owner, 1)) << "a redirect loop ran on instead of failing";

        const Delivery& got = owner.deliveries.front();
        EXPECT_FALSE(got.succeeded);
        EXPECT_EQ(got.code, 301);
        EXPECT_NE(got.errorText.find("redirects"), std::string::npos) << got.errorText;
        // The first request is not a redirect, hence the extra one: a limit of 5 would give 6
        // requests to the path.
        EXPECT_EQ(requestsTo(loop), static_cast<size_t>(NSHttpClient::kMaxRedirects) + 1);
    }
}

// Three exchanges run through the same client: a transport failure, an HTTP failure and a success.
// Text left over from one would show up in the next. The indexes 0 to 2 below rely on replies
// arriving in send order.
TEST_F(NSHttpClientTest, ErrorTextBelongsToItsOwnExchange)
{
    // A port nobody listens on: a server that has come and gone.
    HttpTestServer gone;
    ASSERT_TRUE(gone.start());
    const std::string refusedUrl = gone.url("/nobody");
    const std::string refusedPort = std::to_string(gone.port());
    gone.stop();

    HttpTestReply missing;
    missing.status = 404;
    missing.body = "no such thing";
    server.setReply("/missing", missing);
    server.setReply("/fine", HttpTestReply{});

    Recorder owner;
    owner.send(Type::GET, refusedUrl, "refused");
    owner.send(Type::GET, server.url("/missing"), "missing");
    owner.send(Type::GET, server.url("/fine"), "fine");
    ASSERT_TRUE(waitForDeliveries(owner, 3));

    const Delivery& refused = owner.deliveries[0];
    EXPECT_FALSE(refused.succeeded);
    EXPECT_EQ(refused.code, -1);
    EXPECT_NE(refused.errorText.find(refusedPort), std::string::npos)
        << "libcurl's text names the port it could not reach: " << refused.errorText;

    const Delivery& notFound = owner.deliveries[1];
    EXPECT_FALSE(notFound.succeeded);
    EXPECT_EQ(notFound.code, 404);
    // A failed status does not discard the body: the owner can still read what the server said
    // about the error.
    EXPECT_EQ(notFound.body, "no such thing");
    // Here the transfer itself worked, so the text is formed from the status. The refused exchange
    // above carries libcurl's text instead.
    EXPECT_EQ(notFound.errorText, "HTTP status 404");

    const Delivery& fine = owner.deliveries[2];
    EXPECT_TRUE(fine.succeeded);
    EXPECT_EQ(fine.code, 200);
    EXPECT_EQ(fine.errorText, "");
}

// Compares the file as the callback saw it with what the server sent. A file still being written,
// or not yet flushed, would be too short at that moment.
TEST_F(NSHttpClientTest, DownloadWritesTheWholeFileBeforeTheCallbackRuns)
{
    std::string content;
    for (int i = 0; i < 1234; ++i) {
        // Gives the values 0 to 250 in a mixed order, such as 0, 7, 14, and 1 at i = 36. Zero
        // bytes and bytes above 127 are included, and the pattern repeats after 251 bytes, so lost
        // or shifted blocks of the usual power-of-two sizes do not go unnoticed.
        content.push_back(static_cast<char>((i * 7) % 251));
    }
    HttpTestReply reply;
    reply.body = content;
    server.setReply("/package", reply);

    Recorder owner;
    NSHttpRequest* request = owner.make(Type::POST_TO_FILE, server.url("/package"), "download");
    request->setBody("which=latest");
    request->setDownloadPath(folder + "/package.bin");
    owner.send(request);
    ASSERT_TRUE(waitForDeliveries(owner, 1));

    const Delivery& got = owner.deliveries.front();
    EXPECT_TRUE(got.succeeded) << got.errorText;
    EXPECT_EQ(got.code, 200);
    EXPECT_EQ(got.body, "") << "the body goes to the file only";
    EXPECT_EQ(got.fileContents, content);
    EXPECT_EQ(server.requests().back().method, "POST");
    EXPECT_EQ(server.requests().back().body, "which=latest");
}

// Covers a failure before the transfer, one reported by the server and one in reaching it. In each
// case the owner must still get a reply, with -1 as the code where there was no status.
TEST_F(NSHttpClientTest, DownloadFailuresAreReportedAsFailures)
{
    HttpTestReply missing;
    missing.status = 404;
    missing.body = "not here";
    server.setReply("/missing-package", missing);
    // This path would answer with success, so in the first case the download path is the sole
    // cause of failure.
    server.setReply("/package", HttpTestReply{});
    HttpTestServer gone;
    ASSERT_TRUE(gone.start());
    const std::string refusedUrl = gone.url("/package");
    gone.stop();

    struct Case
    {
        const char* name;
        std::string url;
        std::string path;
        int code;
        const char* errorText; // exact, or null for libcurl's own
    };
    const Case cases[] = {
        {"unopenable file", server.url("/package"), folder + "/no-such-folder/package.bin", -1,
         "cannot open download file"},
        {"status 404", server.url("/missing-package"), folder + "/missing.bin", 404, "HTTP status 404"},
        {"refused", refusedUrl, folder + "/refused.bin", -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder owner;
        NSHttpRequest* request = owner.make(Type::POST_TO_FILE, c.url, c.name);
        request->setDownloadPath(c.path);
        owner.send(request);
        ASSERT_TRUE(waitForDeliveries(owner, 1));
        const Delivery& got = owner.deliveries.front();
        EXPECT_FALSE(got.succeeded);
        EXPECT_EQ(got.code, c.code);
        if (c.errorText != nullptr) {
            EXPECT_EQ(got.errorText, c.errorText);
        } else {
            EXPECT_NE(got.errorText, "");
        }
    }
    // Zero here shows that the file is opened before the request is made. The refused address has
    // the same path but belongs to the other server, so it does not count.
    EXPECT_EQ(requestsTo("/package"), 0u) << "nothing is fetched when there is nowhere to write it";
}

// The file is added before the text. A client that grouped its parts by kind, with texts first,
// would fail the order checks on the positions below.
TEST_F(NSHttpClientTest, FormPostSendsItsPartsInOrder)
{
    const std::string file = folder + "/upload.txt";
    std::ofstream(file) << "file-contents-42";
    server.setReply("/upload", HttpTestReply{});

    Recorder owner;
    NSHttpRequest* request = owner.make(Type::POST_FORM, server.url("/upload"), "upload");
    request->addFormFile("picture", file, "text/plain");
    request->addFormText("uploadInfo", "info-7");
    owner.send(request);
    ASSERT_TRUE(waitForDeliveries(owner, 1));
    EXPECT_TRUE(owner.deliveries.front().succeeded) << owner.deliveries.front().errorText;

    const auto seen = server.requests().back();
    EXPECT_EQ(seen.method, "POST");
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix; the boundary after it may differ.
    EXPECT_EQ(seen.header("Content-Type").rfind("multipart/form-data; boundary=", 0), 0u)
        << seen.header("Content-Type");
    // The file is sent under its base name: the folder part of the local path does not go to the
    // server.
    const size_t filePart = seen.body.find("name=\"picture\"; filename=\"upload.txt\"");
    const size_t fileType = seen.body.find("Content-Type: text/plain");
    const size_t fileData = seen.body.find("file-contents-42");
    const size_t textPart = seen.body.find("name=\"uploadInfo\"");
    const size_t textData = seen.body.find("info-7");
    ASSERT_NE(filePart, std::string::npos) << seen.body;
    ASSERT_NE(textPart, std::string::npos) << seen.body;
    EXPECT_LT(filePart, fileType);
    EXPECT_LT(fileType, fileData);
    EXPECT_LT(fileData, textPart);
    EXPECT_LT(textPart, textData);
}

// The server would accept the upload, so the absent file is the cause of the failure. Its wording
// is left open, but the owner must get some text.
TEST_F(NSHttpClientTest, FormPostWithAnUnreadableFileFails)
{
    server.setReply("/upload", HttpTestReply{});
    Recorder owner;
    NSHttpRequest* request = owner.make(Type::POST_FORM, server.url("/upload"), "upload");
    request->addFormFile("picture", folder + "/absent.png", "image/png");
    owner.send(request);
    ASSERT_TRUE(waitForDeliveries(owner, 1));
    EXPECT_FALSE(owner.deliveries.front().succeeded);
    EXPECT_NE(owner.deliveries.front().errorText, "");
}

// Two owners send by turns, ten requests in all. Each must get its own replies in order, and the
// server must see them in order too.
TEST_F(NSHttpClientTest, RepliesArriveInSendOrder)
{
    const std::vector<std::string> tags = {"first", "second", "third", "fourth", "fifth"};
    HttpTestReply slowFirst;
    slowFirst.delayMs = 50; // the first is the slowest: order must not follow speed
    server.setReply("/first", slowFirst);
    for (size_t i = 1; i < tags.size(); ++i) {
        server.setReply("/" + tags[i], HttpTestReply{});
    }
    Recorder owner;
    Recorder other;
    for (const std::string& tag : tags) {
        owner.send(Type::POST, server.url("/" + tag), tag);
        other.send(Type::GET, server.url("/" + tag), "other-" + tag);
    }
    ASSERT_TRUE(waitForDeliveries(owner, tags.size()));
    ASSERT_TRUE(waitForDeliveries(other, tags.size()));
    EXPECT_EQ(owner.tags(), tags);

    std::vector<std::string> paths;
    for (const auto& request : server.requests()) {
        // One owner uses POST and the other GET on the same paths, so the method separates them in
        // the server's log. Dropping the leading slash turns "/first" into "first", ready to
        // compare with the tags.
        if (request.method == "POST") {
            paths.push_back(request.path.substr(1));
        }
    }
    EXPECT_EQ(paths, tags) << "the worker performs requests in the order they were sent";
}

TEST_F(NSHttpClientTest, CancellingAnOwnerDuringItsTransferSuppressesTheCallback)
{
    HttpTestReply held;
    held.held = true;
    held.body = "too late";
    server.setReply("/slow", held);

    Recorder owner;
    NSHttpRequest* request = owner.make(Type::GET, server.url("/slow"), "slow");
    request->retain(); // kept to see that the client lets go of it
    owner.send(request);
    // From here the request is known to be in transfer and no longer in the queue, which is the
    // case this test is about.
    ASSERT_TRUE(server.waitForHeld(1, kWaitMs));

    NSHttpClient::getInstance()->cancelRequestsForOwner(&owner);
    // The cancel takes effect on the request at once, without waiting for the transfer to end.
    EXPECT_EQ(request->getOwner(), nullptr);
    server.releaseHeld();
    // The drain shows that the worker has finished with the request; the extra steps let the main
    // loop run whatever was still handed to it.
    drain();
    director.step(5);

    EXPECT_TRUE(owner.deliveries.empty()) << "a cancelled owner got a reply";
    EXPECT_EQ(requestsTo("/slow"), 1u) << "the transfer in flight runs to its end";
    // The one reference left is the test's own from retain(), as Recorder::send() already gave up
    // the one from make().
    EXPECT_EQ(request->getReferenceCount(), 1u) << "the client still holds the cancelled request";
    request->release();
}

// The first request is held at the server and keeps the worker busy, so the other four are still
// queued at the cancel. Of b1, a1, b2, a2, b3 the queue must keep b1, b2, b3.
TEST_F(NSHttpClientTest, CancellingAnOwnerDropsItsQueuedRequestsAndKeepsOthersInOrder)
{
    HttpTestReply held;
    held.held = true;
    server.setReply("/hold", held);
    for (const char* path : {"/a1", "/a2", "/b2", "/b3"}) {
        server.setReply(path, HttpTestReply{});
    }
    Recorder cancelled;
    Recorder kept;
    kept.send(Type::GET, server.url("/hold"), "b1");
    cancelled.send(Type::GET, server.url("/a1"), "a1");
    kept.send(Type::GET, server.url("/b2"), "b2");
    cancelled.send(Type::POST, server.url("/a2"), "a2");
    kept.send(Type::GET, server.url("/b3"), "b3");
    ASSERT_TRUE(server.waitForHeld(1, kWaitMs));

    NSHttpClient::getInstance()->cancelRequestsForOwner(&cancelled);
    server.releaseHeld();
    ASSERT_TRUE(waitForDeliveries(kept, 3));

    EXPECT_TRUE(cancelled.deliveries.empty());
    EXPECT_EQ(kept.tags(), (std::vector<std::string>{"b1", "b2", "b3"}));
    // The last kept request was sent after both cancelled ones. Its reply has arrived, so their
    // turn has passed and the count can no longer grow.
    EXPECT_EQ(requestsTo("/a1") + requestsTo("/a2"), 0u) << "a cancelled queued request was still performed";
}

TEST_F(NSHttpClientTest, CancellingAnOwnerDropsItsUndeliveredReply)
{
    server.setReply("/quick", HttpTestReply{});
    Recorder owner;
    owner.send(Type::GET, server.url("/quick"), "quick");

    // The reply is queued for the main loop, which has not run yet.
    cocos2d::Scheduler* scheduler = director.scheduler();
    // This wait must not run the main loop: waitForDeliveries() would deliver the very reply that
    // has to be still pending when the owner is cancelled.
    ASSERT_TRUE(testing_support::eventually([&]() { return scheduler->getPendingFunctionCount() > 0; },
                                            "the worker's hand-over of the reply to the main loop", kWaitMs));

    NSHttpClient::getInstance()->cancelRequestsForOwner(&owner);
    director.step(5);
    EXPECT_TRUE(owner.deliveries.empty()) << "a reply queued before the cancel was delivered";
}

// The callback stays set and only the owner is removed, which shows that delivery depends on the
// owner and not on the callback.
TEST_F(NSHttpClientTest, ReplyWithoutOwnerIsNeverDelivered)
{
    server.setReply("/orphan", HttpTestReply{});
    Recorder owner;
    NSHttpRequest* request = owner.make(Type::GET, server.url("/orphan"), "orphan");
    request->setOwner(nullptr);
    owner.send(request);
    drain();
    director.step(5);
    EXPECT_EQ(requestsTo("/orphan"), 1u) << "the request is still performed";
    EXPECT_TRUE(owner.deliveries.empty());
}

TEST_F(NSHttpClientTest, CancellingBeforeAnythingWasSentStartsNothing)
{
    // Earlier tests may have left a client whose worker is already running, so the check needs a
    // fresh instance.
    NSHttpClient::destroyInstance();
    Recorder nobody;
    NSHttpClient::getInstance()->cancelRequestsForOwner(&nobody);
    EXPECT_FALSE(NSHttpClient::getInstance()->isWorkerRunning());
}

TEST_F(NSHttpClientTest, TransferTimeoutEndsASilentExchange)
{
    HttpTestReply held;
    held.held = true;
    server.setReply("/silent", held);
    // Five seconds to connect and one for the whole transfer. The server accepts the request and
    // then stays silent, so it is the second limit that ends the exchange.
    NSHttpClient::getInstance()->setTimeouts(5, 1);

    Recorder owner;
    owner.send(Type::GET, server.url("/silent"), "silent");
    ASSERT_TRUE(waitForDeliveries(owner, 1));
    const Delivery& got = owner.deliveries.front();
    EXPECT_FALSE(got.succeeded);
    EXPECT_EQ(got.code, -1);
    EXPECT_NE(got.errorText.find("timed out"), std::string::npos) << got.errorText;
}

// A server that streams without end (or more than the caller allows) fails
// the exchange at the bound instead of filling memory or the disk.
TEST_F(NSHttpClientTest, BodiesPastTheirBoundFailTheExchange)
{
    HttpTestReply endless;
    endless.streamChunk = std::string(64 * 1024, 'x');
    server.setReply("/endless", endless);
    HttpTestReply twoMegabytes;
    twoMegabytes.body = std::string(2 * 1024 * 1024, 'm');
    server.setReply("/two-megabytes", twoMegabytes);

    struct Case
    {
        const char* name;
        Type type;
        const char* path;
        uint64_t maxBytes; // 0: the type's default
        bool succeeds;
        uint64_t bound;
    };
    // The last two cases ask for the same 2097152 bytes: the default bound refuses them and a
    // bound of 8 MiB lets them through, so the bound belongs to the request. For the download, the
    // expected text names 3145728 bytes.
    const Case cases[] = {
        {"endless reply in memory", Type::GET, "/endless", 0, false, NSHttpRequest::kDefaultMaxBodyBytes},
        {"endless download to a file", Type::POST_TO_FILE, "/endless", 3 * 1024 * 1024, false, 3 * 1024 * 1024},
        {"two megabytes past the default", Type::POST, "/two-megabytes", 0, false, NSHttpRequest::kDefaultMaxBodyBytes},
        {"two megabytes under a raised bound", Type::POST, "/two-megabytes", 8 * 1024 * 1024, true, 8 * 1024 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder owner;
        NSHttpRequest* request = owner.make(c.type, server.url(c.path), c.name);
        request->setMaxBodyBytes(c.maxBytes);
        if (c.type == Type::POST_TO_FILE) {
            request->setDownloadPath(folder + "/endless.bin");
        }
        owner.send(request);
        ASSERT_TRUE(waitForDeliveries(owner, 1));
        const Delivery& got = owner.deliveries.front();
        EXPECT_EQ(got.succeeded, c.succeeds) << got.errorText;
        if (!c.succeeds) {
            EXPECT_EQ(got.errorText, "reply body larger than " + std::to_string(c.bound) + " bytes");
        }
        if (!c.succeeds) {
            EXPECT_EQ(got.body.size(), 0u) << "a cut-off body is not handed on";
        }
        // A failed download may leave part of the body in its file, but not more than the bound.
        // Replies kept in memory have no file, so their size here is zero.
        EXPECT_LE(got.fileContents.size(), c.bound);
    }
}

// A download into a file runs as long as bytes keep coming; only a stall ends
// it. Other exchanges keep their whole-transfer limit.
TEST_F(NSHttpClientTest, DownloadsFailOnAStallNotOnTheirLength)
{
    HttpTestReply slow;
    slow.streamChunk = std::string(2000, 's');
    slow.streamIntervalMs = 100;
    // 50000 bytes in chunks of 2000 make 25 chunks, 100 ms apart. That is longer than the
    // one-second limits set below, yet the pauses stay far shorter than a stall.
    slow.streamBytes = 50000; // two and a half seconds
    slow.announceLength = true;
    server.setReply("/slow", slow);
    HttpTestReply stalling;
    stalling.held = true;
    server.setReply("/stalling", stalling);
    NSHttpClient::getInstance()->setTimeouts(5, 1);
    NSHttpClient::getInstance()->setDownloadStallSeconds(1);

    struct Case
    {
        const char* name;
        Type type;
        const char* path;
        bool succeeds;
    };
    // The first two cases fetch the same slow reply: the download outlives the one-second transfer
    // limit, while the reply in memory is ended by it. The third gets no bytes at all and fails on
    // the stall.
    const Case cases[] = {
        {"slow download", Type::POST_TO_FILE, "/slow", true},
        {"slow reply in memory", Type::GET, "/slow", false},
        {"stalled download", Type::POST_TO_FILE, "/stalling", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder owner;
        NSHttpRequest* request = owner.make(c.type, server.url(c.path), c.name);
        request->setDownloadPath(folder + "/slow.bin");
        owner.send(request);
        ASSERT_TRUE(waitForDeliveries(owner, 1));
        const Delivery& got = owner.deliveries.front();
        EXPECT_EQ(got.succeeded, c.succeeds) << got.errorText;
        if (c.succeeds) {
            EXPECT_EQ(got.fileContents.size(), slow.streamBytes);
        }
    }
}

TEST_F(NSHttpClientTest, ShutdownAbortsTheTransferInFlightAndDropsTheQueue)
{
    HttpTestReply held;
    held.held = true;
    server.setReply("/slow", held);
    server.setReply("/queued", HttpTestReply{});
    Recorder owner;
    owner.send(Type::GET, server.url("/slow"), "slow");
    owner.send(Type::GET, server.url("/queued"), "queued");
    ASSERT_TRUE(server.waitForHeld(1, kWaitMs));

    // Should the client wait for the server's answer instead of aborting,
    // this lets it go, and the test says so.
    std::atomic<bool> shutdownDone{false};
    std::atomic<bool> watchdogReleased{false};
    // Polls every 5 ms, so it ends soon after the shutdown is reported. The flags are atomic
    // because this thread and the test thread both use them.
    std::thread watchdog([&]() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (!shutdownDone && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!shutdownDone) {
            watchdogReleased = true;
            server.releaseHeld();
        }
    });
    NSHttpClient::destroyInstance();
    // Must be set before the join, or the watchdog would run on to its deadline and report a
    // shutdown that waited.
    shutdownDone = true;
    watchdog.join();

    EXPECT_FALSE(watchdogReleased) << "shutting down waited for the server instead of aborting the transfer";
    // getInstance() is used elsewhere to obtain a client, so this check needs the call that can
    // return null.
    EXPECT_EQ(NSHttpClient::getInstanceIfExists(), nullptr);
    director.step(5);
    EXPECT_TRUE(owner.deliveries.empty());
    EXPECT_EQ(requestsTo("/queued"), 0u) << "a request queued behind the sentinel was performed";
}

TEST_F(NSHttpClientTest, CertificatesAreVerified)
{
    // Without these tools no HTTPS server can be set up, so the test is skipped and does not count
    // as a failure.
    if (::access("/usr/bin/openssl", X_OK) != 0 || ::access("/usr/bin/python3", X_OK) != 0) {
        GTEST_SKIP() << "openssl and /usr/bin/python3 are needed for an HTTPS server";
    }
    SelfSignedHttpsServer https;
    ASSERT_TRUE(https.start(folder));

    Recorder owner;
    owner.send(Type::GET, https.url("/login"), "login");
    ASSERT_TRUE(waitForDeliveries(owner, 1));
    const Delivery& got = owner.deliveries.front();
    EXPECT_FALSE(got.succeeded) << "a server with an unknown self-signed certificate was trusted";
    // The exchange ends while the secure connection is being set up, before any HTTP status
    // exists. The text below tells this apart from a server that could not be reached.
    EXPECT_EQ(got.code, -1);
    EXPECT_NE(got.errorText.find("certificate"), std::string::npos) << got.errorText;
}

} // namespace
