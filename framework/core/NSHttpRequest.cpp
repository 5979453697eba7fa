/*
 * Collects the parts of a multipart form in call order and strips a cancelled request of its owner
 * and callback.
 */
#include "NSHttpRequest.h"

namespace NSUI {

void NSHttpRequest::addFormText(const std::string& name, const std::string& text)
{
    _formParts.push_back(FormPart{FormPart::Kind::Text, name, text, ""});
}

void NSHttpRequest::addFormFile(const std::string& name, const std::string& filePath, const std::string& contentType)
{
    _formParts.push_back(FormPart{FormPart::Kind::File, name, filePath, contentType});
}

NSHttpRequest::Callback NSHttpRequest::detachOwner()
{
    _owner = nullptr;
    Callback callback;
    // Swapping with an empty function is sure to leave _callback empty, which a move does not
    // promise.
    callback.swap(_callback);
    return callback;
}

} // namespace NSUI
