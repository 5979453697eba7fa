/*
 * Ties a reply to its request and keeps the download file open from construction until the first
 * close, at the latest in the destructor.
 */
#include "NSHttpResponse.h"

#include <cerrno>

namespace NSUI {

NSHttpResponse::NSHttpResponse(NSHttpRequest* request)
    : _request(request)
{
    _request->retain();
    if (_request->getType() == NSHttpRequest::Type::POST_TO_FILE) {
        // Mode "wb" empties an existing file at once, before any byte of the reply has come.
        _downloadFile = std::fopen(_request->getDownloadPath().c_str(), "wb");
        if (_downloadFile == nullptr) {
            _downloadOpenErrno = errno;
        }
    }
}

NSHttpResponse::~NSHttpResponse()
{
    closeDownloadFile();
    _request->release();
}

size_t NSHttpResponse::writeToDownloadFile(const char* data, size_t length)
{
    if (_downloadFile == nullptr) {
        return 0;
    }
    return std::fwrite(data, 1, length, _downloadFile);
}

bool NSHttpResponse::closeDownloadFile()
{
    if (_downloadFile == nullptr) {
        return true;
    }
    const bool flushed = std::fclose(_downloadFile) == 0;
    // Cleared even when fclose failed: the stream is gone either way, and the destructor closes
    // again.
    _downloadFile = nullptr;
    return flushed;
}

} // namespace NSUI
