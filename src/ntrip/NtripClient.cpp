/*
 * Drives one NTRIP session as a state machine that the owner advances with Pump. A new connection
 * starts from Start or from a due retry and comes as a tcp::Connection; Connected then queues the
 * request in out_, and Send drains it and moves Requesting to Waiting. Read routes each received
 * block by state to TakeHead, TakeTable or TakeBody, and TakeHead picks Streaming, Listing or
 * Failed from the parsed answer. Drop schedules a reconnect with doubling back-off, while Fail
 * stops for good. Close resets all per-connection state and zeroes the credential-bearing out_.
 */
#include "ntrip/NtripClient.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "net/TcpConnect.h"

namespace ntrip {
namespace {

// The size of one recv buffer on the stack.
constexpr std::size_t kReadChunk = 16384;
// Read stops after 64 KiB in one call (four full reads), so one busy socket cannot hold the
// owner's loop.
constexpr std::size_t kReadPerPump = 1 << 16;
// A source table that reaches 1 MiB is parsed as it stands.
constexpr std::size_t kMaxTableText = 1 << 20;

// explicit_bzero is not dropped as a dead store, so the request and credentials really leave
// memory before the clear.
void Wipe(std::string& s) {
  if (!s.empty()) explicit_bzero(s.data(), s.size());
  s.clear();
}

}  // namespace

const char* StateName(State state) {
  switch (state) {
    case State::Idle: return "idle";
    case State::Connecting: return "connecting";
    case State::Requesting: return "requesting";
    case State::Waiting: return "waiting";
    case State::Streaming: return "streaming";
    case State::Listing: return "listing";
    case State::Listed: return "listed";
    case State::Retrying: return "retrying";
    case State::Failed: return "failed";
  }
  return "";
}

Client::Client(ClientOptions options)
    : options_(std::move(options)), version_(options_.request.version), gga_(options_.ggaInterval) {}

Client::~Client() {
  Close();
  Wipe(options_.credentials.password);
  Wipe(options_.credentials.user);
}

// The version is reset here because a former session may have fallen back to version 1.
void Client::Start(double now) {
  Close();
  reason_.clear();
  bytes_ = 0;
  firstData_ = lastData_ = -1;
  drops_ = 0;
  backoff_ = options_.firstBackoff;
  version_ = options_.request.version;
  Connect(now);
}

void Client::Stop() {
  Close();
  state_ = State::Idle;
}

void Client::Close() {
  connection_.reset();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  Wipe(out_);
  head_.clear();
  decoded_.clear();
  chunks_ = ChunkDecoder();
  gga_.Reset();
}

void Client::Connect(double now) {
  Close();
  since_ = now;
  state_ = State::Connecting;
  connection_ = std::make_unique<tcp::Connection>(options_.mount.host, options_.mount.port,
                                                  options_.connectTimeout, now);
  // A connection that fails at once is dropped now, so Pump finds Retrying rather than a failed
  // Connecting.
  if (connection_->step() == tcp::Connection::Step::Failed) Drop(now, connection_->Why());
}

// The connection is made: the request goes out.
void Client::Connected(double now) {
  // After the release, Fd() and Events() answer from fd_. The request uses version_, not the
  // options, so a fallback to version 1 takes effect.
  fd_ = connection_->Release();
  connection_.reset();
  state_ = State::Requesting;
  since_ = now;
  RequestOptions request = options_.request;
  request.version = version_;
  out_ = Request(options_.mount, options_.credentials, request);
}

int Client::Fd() const { return connection_ ? connection_->Fd() : fd_; }

void Client::Drop(double now, std::string why) {
  Close();
  reason_ = std::move(why);
  ++drops_;
  state_ = State::Retrying;
  // The wait uses the back-off before it doubles: with firstBackoff 1 and maxBackoff 30, retries
  // come after 1, 2, 4, 8, 16, 30, 30 s. Only Start or a Stream answer restores firstBackoff.
  retryAt_ = now + backoff_;
  backoff_ = std::min(backoff_ * 2, options_.maxBackoff);
}

void Client::Fail(const std::string& why) {
  Close();
  reason_ = why;
  state_ = State::Failed;
}

// POLLOUT is wanted only while bytes remain to send; otherwise poll would wake on every writable
// socket.
short Client::Events() const {
  if (connection_) return connection_->Events();
  if (fd_ < 0) return 0;
  if (state_ == State::Requesting || !out_.empty())
    return POLLOUT | POLLIN;
  return POLLIN;
}

// Mirrors the time-outs that Pump checks. In Streaming, silence counts from the later of the last
// data and the start of streaming: since_ 100, lastData_ 130 and silenceTimeout 30 give 160, or
// 140 if a GGA is due then. NextDue's -1 before the first GGA makes the timer due at once.
double Client::NextTimer() const {
  constexpr double kNever = std::numeric_limits<double>::infinity();
  switch (state_) {
    case State::Connecting: return connection_ ? connection_->Deadline() : kNever;
    case State::Requesting:
    case State::Waiting: return since_ + options_.answerTimeout;
    case State::Streaming: {
      double t = (lastData_ >= since_ ? lastData_ : since_) + options_.silenceTimeout;
      if (roverGga_ && gga_.interval() > 0) t = std::min(t, gga_.NextDue());
      return t;
    }
    case State::Listing: return since_ + options_.answerTimeout;
    case State::Retrying: return retryAt_;
    default: return kNever;
  }
}

void Client::SetRoverPosition(double latDeg, double lonDeg, double altM, double secondsOfDay) {
  // The sentence is built once, and each due GGA resends this same text until the next call.
  roverGga_ = Gga(latDeg, lonDeg, altM, secondsOfDay);
}

void Client::Pump(double now, const Sink& sink) {
  switch (state_) {
    case State::Retrying:
      if (now >= retryAt_) Connect(now);
      return;
    case State::Connecting:
      switch (connection_->Advance(now)) {
        case tcp::Connection::Step::Pending: return;
        case tcp::Connection::Step::Failed: Drop(now, connection_->Why()); return;
        // No return here, so the request goes out in this same call.
        case tcp::Connection::Step::Made: Connected(now); break;
      }
      break;
    case State::Idle:
    case State::Failed:
    case State::Listed:
      return;
    default: break;
  }
  // Bytes that remain after an earlier partial send are retried on every Pump, whatever the state.
  if (state_ == State::Requesting || !out_.empty()) Send(now);
  if (fd_ >= 0) Read(now, sink);
  if (state_ == State::Streaming && gga_.Due(now) && roverGga_) SendGga(now);
  // Time-outs are checked after Read, so bytes that have just arrived count first. The strict
  // comparison means a time-out fires only after the deadline that NextTimer reports.
  if ((state_ == State::Requesting || state_ == State::Waiting) && now - since_ > options_.answerTimeout)
    Drop(now, "no answer from the caster");
  else if (state_ == State::Listing && now - since_ > options_.answerTimeout)
    CutTable();
  else if (state_ == State::Streaming &&
           now - std::max(lastData_, since_) > options_.silenceTimeout) {
    char why[64];
    std::snprintf(why, sizeof why, "no corrections for %.0f s", options_.silenceTimeout);
    Drop(now, why);
  }
}

// Keeps sending until the socket would block. MSG_NOSIGNAL turns a closed peer into EPIPE instead
// of SIGPIPE. The state moves to Waiting only once the whole request is out.
void Client::Send(double now) {
  while (!out_.empty()) {
    const ssize_t w = send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL);
    if (w < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
      Drop(now, std::string("send failed: ") + std::strerror(errno));
      return;
    }
    // The sent bytes are zeroed before the erase because the request carries the credentials.
    explicit_bzero(out_.data(), static_cast<std::size_t>(w));
    out_.erase(0, static_cast<std::size_t>(w));
  }
  if (state_ == State::Requesting) {
    Wipe(out_);
    state_ = State::Waiting;
  }
}

void Client::SendGga(double now) {
  // The GGA is marked sent before it goes out, so a partial send is not queued twice. Any rest
  // stays in out_ for later Pumps.
  gga_.Sent(now);
  out_ += *roverGga_;
  ++ggas_;
  Send(now);
}

void Client::Read(double now, const Sink& sink) {
  uint8_t buf[kReadChunk];
  std::size_t total = 0;
  while (fd_ >= 0 && total < kReadPerPump) {
    const ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
      const std::string why = std::string("connection lost: ") + std::strerror(errno);
      // A status line with no blank line before an error, such as a 401 followed by a reset, still
      // gets its answer.
      if (state_ == State::Waiting) TakeHead(now, true, sink);
      if (fd_ >= 0) Drop(now, why);
      return;
    }
    if (n == 0) {  // the caster closed
      if (state_ == State::Waiting) {
        TakeHead(now, true, sink);
        if (fd_ >= 0 && state_ == State::Waiting) {
          // A caster of version 1 only may hang up on a version 2 request.
          if (version_ == 2 && head_.empty()) {
            // The reconnect goes straight out with version 1, not through Drop: no back-off and no
            // count in Drops(). The lower version holds until the next Start.
            version_ = 1;
            Connect(now);
            return;
          }
          Drop(now, head_.empty() ? "the caster closed the connection without an answer"
                                  : "the caster's answer is not NTRIP");
          return;
        }
      }
      if (state_ == State::Listing) {
        // A close ends the table, and what has come so far is parsed.
        TakeTable(nullptr, 0, true);
        return;
      }
      if (fd_ >= 0) Drop(now, "the caster closed the connection");
      return;
    }
    total += static_cast<std::size_t>(n);
    // The state can change inside this loop (Waiting to Streaming), so later blocks go to
    // TakeBody.
    if (state_ == State::Waiting) {
      head_.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
      TakeHead(now, false, sink);
    } else if (state_ == State::Listing) {
      TakeTable(buf, static_cast<std::size_t>(n), false);
    } else if (state_ == State::Streaming) {
      TakeBody(buf, static_cast<std::size_t>(n), now, sink);
    }
  }
}

void Client::TakeHead(double now, bool atEnd, const Sink& sink) {
  std::size_t consumed = 0;
  const auto* data = reinterpret_cast<const uint8_t*>(head_.data());
  // Parses head_ from its start each time until the head is whole.
  const HeadResult r = ParseHead(data, head_.size(), atEnd, answer_, consumed);
  if (r == HeadResult::NeedMore) return;
  if (r == HeadResult::Bad) {
    if (head_.empty()) return;  // nothing came: the caller says so
    Fail("the caster's answer is not NTRIP");
    return;
  }
  // The rest is copied out because data points into head_, which is cleared next.
  const std::string rest = head_.substr(consumed);
  head_.clear();
  switch (answer_.answer) {
    case Answer::Stream:
      state_ = State::Streaming;
      since_ = now;
      backoff_ = options_.firstBackoff;
      if (!rest.empty()) TakeBody(reinterpret_cast<const uint8_t*>(rest.data()), rest.size(), now, sink);
      return;
    case Answer::SourceTable:
      state_ = State::Listing;
      since_ = now;
      tableText_.clear();
      TakeTable(reinterpret_cast<const uint8_t*>(rest.data()), rest.size(), atEnd);
      return;
    default:
      // 401, 404 and refusals get no retry.
      Fail(Describe(answer_));
  }
}

void Client::TakeBody(const uint8_t* bytes, std::size_t n, double now, const Sink& sink) {
  const uint8_t* data = bytes;
  std::size_t size = n;
  if (answer_.chunked) {
    // Only the decoder keeps state across calls; decoded_ holds just this call's output.
    decoded_.clear();
    if (!chunks_.Feed(bytes, n, decoded_)) {
      Drop(now, "the caster's chunked stream is broken");
      return;
    }
    data = reinterpret_cast<const uint8_t*>(decoded_.data());
    size = decoded_.size();
  }
  // A block of chunk framing alone does not update lastData_, so the silence time-out counts
  // corrections only.
  if (size == 0) return;
  if (firstData_ < 0) firstData_ = now;
  lastData_ = now;
  bytes_ += size;
  if (sink) sink(data, size);
}

void Client::TakeTable(const uint8_t* bytes, std::size_t n, bool atEnd) {
  if (answer_.chunked) {
    // Broken chunking ends the table with what was decoded.
    if (!chunks_.Feed(bytes, n, tableText_)) atEnd = true;
  } else {
    tableText_.append(reinterpret_cast<const char*>(bytes), n);
  }
  const bool whole = atEnd || chunks_.Ended() || tableText_.size() >= kMaxTableText ||
                     (answer_.contentLength >= 0 &&
                      tableText_.size() >= static_cast<std::size_t>(answer_.contentLength)) ||
                     tableText_.find("ENDSOURCETABLE") != std::string::npos;
  if (!whole) return;
  table_ = ParseSourceTable(tableText_);
  tableText_.clear();
  // Asked for no mount point: the table was the goal. Otherwise a source table answering a mount
  // request means the mount is unknown.
  if (options_.mount.mount.empty()) {
    Close();
    state_ = State::Listed;
    reason_.clear();
    return;
  }
  std::string why = "no mount point " + options_.mount.mount + " at the caster; it lists " +
                    std::to_string(table_.streams.size()) + " stream" +
                    (table_.streams.size() == 1 ? "" : "s");
  // At most five names: seven streams give "...lists 7 streams: A, B, C, D, E, ...".
  for (std::size_t i = 0; i < table_.streams.size() && i < 5; ++i)
    why += (i == 0 ? ": " : ", ") + table_.streams[i].mount;
  if (table_.streams.size() > 5) why += ", ...";
  Fail(why);
}

void Client::CutTable() {
  TakeTable(nullptr, 0, true);
  char why[64];
  std::snprintf(why, sizeof why, "the source table did not end within %.0f s", options_.answerTimeout);
  // When TakeTable reached Listed it cleared reason_, so the note stands alone; otherwise the note
  // is added to Fail's reason.
  if (state_ == State::Listed) reason_ = why;
  else reason_ += std::string(" (") + why + ")";
}

std::string Client::StatusLine(double now) const {
  std::string line = UrlOf(options_.mount) + ": " + StateName(state_);
  // Figures show while streaming or once any bytes came, and the age is left out before the first
  // byte.
  if (state_ == State::Streaming || bytes_ > 0) {
    char figures[96];
    const double age = Age(now);
    if (age < 0) std::snprintf(figures, sizeof figures, ", %llu bytes", static_cast<unsigned long long>(bytes_));
    else
      std::snprintf(figures, sizeof figures, ", %llu bytes, age %.1f s",
                    static_cast<unsigned long long>(bytes_), age);
    line += figures;
  }
  // The reason of an earlier drop stays in reason_, so it is hidden while streaming.
  if (!reason_.empty() && state_ != State::Streaming) line += " (" + reason_ + ")";
  return line;
}

}  // namespace ntrip
