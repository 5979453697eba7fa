#include "extensions/AssetDownloader.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <type_traits>

namespace cocos2d {
namespace extension {

namespace {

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
    std::call_once(s_curlGlobalInit, []() { curl_global_init(CURL_GLOBAL_DEFAULT); });
    _curl = curl_easy_init();
}

AssetDownloader::~AssetDownloader()
{
    if (_curl != nullptr) {
        curl_easy_cleanup(handle(_curl));
    }
}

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
    curl_easy_reset(curl);
    _out = out;
    _maxBytes = maxBytes;
    _written = 0;
    _tooLong = false;
    _writeFailed = false;

    char curlError[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, curlError);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AssetDownloader::onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &AssetDownloader::onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);

    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    _out = nullptr;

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
    if (status != 200) {
        error = "fetch " + url + ": HTTP status " + std::to_string(status);
        return false;
    }
    return true;
}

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

int AssetDownloader::onProgress(void* self, int64_t, int64_t, int64_t, int64_t)
{
    return static_cast<AssetDownloader*>(self)->_stopRequested.load() ? 1 : 0;
}

} // namespace extension
} // namespace cocos2d
