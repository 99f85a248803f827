/*
 * A UDP listener that opens in two steps. Open starts a look-up of the local address. The socket
 * is bound at once when there is no host or a numeric one; otherwise it is bound in a later Read
 * once the look-up is done, and the source closes if the look-up outlasts deadline_. Read then
 * hands out each datagram's bytes in order, keeping what does not fit in pending_ for later calls.
 */
#include "source/UdpSource.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "net/TcpConnect.h"
#include "source/Playback.h"

namespace source {
namespace {

constexpr double kLookingUpLook = 0.05;  // how often a look-up under way is looked at

std::string BindError(int err) {
  switch (err) {
    case EADDRINUSE: return "the port is in use";
    case EACCES: return "permission denied (a port below 1024?)";
    case EADDRNOTAVAIL: return "this host has no such address";
    default: return std::string("cannot listen: ") + std::strerror(err);
  }
}

// A socket bound to the address, or -1 with why.
int Bound(const addrinfo& a, std::string& why) {
  const int fd = socket(a.ai_family, a.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.ai_protocol);
  if (fd < 0) {
    why = std::string("cannot listen: ") + std::strerror(errno);
    return -1;
  }
  const int zero = 0;
  // Clearing IPV6_V6ONLY lets an IPv6 socket on the wildcard address take IPv4 datagrams too,
  // where the system allows it.
  if (a.ai_family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
  if (bind(fd, a.ai_addr, a.ai_addrlen) == 0) return fd;
  why = BindError(errno);
  close(fd);
  return -1;
}

}  // namespace

std::string UdpSource::Describe() const {
  const std::string host = host_.find(':') != std::string::npos ? "[" + host_ + "]" : host_;
  return "udp://" + host + ":" + std::to_string(port_);
}

UdpSource::UdpSource(std::string host, int port, double lookupTimeout)
    : host_(std::move(host)), port_(port), lookupTimeout_(lookupTimeout) {}

UdpSource::~UdpSource() { Close(); }

bool UdpSource::Open() {
  Close();
  error_.clear();
  lookup_ = std::make_unique<tcp::Lookup>(host_, static_cast<uint16_t>(port_), SOCK_DGRAM,
                                          tcp::Lookup::For::Listening);
  deadline_ = MonotonicNow() + lookupTimeout_;
  if (lookup_->Fd() < 0) Bind();  // no host, or a numeric one: known at once
  return IsOpen();
}

void UdpSource::Bind() {
  const std::unique_ptr<tcp::Lookup> lookup = std::move(lookup_);
  const addrinfo* found = lookup->Found(error_);
  // Every address when none is named: the IPv6 one takes IPv4 too where it can.
  const addrinfo* order[2] = {nullptr, nullptr};
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    // Slot 0 takes the first IPv6 address, but only when no host is named; slot 1 takes the first
    // other address. Slot 1 is tried only if slot 0 is empty or fails to bind, and error_ keeps
    // the last failure.
    const int slot = a->ai_family == AF_INET6 && host_.empty() ? 0 : 1;
    if (order[slot] == nullptr) order[slot] = a;
  }
  for (const addrinfo* a : order)
    if (a != nullptr && fd_ < 0) fd_ = Bound(*a, error_);
  // With nothing bound, lookup_ is already gone, so IsOpen turns false and error_ says why.
  if (fd_ >= 0) error_.clear();
}

double UdpSource::WakeAt(double now) const {
  if (!lookup_) return std::numeric_limits<double>::infinity();
  return std::min(deadline_, now + kLookingUpLook);
}

void UdpSource::Close() {
  lookup_.reset();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  pending_.clear();
}

std::size_t UdpSource::Read(uint8_t* buffer, std::size_t max) {
  if (lookup_) {
    if (lookup_->Done())
      Bind();
    else if (MonotonicNow() >= deadline_) {
      // Close drops the look-up, so IsOpen turns false and this error explains it.
      Close();
      error_ = "timed out looking up the host";
    }
  }
  if (fd_ < 0 || max == 0) return 0;
  if (pending_.empty()) {
    char datagram[65536];
    const ssize_t n = recv(fd_, datagram, sizeof datagram, MSG_DONTWAIT);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR &&
        errno != ECONNREFUSED) {
      error_ = std::string("cannot read: ") + std::strerror(errno);
      Close();
      return 0;
    }
    if (n <= 0) return 0;
    // A datagram longer than max is handed out over several reads before the next one is received:
    // 300 bytes read 128 at a time give 128, 128 and 44.
    pending_.assign(datagram, static_cast<std::size_t>(n));
  }
  const std::size_t n = std::min(max, pending_.size());
  std::memcpy(buffer, pending_.data(), n);
  pending_.erase(0, n);
  return n;
}

}  // namespace source
