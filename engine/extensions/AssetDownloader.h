// AssetDownloader: fetches one resource file for the resource updater over
// http or https with a libcurl handle of its own: redirects are followed
// (http and https only), certificates are verified, and the transfer stops
// as soon as the body would grow past the size the manifest announced.
//
// Owner: the updater's worker, one at a time; the handle is reused for the
// assets of one update. The stop flag belongs to the updater and may be set
// from the main thread: a transfer in flight then ends within about a second.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

namespace cocos2d {
namespace extension {

class AssetDownloader
{
public:
    static constexpr long kConnectTimeoutSeconds = 10;
    // A transfer slower than 1 byte/s for this long is given up.
    static constexpr long kStallSeconds = 30;
    static constexpr long kMaxRedirects = 10;

    explicit AssetDownloader(const std::atomic<bool>& stopRequested);
    ~AssetDownloader();
    AssetDownloader(const AssetDownloader&) = delete;
    AssetDownloader& operator=(const AssetDownloader&) = delete;

    // Writes the body of url into out, at most maxBytes bytes. False, with
    // error naming the address and the reason, on a transfer failure, a
    // status other than 200, a longer body or a stop request.
    bool fetch(const std::string& url, FILE* out, int64_t maxBytes, std::string& error);

    // Percent-encodes each "/"-separated part of a relative path.
    std::string escapePath(const std::string& path);

private:
    static size_t onBody(char* data, size_t size, size_t count, void* self);
    static int onProgress(void* self, int64_t, int64_t, int64_t, int64_t);

    const std::atomic<bool>& _stopRequested;
    void* _curl = nullptr; // CURL*, kept out of the header
    FILE* _out = nullptr;
    int64_t _maxBytes = 0;
    int64_t _written = 0;
    bool _tooLong = false;
    bool _writeFailed = false;
};

} // namespace extension
} // namespace cocos2d
