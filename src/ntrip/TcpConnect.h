// A TCP connection begun without waiting: the host looked up, a
// non-blocking socket, connect() started. Reasons come as one line each
// ("unknown host", "connection refused", ...).
#pragma once
#include <cstdint>
#include <string>

namespace tcp {

// The socket (connect under way or done; wait for POLLOUT, then read
// SO_ERROR), or -1 with why.
int StartConnect(const std::string& host, uint16_t port, std::string& why);

// The one-line reason for a connect() error number.
std::string ConnectError(int err);

}  // namespace tcp
