#include "net/TcpConnect.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace tcp {
namespace {

int LookUp(const std::string& host, uint16_t port, int flags, addrinfo** found) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | flags;
  return getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, found);
}

std::string LookUpError(int rc) {
  return rc == EAI_NONAME || rc == EAI_NODATA ? "unknown host"
                                              : std::string("cannot look up the host: ") + gai_strerror(rc);
}

// The first address that takes a non-blocking connect.
int ConnectTo(const addrinfo* found, std::string& why) {
  int fd = -1;
  int lastErr = ECONNREFUSED;
  for (const addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      lastErr = errno;
      continue;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0 || errno == EINPROGRESS) break;
    lastErr = errno;
    close(fd);
    fd = -1;
  }
  if (fd < 0) why = ConnectError(lastErr);
  return fd;
}

}  // namespace

std::string ConnectError(int err) {
  switch (err) {
    case ECONNREFUSED: return "connection refused";
    case ETIMEDOUT: return "timed out connecting";
    case EHOSTUNREACH:
    case ENETUNREACH: return "host unreachable";
    default: return std::string("cannot connect: ") + std::strerror(err);
  }
}

// What the look-up's thread and its owner share; the last of them frees it.
struct Lookup::Shared {
  std::mutex lock;
  bool done = false;
  int rc = 0;
  addrinfo* found = nullptr;
  int wake[2] = {-1, -1};  // the thread writes a byte once done
  ~Shared() {
    if (found != nullptr) freeaddrinfo(found);
    for (int fd : wake)
      if (fd >= 0) close(fd);
  }
  void Finish(int result, addrinfo* addresses) {
    std::lock_guard<std::mutex> hold(lock);
    rc = result;
    found = addresses;
    done = true;
    if (wake[1] >= 0) (void)!write(wake[1], "", 1);
  }
};

Lookup::Lookup(const std::string& host, uint16_t port) : shared_(std::make_shared<Shared>()) {
  addrinfo* found = nullptr;
  int rc = LookUp(host, port, AI_NUMERICHOST, &found);
  if (rc != EAI_NONAME || pipe2(shared_->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    if (rc == EAI_NONAME) rc = LookUp(host, port, 0, &found);  // no pipe: here, then
    shared_->Finish(rc, found);
    return;
  }
  try {
    std::thread([shared = shared_, host, port] {
      addrinfo* addresses = nullptr;
      const int result = LookUp(host, port, 0, &addresses);
      shared->Finish(result, addresses);
    }).detach();
  } catch (const std::system_error&) {  // no thread to be had
    rc = LookUp(host, port, 0, &found);
    shared_->Finish(rc, found);
  }
}

Lookup::~Lookup() = default;

bool Lookup::Done() const {
  std::lock_guard<std::mutex> hold(shared_->lock);
  return shared_->done;
}

int Lookup::Fd() const { return shared_->wake[0]; }

int Lookup::Connect(std::string& why) {
  std::lock_guard<std::mutex> hold(shared_->lock);
  if (!shared_->done) {
    why = "the host is still being looked up";
    return -1;
  }
  if (shared_->rc != 0) {
    why = LookUpError(shared_->rc);
    return -1;
  }
  return ConnectTo(shared_->found, why);
}

}  // namespace tcp
