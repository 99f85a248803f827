#include "check/CheckRun.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

#include "cli/CommandLine.h"
#include "serial/PosixSerial.h"

namespace check {
namespace {

constexpr int kPollMs = 20;
constexpr int kDrawMs = 200;
constexpr int kDrainMs = 2000;

// What a receiver's thread shows the drawing thread.
struct Slot {
  std::mutex lock;
  std::string progress = "starting";
  std::vector<std::string> events;
  bool done = false;
};

// Reads everything waiting (at most a few buffers, so that a port that
// never stops cannot hold the loop); false with why when the port has failed.
bool ReadWaiting(int fd, ReceiverTest& test, double now, std::string& why) {
  uint8_t buffer[4096];
  for (int turn = 0; turn < 16; ++turn) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      test.Bytes(buffer, static_cast<std::size_t>(n), now);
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

void Publish(Slot& slot, ReceiverTest& test, double now) {
  std::string progress = test.Progress(now);
  std::vector<std::string> events = test.TakeEvents();
  std::lock_guard<std::mutex> hold(slot.lock);
  slot.progress = std::move(progress);
  slot.events.insert(slot.events.end(), events.begin(), events.end());
}

measure::ReceiverReport RunOne(int fd, const Plan& plan, Slot& slot,
                               const std::atomic<bool>& stop) {
  ReceiverTest test(plan, MonotonicNow());
  std::string why;
  while (test.phase() != ReceiverTest::Phase::Done && !stop) {
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, kPollMs);
    const double now = MonotonicNow();
    if ((p.revents & POLLIN) && !ReadWaiting(fd, test, now, why)) test.Fail(why);
    else if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) test.Fail("the port has closed");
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
    Publish(slot, test, now);
  }
  if (stop) test.Fail("interrupted");
  Publish(slot, test, MonotonicNow());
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
  std::vector<Slot> slots(ports.size());
  std::vector<measure::ReceiverReport> reports(ports.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < ports.size(); ++i)
    threads.emplace_back([&, i] { reports[i] = RunOne(ports[i].handle, plan, slots[i], stop); });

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
    }
  }
  for (std::thread& t : threads) t.join();
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  for (std::size_t i = 0; i < ports.size(); ++i) {
    reports[i].name = ports[i].name;
    reports[i].device = ports[i].device;
  }
  return reports;
}

}  // namespace check
