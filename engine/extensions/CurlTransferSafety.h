// CurlTransferSafety: the libcurl options that make a transfer safe to point
// at an address taken from a server reply or a manifest, written once for
// every HTTP user (the updater's AssetDownloader and NSUI::NSHttpClient):
// http and https only, also through redirects; a redirect cap; certificate
// and host-name checks; and no signals, since transfers run on worker
// threads. The handle is a CURL*, passed as void* so that curl.h stays in
// the .cpp files.
// A pure function of the handle: any thread that owns the handle.
#pragma once

#include <string>

namespace cocos2d {
namespace extension {

class CurlTransferSafety
{
public:
    // Sets the options on curlHandle. False with failure = the option that
    // failed and libcurl's text for it; the options after it are not set.
    static bool apply(void* curlHandle, long maxRedirects, std::string& failure);
};

} // namespace extension
} // namespace cocos2d
