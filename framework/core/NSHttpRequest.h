// NSHttpRequest: one HTTP exchange for the process's HTTP client: what to
// send, where to, on whose behalf and whom to call back.
//
// Made by a caller on the main loop (the HTTP mix-in), handed to
// NSHttpClient::send() and then read by the client's worker while it performs
// the transfer. After send() only the client changes it: cancellation clears
// the owner and the callback under the client's locks, and nothing else is
// written again, so the worker may read the rest without a lock.
#pragma once

#include "base/Ref.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace NSUI {

class NSHttpClient;
class NSHttpResponse;

class NSHttpRequest : public cocos2d::Ref
{
public:
    // Sent as the request's type; the values are those the callers use.
    enum class Type : int32_t
    {
        GET = 0,          // redirects followed
        POST = 1,         // body sent, redirects followed
        PUT = 2,          // body sent, redirects not followed
        DELETE = 3,       // no body, redirects followed
        POST_FORM = 4,    // multipart form, redirects not followed
        POST_TO_FILE = 5, // body sent, reply body written to the download path
        NONE = 6,         // no transfer
    };

    // One part of a multipart form: a text, or the contents of a file.
    struct FormPart
    {
        enum class Kind
        {
            Text,
            File,
        };
        Kind kind = Kind::Text;
        std::string name;
        std::string value; // the text, or the file's path
        std::string contentType; // file parts; empty lets the client choose
    };

    using Callback = std::function<void(NSHttpClient* client, NSHttpResponse* response)>;

    // Reference count 1, not autoreleased: the caller releases it after send().
    NSHttpRequest() = default;
    ~NSHttpRequest() override = default;

    Type getType() const { return _type; }
    void setType(Type type) { _type = type; }

    const std::string& getUrl() const { return _url; }
    void setUrl(const std::string& url) { _url = url; }

    // Any bytes; sent by POST, PUT and POST_TO_FILE only.
    const std::vector<char>& getBody() const { return _body; }
    void setBody(const char* data, size_t length) { _body.assign(data, data + length); }
    void setBody(const std::string& body) { setBody(body.data(), body.size()); }

    const std::string& getTag() const { return _tag; }
    void setTag(const std::string& tag) { _tag = tag; }

    // Not owning: the key of cancellation. A response is delivered only
    // while the owner is set.
    void* getOwner() const { return _owner; }
    void setOwner(void* owner) { _owner = owner; }

    const Callback& getCallback() const { return _callback; }
    void setCallback(const Callback& callback) { _callback = callback; }

    // Complete header lines: name, colon, blank, value.
    const std::vector<std::string>& getHeaders() const { return _headers; }
    void setHeaders(const std::vector<std::string>& headers) { _headers = headers; }
    void addHeader(const std::string& line) { _headers.push_back(line); }

    // POST_TO_FILE: the local file the reply body is written into.
    const std::string& getDownloadPath() const { return _downloadPath; }
    void setDownloadPath(const std::string& path) { _downloadPath = path; }

    // The most reply bytes kept: a body past it ends the transfer as a
    // failure, so no server can fill memory or the disk. 0 takes the default
    // of the request's type (a file download is also bounded by the length
    // its reply announces).
    static constexpr uint64_t kDefaultMaxBodyBytes = 1024 * 1024;
    static constexpr uint64_t kDefaultMaxFileBytes = uint64_t(4) * 1024 * 1024 * 1024;
    uint64_t getMaxBodyBytes() const
    {
        if (_maxBodyBytes != 0) {
            return _maxBodyBytes;
        }
        return _type == Type::POST_TO_FILE ? kDefaultMaxFileBytes : kDefaultMaxBodyBytes;
    }
    void setMaxBodyBytes(uint64_t bytes) { _maxBodyBytes = bytes; }

    // POST_FORM: the parts in the order they are sent.
    const std::vector<FormPart>& getFormParts() const { return _formParts; }
    void addFormText(const std::string& name, const std::string& text);
    void addFormFile(const std::string& name, const std::string& filePath, const std::string& contentType);

    // Client only, under both of its queue locks: the request stops being
    // anyone's, so its reply is dropped. The callback is handed back so that
    // the caller destroys its captures on the main loop, after the locks.
    Callback detachOwner();

private:
    Type _type = Type::NONE;
    std::string _url;
    std::vector<char> _body;
    std::string _tag;
    void* _owner = nullptr;
    Callback _callback;
    std::vector<std::string> _headers;
    std::string _downloadPath;
    std::vector<FormPart> _formParts;
    uint64_t _maxBodyBytes = 0;
};

} // namespace NSUI
