#include "net/TcpConnect.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace tcp {
namespace {

struct Query {
  std::string host;
  uint16_t port;
  int socketType;
  Lookup::For use;
};

int LookUp(const Query& q, int flags, addrinfo** found) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = q.socketType;
  hints.ai_flags = AI_NUMERICSERV | flags | (q.use == Lookup::For::Listening ? AI_PASSIVE : 0);
  const bool anyAddress = q.use == Lookup::For::Listening && q.host.empty();
  return getaddrinfo(anyAddress ? nullptr : q.host.c_str(), std::to_string(q.port).c_str(), &hints, found);
}

std::string LookUpError(int rc) {
  return rc == EAI_NONAME || rc == EAI_NODATA ? "unknown host"
                                              : std::string("cannot look up the host: ") + gai_strerror(rc);
}

std::string ConnectError(int err) {
  switch (err) {
    case ECONNREFUSED: return "connection refused";
    case ETIMEDOUT: return "timed out connecting";
    case EHOSTUNREACH:
    case ENETUNREACH: return "host unreachable";
    default: return std::string("cannot connect: ") + std::strerror(err);
  }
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

Lookup::Lookup(const std::string& host, uint16_t port, int socketType, For use)
    : shared_(std::make_shared<Shared>()) {
  const Query query{host, port, socketType, use};
  addrinfo* found = nullptr;
  int rc = LookUp(query, AI_NUMERICHOST, &found);
  if (rc != EAI_NONAME || pipe2(shared_->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    if (rc == EAI_NONAME) rc = LookUp(query, 0, &found);  // no pipe: here, then
    shared_->Finish(rc, found);
    return;
  }
  try {
    // The thread owns a share of Shared and its own copy of the query; its
    // owner may be gone by the time getaddrinfo returns.
    std::thread([shared = shared_, query] {
      addrinfo* addresses = nullptr;
      const int result = LookUp(query, 0, &addresses);
      shared->Finish(result, addresses);
    }).detach();
  } catch (const std::system_error&) {  // no thread to be had
    rc = LookUp(query, 0, &found);
    shared_->Finish(rc, found);
  }
}

Lookup::~Lookup() = default;

bool Lookup::Done() const {
  std::lock_guard<std::mutex> hold(shared_->lock);
  return shared_->done;
}

int Lookup::Fd() const { return shared_->wake[0]; }

const addrinfo* Lookup::Found(std::string& why) const {
  std::lock_guard<std::mutex> hold(shared_->lock);
  if (!shared_->done) {
    why = "the host is still being looked up";
    return nullptr;
  }
  if (shared_->rc != 0) {
    why = LookUpError(shared_->rc);
    return nullptr;
  }
  return shared_->found;  // no longer written once done
}

Connection::Connection(const std::string& host, uint16_t port, double timeout, double now)
    : timeout_(timeout),
      deadline_(now + timeout),
      lookup_(std::make_unique<Lookup>(host, port, SOCK_STREAM, Lookup::For::Connecting)) {
  if (lookup_->Fd() < 0) StartConnect(now);  // a numeric address: known at once
}

Connection::~Connection() {
  if (fd_ >= 0) close(fd_);
}

void Connection::StartConnect(double now) {
  const std::unique_ptr<Lookup> lookup = std::move(lookup_);
  std::string why;
  const addrinfo* found = lookup->Found(why);
  if (found != nullptr) fd_ = ConnectTo(found, why);
  if (fd_ < 0) {
    Fail(why);
    return;
  }
  deadline_ = now + timeout_;
}

Connection::Step Connection::Fail(std::string why) {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  lookup_.reset();
  why_ = std::move(why);
  return step_ = Step::Failed;
}

Connection::Step Connection::Advance(double now) {
  if (step_ != Step::Pending) return step_;
  if (lookup_) {
    if (!lookup_->Done()) return now >= deadline_ ? Fail("timed out looking up the host") : step_;
    StartConnect(now);
    if (step_ != Step::Pending) return step_;
  }
  pollfd p{fd_, POLLOUT, 0};
  const int ready = poll(&p, 1, 0);
  if (ready < 0 && errno != EINTR)
    return Fail(std::string("cannot wait for the connection: ") + std::strerror(errno));
  if (ready <= 0) return now >= deadline_ ? Fail("timed out connecting") : step_;
  int err = 0;
  socklen_t size = sizeof err;
  if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &size) != 0) err = errno;
  if (err != 0) return Fail(ConnectError(err));
  return step_ = Step::Made;
}

int Connection::Fd() const { return lookup_ ? lookup_->Fd() : fd_; }

short Connection::Events() const {
  if (step_ != Step::Pending) return 0;
  return lookup_ ? POLLIN : POLLOUT;
}

int Connection::Release() {
  const int fd = step_ == Step::Made ? fd_ : -1;
  if (fd >= 0) fd_ = -1;
  return fd;
}

}  // namespace tcp
