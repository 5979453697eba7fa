/*
 * Derives queue keys through foldedKey, so equal texts share a key.
 */
#include "dicomDBRequest.h"

#include "isDcmScan.h"

uint32_t dicomDBRequest::keyFor(const std::string& keyText)
{
    return isImageSDK::foldedKey(keyText);
}

dicomDBRequest::dicomDBRequest(Kind kind)
    : _kind(kind)
{
}
