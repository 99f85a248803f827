// An NTRIP client on a non-blocking TCP socket: connects to the caster,
// asks for the mount point, hands the corrections (RTCM 3 as the caster sends
// them) to its owner, who writes them to the receiver's port, sends the
// rover's GGA every N seconds, and reconnects with back-off after a drop.
// Nothing blocks: a host name is looked up on a thread of its own, whose end
// makes Fd() readable. The password stays in the
// client: no state line, reason or log shows it, and it is wiped at the end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ntrip/Ntrip.h"
#include "net/TcpConnect.h"

namespace ntrip {

enum class State : uint8_t {
  Idle,        // not started, or stopped
  Connecting,  // the host's look-up or the TCP connect under way
  Requesting,  // sending the request
  Waiting,     // for the caster's answer
  Streaming,   // corrections arrive
  Listing,     // reading the source table
  Listed,      // the source table is read (no mount point asked); Reason()
               // says when it was cut short
  Retrying,    // dropped: a new connection after the back-off
  Failed,      // refused for good (authentication, mount point): no retry
};
// "idle", "connecting", "requesting", "waiting", "streaming", "listing",
// "listed", "retrying", "failed".
const char* StateName(State state);

struct ClientOptions {
  Mount mount;
  Credentials credentials;
  RequestOptions request;
  double connectTimeout = 10;   // seconds
  double answerTimeout = 10;    // from the request to the answer's head, and
                                // from there to the source table's end
  double silenceTimeout = 30;   // streaming without a byte: the link is dead
  double ggaInterval = 0;       // seconds; 0 sends no GGA
  double firstBackoff = 1, maxBackoff = 30;  // seconds, doubling
};

class Client {
 public:
  // The corrections as they arrive (the chunked coding already removed).
  using Sink = std::function<void(const uint8_t* bytes, std::size_t n)>;

  explicit Client(ClientOptions options);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  void Start(double now);
  void Stop();
  // Everything that can be done now without waiting: connect, send, read,
  // time-outs, the GGA and reconnection.
  void Pump(double now, const Sink& sink);
  // For poll(): the socket, or the look-up's descriptor while the host is
  // looked up (-1 none), and the events wanted.
  int Fd() const;
  short Events() const;
  // The next time Pump has something to do without the socket (a time-out,
  // a retry, a GGA); infinity when none.
  double NextTimer() const;

  // The rover's position for the GGA (degrees, metres, UTC seconds of day).
  void SetRoverPosition(double latDeg, double lonDeg, double altM, double secondsOfDay);

  State state() const { return state_; }
  // Why it failed or last dropped: one printable line, empty when it did not.
  const std::string& Reason() const { return reason_; }
  uint64_t Bytes() const { return bytes_; }
  // Host time of the first byte of corrections of the session, of the last; -1 none.
  double FirstDataAt() const { return firstData_; }
  double LastDataAt() const { return lastData_; }
  // Seconds since the last correction byte; -1 before any.
  double Age(double now) const { return lastData_ < 0 ? -1 : now - lastData_; }
  int Drops() const { return drops_; }
  int GgasSent() const { return ggas_; }
  const SourceTable& Table() const { return table_; }
  const Mount& mount() const { return options_.mount; }
  // "ntrip://127.0.0.1:2101/MNT: streaming, 4523 bytes, age 0.4 s".
  std::string StatusLine(double now) const;

 private:
  void Connect(double now);
  void Connected(double now);
  void Close();
  void Drop(double now, std::string why);
  void Fail(const std::string& why);
  void Send(double now);
  void Read(double now, const Sink& sink);
  void TakeHead(double now, bool atEnd, const Sink& sink);
  void TakeBody(const uint8_t* bytes, std::size_t n, double now, const Sink& sink);
  void TakeTable(const uint8_t* bytes, std::size_t n, bool atEnd);
  void CutTable();  // a table that took too long: what came is all
  void SendGga(double now);

  ClientOptions options_;
  int version_;
  State state_ = State::Idle;
  int fd_ = -1;
  std::unique_ptr<tcp::Connection> connection_;  // Connecting: the one under way
  double since_ = 0;  // when the current state began
  double retryAt_ = 0;
  double backoff_ = 0;
  std::string out_;   // bytes still to send (the request holds the credentials)
  std::string head_;  // the answer so far
  ResponseHead answer_;
  ChunkDecoder chunks_;
  std::string decoded_;
  std::string tableText_;
  SourceTable table_;
  std::string reason_;
  uint64_t bytes_ = 0;
  double firstData_ = -1, lastData_ = -1;
  int drops_ = 0;
  GgaSchedule gga_;
  int ggas_ = 0;
  std::optional<std::string> roverGga_;
};

}  // namespace ntrip
