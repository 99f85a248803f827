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
#include "source/RecordedRun.h"
#include "source/Recording.h"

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

double UtcNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The recording of one receiver's run, if one was asked for: what it reads
// and the resets it sends. A failed write stops it and says why once.
class RunRecording {
 public:
  RunRecording(const Port& port, Slot& slot) : slot_(slot) {
    if (port.recordPath.empty()) return;
    if (!recorder_.Start(port.recordPath, port.device)) Stopped();
  }
  ~RunRecording() { End(); }

  void Bytes(const uint8_t* bytes, std::size_t n, double now) {
    if (!recorder_.Active()) return;
    recorder_.Add(bytes, n, now, UtcNow());
    if (!recorder_.Active()) Stopped();
  }
  void Event(const std::string& text, double now) {
    if (recorder_.Active()) recorder_.Event(text, now, UtcNow());
  }
  // The run's end, written as an event so that a playback knows how far
  // the recorded clock went.
  void End() {
    if (!recorder_.Active()) return;
    recorder_.Event("end", MonotonicNow(), UtcNow());
    if (!recorder_.Flush(true)) Stopped();
    recorder_.Stop();
  }

 private:
  void Stopped() {
    std::lock_guard<std::mutex> hold(slot_.lock);
    slot_.events.push_back("recording stopped: " + recorder_.Error());
  }

  Slot& slot_;
  source::Recorder recorder_;
};

// Reads what is waiting (at most a few buffers, so that a source that never
// stops cannot hold the loop; a short read means nothing more waited);
// false with why when the source has failed.
bool ReadWaiting(source::ByteSource& from, ReceiverTest& test, RunRecording& recording, double now,
                 std::string& why) {
  uint8_t buffer[4096];
  for (int turn = 0; turn < 16; ++turn) {
    const std::size_t n = from.Read(buffer, sizeof buffer);
    if (n > 0) {
      recording.Bytes(buffer, n, now);
      test.Bytes(buffer, n, now);
      if (n < sizeof buffer) return true;
      continue;
    }
    if (from.IsOpen()) return true;
    why = from.Error().empty() ? std::string("the port has closed") : from.Error();
    return false;
  }
  return true;
}

// The corrections' side of a receiver's run: an NTRIP client whose bytes go
// to the receiver through its source as they come. A source that cannot be
// written to (a recording) gets none, and the state line says so.
class Corrections {
 public:
  Corrections(const ntrip::ClientOptions& options, source::ByteSource& to, double now)
      : client_(options), to_(to) {
    if (to_.Writable()) client_.Start(now);
  }
  ~Corrections() { client_.Stop(); }

  int Fd() const { return client_.Fd(); }
  short Events() const { return client_.Events(); }
  double NextTimer() const { return client_.NextTimer(); }

  // Moves bytes both ways; the test hears of each state change and of what went out.
  void Pump(ReceiverTest& test, double now) {
    const gnss::Fix& fix = test.CurrentFix();
    if (fix.valid && std::isfinite(fix.lat) && std::isfinite(fix.lon) && fix.time.HasTime())
      client_.SetRoverPosition(fix.lat, fix.lon, std::isfinite(fix.altMSL) ? fix.altMSL : 0,
                               fix.time.hour * 3600.0 + fix.time.minute * 60.0 + fix.time.second +
                                   fix.time.millis / 1000.0);
    client_.Pump(now, [&](const uint8_t* b, std::size_t n) {
      if (to_.Write(b, n)) test.CorrectionsSent(n, now);
      else failedWrites_ += n;
    });
    const std::string line = StateLine();
    if (line != lastState_) {
      lastState_ = line;
      test.CorrectionsState(line);
    }
  }

  // The client's state and reason, without figures (they change all the time).
  std::string StateLine() const {
    std::string line = ntrip::UrlOf(client_.mount()) + ": " + ntrip::StateName(client_.state());
    if (!to_.Writable()) return line + " (" + to_.Describe() + " cannot be written to)";
    if (!client_.Reason().empty() && client_.state() != ntrip::State::Streaming)
      line += " (" + client_.Reason() + ")";
    return line;
  }
  std::string StatusLine(double now) const {
    std::string line = client_.StatusLine(now);
    if (failedWrites_ > 0)
      line += ", " + std::to_string(failedWrites_) + " bytes not written (" + to_.Error() + ")";
    return line;
  }
  const ntrip::Mount& mount() const { return client_.mount(); }

 private:
  ntrip::Client client_;
  source::ByteSource& to_;
  uint64_t failedWrites_ = 0;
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

// What a source says of itself (a reconnection) goes to the events.
void Notices(Slot& slot, source::ByteSource& from) {
  for (std::string notice = from.TakeNotice(); !notice.empty(); notice = from.TakeNotice()) {
    std::lock_guard<std::mutex> hold(slot.lock);
    slot.events.push_back(std::move(notice));
  }
}

// Writes the reset and waits until it has left; false with why.
bool SendReset(source::ByteSource& to, const StartCommand& reset, std::string& why) {
  if (!to.Writable()) {
    why = "cannot send the reset: " + to.Describe() + " cannot be written to";
    return false;
  }
  if (!to.Write(reset.bytes, static_cast<std::size_t>(reset.length))) {
    why = "cannot write the reset: " + to.Error();
    return false;
  }
  if (!to.WaitSent(kDrainMs)) {
    why = "the reset did not leave the port within 2 s (flow control?)";
    return false;
  }
  return true;
}

// The receiver's thread sleeps in poll(2) until its source has bytes (while
// standing still: no sooner than kStaticGather after the last read), the
// test's clock has something to do (a time-out, the end of the wait for a
// fix's epoch or of the static session, a reset due), the source asks to
// be read (a reconnection), the progress line is due (on a terminal) or
// stopFd (an eventfd never read) says stop.
measure::ReceiverReport RunOne(const Port& port, const Plan& plan, Slot& slot, int stopFd,
                               const std::atomic<bool>& stop, bool terminal) {
  source::ByteSource& from = *port.source;
  RunRecording recording(port, slot);
  ReceiverTest test(plan, MonotonicNow());
  std::optional<Corrections> corrections;
  if (plan.ntrip) corrections.emplace(*plan.ntrip, from, MonotonicNow());
  recording.Event("start", MonotonicNow());
  std::string why;
  double progressAt = 0;  // when the progress line is next drawn
  double watchAt = 0;     // when the port is watched again
  while (test.phase() != ReceiverTest::Phase::Done && !stop) {
    double now = MonotonicNow();
    double wakeAt = std::min(test.NextTick(now), from.WakeAt(now));
    if (terminal) wakeAt = std::min(wakeAt, progressAt);
    if (stopFd < 0) wakeAt = std::min(wakeAt, now + kDrawMs / 1000.0);  // no eventfd: look at stop
    const bool watch = now >= watchAt;
    if (!watch) wakeAt = std::min(wakeAt, watchAt);
    if (corrections) wakeAt = std::min(wakeAt, corrections->NextTimer());
    pollfd p[3] = {{watch ? from.PollFd() : -1, POLLIN, 0},  // poll skips fd -1
                   {stopFd, POLLIN, 0},
                   {corrections ? corrections->Fd() : -1, corrections ? corrections->Events() : short(0), 0}};
    if (poll(p, 3, WaitMs(wakeAt, now)) < 0 && errno != EINTR) {
      test.Fail(std::string("cannot wait for the port: ") + std::strerror(errno));
      break;
    }
    if (p[1].revents != 0) break;
    now = MonotonicNow();
    const bool readable = (p[0].revents & POLLIN) || (watch && from.PollFd() < 0 && now >= from.WakeAt(now));
    if (readable && !ReadWaiting(from, test, recording, now, why)) test.Fail(why);
    else if (p[0].revents & (POLLERR | POLLHUP | POLLNVAL)) test.Fail("the port has closed");
    if (readable && test.phase() == ReceiverTest::Phase::Static) watchAt = now + kStaticGather;
    Notices(slot, from);
    if (corrections) corrections->Pump(test, now);
    test.Tick(now);
    if (const StartCommand* reset = test.ResetDue()) {
      // What came before the reset is read first, so it cannot pass for an answer.
      if (!ReadWaiting(from, test, recording, MonotonicNow(), why) || !SendReset(from, *reset, why)) {
        test.Fail(why);
      } else {
        // The clock starts when the reset's last byte has left the port.
        const double sent = MonotonicNow();
        test.ResetSent(sent);
        recording.Event(std::string("reset ") + StartKindName(plan.ttff.start), sent);
      }
    }
    const bool progress = terminal && now >= progressAt;
    if (progress) progressAt = now + kDrawMs / 1000.0;
    Publish(slot, test, now, progress);
  }
  if (stop) test.Fail("interrupted");
  recording.End();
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

// A recording played back: the test runs on the recorded clock (see
// source::RecordedRun), what it reads recorded again on the way. The host
// sleeps to keep the pace (recorded time / speed) unless the speed is 0.
class Playback : public source::RecordedTest {
 public:
  Playback(const Port& port, const Plan& plan, RunRecording& recording)
      : port_(port), plan_(plan), recording_(recording) {}

  // The recording open at its start: the test starts at its first bytes.
  // False with why.
  bool Start(std::string& why) {
    if (!reader_.Open(port_.playback, plan_.baud, why)) return false;
    start_ = run_.Start();
    hostStart_ = MonotonicNow();
    return true;
  }
  double StartTime() const { return start_; }
  double Now() const { return run_.Now(); }
  void Attach(ReceiverTest& test) { test_ = &test; }
  bool Step(std::string& why) { return run_.Step(*this, why); }

  // Once the test is over: what the recording holds after its end (bytes
  // a live run read as it ended), recorded again, so that a recording of
  // a playback holds every byte of the recording.
  void RecordRest() {
    run_.Rest([this](const uint8_t* bytes, std::size_t count, double now) {
      recording_.Bytes(bytes, count, now);
    });
  }

  // Sleeps until the host's clock catches up with the recorded clock at
  // the speed; false when stopFd or stop says stop.
  bool Pace(int stopFd, const std::atomic<bool>& stop) const {
    if (stop) return false;
    if (port_.speed <= 0) return true;
    const double at = hostStart_ + (run_.Now() - start_) / port_.speed;
    for (double host = MonotonicNow(); host < at && !stop; host = MonotonicNow()) {
      pollfd p{stopFd, POLLIN, 0};
      if (poll(&p, 1, WaitMs(at, host)) > 0) return false;
    }
    return !stop;
  }

  // source::RecordedTest: the receiver's test.
  void Bytes(const uint8_t* bytes, std::size_t count, double now) override {
    recording_.Bytes(bytes, count, now);
    test_->Bytes(bytes, count, now);
  }
  void Tick(double now) override { test_->Tick(now); }
  double NextTick(double now) const override { return test_->NextTick(now); }
  std::string ResetDue() const override {
    return test_->ResetDue() ? StartKindName(plan_.ttff.start) : std::string();
  }
  void ResetSent(double now) override {
    test_->ResetSent(now);
    recording_.Event(std::string("reset ") + StartKindName(plan_.ttff.start), now);
  }

 private:
  const Port& port_;
  const Plan& plan_;
  RunRecording& recording_;
  source::RecordingReader reader_;
  source::RecordedRun run_{reader_};
  ReceiverTest* test_ = nullptr;
  double start_ = 0, hostStart_ = 0;
};

measure::ReceiverReport RunRecorded(const Port& port, const Plan& plan, Slot& slot, int stopFd,
                                    const std::atomic<bool>& stop, bool terminal) {
  RunRecording recording(port, slot);
  Playback playback(port, plan, recording);
  std::string why;
  const bool started = playback.Start(why);
  ReceiverTest test(plan, playback.StartTime());
  playback.Attach(test);
  if (!started) test.Fail(why);
  recording.Event("start", playback.StartTime());
  double progressAt = 0;  // host time of the next progress line
  bool stopped = false;
  while (test.phase() != ReceiverTest::Phase::Done) {
    if (!playback.Step(why)) {
      test.Fail(why);
      break;
    }
    if (!playback.Pace(stopFd, stop)) {
      stopped = true;
      break;
    }
    const double host = MonotonicNow();
    const bool progress = terminal && host >= progressAt;
    if (progress) progressAt = host + kDrawMs / 1000.0;
    Publish(slot, test, playback.Now(), progress);
  }
  if (stopped || stop) test.Fail("interrupted");
  else playback.RecordRest();
  recording.End();
  Publish(slot, test, playback.Now(), true);
  std::lock_guard<std::mutex> hold(slot.lock);
  slot.done = true;
  return test.Report();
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
      reports[i] = ports[i].playback.empty()
                       ? RunOne(ports[i], plan, slots[i], stopFd, stop, terminal)
                       : RunRecorded(ports[i], plan, slots[i], stopFd, stop, terminal);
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
