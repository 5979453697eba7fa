// NSHttpResponse: the outcome of one NSHttpRequest: success, status code,
// body, raw header lines and the failure text, plus the open download file of
// a POST_TO_FILE exchange.
//
// Made and filled by the HTTP client's worker; after it is queued only the
// main loop touches it (the client's dispatch and the request's callback,
// which may read it but must not keep it beyond the call without retaining).
#pragma once

#include "NSHttpRequest.h"

#include "base/Ref.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace NSUI {

class NSHttpResponse : public cocos2d::Ref
{
public:
    // Retains the request for the response's whole life. For a POST_TO_FILE
    // request, opens its download path for writing (see hasDownloadFile()).
    explicit NSHttpResponse(NSHttpRequest* request);
    ~NSHttpResponse() override;

    NSHttpRequest* getRequest() const { return _request; }

    // True only for a completed exchange with a status from 200 to 299.
    bool isSucceeded() const { return _succeeded; }
    void setSucceeded(bool succeeded) { _succeeded = succeeded; }

    // Empty for POST_TO_FILE, whose body went to the file.
    const std::vector<char>& getBody() const { return _body; }
    std::string getBodyText() const { return std::string(_body.begin(), _body.end()); }
    void appendBody(const char* data, size_t length) { _body.insert(_body.end(), data, data + length); }
    // A cut-off body is no reply: callers see the failure text instead.
    void discardBody() { std::vector<char>().swap(_body); }

    // The status and header lines as received, redirects included.
    const std::vector<char>& getHeaderBytes() const { return _headerBytes; }
    void appendHeaderBytes(const char* data, size_t length)
    {
        _headerBytes.insert(_headerBytes.end(), data, data + length);
    }

    // -1 when no status was obtained.
    int32_t getResponseCode() const { return _responseCode; }
    void setResponseCode(int32_t code) { _responseCode = code; }

    // Empty unless the exchange failed.
    const std::string& getErrorText() const { return _errorText; }
    void setErrorText(const std::string& text) { _errorText = text; }

    // POST_TO_FILE: whether the download file is open; the errno of a failed
    // open is kept for the failure text.
    bool hasDownloadFile() const { return _downloadFile != nullptr; }
    int getDownloadOpenErrno() const { return _downloadOpenErrno; }
    // Bytes of body taken so far, in memory or in the download file.
    uint64_t getBodyBytesTaken() const { return _bodyBytesTaken; }
    void countBodyBytes(uint64_t bytes) { _bodyBytesTaken += bytes; }
    // Writes to the download file; returns the bytes written.
    size_t writeToDownloadFile(const char* data, size_t length);
    // Closes the download file if open; false when the final flush failed.
    bool closeDownloadFile();

private:
    NSHttpRequest* _request; // retained
    bool _succeeded = false;
    std::vector<char> _body;
    std::vector<char> _headerBytes;
    int32_t _responseCode = -1;
    std::string _errorText;
    FILE* _downloadFile = nullptr;
    int _downloadOpenErrno = 0;
    uint64_t _bodyBytesTaken = 0;
};

} // namespace NSUI
