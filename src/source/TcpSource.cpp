#include "source/TcpSource.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <linux/sockios.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "net/TcpConnect.h"
#include "source/Playback.h"

namespace source {
namespace {

constexpr std::string_view kReplyStart = "{\"class\":\"";
constexpr std::string_view kWatchRaw = "?WATCH={\"enable\":true,\"raw\":2}\n";
constexpr double kConnectingLook = 0.05;  // how often a look-up or connect under way is looked at

std::string Seconds(double s) { return std::to_string(static_cast<int>(std::lround(s))) + " s"; }

// How a socket error reads once the connection was made.
std::string LostReason(int err) {
  if (err == ECONNRESET || err == EPIPE) return "connection lost";
  return std::string("connection lost: ") + std::strerror(err);
}

}  // namespace

void GpsdReplyFilter::Pass(const uint8_t* in, std::size_t count, std::string& out) {
  std::string data = std::move(held_);
  held_.clear();
  data.append(reinterpret_cast<const char*>(in), count);
  std::size_t i = 0;
  while (i < data.size()) {
    if (skipping_) {
      const std::size_t end = data.find('\n', i);
      if (end == std::string::npos) return;
      skipping_ = false;
      i = end + 1;
      continue;
    }
    const std::size_t brace = data.find('{', i);
    if (brace == std::string::npos) {
      out.append(data, i, std::string::npos);
      return;
    }
    out.append(data, i, brace - i);
    const std::string_view rest = std::string_view(data).substr(brace);
    if (rest.size() < kReplyStart.size() && kReplyStart.substr(0, rest.size()) == rest) {
      held_ = rest;  // the reply may go on in the next read
      return;
    }
    if (rest.substr(0, kReplyStart.size()) == kReplyStart) {
      skipping_ = true;
      i = brace + kReplyStart.size();
    } else {
      out.push_back('{');
      i = brace + 1;
    }
  }
}

std::string TcpSource::Describe() const {
  const std::string host = host_.find(':') != std::string::npos ? "[" + host_ + "]" : host_;
  return std::string(mode_ == Mode::Gpsd ? "gpsd://" : "tcp://") + host + ":" + std::to_string(port_);
}

TcpSource::TcpSource(std::string host, int port, Mode mode, double connectTimeout)
    : host_(std::move(host)), port_(port), mode_(mode), connectTimeout_(connectTimeout) {}

TcpSource::~TcpSource() { Close(); }

void TcpSource::Begin() {
  lookup_ = std::make_unique<tcp::Lookup>(host_, static_cast<uint16_t>(port_));
  state_ = State::LookingUp;
  deadline_ = MonotonicNow() + connectTimeout_;
  if (lookup_->Fd() < 0) Connect();  // a numeric address: known at once
}

void TcpSource::Connect() {
  std::string why;
  fd_ = lookup_->Connect(why);
  lookup_.reset();
  if (fd_ < 0) {
    Fail(why);
    return;
  }
  state_ = State::Connecting;
  deadline_ = MonotonicNow() + connectTimeout_;
}

void TcpSource::Advance() {
  const double now = MonotonicNow();
  if (state_ == State::Waiting && now >= retryAt_) Begin();
  if (state_ == State::LookingUp) {
    if (lookup_->Done())
      Connect();
    else if (now >= deadline_)
      Fail("timed out looking up the host");
  }
  if (state_ != State::Connecting) return;
  std::string why;
  const int result = Finish(why);
  if (result < 0) Fail(why);
  if (result > 0) {
    if (reached_) notices_.push_back("reconnected");
    reached_ = true;
    backoff_ = kFirstRetry;
  }
}

int TcpSource::Finish(std::string& why) {
  pollfd p{fd_, POLLOUT, 0};
  const int ready = poll(&p, 1, 0);
  if (ready < 0 && errno != EINTR) {
    why = std::string("cannot wait for the connection: ") + std::strerror(errno);
    return -1;
  }
  if (ready <= 0) {
    if (MonotonicNow() < deadline_) return 0;
    why = "timed out connecting";
    return -1;
  }
  int err = 0;
  socklen_t size = sizeof err;
  if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &size) != 0) err = errno;
  if (err != 0) {
    why = tcp::ConnectError(err);
    return -1;
  }
  state_ = State::Connected;
  return Greet(why) ? 1 : -1;
}

// gpsd is asked for its raw stream; a plain TCP peer needs nothing.
bool TcpSource::Greet(std::string& why) {
  filter_.Reset();
  pending_.clear();
  if (mode_ != Mode::Gpsd) return true;
  if (send(fd_, kWatchRaw.data(), kWatchRaw.size(), MSG_NOSIGNAL) ==
      static_cast<ssize_t>(kWatchRaw.size()))
    return true;
  why = "cannot ask gpsd for its raw stream";
  return false;
}

bool TcpSource::Open() {
  Close();
  backoff_ = kFirstRetry;
  reached_ = false;
  error_.clear();
  Begin();
  if (state_ == State::Connecting) Advance();  // a peer on this host answers at once
  return IsOpen();
}

void TcpSource::Drop() {
  lookup_.reset();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void TcpSource::Close() {
  Drop();
  state_ = State::Closed;
  notices_.clear();
  pending_.clear();
}

void TcpSource::Fail(const std::string& why) {
  if (reached_) {
    Retry(why);
    return;
  }
  Close();
  error_ = why;
}

void TcpSource::Retry(const std::string& why) {
  Drop();
  state_ = State::Waiting;
  retryAt_ = MonotonicNow() + backoff_;
  notices_.push_back(why + "; reconnecting in " + Seconds(backoff_));
  backoff_ = std::min(backoff_ * 2, kLastRetry);
}

double TcpSource::WakeAt(double now) const {
  switch (state_) {
    case State::Waiting: return retryAt_;
    case State::LookingUp:
    case State::Connecting: return std::min(deadline_, now + kConnectingLook);
    default: return std::numeric_limits<double>::infinity();
  }
}

std::string TcpSource::TakeNotice() {
  if (notices_.empty()) return {};
  std::string notice = std::move(notices_.front());
  notices_.pop_front();
  return notice;
}

std::size_t TcpSource::Read(uint8_t* buffer, std::size_t max) {
  Advance();
  if (state_ != State::Connected || max == 0) return 0;
  if (mode_ == Mode::Raw) return Receive(buffer, max);
  while (pending_.empty()) {
    uint8_t raw[4096];
    const std::size_t n = Receive(raw, sizeof raw);
    if (n == 0) return 0;
    filter_.Pass(raw, n, pending_);
  }
  const std::size_t n = std::min(max, pending_.size());
  std::memcpy(buffer, pending_.data(), n);
  pending_.erase(0, n);
  return n;
}

// What waits on the socket; a peer that has gone starts the back-off.
std::size_t TcpSource::Receive(uint8_t* buffer, std::size_t max) {
  const ssize_t n = recv(fd_, buffer, max, MSG_DONTWAIT);
  if (n > 0) return static_cast<std::size_t>(n);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
  Retry(n == 0 ? std::string("connection lost") : LostReason(errno));
  return 0;
}

bool TcpSource::Write(const uint8_t* bytes, std::size_t count) {
  if (mode_ != Mode::Raw) return ByteSource::Write(bytes, count);
  Advance();
  if (state_ != State::Connected) {
    if (IsOpen()) error_ = reached_ ? "not connected (reconnecting)" : "not connected yet";
    return false;
  }
  std::size_t sent = 0;
  const double until = MonotonicNow() + 2.0;
  while (sent < count) {
    const ssize_t n = send(fd_, bytes + sent, count - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) &&
        MonotonicNow() < until) {
      pollfd p{fd_, POLLOUT, 0};
      poll(&p, 1, 50);
      continue;
    }
    error_ = n < 0 && errno != EAGAIN ? LostReason(errno) : "the peer takes nothing (timed out)";
    Retry(error_);
    return false;
  }
  return true;
}

// Until the peer has acknowledged everything written (the socket's send
// queue is empty).
bool TcpSource::WaitSent(int timeoutMs) {
  const double until = MonotonicNow() + timeoutMs / 1000.0;
  while (state_ == State::Connected) {
    int queued = 0;
    if (ioctl(fd_, SIOCOUTQ, &queued) != 0 || queued == 0) return true;
    if (MonotonicNow() >= until) return false;
    poll(nullptr, 0, 2);
  }
  return false;
}

}  // namespace source
