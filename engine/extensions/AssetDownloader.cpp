/*
 * Streams one HTTP body at a time into a caller's FILE through a reused libcurl handle. fetch()
 * resets the handle and the per-transfer members, then blocks in curl_easy_perform(), during which
 * libcurl calls onBody() with data and onProgress() to poll the stop flag. The callbacks can
 * answer only with a return value, so onBody() leaves its reason in _tooLong or _writeFailed,
 * which fetch() reads afterwards to word the error.
 */
#include "extensions/AssetDownloader.h"
#include "extensions/CurlTransferSafety.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <type_traits>

namespace cocos2d {
namespace extension {

namespace {

// The header spells the type int64_t to stay free of curl.h, and curl_easy_setopt() is variadic,
// so a mismatch would otherwise go unnoticed until libcurl called through the wrong signature.
static_assert(std::is_same<int64_t, curl_off_t>::value, "the progress callback's parameters are curl_off_t");

std::once_flag s_curlGlobalInit;

CURL* handle(void* curl)
{
    return static_cast<CURL*>(curl);
}

} // namespace

AssetDownloader::AssetDownloader(const std::atomic<bool>& stopRequested)
    : _stopRequested(stopRequested)
{
    // Global setup has to run once, before handles are made; otherwise curl_easy_init() does it
    // implicitly, which is not thread-safe with every libcurl.
    std::call_once(s_curlGlobalInit, []() { curl_global_init(CURL_GLOBAL_DEFAULT); });
    _curl = curl_easy_init();
}

AssetDownloader::~AssetDownloader()
{
    if (_curl != nullptr) {
        curl_easy_cleanup(handle(_curl));
    }
}

// Encodes part by part because curl_easy_escape() would turn "/" into %2F: "ui/a b.png" becomes
// "ui/a%20b.png".
std::string AssetDownloader::escapePath(const std::string& path)
{
    std::string escaped;
    size_t begin = 0;
    while (begin <= path.size()) {
        size_t end = path.find('/', begin);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string part = path.substr(begin, end - begin);
        char* encoded = _curl != nullptr ? curl_easy_escape(handle(_curl), part.c_str(), static_cast<int>(part.size()))
                                         : nullptr;
        escaped += encoded != nullptr ? encoded : part;
        curl_free(encoded);
        if (end < path.size()) {
            escaped += '/';
        }
        begin = end + 1;
    }
    return escaped;
}

bool AssetDownloader::fetch(const std::string& url, FILE* out, int64_t maxBytes, std::string& error)
{
    if (_curl == nullptr) {
        error = "fetch " + url + ": libcurl could not make a handle";
        return false;
    }
    CURL* curl = handle(_curl);
    // Drops the options of the previous fetch but keeps open connections, which the next asset can
    // reuse.
    curl_easy_reset(curl);
    _out = out;
    _maxBytes = maxBytes;
    _written = 0;
    _tooLong = false;
    _writeFailed = false;

    char curlError[CURL_ERROR_SIZE] = {0};
    std::string setupFailure;
    // Each value reaches the variadic call with its own type, hence the long literals and the
    // curl_off_t cast below.
    const auto set = [&](const char* name, CURLoption option, auto value) {
        const CURLcode code = curl_easy_setopt(curl, option, value);
        if (code != CURLE_OK) {
            setupFailure = std::string(name) + ": " + curl_easy_strerror(code);
        }
        return code == CURLE_OK;
    };
    const bool ready =
        set("CURLOPT_URL", CURLOPT_URL, url.c_str()) &&
        set("CURLOPT_ERRORBUFFER", CURLOPT_ERRORBUFFER, curlError) &&
        CurlTransferSafety::apply(curl, kMaxRedirects, setupFailure) &&
        set("CURLOPT_FOLLOWLOCATION", CURLOPT_FOLLOWLOCATION, 1L) &&
        set("CURLOPT_CONNECTTIMEOUT", CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds) &&
        set("CURLOPT_LOW_SPEED_LIMIT", CURLOPT_LOW_SPEED_LIMIT, 1L) &&
        set("CURLOPT_LOW_SPEED_TIME", CURLOPT_LOW_SPEED_TIME, kStallSeconds) &&
        set("CURLOPT_FAILONERROR", CURLOPT_FAILONERROR, 1L) &&
        set("CURLOPT_MAXFILESIZE_LARGE", CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes)) &&
        set("CURLOPT_WRITEFUNCTION", CURLOPT_WRITEFUNCTION, &AssetDownloader::onBody) &&
        set("CURLOPT_WRITEDATA", CURLOPT_WRITEDATA, this) &&
        set("CURLOPT_NOPROGRESS", CURLOPT_NOPROGRESS, 0L) &&
        set("CURLOPT_XFERINFOFUNCTION", CURLOPT_XFERINFOFUNCTION, &AssetDownloader::onProgress) &&
        set("CURLOPT_XFERINFODATA", CURLOPT_XFERINFODATA, this);
    if (!ready) {
        _out = nullptr;
        error = "fetch " + url + ": cannot set up the transfer: " + setupFailure;
        return false;
    }

    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    _out = nullptr;

    // The flags are tested before result, since libcurl reports both refusals by onBody() as the
    // same write error.
    if (_tooLong || result == CURLE_FILESIZE_EXCEEDED) {
        error = "fetch " + url + ": the body is longer than the " + std::to_string(maxBytes) + " bytes announced";
        return false;
    }
    if (_writeFailed) {
        error = "fetch " + url + ": cannot write the body: " + std::strerror(errno);
        return false;
    }
    if (result == CURLE_ABORTED_BY_CALLBACK && _stopRequested.load()) {
        error = "fetch " + url + ": stopped";
        return false;
    }
    if (result != CURLE_OK) {
        error = "fetch " + url + ": " + (curlError[0] != '\0' ? curlError : curl_easy_strerror(result));
        return false;
    }
    // FAILONERROR already fails statuses from 400 up; this catches others, such as 204 or 206.
    if (status != 200) {
        error = "fetch " + url + ": HTTP status " + std::to_string(status);
        return false;
    }
    return true;
}

// Returning anything but the block's size makes libcurl end the transfer. A block that would pass
// the limit is refused whole: with 1000 bytes allowed and 900 written, 200 more would give 1100,
// so none of them are written, while 100 more still fit.
size_t AssetDownloader::onBody(char* data, size_t size, size_t count, void* self)
{
    auto* downloader = static_cast<AssetDownloader*>(self);
    const size_t bytes = size * count;
    if (downloader->_written + static_cast<int64_t>(bytes) > downloader->_maxBytes) {
        downloader->_tooLong = true;
        return 0;
    }
    if (std::fwrite(data, 1, bytes, downloader->_out) != bytes) {
        downloader->_writeFailed = true;
        return 0;
    }
    downloader->_written += static_cast<int64_t>(bytes);
    return bytes;
}

// libcurl calls this even while no data moves; nonzero aborts the transfer with
// CURLE_ABORTED_BY_CALLBACK.
int AssetDownloader::onProgress(void* self, int64_t, int64_t, int64_t, int64_t)
{
    return static_cast<AssetDownloader*>(self)->_stopRequested.load() ? 1 : 0;
}

} // namespace extension
} // namespace cocos2d
