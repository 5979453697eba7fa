#include "CurlTransferSafety.h"

#include <curl/curl.h>

namespace cocos2d {
namespace extension {

namespace {

constexpr const char* kAllowedProtocols = "http,https";

} // namespace

bool CurlTransferSafety::apply(void* curlHandle, long maxRedirects, std::string& failure)
{
    CURL* curl = static_cast<CURL*>(curlHandle);
    const auto set = [&](const char* name, CURLoption option, auto value) {
        const CURLcode code = curl_easy_setopt(curl, option, value);
        if (code != CURLE_OK) {
            failure = std::string(name) + ": " + curl_easy_strerror(code);
        }
        return code == CURLE_OK;
    };
    // Addresses come from server replies and manifests: no other scheme
    // (file, ftp, smb...) may hand local or foreign bytes to the callback,
    // not even through a redirect.
    return set("CURLOPT_PROTOCOLS_STR", CURLOPT_PROTOCOLS_STR, kAllowedProtocols) &&
           set("CURLOPT_REDIR_PROTOCOLS_STR", CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols) &&
           set("CURLOPT_MAXREDIRS", CURLOPT_MAXREDIRS, maxRedirects) &&
           set("CURLOPT_SSL_VERIFYPEER", CURLOPT_SSL_VERIFYPEER, 1L) &&
           set("CURLOPT_SSL_VERIFYHOST", CURLOPT_SSL_VERIFYHOST, 2L) &&
           set("CURLOPT_NOSIGNAL", CURLOPT_NOSIGNAL, 1L);
}

} // namespace extension
} // namespace cocos2d
