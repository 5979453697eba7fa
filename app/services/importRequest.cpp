/*
 * Stores the path as the request's name, whose emptiness isEndOfImport() tests.
 */
#include "importRequest.h"

importRequest::importRequest(const std::string& path, std::shared_ptr<importResult> result, DoneCallback whenDone)
    : _result(std::move(result))
    , _whenDone(std::move(whenDone))
{
    setName(path);
}
