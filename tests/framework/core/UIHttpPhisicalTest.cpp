// test-labels: threads
#include "UIHttpPhisical.h"

#include "NSHttpClient.h"
#include "UIHttpResponse.h"

#include "FileBytes.h"
#include "HeadlessDirector.h"
#include "HttpTestServer.h"

#include "base/Ref.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using NSUI::NSHttpClient;
using NSUI::UIHttpPhisical;
using NSUI::UIHttpResponse;
using testing_support::HttpTestReply;
using testing_support::HttpTestRequest;
using testing_support::HttpTestServer;

namespace {

// Upper limit in milliseconds for each wait on the server or on the hook. A wait that runs out
// fails the test instead of hanging it.
constexpr int kWaitMs = 15000;
// Compared as a whole string, so the spelling and spacing of the charset part count too.
const std::string kJsonType = "application/json; charset=utf-8";

// Copy of the response fields, taken while the hook runs, so that tests can look at them later
// without keeping the response pointer.
struct Reply
{
    std::string tag;
    bool succeeded = false;
    int code = 0;
    std::string text;
};

// An object with the HTTP verbs whose hook writes into a list that outlives it.
class Probe : public cocos2d::Ref, public UIHttpPhisical
{
public:
    // Naming itself as owner is what lets replies reach the hook: with a null owner nothing is
    // delivered.
    explicit Probe(std::vector<Reply>* sink) : _sink(sink) { setHttpOwner(this); }

    void onHttpResponse(UIHttpResponse* response) override
    {
        _sink->push_back(
            {response->getTag(), response->isSucceeded(), response->getResponseCode(), response->getText()});
    }

private:
    std::vector<Reply>* _sink;
};

using testing_support::readFile;

class UIHttpPhisicalTest : public ::testing::Test
{
protected:
    // The server must run before addresses are asked of it, and "/ok" must have a reply in every
    // test because drain() requests it during TearDown.
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        server.setReply("/ok", okReply("fine"));
        // mkdtemp writes the chosen name over the six X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/uihttpphisical-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        // A new Ref starts with a count of one. The fixture holds that reference and gives it up
        // in TearDown, unless a test has already done so and left probe null.
        probe = new Probe(&replies);
    }

    // The order matters. A reply still held would block the single worker and make drain() run
    // into its time limit, so held replies go first. The probe is released before draining, and
    // the folder is removed only after draining, when no download can still be writing into it.
    void TearDown() override
    {
        server.releaseHeld();
        CC_SAFE_RELEASE_NULL(probe);
        drain();
        std::filesystem::remove_all(folder);
    }

    static HttpTestReply okReply(const std::string& body, int status = 200)
    {
        HttpTestReply reply;
        reply.status = status;
        reply.body = body;
        return reply;
    }

    // One worker performs requests in order: once this one is answered,
    // every earlier transfer has ended.
    void drain()
    {
        // A list of its own keeps the closing reply out of replies, whose size and order the tests
        // check.
        std::vector<Reply> last;
        Probe* closing = new Probe(&last);
        closing->httpGet(server.url("/ok"), "", "drain", "", "");
        // EXPECT rather than ASSERT, so that after a timeout the function goes on and still
        // releases the closing probe, before the local list it writes into is gone.
        EXPECT_TRUE(director.waitUntil([&]() { return !last.empty(); }, kWaitMs,
                                       "the reply to a request sent after all others"));
        closing->release();
    }

    ::testing::AssertionResult waitForReplies(size_t count)
    {
        // The count is the total since the test began, not the number of new replies. Loops
        // therefore note the size before sending and wait for that size plus one.
        return director.waitUntil([&]() { return replies.size() >= count; }, kWaitMs,
                                  std::to_string(count) + " replies to reach the hook");
    }

    // Valid only once the server has seen a request, since back() on an empty list is undefined.
    // Callers wait for a reply first.
    HttpTestRequest lastRequest() const { return server.requests().back(); }

    testing_support::HeadlessDirector director;
    HttpTestServer server;
    std::string folder;
    std::vector<Reply> replies;
    Probe* probe = nullptr;
};

TEST_F(UIHttpPhisicalTest, PostWithoutCredentialOrHeaderLineSendsOnlyTheJsonContentType)
{
    server.setReply("/service", okReply("eyJTdGF0dXMiOiIwIn0="));
    probe->httpPost(server.url("/service"), "eyJhIjoiMSJ9", "verCheck", "", "");
    ASSERT_TRUE(waitForReplies(1));

    const HttpTestRequest seen = lastRequest();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.body, "eyJhIjoiMSJ9");
    EXPECT_EQ(seen.decodedBody(), "{\"a\":\"1\"}");
    // The count catches a header sent twice, which comparing a single value could miss.
    EXPECT_EQ(seen.headerCount("Content-Type"), 1u);
    EXPECT_EQ(seen.header("Content-Type"), kJsonType);
    EXPECT_EQ(seen.headerCount("Authorization"), 0u);

    EXPECT_EQ(replies[0].tag, "verCheck");
    EXPECT_TRUE(replies[0].succeeded);
    EXPECT_EQ(replies[0].code, 200);
    // The hook gets the very characters the server sent: an encoded reply body is passed on
    // without being decoded.
    EXPECT_EQ(replies[0].text, "eyJTdGF0dXMiOiIwIn0=");
}

TEST_F(UIHttpPhisicalTest, CredentialGoesAsBasicAuthorizationBeforeTheContentType)
{
    struct Case
    {
        std::string credential;
        std::string expected;
    };
    // The lengths cover base64 with and without padding: three bytes give four characters, four
    // bytes give eight with "==" at the end. The last credential holds a two-byte UTF-8 letter and
    // shows that the bytes are encoded as they stand, without conversion to another character set.
    const Case cases[] = {
        {"abc", "Basic YWJj"},
        {"abcd", "Basic YWJjZA=="},
        {"user:p\xC3\xA4ss", "Basic dXNlcjpww6Rzcw=="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.credential);
        const size_t before = replies.size();
        probe->httpPost(server.url("/ok"), "{}", "login", c.credential, "");
        ASSERT_TRUE(waitForReplies(before + 1));
        const HttpTestRequest seen = lastRequest();
        EXPECT_EQ(seen.header("Authorization"), c.expected);
        EXPECT_EQ(seen.header("Content-Type"), kJsonType);
        // Each index ends at the last header of that name and stays 0 if there is none. A missing
        // header is caught by the value checks above, so this comparison only has to judge the
        // order.
        size_t authorization = 0;
        size_t contentType = 0;
        for (size_t i = 0; i < seen.headers.size(); ++i) {
            authorization = seen.headers[i].first == "Authorization" ? i : authorization;
            contentType = seen.headers[i].first == "Content-Type" ? i : contentType;
        }
        EXPECT_LT(authorization, contentType);
    }
}

TEST_F(UIHttpPhisicalTest, HeaderLineTakesThePlaceOfTheJsonContentType)
{
    // Any header line displaces the default, even one that has nothing to do with the content
    // type. A caller who passes a line and still needs a content type must name it in that line.
    probe->httpGet(server.url("/ok"), "", "get", "", "X-Client: glenarch");
    ASSERT_TRUE(waitForReplies(1));
    EXPECT_EQ(lastRequest().header("X-Client"), "glenarch");
    EXPECT_EQ(lastRequest().headerCount("Content-Type"), 0u);

    probe->httpPut(server.url("/ok"), "plain words", "put", "", "Content-Type: text/plain");
    ASSERT_TRUE(waitForReplies(2));
    EXPECT_EQ(lastRequest().headerCount("Content-Type"), 1u);
    EXPECT_EQ(lastRequest().header("Content-Type"), "text/plain");
}

TEST_F(UIHttpPhisicalTest, EachVerbUsesItsMethodAndOnlyPostAndPutSendTheBody)
{
    struct Case
    {
        const char* method;
        // The four verbs share one signature, which is what lets a single table drive them through
        // a member pointer.
        void (UIHttpPhisical::*verb)(const std::string&, const std::string&, const std::string&, const std::string&,
                                     const std::string&);
        bool sendsBody;
    };
    const Case cases[] = {
        {"GET", &UIHttpPhisical::httpGet, false},
        {"POST", &UIHttpPhisical::httpPost, true},
        {"PUT", &UIHttpPhisical::httpPut, true},
        {"DELETE", &UIHttpPhisical::httpDelete, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        const std::string path = std::string("/verb-") + c.method;
        // Status 201 instead of 200 shows that the server's own code is passed on and that success
        // is not limited to 200.
        server.setReply(path, okReply(std::string("answer-") + c.method, 201));
        const size_t before = replies.size();
        const std::string body = std::string("{\"k\":\"") + c.method + "\"}";
        (probe->*c.verb)(server.url(path), body, std::string("tag-") + c.method, "", "");
        ASSERT_TRUE(waitForReplies(before + 1));

        const HttpTestRequest seen = lastRequest();
        EXPECT_EQ(seen.method, c.method);
        EXPECT_EQ(seen.path, path);
        // A body is passed to all four verbs. GET and DELETE must drop it silently, so the server
        // sees an empty one.
        EXPECT_EQ(seen.body, c.sendsBody ? body : "");
        const Reply& got = replies.back();
        EXPECT_EQ(got.tag, std::string("tag-") + c.method);
        EXPECT_TRUE(got.succeeded);
        EXPECT_EQ(got.code, 201);
        EXPECT_EQ(got.text, std::string("answer-") + c.method);
    }
}

TEST_F(UIHttpPhisicalTest, AddressAndTagEndAtTheirFirstZeroByte)
{
    // The explicit lengths keep the zero byte inside the strings: 1 + 10 characters make 11, and 3
    // + 1 + 4 make 8. Built from a plain literal, each string would already end at the zero and
    // the test would prove nothing.
    probe->httpGet(server.url("/ok") + std::string("\0/elsewhere", 11), "", std::string("tag\0tail", 8), "", "");
    ASSERT_TRUE(waitForReplies(1));
    EXPECT_EQ(lastRequest().target, "/ok");
    EXPECT_EQ(replies[0].tag, "tag");
}

TEST_F(UIHttpPhisicalTest, UploadFormSendsTheFileThenUploadInfoWithoutHeaderLinesOfItsOwn)
{
    const std::string file = folder + "/shot.png";
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the upload reads it.
    std::ofstream(file, std::ios::binary) << "PNG-BYTES-31";
    server.setReply("/upload", okReply("stored"));
    probe->uploadForm("picture", "{\"note\":\"x\"}", file, "image/png", "upload", server.url("/upload"), "", "");
    ASSERT_TRUE(waitForReplies(1));

    const HttpTestRequest seen = lastRequest();
    EXPECT_EQ(seen.headerCount("Authorization"), 0u);
    EXPECT_EQ(seen.headerCount("Content-Type"), 1u);
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with". The
    // boundary itself is left open.
    EXPECT_EQ(seen.header("Content-Type").rfind("multipart/form-data; boundary=", 0), 0u);
    // The parts are located in the raw multipart body and then compared by position. The file part
    // carries just the last component of the path, although the full path was passed in.
    const size_t filePart = seen.body.find("name=\"picture\"; filename=\"shot.png\"");
    const size_t fileBytes = seen.body.find("PNG-BYTES-31");
    const size_t infoPart = seen.body.find("name=\"uploadInfo\"");
    const size_t infoText = seen.body.find("{\"note\":\"x\"}");
    ASSERT_NE(filePart, std::string::npos) << seen.body;
    ASSERT_NE(infoPart, std::string::npos) << seen.body;
    EXPECT_NE(seen.body.find("Content-Type: image/png"), std::string::npos);
    EXPECT_LT(filePart, fileBytes);
    EXPECT_LT(fileBytes, infoPart);
    EXPECT_LT(infoPart, infoText);
    EXPECT_EQ(replies[0].text, "stored");
    EXPECT_EQ(replies[0].tag, "upload");
}

TEST_F(UIHttpPhisicalTest, FailureTextStandsInForAnEmptyBody)
{
    // Starting a server and stopping it again yields a well-formed address on a port where nothing
    // should be listening, so the connection is refused.
    HttpTestServer gone;
    ASSERT_TRUE(gone.start());
    const std::string refusedUrl = gone.url("/x");
    gone.stop();
    server.setReply("/gone-with-body", okReply("the page is gone", 404));
    server.setReply("/gone-silently", okReply("", 404));

    probe->httpPost(refusedUrl, "{}", "refused", "", "");
    probe->httpPost(server.url("/gone-with-body"), "{}", "body", "", "");
    probe->httpPost(server.url("/gone-silently"), "{}", "silent", "", "");
    // The three requests are sent without waiting in between. The indexes below rely on the single
    // worker answering them in the order they were sent.
    ASSERT_TRUE(waitForReplies(3));

    EXPECT_FALSE(replies[0].succeeded);
    // With no HTTP status to report, the code is -1 and the text describes the connection error.
    EXPECT_EQ(replies[0].code, -1);
    EXPECT_NE(replies[0].text, "") << "a refused connection must say why";
    EXPECT_EQ(replies[1].code, 404);
    EXPECT_EQ(replies[1].text, "the page is gone");
    EXPECT_EQ(replies[2].code, 404);
    // The text is built from the status only because the body is empty; the 404 before it keeps
    // its own body.
    EXPECT_EQ(replies[2].text, "HTTP status 404");
}

// A reply is kept up to 1 MiB unless its tag was given a larger bound (the
// updater's manifest): past the bound it is a failed request.
TEST_F(UIHttpPhisicalTest, RepliesPastTheirTagsBoundFail)
{
    // 3 MiB is 3145728 bytes, which lies between the default bound of 1048576 and the 8388608 set
    // for "manifest". The same address therefore fails under one tag and succeeds under the other.
    server.setReply("/large", okReply(std::string(3 * 1024 * 1024, 'm')));
    probe->setMaxReplyBytesForTag("manifest", 8 * 1024 * 1024);
    probe->httpPost(server.url("/large"), "{}", "reply", "", "");
    probe->httpPost(server.url("/large"), "{}", "manifest", "", "");
    ASSERT_TRUE(waitForReplies(2));
    EXPECT_EQ(replies[0].tag, "reply");
    EXPECT_FALSE(replies[0].succeeded);
    // ASSERT stops the test here, so that a body handed on by mistake is not printed in full by
    // the comparison below.
    ASSERT_LT(replies[0].text.size(), 100u) << "no cut-off body is handed on";
    EXPECT_EQ(replies[0].text, "reply body larger than 1048576 bytes");
    EXPECT_EQ(replies[1].tag, "manifest");
    EXPECT_TRUE(replies[1].succeeded);
    EXPECT_EQ(replies[1].text.size(), 3u * 1024 * 1024);
}

TEST_F(UIHttpPhisicalTest, DownloadReportsFileAndSizeOnlyForStatus200)
{
    const std::string content(1234, 'z');
    server.setReply("/pkg-200", okReply(content, 200));
    server.setReply("/pkg-201", okReply(content, 201));
    server.setReply("/pkg-404", okReply("missing", 404));
    // None of the three folders exists yet; the download has to create the whole chain.
    const std::string path200 = folder + "/made/on/demand/pkg.bin";
    probe->downloadToFile(server.url("/pkg-200"), "{\"v\":\"2\"}", path200, "updateApp", "", "");
    probe->downloadToFile(server.url("/pkg-201"), "", folder + "/pkg201.bin", "created", "", "");
    probe->downloadToFile(server.url("/pkg-404"), "", folder + "/pkg404.bin", "missing", "", "");
    ASSERT_TRUE(waitForReplies(3));

    EXPECT_TRUE(replies[0].succeeded);
    EXPECT_EQ(replies[0].code, 200);
    // The reply text is a small JSON object in place of the body, with the size in bytes written
    // as a quoted string.
    EXPECT_EQ(replies[0].text, "{\"localFile\":\"" + path200 + "\",\"fileSize\":\"1234\"}");
    EXPECT_EQ(readFile(path200), content) << "the missing folders are made before the download";

    // A 201 counts as success and yet reports no file. Callers must look at the text or the code,
    // not just at the success flag.
    EXPECT_TRUE(replies[1].succeeded);
    EXPECT_EQ(replies[1].code, 201);
    EXPECT_EQ(replies[1].text, "");

    EXPECT_FALSE(replies[2].succeeded);
    EXPECT_EQ(replies[2].code, 404);
    // Unlike httpPost, a failed download passes on neither the server's body nor a "HTTP status"
    // text.
    EXPECT_EQ(replies[2].text, "");

    const HttpTestRequest first = server.requests()[0];
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.body, "{\"v\":\"2\"}");
    EXPECT_EQ(first.header("Content-Type"), kJsonType);
}

TEST_F(UIHttpPhisicalTest, DownloadToABareFileNameWritesIntoTheWorkingFolder)
{
    server.setReply("/pkg", okReply("bare"));
    // The working folder belongs to the whole process. It has to stay changed until the reply
    // arrives, because the target name is relative, and must be put back before an ASSERT can
    // leave the test. That is why the result of the wait is kept in a variable first.
    const std::string previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    probe->downloadToFile(server.url("/pkg"), "", "plain.bin", "bare", "", "");
    const bool arrived = director.waitUntil([&]() { return !replies.empty(); }, kWaitMs, "the download's reply");
    std::filesystem::current_path(previous);
    ASSERT_TRUE(arrived);

    EXPECT_TRUE(replies[0].succeeded);
    // A bare name has no parent folder to create. Treating the whole name as a folder would leave
    // a directory here.
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/plain.bin"))
        << "a folder was made in the place of the file";
    EXPECT_EQ(readFile(folder + "/plain.bin"), "bare");
}

TEST_F(UIHttpPhisicalTest, DestroyedObjectHearsNothingOfItsRequests)
{
    HttpTestReply held;
    held.held = true;
    server.setReply("/slow", held);
    // The first request is kept open by the server and the second waits behind it on the one
    // worker, so both an active and a queued request are covered.
    probe->httpPost(server.url("/slow"), "{}", "inFlight", "", "");
    probe->httpPost(server.url("/ok"), "{}", "queued", "", "");
    // Makes sure the first request has really reached the server before its object goes away.
    ASSERT_TRUE(server.waitForHeld(1, kWaitMs));

    // Drops the fixture's reference and sets probe to null, so the release in TearDown does
    // nothing.
    CC_SAFE_RELEASE_NULL(probe);
    server.releaseHeld();
    drain();
    // drain() proves that both transfers have ended; the extra steps give a late delivery the
    // chance to show itself.
    director.step(5);
    EXPECT_TRUE(replies.empty()) << "a reply reached a destroyed object";
}

TEST_F(UIHttpPhisicalTest, NothingIsDeliveredWithoutAnOwner)
{
    // The object stays alive here, so it is the missing owner alone that keeps the reply from the
    // hook.
    probe->setHttpOwner(nullptr);
    probe->httpGet(server.url("/ok"), "", "orphan", "", "");
    drain();
    director.step(5);
    EXPECT_TRUE(replies.empty());
    EXPECT_EQ(server.requests().front().path, "/ok") << "the request is still performed";
}

} // namespace
