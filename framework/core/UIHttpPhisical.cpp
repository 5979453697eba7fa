/*
 * Turns calls for a verb, a form upload or a download into requests, and their completions into
 * one kind of reply. makeRequest() fills in what the requests have in common; the sending function
 * then adds its callback and its own parts, hands the request to the shared client and releases
 * it. Later the callback runs the matching completion method, which wraps the raw response and
 * passes it to onHttpResponse(). The object must outlive its callbacks, which is why the
 * destructor cancels by owner.
 */
#include "UIHttpPhisical.h"

#include "DebugLog.h"
#include "FileUtil.h"
#include "NSHttpClient.h"
#include "NSHttpResponse.h"
#include "StringUtil.h"
#include "UIHttpResponse.h"
#include "UIJson.h"

#include "base/base64.h"
#include "platform/FileUtils.h"

namespace NSUI {

namespace {

// Text up to its first zero byte, as the address and the tag are taken.
std::string upToFirstZero(const std::string& text)
{
    return std::string(text.c_str());
}

} // namespace

// The callbacks capture a bare this, so requests under way have to be cancelled here. Only the
// owner held at this moment is cancelled; requests keep the owner they were built with, so
// changing it while some are pending takes those out of this call's reach.
UIHttpPhisical::~UIHttpPhisical()
{
    // Without a client nothing can be pending; with a null owner nothing
    // would be delivered, and cancelling null would hit other objects' orphans.
    NSHttpClient* client = NSHttpClient::getInstanceIfExists();
    if (client != nullptr && _httpOwner != nullptr) {
        client->cancelRequestsForOwner(_httpOwner);
    }
}

// The request comes back without a callback and unsent, and its one reference belongs to the
// caller, who releases it after sending. An empty credential leaves out the authorisation line.
NSHttpRequest* UIHttpPhisical::makeRequest(NSHttpRequest::Type type, const std::string& url, const std::string& body,
                                           const std::string& tag, const std::string& credential,
                                           const std::string& headerLine, ContentTypeLine contentType)
{
    auto* request = new NSHttpRequest();
    request->setUrl(upToFirstZero(url));
    request->setType(type);
    request->setOwner(_httpOwner);
    if (!credential.empty()) {
        request->addHeader("Authorization: Basic " + cocos2d::safeBase64EncodeString(credential));
    }
    // A caller's line takes the place of the JSON content type and is not added to it, whatever
    // header it names. A caller that passes some other header therefore sends no content type from
    // here.
    if (!headerLine.empty()) {
        request->addHeader(headerLine);
    } else if (contentType == ContentTypeLine::DefaultJson) {
        request->addHeader(kJsonContentType);
    }
    request->setBody(body);
    request->setTag(upToFirstZero(tag));
    // Looked up by the tag as the request holds it, cut at its first zero byte, so a limit has to
    // be registered under that shortened tag. A tag without an entry leaves the request's own
    // limit alone.
    const auto bound = _maxReplyBytes.find(request->getTag());
    if (bound != _maxReplyBytes.end()) {
        request->setMaxBodyBytes(bound->second);
    }
    return request;
}

void UIHttpPhisical::sendVerb(NSHttpRequest::Type type, const std::string& url, const std::string& body,
                              const std::string& tag, const std::string& credential, const std::string& headerLine)
{
    NSHttpRequest* request =
        makeRequest(type, url, body, tag, credential, headerLine, ContentTypeLine::DefaultJson);
    // Set before sending, so the request never goes out without its receiver. The completion
    // method is virtual, so a subclass's override is the one that runs.
    request->setCallback(
        [this](NSHttpClient* client, NSHttpResponse* response) { onHttpRequestCompleted(client, response); });
    NSHttpClient::getInstance()->send(request);
    // Gives up the reference that new returned; the request must not be used here afterwards.
    request->release();
}

void UIHttpPhisical::uploadForm(const std::string& fieldName, const std::string& uploadInfo,
                                const std::string& filePath, const std::string& contentType, const std::string& tag,
                                const std::string& url, const std::string& credential, const std::string& headerLine)
{
    // The body stays empty because the parts added below carry the content. CallerOnly keeps the
    // JSON content type off the request, since a multipart body needs a type that names its
    // boundary.
    NSHttpRequest* request = makeRequest(NSHttpRequest::Type::POST_FORM, url, "", tag, credential, headerLine,
                                         ContentTypeLine::CallerOnly);
    request->setCallback([this](NSHttpClient* client, NSHttpResponse* response) { onFormCompleted(client, response); });
    request->addFormFile(fieldName, filePath, contentType);
    request->addFormText("uploadInfo", uploadInfo);
    NSHttpClient::getInstance()->send(request);
    request->release();
}

void UIHttpPhisical::downloadToFile(const std::string& url, const std::string& body, const std::string& localPath,
                                    const std::string& tag, const std::string& credential,
                                    const std::string& headerLine)
{
    NSHttpRequest* request = makeRequest(NSHttpRequest::Type::POST_TO_FILE, url, body, tag, credential, headerLine,
                                         ContentTypeLine::DefaultJson);
    request->setCallback(
        [this](NSHttpClient* client, NSHttpResponse* response) { onDownloadCompleted(client, response); });
    // A path without a folder part has no folder to make: making one named
    // after the file would leave nowhere to write it.
    const std::string folder = getParentPath(localPath);
    const bool hasFolder = localPath.find_first_of("/\\") != std::string::npos && !folder.empty();
    cocos2d::FileUtils* files = cocos2d::FileUtils::getInstance();
    // A folder that cannot be made is logged and the request is sent all the same, so the caller
    // still hears of the outcome through the hook and not from this call.
    if (hasFolder && !files->isDirectoryExist(folder) && !files->createDirectory(folder)) {
        debugLog("UIHttpPhisical: cannot create download folder %s for %s", folder.c_str(), url.c_str());
    }
    request->setDownloadPath(localPath);
    NSHttpClient::getInstance()->send(request);
    request->release();
}

// This and the three verbs below differ only in the request type; their replies all arrive through
// onHttpRequestCompleted().
void UIHttpPhisical::httpGet(const std::string& url, const std::string& body, const std::string& tag,
                             const std::string& credential, const std::string& headerLine)
{
    sendVerb(NSHttpRequest::Type::GET, url, body, tag, credential, headerLine);
}

void UIHttpPhisical::httpPost(const std::string& url, const std::string& body, const std::string& tag,
                              const std::string& credential, const std::string& headerLine)
{
    sendVerb(NSHttpRequest::Type::POST, url, body, tag, credential, headerLine);
}

void UIHttpPhisical::httpDelete(const std::string& url, const std::string& body, const std::string& tag,
                                const std::string& credential, const std::string& headerLine)
{
    sendVerb(NSHttpRequest::Type::DELETE, url, body, tag, credential, headerLine);
}

void UIHttpPhisical::httpPut(const std::string& url, const std::string& body, const std::string& tag,
                             const std::string& credential, const std::string& headerLine)
{
    sendVerb(NSHttpRequest::Type::PUT, url, body, tag, credential, headerLine);
}

UIHttpResponse* UIHttpPhisical::wrapResponse(NSHttpClient* client, NSHttpResponse* response)
{
    if (client == nullptr || response == nullptr) {
        return nullptr;
    }
    UIHttpResponse* wrapped = UIHttpResponse::create();
    wrapped->setTag(response->getRequest()->getTag());
    wrapped->setSucceeded(response->isSucceeded());
    wrapped->setResponseCode(response->getResponseCode());
    // The choice hangs on the body alone, not on success: a 404 with an error page gives the page,
    // while an exchange that got no body gives the error text.
    wrapped->setText(response->getBody().empty() ? response->getErrorText() : response->getBodyText());
    return wrapped;
}

void UIHttpPhisical::onFormCompleted(NSHttpClient* client, NSHttpResponse* response)
{
    // A null wrapper means there was nothing to wrap, and the hook is not called.
    if (UIHttpResponse* wrapped = wrapResponse(client, response)) {
        onHttpResponse(wrapped);
    }
}

void UIHttpPhisical::onHttpRequestCompleted(NSHttpClient* client, NSHttpResponse* response)
{
    if (UIHttpResponse* wrapped = wrapResponse(client, response)) {
        onHttpResponse(wrapped);
    }
}

void UIHttpPhisical::onDownloadCompleted(NSHttpClient* client, NSHttpResponse* response)
{
    UIHttpResponse* wrapped = wrapResponse(client, response);
    if (wrapped == nullptr) {
        return;
    }
    // Drops the body or error text that wrapResponse() put in, so a failed download reaches the
    // hook with empty text. The hook can still tell the reason from the success flag and the
    // status code.
    wrapped->setText("");
    // Both tests are needed: an exchange can succeed and still bring a 404. Other 2xx codes, such
    // as 204, also end here without file details.
    if (!response->isSucceeded() || response->getResponseCode() != 200) {
        onHttpResponse(wrapped);
        return;
    }
    const std::string& path = response->getRequest()->getDownloadPath();
    const long size = cocos2d::FileUtils::getInstance()->getFileSize(path);
    std::string text;
    // The first call turns the empty text into an object and the second adds its member before the
    // closing brace: {"localFile":"a.bin","fileSize":"1024"}. The size is stored as a quoted
    // string, not as a JSON number.
    UIJson::setString(text, "localFile", path);
    UIJson::setString(text, "fileSize", formatString("%i", static_cast<int>(size)));
    wrapped->setText(text);
    onHttpResponse(wrapped);
}

// Does nothing by default, so a class that only sends and ignores its replies need not override
// it.
void UIHttpPhisical::onHttpResponse(UIHttpResponse* response)
{
}

} // namespace NSUI
