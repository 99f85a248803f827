// A receiver behind a TCP port (a serial-to-network server, a marine
// gateway, a stream server) or behind gpsd (its raw stream, asked for with
// ?WATCH={"enable":true,"raw":2} as gpsd's JSON protocol describes, gpsd's
// own JSON replies taken out). Opens without waiting: the host is looked up
// on a thread of its own and the connection made while Read is called, each
// step within a time-out; after a drop it reconnects with a back-off that
// doubles.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "source/ByteSource.h"

namespace tcp {
class Connection;
}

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
  // connectTimeout: how long the look-up, and then the connect, may each
  // take, in seconds.
  TcpSource(std::string host, int port, Mode mode = Mode::Raw, double connectTimeout = 5.0);
  ~TcpSource() override;

  // Begins: false only when the failure is known at once (a numeric
  // address refused); otherwise Opening() until Read has seen it through.
  bool Open() override;
  void Close() override;
  bool IsOpen() const override { return state_ != State::Closed; }
  bool Opening() const override { return IsOpen() && !reached_; }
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
  void Begin();
  // Moves a connection under way on, as far as it goes now.
  void Advance();
  void Connected();
  bool Greet(std::string& why);
  // Before the first connection the open has failed; after, a retry waits.
  void Fail(std::string why);
  void Retry(const std::string& why);
  void Drop();
  std::size_t Receive(uint8_t* buffer, std::size_t max);

  std::string host_;
  int port_;
  Mode mode_;
  double connectTimeout_;
  int fd_ = -1;
  std::unique_ptr<tcp::Connection> connection_;  // Connecting: the one under way
  State state_ = State::Closed;
  bool reached_ = false;  // connected once since Open
  double retryAt_ = 0;    // Waiting: when to try again
  double backoff_ = kFirstRetry;
  std::deque<std::string> notices_;
  GpsdReplyFilter filter_;
  std::string pending_;  // filtered bytes not yet handed out
};

}  // namespace source
