/*
 * A TCP or gpsd source run as a state machine. Open starts a connection, and Read and Write move
 * it on through Advance, from Connecting to Connected, or to Waiting after a drop. A failure
 * before the first connection closes the source with error_; any later one keeps it open and
 * waits, with the back-off doubling from kFirstRetry to kLastRetry and a notice queued for
 * TakeNotice. In gpsd mode each connection begins with the ?WATCH request, and received bytes pass
 * through GpsdReplyFilter into pending_, from which Read hands them out.
 */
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
  // A tail held from the last read goes in front, so a reply start split across reads is still
  // seen.
  std::string data = std::move(held_);
  held_.clear();
  data.append(reinterpret_cast<const char*>(in), count);
  std::size_t i = 0;
  while (i < data.size()) {
    // Inside a reply, everything up to and including its newline is dropped; without a newline the
    // rest is dropped and skipping goes on in the next read.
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
    // Example: a read ending in {"cl holds those four bytes; the next read, ass":"X",...}\n$GP...,
    // joins them, the reply is dropped up to its newline, and $GP... passes.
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
  connection_ = std::make_unique<tcp::Connection>(host_, static_cast<uint16_t>(port_), connectTimeout_,
                                                  MonotonicNow());
  state_ = State::Connecting;
  if (connection_->step() == tcp::Connection::Step::Failed) Fail(connection_->Why());
}

void TcpSource::Advance() {
  const double now = MonotonicNow();
  if (state_ == State::Waiting && now >= retryAt_) Begin();
  if (state_ != State::Connecting) return;
  switch (connection_->Advance(now)) {
    case tcp::Connection::Step::Pending: return;
    case tcp::Connection::Step::Failed: Fail(connection_->Why()); return;
    case tcp::Connection::Step::Made: Connected(); return;
  }
}

void TcpSource::Connected() {
  fd_ = connection_->Release();
  connection_.reset();
  state_ = State::Connected;
  std::string why;
  if (!Greet(why)) {
    Fail(why);
    return;
  }
  // reached_ is set only after the greeting succeeds, so a first connection that cannot greet
  // fails the open instead of retrying; later connections report "reconnected" and reset the
  // back-off to 1 s.
  if (reached_) notices_.push_back("reconnected");
  reached_ = true;
  backoff_ = kFirstRetry;
}

// gpsd is asked for its raw stream; a plain TCP peer needs nothing.
bool TcpSource::Greet(std::string& why) {
  // Reset on each connection, so a half reply or undelivered bytes from a dropped connection never
  // reach the new one.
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
  // A peer on this host answers at once; a name waits for Read.
  if (state_ == State::Connecting && !connection_->LookingUp()) Advance();
  return IsOpen();
}

void TcpSource::Drop() {
  connection_.reset();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void TcpSource::Close() {
  Drop();
  state_ = State::Closed;
  notices_.clear();
  pending_.clear();
}

void TcpSource::Fail(std::string why) {
  if (reached_) {
    Retry(why);
    return;
  }
  Close();
  error_ = std::move(why);
}

void TcpSource::Retry(const std::string& why) {
  Drop();
  state_ = State::Waiting;
  // The waits run 1, 2, 4, 8, 16, 32, 32 s; the notice names the wait before it doubles, as in
  // "connection lost; reconnecting in 1 s".
  retryAt_ = MonotonicNow() + backoff_;
  notices_.push_back(why + "; reconnecting in " + Seconds(backoff_));
  backoff_ = std::min(backoff_ * 2, kLastRetry);
}

double TcpSource::WakeAt(double now) const {
  switch (state_) {
    case State::Waiting: return retryAt_;
    // While connecting, wake at the connect's deadline, but at least every 50 ms.
    case State::Connecting: return std::min(connection_->Deadline(), now + kConnectingLook);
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
  // In gpsd mode a read made only of replies leaves pending_ empty, so receiving goes on until
  // something for the caller comes out or the socket has nothing more.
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
  // No data yet, or an interrupted call, is not a loss; recv returning 0 means the peer closed,
  // which, like any other error, starts a retry.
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
  // A full send buffer is waited on for up to 2 s in all, 50 ms at a time; after that the write
  // fails and the connection is dropped for a retry.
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
    // SIOCOUTQ gives the bytes still in the send queue, and an ioctl failure counts as none left;
    // the queue is checked every 2 ms, and a drop or the time-out gives false.
    if (ioctl(fd_, SIOCOUTQ, &queued) != 0 || queued == 0) return true;
    if (MonotonicNow() >= until) return false;
    poll(nullptr, 0, 2);
  }
  return false;
}

}  // namespace source
