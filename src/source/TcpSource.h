// A receiver behind a TCP port (a serial-to-network server, a marine
// gateway, a stream server) or behind gpsd (its raw stream, asked for with
// ?WATCH={"enable":true,"raw":2} as gpsd's JSON protocol describes, gpsd's
// own JSON replies taken out). Connects without waiting longer than a
// time-out, and after a drop reconnects with a back-off that doubles.
#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "source/ByteSource.h"

namespace source {

// Takes gpsd's JSON objects ({"class":"VERSION",...} up to their line's
// end) out of a stream that also carries a receiver's bytes, across reads.
class GpsdReplyFilter {
 public:
  // Appends to out what of in is the receiver's.
  void Pass(const uint8_t* in, std::size_t count, std::string& out);
  void Reset() {
    held_.clear();
    skipping_ = false;
  }

 private:
  std::string held_;  // a tail that may begin a reply
  bool skipping_ = false;
};

class TcpSource : public ByteSource {
 public:
  enum class Mode { Raw, Gpsd };
  // connectTimeout: how long one connect may take, in seconds.
  TcpSource(std::string host, int port, Mode mode = Mode::Raw, double connectTimeout = 5.0)
      : host_(std::move(host)), port_(port), mode_(mode), connectTimeout_(connectTimeout) {}
  ~TcpSource() override { Close(); }

  bool Open() override;
  void Close() override;
  bool IsOpen() const override { return state_ != State::Closed; }
  std::size_t Read(uint8_t* buffer, std::size_t max) override;
  bool Write(const uint8_t* bytes, std::size_t count) override;
  bool Writable() const override { return mode_ == Mode::Raw; }
  bool WaitSent(int timeoutMs) override;
  std::string Describe() const override;
  std::string TakeNotice() override;
  int PollFd() const override { return state_ == State::Connected ? fd_ : -1; }
  double WakeAt(double now) const override;

  // Waits after a drop: 1 s, then twice as long after each failed try.
  static constexpr double kFirstRetry = 1, kLastRetry = 32;

 private:
  enum class State { Closed, Connecting, Connected, Waiting };
  bool Begin(std::string& why);
  // 1 connected, 0 still under way, -1 failed (why says so).
  int Finish(int timeoutMs, std::string& why);
  bool Greet(std::string& why);
  void Retry(const std::string& why);
  void Drop();
  std::size_t Receive(uint8_t* buffer, std::size_t max);

  std::string host_;
  int port_;
  Mode mode_;
  double connectTimeout_;
  int fd_ = -1;
  State state_ = State::Closed;
  double deadline_ = 0;  // Connecting: when the try has taken too long
  double retryAt_ = 0;   // Waiting: when to try again
  double backoff_ = kFirstRetry;
  std::deque<std::string> notices_;
  GpsdReplyFilter filter_;
  std::string pending_;  // filtered bytes not yet handed out
};

}  // namespace source
