/*
 * Resolves a host and port and starts a non-blocking TCP connect to the first address that takes
 * one, turning error numbers into short reasons.
 */
#include "ntrip/TcpConnect.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tcp {

std::string ConnectError(int err) {
  switch (err) {
    case ECONNREFUSED: return "connection refused";
    case ETIMEDOUT: return "timed out connecting";
    case EHOSTUNREACH:
    case ENETUNREACH: return "host unreachable";
    default: return std::string("cannot connect: ") + std::strerror(err);
  }
}

int StartConnect(const std::string& host, uint16_t port, std::string& why) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // The service is the decimal port, so numeric parsing is enough.
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
    why = rc == EAI_NONAME || rc == EAI_NODATA ? "unknown host" : std::string("cannot look up the host: ") + gai_strerror(rc);
    return -1;
  }
  int fd = -1;
  // An empty address list then reads "connection refused".
  int lastErr = ECONNREFUSED;
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      lastErr = errno;
      continue;
    }
    const int one = 1;
    // With Nagle's delay off, small writes such as a GGA go out at once.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // EINPROGRESS counts as started. The outcome comes later through POLLOUT and SO_ERROR.
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0 || errno == EINPROGRESS) break;
    lastErr = errno;
    close(fd);
    fd = -1;
  }
  freeaddrinfo(found);
  if (fd < 0) why = ConnectError(lastErr);
  return fd;
}

}  // namespace tcp
