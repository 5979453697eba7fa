/*
 * Runs HTTP transfers one at a time on a worker thread and delivers their replies on the main
 * loop. send() starts the worker when needed and queues a retained request; networkThread() has
 * performRequest() fill a reply through libcurl, queues it and asks NSMainLoop for a
 * dispatchPending() call, which hands out one reply. _current marks the request that is in neither
 * queue, so a cancel that holds both locks finds a request wherever it is. Code that needs both
 * locks takes _requestLock first. Stopping is final for a client: the worker is joined before the
 * leftovers are released.
 */
#include "NSHttpClient.h"

#include "DebugLog.h"
#include "NSMainLoop.h"

#include "extensions/CurlTransferSafety.h"

#include <curl/curl.h>
#include <pthread.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace NSUI {

namespace {

// Main loop only.
NSHttpClient* s_instance = nullptr;
// Stays true after destroyInstance(), so a client made again later does not register a second exit
// handler.
bool s_exitHandlerRegistered = false;

const char* typeName(NSHttpRequest::Type type)
{
    // Without a default case the compiler can point out a type that is missing here; a value
    // outside the enum ends at "unknown".
    switch (type) {
    case NSHttpRequest::Type::GET: return "GET";
    case NSHttpRequest::Type::POST: return "POST";
    case NSHttpRequest::Type::PUT: return "PUT";
    case NSHttpRequest::Type::DELETE: return "DELETE";
    case NSHttpRequest::Type::POST_FORM: return "POST_FORM";
    case NSHttpRequest::Type::POST_TO_FILE: return "POST_TO_FILE";
    case NSHttpRequest::Type::NONE: return "NONE";
    }
    return "unknown";
}

// Counts the bytes against the request's bound; false (with the failure
// text set) when they would pass it. A short count returned to libcurl ends
// the transfer with a write error.
bool takeBodyBytes(NSHttpResponse* response, size_t bytes)
{
    const uint64_t limit = response->getRequest()->getMaxBodyBytes();
    // With a bound of 1000 and 900 bytes taken, a piece of 100 still fits and a piece of 101 is
    // refused, and a refused piece is not counted.
    if (response->getBodyBytesTaken() + bytes > limit) {
        response->setErrorText("reply body larger than " + std::to_string(limit) + " bytes");
        return false;
    }
    response->countBodyBytes(bytes);
    return true;
}

size_t writeBody(char* data, size_t size, size_t count, void* target)
{
    auto* response = static_cast<NSHttpResponse*>(target);
    if (!takeBodyBytes(response, size * count)) {
        response->discardBody();
        return 0;
    }
    // The caller is libcurl's C code, which an exception must not pass through, so a failed
    // allocation becomes a short count.
    try {
        response->appendBody(data, size * count);
    } catch (const std::bad_alloc&) {
        response->discardBody();
        response->setErrorText("no memory for the reply body");
        return 0;
    }
    return size * count;
}

size_t writeFile(char* data, size_t size, size_t count, void* target)
{
    auto* response = static_cast<NSHttpResponse*>(target);
    if (!takeBodyBytes(response, size * count)) {
        return 0;
    }
    return response->writeToDownloadFile(data, size * count);
}

size_t writeHeader(char* data, size_t size, size_t count, void* target)
{
    static_cast<NSHttpResponse*>(target)->appendHeaderBytes(data, size * count);
    return size * count;
}

int onProgress(void* abortFlag, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A nonzero result makes libcurl abort the transfer. The cast is unchecked:
    // CURLOPT_XFERINFODATA must point to a std::atomic<bool>, which stopWorker() sets from another
    // thread.
    return static_cast<const std::atomic<bool>*>(abortFlag)->load() ? 1 : 0;
}

// The easy handle, header list and form of one transfer, freed together.
struct Transfer
{
    CURL* handle = curl_easy_init();
    curl_slist* headers = nullptr;
    curl_mime* form = nullptr;

    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer()
    {
        // The handle goes first because it may still refer to the form and the header list; both
        // of their free functions accept null.
        if (handle != nullptr) {
            curl_easy_cleanup(handle);
        }
        curl_mime_free(form);
        curl_slist_free_all(headers);
    }

    // Keeps the first failure; later options are not set once one failed.
    template <typename T>
    void set(CURLoption option, T value, CURLcode& result)
    {
        // curl_easy_setopt is variadic, so T must be exactly the type the option expects; hence 1L
        // and the casts to long and curl_off_t in the calls.
        if (result == CURLE_OK) {
            result = curl_easy_setopt(handle, option, value);
        }
    }
};

// One text for a failed libcurl call: the error buffer when libcurl filled
// it, its generic text otherwise.
std::string curlErrorText(CURLcode code, const char* errorBuffer)
{
    return errorBuffer[0] != '\0' ? std::string(errorBuffer) : std::string(curl_easy_strerror(code));
}

// Builds the multipart form of a POST_FORM request; "" or what failed.
std::string buildForm(Transfer& transfer, const NSHttpRequest& request)
{
    // Stored in the transfer at once, so ~Transfer() frees the form and its parts on every return
    // below.
    transfer.form = curl_mime_init(transfer.handle);
    if (transfer.form == nullptr) {
        return "cannot create the multipart form";
    }
    for (const NSHttpRequest::FormPart& part : request.getFormParts()) {
        curl_mimepart* mimePart = curl_mime_addpart(transfer.form);
        if (mimePart == nullptr) {
            return "cannot add form part \"" + part.name + "\"";
        }
        CURLcode result = curl_mime_name(mimePart, part.name.c_str());
        if (result == CURLE_OK) {
            // Text is passed with its length and may contain zero bytes; for a file part the value
            // is a path, whose content libcurl reads while sending.
            result = part.kind == NSHttpRequest::FormPart::Kind::Text
                         ? curl_mime_data(mimePart, part.value.data(), part.value.size())
                         : curl_mime_filedata(mimePart, part.value.c_str());
        }
        if (result == CURLE_OK && !part.contentType.empty()) {
            result = curl_mime_type(mimePart, part.contentType.c_str());
        }
        if (result != CURLE_OK) {
            return "cannot set form part \"" + part.name + "\" (" + part.value + "): " + curl_easy_strerror(result);
        }
    }
    return "";
}

} // namespace

NSHttpClient* NSHttpClient::getInstance()
{
    if (s_instance == nullptr) {
        s_instance = new NSHttpClient();
        if (!s_exitHandlerRegistered) {
            // Registered after the statics that exist now, so it runs before
            // their destructors: the worker is gone before they are.
            std::atexit(&NSHttpClient::destroyInstance);
            s_exitHandlerRegistered = true;
        }
    }
    return s_instance;
}

NSHttpClient* NSHttpClient::getInstanceIfExists()
{
    return s_instance;
}

void NSHttpClient::destroyInstance()
{
    NSHttpClient* client = s_instance;
    // Forgotten before the delete: destructors that run while the queues are released may ask
    // getInstanceIfExists() for the client, as NSDatas does, and must find none.
    s_instance = nullptr;
    delete client;
}

NSHttpClient::NSHttpClient()
    : _sentinel(new NSHttpRequest())
{
    // Before any worker exists: curl_global_init is not thread-safe.
    const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    _globalInitDone = result == CURLE_OK;
    if (!_globalInitDone) {
        debugLog("NSHttpClient: curl_global_init failed: %s", curl_easy_strerror(result));
    }
}

NSHttpClient::~NSHttpClient()
{
    // The worker has to end first, since it compares against the sentinel and
    // curl_global_cleanup() must not run while a transfer uses libcurl.
    stopWorker();
    _sentinel->release();
    if (_globalInitDone) {
        curl_global_cleanup();
    }
}

void NSHttpClient::setTimeouts(int connectTimeoutSeconds, int timeoutSeconds)
{
    // A transfer reads these while it is being set up, so a change does not reach one already
    // running. POST_TO_FILE uses the connect timeout but not the overall one.
    _connectTimeoutSeconds = connectTimeoutSeconds;
    _timeoutSeconds = timeoutSeconds;
}

void NSHttpClient::send(NSHttpRequest* request)
{
    if (request == nullptr) {
        return;
    }
    if (!startWorker()) {
        debugLog("NSHttpClient: %s %s not sent: the client is shut down", typeName(request->getType()),
                 request->getUrl().c_str());
        return;
    }
    // Retained before it is queued, because the worker may take the request and release it as soon
    // as the lock is free.
    request->retain();
    {
        std::lock_guard<std::mutex> lock(_requestLock);
        _requestQueue.push_back(request);
    }
    _wake.notify_one();
}

bool NSHttpClient::startWorker()
{
    // joinable() stays true from the thread's start until stopWorker() joins it, even while the
    // worker is idle.
    if (_worker.joinable()) {
        return true;
    }
    if (_stopped) {
        return false;
    }
    _worker = std::thread(&NSHttpClient::networkThread, this);
    return true;
}

void NSHttpClient::stopWorker()
{
    // Set even when no worker ever ran, so that no later send() can start one, not even from code
    // that runs during the releases below.
    _stopped = true;
    if (!_worker.joinable()) {
        return;
    }
    // Raised before the sentinel is queued: the worker looks at the queue only between transfers,
    // and the flag ends the current one through onProgress() instead of letting it run to its
    // timeout.
    _abortTransfers = true;
    {
        std::lock_guard<std::mutex> lock(_requestLock);
        // networkThread() releases this extra reference; the constructor's own is left for the
        // destructor. At the front, the sentinel overtakes the waiting requests, which are then
        // not sent.
        _sentinel->retain();
        _requestQueue.push_front(_sentinel);
    }
    _wake.notify_one();
    _worker.join();

    // Swapped out under the locks but released without them, because destroying a request can
    // destroy callback captures that call this client again.
    std::deque<NSHttpRequest*> requests;
    std::deque<NSHttpResponse*> responses;
    {
        std::lock_guard<std::mutex> requestLock(_requestLock);
        std::lock_guard<std::mutex> responseLock(_responseLock);
        requests.swap(_requestQueue);
        responses.swap(_responseQueue);
    }
    if (!requests.empty() || !responses.empty()) {
        debugLog("NSHttpClient: shut down with %zu requests and %zu replies undelivered", requests.size(),
                 responses.size());
    }
    for (NSHttpRequest* request : requests) {
        request->release();
    }
    for (NSHttpResponse* response : responses) {
        response->release();
    }
}

void NSHttpClient::networkThread()
{
    // Linux limits a thread name to 15 characters and refuses longer ones; this one has 12.
    pthread_setname_np(pthread_self(), "NSHttpClient");
    for (;;) {
        NSHttpRequest* request = nullptr;
        {
            std::unique_lock<std::mutex> lock(_requestLock);
            // The predicate covers spurious wake-ups and a notification sent before the wait
            // began.
            _wake.wait(lock, [this]() { return !_requestQueue.empty(); });
            request = _requestQueue.front();
            _requestQueue.pop_front();
            if (request == _sentinel) {
                request->release();
                return;
            }
            // Set under the lock that took the request off the queue, so there is no moment at
            // which cancelRequestsForOwner() could miss it.
            _current = request;
        }

        auto* response = new NSHttpResponse(request);
        try {
            performRequest(request, response);
        } catch (const std::exception& error) {
            // Nothing may end the worker: the queue behind it would wait for ever.
            response->setSucceeded(false);
            response->setErrorText(std::string("the transfer failed: ") + error.what());
            debugLog("NSHttpClient: %s %s failed: %s", typeName(request->getType()), request->getUrl().c_str(),
                     error.what());
        }

        bool queued = false;
        {
            // One lock covers the owner test, the queueing and the clearing of _current. A cancel
            // therefore comes either before, and the reply is dropped here, or after, and it finds
            // the reply in the queue.
            std::lock_guard<std::mutex> lock(_responseLock);
            // While shutting down nothing more goes to the main loop, whose
            // director may already be gone.
            if (!_abortTransfers && request->getOwner() != nullptr && request->getCallback()) {
                _responseQueue.push_back(response);
                queued = true;
            }
            _current = nullptr;
        }
        // A queued reply belongs to the main loop, which may already have released it, so the
        // worker looks only at the flag from here on.
        if (!queued) {
            response->release();
        }
        request->release(); // the reply holds its own reference
        if (queued) {
            NSMainLoop::handBack(this, &NSHttpClient::dispatchPending);
        }
    }
}

void NSHttpClient::performRequest(NSHttpRequest* request, NSHttpResponse* response)
{
    const NSHttpRequest::Type type = request->getType();
    const std::string& url = request->getUrl();
    // Stays at -1 when the exchange ends without a status from the server.
    response->setResponseCode(-1);
    if (type == NSHttpRequest::Type::NONE || static_cast<int32_t>(type) < 0 ||
        static_cast<int32_t>(type) > static_cast<int32_t>(NSHttpRequest::Type::NONE)) {
        // NONE and values outside the range 0 to NONE start no transfer, yet count as succeeded
        // with code -1; the reply still takes the usual way to the callback.
        response->setSucceeded(true);
        return;
    }
    const auto fail = [&](const std::string& text) {
        response->setSucceeded(false);
        response->setErrorText(text);
        debugLog("NSHttpClient: %s %s failed: %s (status %d)", typeName(type), url.c_str(), text.c_str(),
                 response->getResponseCode());
    };
    if (type == NSHttpRequest::Type::POST_TO_FILE && !response->hasDownloadFile()) {
        // Nothing to write into: the exchange would be wasted and its
        // "success" would leave no file behind.
        debugLog("NSHttpClient: cannot open download file %s: %s", request->getDownloadPath().c_str(),
                 std::strerror(response->getDownloadOpenErrno()));
        fail("cannot open download file");
        return;
    }

    Transfer transfer;
    if (transfer.handle == nullptr) {
        fail("cannot create a libcurl handle");
        return;
    }
    // Cleared for every transfer, so no failure text outlives its exchange.
    char errorBuffer[CURL_ERROR_SIZE] = {};

    CURLcode result = CURLE_OK;
    transfer.set(CURLOPT_ERRORBUFFER, errorBuffer, result);
    if (type == NSHttpRequest::Type::POST_TO_FILE) {
        // A download may take long on a slow line; only one that stalls
        // fails, however long it has run.
        transfer.set(CURLOPT_LOW_SPEED_LIMIT, 1L, result);
        transfer.set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(_downloadStallSeconds.load()), result);
    } else {
        transfer.set(CURLOPT_TIMEOUT, static_cast<long>(_timeoutSeconds.load()), result);
    }
    transfer.set(CURLOPT_CONNECTTIMEOUT, static_cast<long>(_connectTimeoutSeconds.load()), result);
    // Sign-in credentials travel in these requests, and addresses come from
    // server replies and web pages.
    std::string safetyFailure;
    if (result == CURLE_OK &&
        !cocos2d::extension::CurlTransferSafety::apply(transfer.handle, static_cast<long>(kMaxRedirects),
                                                      safetyFailure)) {
        fail("cannot set up the transfer: " + safetyFailure);
        return;
    }
    // libcurl calls the progress function only with this option off. It does so even while no data
    // flows, so a stalled transfer also notices the shutdown.
    transfer.set(CURLOPT_NOPROGRESS, 0L, result);
    transfer.set(CURLOPT_XFERINFOFUNCTION, &onProgress, result);
    transfer.set(CURLOPT_XFERINFODATA, static_cast<void*>(&_abortTransfers), result);
    for (const std::string& line : request->getHeaders()) {
        // A failed append returns null and leaves the old list intact; the separate variable keeps
        // that list reachable for ~Transfer().
        curl_slist* appended = curl_slist_append(transfer.headers, line.c_str());
        if (appended == nullptr) {
            fail("cannot add header line \"" + line + "\"");
            return;
        }
        transfer.headers = appended;
    }
    if (transfer.headers != nullptr) {
        transfer.set(CURLOPT_HTTPHEADER, transfer.headers, result);
    }
    transfer.set(CURLOPT_URL, url.c_str(), result);
    if (type == NSHttpRequest::Type::POST_TO_FILE) {
        transfer.set(CURLOPT_WRITEFUNCTION, &writeFile, result);
    } else {
        transfer.set(CURLOPT_WRITEFUNCTION, &writeBody, result);
    }
    transfer.set(CURLOPT_WRITEDATA, static_cast<void*>(response), result);
    transfer.set(CURLOPT_HEADERFUNCTION, &writeHeader, result);
    transfer.set(CURLOPT_HEADERDATA, static_cast<void*>(response), result);

    // An empty body is still a zero-length body: a null pointer would make
    // libcurl read the body from its read callback instead.
    const std::vector<char>& body = request->getBody();
    const char* bodyData = body.empty() ? "" : body.data();
    const auto bodySize = static_cast<curl_off_t>(body.size());
    switch (type) {
    case NSHttpRequest::Type::GET:
        transfer.set(CURLOPT_FOLLOWLOCATION, 1L, result);
        break;
    case NSHttpRequest::Type::POST:
    case NSHttpRequest::Type::POST_TO_FILE:
        transfer.set(CURLOPT_POST, 1L, result);
        transfer.set(CURLOPT_FOLLOWLOCATION, 1L, result);
        // libcurl does not copy the body, so the request must live until curl_easy_perform()
        // returns; networkThread() holds a reference that long. The explicit size keeps a body
        // with zero bytes from being cut at the first of them.
        transfer.set(CURLOPT_POSTFIELDS, bodyData, result);
        transfer.set(CURLOPT_POSTFIELDSIZE_LARGE, bodySize, result);
        break;
    case NSHttpRequest::Type::PUT:
        // CURLOPT_POSTFIELDS alone would send a POST; the custom word replaces just the method
        // name in the request.
        transfer.set(CURLOPT_CUSTOMREQUEST, "PUT", result);
        transfer.set(CURLOPT_POSTFIELDS, bodyData, result);
        transfer.set(CURLOPT_POSTFIELDSIZE_LARGE, bodySize, result);
        break;
    case NSHttpRequest::Type::DELETE:
        // libcurl keeps a custom method when it follows a redirect, so the next address receives a
        // DELETE as well.
        transfer.set(CURLOPT_CUSTOMREQUEST, "DELETE", result);
        transfer.set(CURLOPT_FOLLOWLOCATION, 1L, result);
        break;
    case NSHttpRequest::Type::POST_FORM: {
        const std::string formFailure = buildForm(transfer, *request);
        if (!formFailure.empty()) {
            fail(formFailure);
            return;
        }
        transfer.set(CURLOPT_MIMEPOST, transfer.form, result);
        break;
    }
    case NSHttpRequest::Type::NONE:
        break;
    }
    if (result != CURLE_OK) {
        fail("cannot set up the transfer: " + curlErrorText(result, errorBuffer));
        return;
    }

    result = curl_easy_perform(transfer.handle);
    long code = 0;
    // Code 0 means that no status arrived. The -1 from above then remains, and it fails the range
    // test below even if libcurl reports success.
    if (curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK && code != 0) {
        response->setResponseCode(static_cast<int32_t>(code));
    }
    // Closed here rather than at delivery: the file is complete before any
    // callback looks at it, and a failed final write is still a failure.
    const bool fileClosed = response->closeDownloadFile();
    // Read at once, since later calls may overwrite errno before the message is built.
    const int closeErrno = errno;

    if (result != CURLE_OK) {
        // The write callbacks name a bound they stopped at.
        fail(response->getErrorText().empty() ? curlErrorText(result, errorBuffer) : response->getErrorText());
    } else if (response->getResponseCode() < 200 || response->getResponseCode() > 299) {
        // To libcurl a completed exchange with status 404 is normally a success, so the status has
        // to be judged separately.
        fail("HTTP status " + std::to_string(response->getResponseCode()));
    } else if (!fileClosed) {
        fail("cannot write download file " + request->getDownloadPath() + ": " + std::strerror(closeErrno));
    } else {
        response->setSucceeded(true);
    }
}

void NSHttpClient::dispatchPending()
{
    // Looks the client up again instead of keeping a pointer, because the call may run after
    // destroyInstance().
    if (s_instance != nullptr) {
        s_instance->dispatchResponse();
    }
}

void NSHttpClient::dispatchResponse()
{
    NSHttpResponse* response = nullptr;
    {
        std::lock_guard<std::mutex> lock(_responseLock);
        // Each queued reply brings one call, but a cancel may have removed replies since, so an
        // empty queue is normal here.
        if (_responseQueue.empty()) {
            return;
        }
        response = _responseQueue.front();
        _responseQueue.pop_front();
    }
    // performRequest() closes the file only after the exchange; its early returns and an exception
    // skip that, so this close covers them before the callback runs.
    response->closeDownloadFile();
    NSHttpRequest* request = response->getRequest();
    if (request->getOwner() != nullptr && request->getCallback()) {
        // A copy: the callback may cancel its own owner while it runs.
        const NSHttpRequest::Callback callback = request->getCallback();
        // No lock is held, so the callback may send or cancel. A cancel no longer finds this
        // reply, and the queue's reference keeps it alive until the release below.
        callback(this, response);
    }
    response->release();
}

void NSHttpClient::cancelRequestsForOwner(void* owner)
{
    // Without a worker both queues are empty: send() queues only once startWorker() has succeeded,
    // and stopWorker() drains them.
    if (!_worker.joinable()) {
        return;
    }
    std::vector<cocos2d::Ref*> dropped;
    // Declared outside the locked block, so the running request's callback is destroyed after the
    // locks are free, and on this thread rather than on the worker.
    NSHttpRequest::Callback detachedCallback;
    {
        std::lock_guard<std::mutex> requestLock(_requestLock);
        std::lock_guard<std::mutex> responseLock(_responseLock);
        for (auto it = _requestQueue.begin(); it != _requestQueue.end();) {
            // Dropping the sentinel would leave the worker waiting and stopWorker() stuck in
            // join().
            if (*it != _sentinel && (*it)->getOwner() == owner) {
                debugLog("clear");
                dropped.push_back(*it);
                it = _requestQueue.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = _responseQueue.begin(); it != _responseQueue.end();) {
            if ((*it)->getRequest()->getOwner() == owner) {
                (*it)->closeDownloadFile();
                dropped.push_back(*it);
                it = _responseQueue.erase(it);
            } else {
                ++it;
            }
        }
        if (_current != nullptr && _current->getOwner() == owner) {
            // The running transfer is not aborted; it finishes, and networkThread() then drops its
            // reply because the owner is gone.
            detachedCallback = _current->detachOwner();
        }
    }
    // Released after the locks: a callback's captures may, when destroyed,
    // reach this client again.
    for (cocos2d::Ref* object : dropped) {
        object->release();
    }
}

} // namespace NSUI
