#include "importRequest.h"

importRequest::importRequest(const std::string& path, DoneCallback whenDone)
    : _whenDone(std::move(whenDone))
{
    setName(path);
}
