// fixora-sim: a simulated GNSS receiver on a pseudo-terminal, linked as a
// COM name so that Fixora can open it like a receiver on a serial port.
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

#include "serial/DeviceMap.h"
#include "sim/SimLine.h"
#include "sim/SimOptions.h"
#include "sim/SimPort.h"
#include "sim/SimReceiver.h"
#include "sim/SimReplay.h"
#include "source/Recording.h"

namespace {

double WallNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// SIGINT, SIGTERM and SIGHUP arrive as readable bytes on the returned fd.
int StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);
  return signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
}

// Opens the capture to replay; empty when it holds a sentence, else why not.
std::string OpenReplay(const std::string& path, std::ifstream& file, sim::ReplayReader& reader) {
  file.open(path, std::ios::binary);
  if (!file) return std::strerror(errno);
  if (!reader.Start()) return file.bad() ? std::strerror(errno) : "no sentences in it";
  return {};
}

// A recording with its times file, sent as it was received: each read's
// bytes at its recorded time after the start, over and over. What Fixora
// sends is read and left unanswered.
class TimedReplay {
 public:
  TimedReplay(sim::PtyPort& port, std::string path) : port_(port), path_(std::move(path)) {}

  bool Open(double now, std::string& why) {
    if (!reader_.Open(path_, 4800, why)) return false;
    started_ = false;
    hostStart_ = now;
    if (!Fetch()) {
      why = "nothing in it";
      return false;
    }
    return true;
  }

  // Sends what is due by now; returns when the next bytes are due.
  double Turn(double now) {
    uint8_t input[4096];
    while (read(port_.Master(), input, sizeof input) > 0) {
    }
    while (now >= DueAt()) {
      // The line runs whether or not anyone reads: what the port's full
      // buffer cannot take is lost, as in an overrun UART.
      [[maybe_unused]] const ssize_t w = write(port_.Master(), buffer_, piece_.count);
      const double sentAt = DueAt();
      if (!Fetch()) {  // the end: from the start again, at the last read's time (a second on at least)
        std::string why;
        if (!Open(std::max(sentAt, hostStart_ + 1.0), why)) return now + 3600;
      }
    }
    return DueAt();
  }

 private:
  double DueAt() const { return hostStart_ + (piece_.mono - recordStart_); }
  bool Fetch() {
    for (;;) {
      piece_ = reader_.Next(buffer_, sizeof buffer_);
      if (piece_.type == source::Piece::Type::End) return false;
      if (piece_.type != source::Piece::Type::Bytes) continue;
      if (!started_) recordStart_ = piece_.mono;
      started_ = true;
      return true;
    }
  }

  sim::PtyPort& port_;
  std::string path_;
  source::RecordingReader reader_;
  source::Piece piece_;
  uint8_t buffer_[4096];
  bool started_ = false;
  double hostStart_ = 0, recordStart_ = 0;
};

class Simulator {
 public:
  Simulator(sim::PtyPort& port, const sim::ReceiverConfig& config, std::FILE* capture,
            uint64_t seed, double now)
      : port_(port), rx_(config, now), pacer_(now), noise_(seed ^ 0x5EEDull),
        capture_(capture), rate_(rx_.EpochsPerSecond()), nextEpoch_(FirstEpochAfter(now)),
        held_(port.Held()) {}

  // One turn of the loop: what Fixora sent, a newly opened port, the epochs,
  // and the bytes the line may carry by now.
  void Turn(double now) {
    TakeInput(now);
    const bool held = port_.Held();
    if (held && !held_) port_.DropUnread();
    held_ = held;
    if (rx_.EpochsPerSecond() != rate_) {  // the receiver was given another rate
      rate_ = rx_.EpochsPerSecond();
      nextEpoch_ = FirstEpochAfter(now);
    }
    if (now >= EpochTime(nextEpoch_) + 2.0)  // the clock jumped
      nextEpoch_ = FirstEpochAfter(now) - 1;
    for (; now >= EpochTime(nextEpoch_); ++nextEpoch_)
      rx_.Epoch(nextEpoch_ / rate_, now, static_cast<int>(nextEpoch_ % rate_ * 1000 / rate_));
    Transmit(now);
  }

  bool Busy() const { return !rx_.Output().empty(); }

 private:
  // Epochs are counted in 1/rate s since the Unix epoch.
  double EpochTime(int64_t epoch) const {
    return static_cast<double>(epoch) / static_cast<double>(rate_);
  }
  int64_t FirstEpochAfter(double now) const {
    return static_cast<int64_t>(std::floor(now * rate_)) + 1;
  }

  void TakeInput(double now) {
    uint8_t buf[4096];
    const ssize_t n = read(port_.Master(), buf, sizeof buf);
    if (n <= 0) return;
    if (capture_) {
      std::fwrite(buf, 1, static_cast<std::size_t>(n), capture_);
      std::fflush(capture_);
    }
    if (port_.LineRate() == rx_.Baud())
      rx_.Receive(buf, static_cast<std::size_t>(n), now);
    else
      rx_.LoseInput();
  }

  void Transmit(double now) {
    std::string& out = rx_.Output();
    std::size_t n = std::min(pacer_.Allowance(now, rx_.Baud()), out.size());
    const bool garbled = port_.LineRate() != rx_.Baud();
    while (n > 0) {
      uint8_t chunk[512];
      const std::size_t take = std::min(n, sizeof chunk);
      std::copy(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(take), chunk);
      if (garbled) sim::ToNoise(chunk, take, noise_);
      // The line runs whether or not anyone reads: what the port's full
      // buffer cannot take is lost, as in an overrun UART.
      const ssize_t w = write(port_.Master(), chunk, take);
      const std::size_t gone = w > 0 ? static_cast<std::size_t>(w) : take;
      pacer_.Sent(gone);
      if (const std::string note = rx_.Sent(gone, now); !note.empty())
        std::fprintf(stderr, "%s\n", note.c_str());
      n -= gone;
    }
  }

  sim::PtyPort& port_;
  sim::Receiver rx_;
  sim::Pacer pacer_;
  sim::Random noise_;
  std::FILE* capture_;
  int rate_;
  int64_t nextEpoch_;
  bool held_;
};

}  // namespace

int main(int argc, char** argv) {
  sim::Options opt;
  if (const auto status = cli::Handle(sim::CommandLine(opt), argc, argv)) return *status;
  std::string error;

  sim::ReceiverConfig config;
  config.set = opt.set;
  config.baud = opt.baud;
  config.seed = opt.seed;
  config.acquireFactor = opt.acquireFactor;
  config.rtkFactor = opt.rtkFactor;
  config.motion = opt.motion;
  config.gnss = opt.gnss;
  config.protocol = opt.protocol;
  config.rate = opt.rate;
  config.ubxProtocol = opt.ubxProtocol;
  std::ifstream replayFile;
  sim::ReplayReader replay(replayFile);
  // A recording with its times file goes out with the recorded timing.
  const bool timed = !opt.replay.empty() && access(source::TimesPathFor(opt.replay).c_str(), F_OK) == 0 &&
                     source::TimesPathFor(opt.replay) != opt.replay;
  if (!opt.replay.empty() && !timed) {
    config.replay = &replay;
    if (const std::string why = OpenReplay(opt.replay, replayFile, replay); !why.empty()) {
      std::fprintf(stderr, "fixora-sim: cannot replay %s: %s\n", cli::Printable(opt.replay).c_str(),
                   why.c_str());
      return 2;
    }
  }
  std::FILE* capture = nullptr;
  if (!opt.capture.empty() && !(capture = std::fopen(opt.capture.c_str(), "wb"))) {
    std::fprintf(stderr, "fixora-sim: cannot write %s: %s\n", cli::Printable(opt.capture).c_str(),
                 std::strerror(errno));
    return 2;
  }

  const pid_t parent = getppid();
  const int stopFd = StopSignals();
  prctl(PR_SET_PDEATHSIG, SIGTERM);

  sim::PtyPort port;
  sim::PortLink link;
  const std::string dir = opt.portsDir.empty() ? device_map::PortsDirectory() : opt.portsDir;
  if (!port.Open(opt.baud, error) || !link.Create(dir, opt.com, port.SlavePath(), error)) {
    std::fprintf(stderr, "fixora-sim: %s\n", error.c_str());
    return 1;
  }
  std::printf("COM%d %s\n", opt.com, port.SlavePath().c_str());
  std::fflush(stdout);

  if (timed) {
    TimedReplay replayer(port, opt.replay);
    if (!replayer.Open(WallNow(), error)) {
      std::fprintf(stderr, "fixora-sim: cannot replay %s: %s\n", cli::Printable(opt.replay).c_str(),
                   error.c_str());
      return 2;
    }
    while (getppid() == parent) {
      const double now = WallNow();
      const double next = replayer.Turn(now);
      pollfd fds[2] = {{port.Master(), POLLIN, 0}, {stopFd, POLLIN, 0}};
      poll(fds, 2, static_cast<int>(std::clamp((next - now) * 1000.0 + 1, 0.0, 20.0)));
      if (fds[1].revents & POLLIN) break;
    }
    return 0;
  }
  Simulator simulator(port, config, capture, opt.seed, WallNow());
  while (getppid() == parent) {
    pollfd fds[2] = {{port.Master(), POLLIN, 0}, {stopFd, POLLIN, 0}};
    poll(fds, 2, simulator.Busy() ? 5 : 20);
    if (fds[1].revents & POLLIN) break;
    simulator.Turn(WallNow());
  }
  if (capture) std::fclose(capture);
  return 0;
}
