// UIHttpPhisical: the HTTP verbs of any object (data objects, screens, scroll
// views, the online services). A verb builds a request that carries this
// object's HTTP owner, the authorisation and content-type header lines, and
// sends it on the process's HTTP client; the result comes back later, on the
// main loop, to the one hook onHttpResponse() as a UIHttpResponse. Callers
// tell their requests apart by the tag they pass.
//
// Owner: mixed into the class that uses it, which sets the HTTP owner to
// itself in its init(); while the owner is null nothing is delivered. The
// destructor cancels this owner's requests, so no reply reaches a destroyed
// object.
//
// Threads: the main loop only (verbs, completions, the hook).
#pragma once

#include "NSHttpRequest.h"

#include <cstdint>
#include <map>
#include <string>

namespace NSUI {

class NSHttpClient;
class NSHttpResponse;
class UIHttpResponse;

class UIHttpPhisical
{
public:
    static constexpr const char* kJsonContentType = "Content-Type: application/json; charset=utf-8";

    UIHttpPhisical() = default;
    virtual ~UIHttpPhisical();
    UIHttpPhisical(const UIHttpPhisical&) = delete;
    UIHttpPhisical& operator=(const UIHttpPhisical&) = delete;

    // A multipart POST: the file part (fieldName, filePath, contentType), then
    // a text part "uploadInfo". Redirects are not followed.
    virtual void uploadForm(const std::string& fieldName, const std::string& uploadInfo, const std::string& filePath,
                            const std::string& contentType, const std::string& tag, const std::string& url,
                            const std::string& credential, const std::string& headerLine);
    // A POST of body whose reply is written into localPath (its folder is
    // made first). On status 200 the hook's text is flat JSON with
    // "localFile" and "fileSize"; otherwise it is empty.
    virtual void downloadToFile(const std::string& url, const std::string& body, const std::string& localPath,
                                const std::string& tag, const std::string& credential, const std::string& headerLine);
    // GET and DELETE keep body in the request but do not send it.
    virtual void httpGet(const std::string& url, const std::string& body, const std::string& tag,
                         const std::string& credential, const std::string& headerLine);
    virtual void httpPost(const std::string& url, const std::string& body, const std::string& tag,
                          const std::string& credential, const std::string& headerLine);
    virtual void httpDelete(const std::string& url, const std::string& body, const std::string& tag,
                            const std::string& credential, const std::string& headerLine);
    virtual void httpPut(const std::string& url, const std::string& body, const std::string& tag,
                         const std::string& credential, const std::string& headerLine);

    // Completions, called by the client on the main loop.
    virtual void onFormCompleted(NSHttpClient* client, NSHttpResponse* response);
    virtual void onHttpRequestCompleted(NSHttpClient* client, NSHttpResponse* response);
    virtual void onDownloadCompleted(NSHttpClient* client, NSHttpResponse* response);

    // The hook; subclasses override it. The response is autoreleased.
    virtual void onHttpResponse(UIHttpResponse* response);

    // Not owning: the key under which requests are cancelled and the
    // condition of delivery.
    void* getHttpOwner() const { return _httpOwner; }
    void setHttpOwner(void* owner) { _httpOwner = owner; }

    // Requests sent afterwards under this tag keep up to this many reply
    // bytes instead of their type's default.
    void setMaxReplyBytesForTag(const std::string& tag, uint64_t bytes) { _maxReplyBytes[tag] = bytes; }

    // Null when either argument is null; otherwise an autoreleased reply
    // whose text is the body, or the failure text when the body is empty.
    static UIHttpResponse* wrapResponse(NSHttpClient* client, NSHttpResponse* response);

private:
    enum class ContentTypeLine
    {
        DefaultJson,
        CallerOnly,
    };
    // A new request (reference count 1) with owner, headers, body and tag set.
    NSHttpRequest* makeRequest(NSHttpRequest::Type type, const std::string& url, const std::string& body,
                               const std::string& tag, const std::string& credential, const std::string& headerLine,
                               ContentTypeLine contentType);
    void sendVerb(NSHttpRequest::Type type, const std::string& url, const std::string& body,
                  const std::string& tag, const std::string& credential, const std::string& headerLine);

    void* _httpOwner = nullptr;
    std::map<std::string, uint64_t> _maxReplyBytes;
};

} // namespace NSUI
