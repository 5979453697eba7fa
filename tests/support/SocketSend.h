// sendAll: writes the whole buffer to a connected socket, retrying short and
// interrupted sends. MSG_NOSIGNAL: a peer that gave up must not kill the test
// with SIGPIPE; the send then fails instead.
#pragma once

#include <cstddef>
#include <string>

namespace testing_support {

bool sendAll(int socket, const char* data, size_t size);
inline bool sendAll(int socket, const std::string& data)
{
    return sendAll(socket, data.data(), data.size());
}

} // namespace testing_support
