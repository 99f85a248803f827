#include "check/CheckRun.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <limits>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>

#include "cli/CommandLine.h"
#include "serial/PosixSerial.h"

namespace check {
namespace {

constexpr int kDrawMs = 200;
constexpr int kDrainMs = 2000;
// While the receiver stands still, what arrives within this time after a
// read waits for the next read: the statistics need no finer time stamps
// than their epochs', and a line carrying bytes every few milliseconds
// would otherwise wake the thread hundreds of times a second. Start cycles
// read every byte at once (the first fix's time is the measurement).
constexpr double kStaticGather = 0.020;  // seconds

// What a receiver's thread shows the drawing thread.
struct Slot {
  std::mutex lock;
  std::string progress = "starting";
  std::vector<std::string> events;
  bool done = false;
};

// Reads what is waiting (at most a few buffers, so that a port that never
// stops cannot hold the loop; a short read means nothing more waited);
// false with why when the port has failed.
bool ReadWaiting(int fd, ReceiverTest& test, double now, std::string& why) {
  uint8_t buffer[4096];
  for (int turn = 0; turn < 16; ++turn) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      test.Bytes(buffer, static_cast<std::size_t>(n), now);
      if (static_cast<std::size_t>(n) < sizeof buffer) return true;
      continue;
    }
    // A raw tty reads 0 bytes when nothing waits; a port that has gone
    // says so with an error (and POLLHUP).
    if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) return true;
    if (errno == EINTR) continue;
    why = std::string("the port failed: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// The corrections' side of a receiver's run: an NTRIP client whose bytes go
// to the receiver's port as they come (what the port cannot take at once
// waits, up to kMaxPending; beyond it they are dropped and counted).
class Corrections {
 public:
  static constexpr std::size_t kMaxPending = 1 << 16;

  Corrections(const ntrip::ClientOptions& options, int port, double now) : client_(options), port_(port) {
    client_.Start(now);
  }
  ~Corrections() { client_.Stop(); }

  int Fd() const { return client_.Fd(); }
  short Events() const { return client_.Events(); }
  double NextTimer() const { return client_.NextTimer(); }
  bool Pending() const { return !pending_.empty(); }

  // Moves bytes both ways; the test hears of each state change and of what went out.
  void Pump(ReceiverTest& test, double now) {
    const gnss::Fix& fix = test.CurrentFix();
    if (fix.valid && std::isfinite(fix.lat) && std::isfinite(fix.lon) && fix.time.HasTime())
      client_.SetRoverPosition(fix.lat, fix.lon, std::isfinite(fix.altMSL) ? fix.altMSL : 0,
                               fix.time.hour * 3600.0 + fix.time.minute * 60.0 + fix.time.second +
                                   fix.time.millis / 1000.0);
    client_.Pump(now, [this](const uint8_t* b, std::size_t n) {
      const std::size_t room = kMaxPending - std::min(kMaxPending, pending_.size());
      pending_.append(reinterpret_cast<const char*>(b), std::min(n, room));
      dropped_ += n - std::min(n, room);
    });
    Flush(test, now);
    const std::string line = StateLine();
    if (line != lastState_) {
      lastState_ = line;
      test.CorrectionsState(line);
    }
  }

  void Flush(ReceiverTest& test, double now) {
    while (!pending_.empty()) {
      const ssize_t w = write(port_, pending_.data(), pending_.size());
      if (w <= 0) return;  // the port is full (or failing: the reading side says so)
      pending_.erase(0, static_cast<std::size_t>(w));
      test.CorrectionsSent(static_cast<std::size_t>(w), now);
    }
  }

  // The client's state and reason, without figures (they change all the time).
  std::string StateLine() const {
    std::string line = ntrip::UrlOf(client_.mount()) + ": " + ntrip::StateName(client_.state());
    if (!client_.Reason().empty() && client_.state() != ntrip::State::Streaming)
      line += " (" + client_.Reason() + ")";
    return line;
  }
  std::string StatusLine(double now) const {
    std::string line = client_.StatusLine(now);
    if (dropped_ > 0) line += ", " + std::to_string(dropped_) + " bytes dropped (the port was full)";
    return line;
  }
  const ntrip::Mount& mount() const { return client_.mount(); }

 private:
  ntrip::Client client_;
  int port_;
  std::string pending_;
  uint64_t dropped_ = 0;
  std::string lastState_;
};

// The events at once; the progress line (shown on a terminal only) when asked.
void Publish(Slot& slot, ReceiverTest& test, double now, bool progress) {
  std::vector<std::string> events = test.TakeEvents();
  if (events.empty() && !progress) return;
  std::string line = progress ? test.Progress(now) : std::string();
  std::lock_guard<std::mutex> hold(slot.lock);
  if (progress) slot.progress = std::move(line);
  slot.events.insert(slot.events.end(), events.begin(), events.end());
}

// poll(2)'s time-out for a wait until `at`: a millisecond past it, so that
// the time has come when the thread wakes; -1 (no time-out) for infinity.
int WaitMs(double at, double now) {
  if (at == std::numeric_limits<double>::infinity()) return -1;
  const double ms = std::ceil((at - now) * 1000.0) + 1;
  return ms <= 0 ? 0 : static_cast<int>(std::min(ms, 3'600'000.0));
}

// The receiver's thread sleeps in poll(2) until its port has bytes (while
// standing still: no sooner than kStaticGather after the last read), the
// test's clock has something to do (a time-out, the end of the wait for a
// fix's epoch or of the static session, a reset due), the progress line is
// due (on a terminal) or stopFd (an eventfd never read) says stop.
measure::ReceiverReport RunOne(int fd, const Plan& plan, Slot& slot, int stopFd,
                               const std::atomic<bool>& stop, bool terminal) {
  ReceiverTest test(plan, MonotonicNow());
  std::optional<Corrections> corrections;
  if (plan.ntrip) corrections.emplace(*plan.ntrip, fd, MonotonicNow());
  std::string why;
  double progressAt = 0;  // when the progress line is next drawn
  double watchAt = 0;     // when the port is watched again
  while (test.phase() != ReceiverTest::Phase::Done && !stop) {
    double now = MonotonicNow();
    double wakeAt = test.NextTick(now);
    if (terminal) wakeAt = std::min(wakeAt, progressAt);
    if (stopFd < 0) wakeAt = std::min(wakeAt, now + kDrawMs / 1000.0);  // no eventfd: look at stop
    const bool watch = now >= watchAt;
    if (!watch) wakeAt = std::min(wakeAt, watchAt);
    if (corrections) wakeAt = std::min(wakeAt, corrections->NextTimer());
    short portEvents = POLLIN;
    if (corrections && corrections->Pending()) portEvents |= POLLOUT;
    pollfd p[3] = {{watch || portEvents != POLLIN ? fd : -1, portEvents, 0},  // poll skips fd -1
                   {stopFd, POLLIN, 0},
                   {corrections ? corrections->Fd() : -1, corrections ? corrections->Events() : short(0), 0}};
    if (poll(p, 3, WaitMs(wakeAt, now)) < 0 && errno != EINTR) {
      test.Fail(std::string("cannot wait for the port: ") + std::strerror(errno));
      break;
    }
    if (p[1].revents != 0) break;
    now = MonotonicNow();
    if ((p[0].revents & POLLIN) && !ReadWaiting(fd, test, now, why)) test.Fail(why);
    else if (p[0].revents & (POLLERR | POLLHUP | POLLNVAL)) test.Fail("the port has closed");
    if ((p[0].revents & POLLIN) && test.phase() == ReceiverTest::Phase::Static)
      watchAt = now + kStaticGather;
    if (corrections) corrections->Pump(test, now);
    test.Tick(now);
    if (const StartCommand* reset = test.ResetDue()) {
      // What came before the reset is read first, so it cannot pass for an answer.
      if (!ReadWaiting(fd, test, MonotonicNow(), why)) {
        test.Fail(why);
      } else if (uint32_t written = 0; !posix_serial::WriteAll(
                     fd, reset->bytes, static_cast<std::size_t>(reset->length), written)) {
        test.Fail(std::string("cannot write the reset: ") + std::strerror(errno));
      } else if (!posix_serial::DrainOutput(fd, kDrainMs)) {
        test.Fail("the reset did not leave the port within 2 s (flow control?)");
      } else {
        // The clock starts when the reset's last byte has left the port.
        test.ResetSent(MonotonicNow());
      }
    }
    const bool progress = terminal && now >= progressAt;
    if (progress) progressAt = now + kDrawMs / 1000.0;
    Publish(slot, test, now, progress);
  }
  if (stop) test.Fail("interrupted");
  Publish(slot, test, MonotonicNow(), true);
  measure::ReceiverReport report = test.Report();
  if (corrections) {
    report.corrections = ntrip::UrlOf(corrections->mount());
    report.correctionsState = corrections->StatusLine(MonotonicNow());
  }
  std::lock_guard<std::mutex> hold(slot.lock);
  slot.done = true;
  return report;
}

// The progress display.
class Display {
 public:
  Display(const std::vector<Port>& ports, std::FILE* out, bool terminal)
      : ports_(ports), out_(out), terminal_(terminal) {
    for (const Port& p : ports) width_ = std::max(width_, cli::Printable(p.name).size());
  }

  // last: every receiver is done; on a terminal the progress lines go,
  // since what happened (their "done" or "failed: …") stands above them.
  void Draw(std::vector<Slot>& slots, bool last) {
    std::vector<std::string> events, lines;
    for (std::size_t i = 0; i < slots.size(); ++i) {
      std::lock_guard<std::mutex> hold(slots[i].lock);
      for (const std::string& e : slots[i].events) events.push_back(Label(i) + e);
      slots[i].events.clear();
      lines.push_back(Label(i) + slots[i].progress);
    }
    if (!terminal_) {
      for (const std::string& e : events) std::fprintf(out_, "%s\n", e.c_str());
      std::fflush(out_);
      return;
    }
    // A progress line must not wrap, or going back up would miss its start.
    winsize size{};
    const std::size_t width =
        ioctl(fileno(out_), TIOCGWINSZ, &size) == 0 && size.ws_col > 1 ? size.ws_col - 1 : 200;
    if (drawn_) std::fprintf(out_, "\x1b[%zuA", lines.size());
    for (const std::string& e : events) std::fprintf(out_, "\r\x1b[2K%s\n", e.c_str());
    if (last) {
      std::fputs("\r\x1b[J", out_);
      std::fflush(out_);
      return;
    }
    for (const std::string& l : lines)
      std::fprintf(out_, "\r\x1b[2K%s\n", l.substr(0, width).c_str());
    std::fflush(out_);
    drawn_ = true;
  }

 private:
  std::string Label(std::size_t i) const {
    std::string name = cli::Printable(ports_[i].name) + ":";
    name.resize(std::max(name.size(), width_ + 2), ' ');
    return name;
  }

  const std::vector<Port>& ports_;
  std::FILE* out_;
  bool terminal_;
  std::size_t width_ = 0;
  bool drawn_ = false;
};

}  // namespace

double MonotonicNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::vector<measure::ReceiverReport> RunAll(const std::vector<Port>& ports, const Plan& plan,
                                            std::FILE* out, bool terminal, bool& interrupted) {
  // The stop signals wait for this thread; the receivers' threads inherit
  // the blocked mask and never see them.
  sigset_t stopSignals, previous;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGHUP);  // the terminal closed: stop as for SIGTERM
  pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);

  std::atomic<bool> stop{false};
  // Written once on a stop signal and never read: it wakes every thread.
  const int stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  std::vector<Slot> slots(ports.size());
  std::vector<measure::ReceiverReport> reports(ports.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < ports.size(); ++i)
    threads.emplace_back([&, i] {
      reports[i] = RunOne(ports[i].handle, plan, slots[i], stopFd, stop, terminal);
    });

  Display display(ports, out, terminal);
  interrupted = false;
  for (;;) {
    const bool allDone = std::all_of(slots.begin(), slots.end(), [](Slot& s) {
      std::lock_guard<std::mutex> hold(s.lock);
      return s.done;
    });
    display.Draw(slots, allDone);
    if (allDone) break;
    const timespec wait{0, kDrawMs * 1000000L};
    if (sigtimedwait(&stopSignals, nullptr, &wait) > 0) {
      interrupted = true;
      stop = true;
      const uint64_t one = 1;
      [[maybe_unused]] const ssize_t written = stopFd >= 0 ? write(stopFd, &one, sizeof one) : 0;
    }
  }
  for (std::thread& t : threads) t.join();
  if (stopFd >= 0) close(stopFd);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  for (std::size_t i = 0; i < ports.size(); ++i) {
    reports[i].name = ports[i].name;
    reports[i].device = ports[i].device;
  }
  return reports;
}

}  // namespace check
