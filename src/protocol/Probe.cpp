#include "protocol/Probe.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "frame/Framer.h"
#include "nmea/Checksum.h"
#include "serial/LineSettings.h"
#include "serial/PosixSerial.h"

namespace protocol {
namespace {

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The port's bytes framed: UBX frames to the run, and every intact line or
// frame as a sign of life at the current rate.
struct RunSink : frame::FrameSink {
  ubx::ConfigRun& run;
  double now = 0;
  explicit RunSink(ubx::ConfigRun& r) : run(r) {}
  void Line(const char* line, std::size_t length) override {
    if (nmea::CheckLine(line, length) == nmea::ChecksumState::Valid) run.Heard(now);
  }
  void Binary(const frame::BinaryFrame& f) override {
    if (f.protocol == frame::Protocol::Ubx)
      run.Frame(f.bytes[2], f.bytes[3], f.bytes + 6, f.length - 8, now);
    else
      run.Heard(now);
  }
};

bool SetRate(int fd, int baud) {
  SerialLineSettings settings;
  settings.BaudRate = static_cast<uint32_t>(baud);
  settings.ByteSize = 8;
  if (!posix_serial::ApplySettings(fd, settings)) return false;
  posix_serial::DiscardInput(fd);
  return true;
}

}  // namespace

bool DriveUbxRun(int fd, ubx::ConfigRun& run, const std::function<void()>& progress,
                 std::string& why) {
  uint8_t active = 0;
  uint16_t length = 0;
  char line[256] = {};
  frame::Framer framer({active, length, line, sizeof line});
  RunSink sink(run);
  while (!run.Done()) {
    const std::vector<uint8_t> frame = run.TakeDue(Now());
    uint32_t written = 0;
    if (!frame.empty() && !posix_serial::WriteAll(fd, frame.data(), frame.size(), written)) {
      why = std::string("cannot write to the port: ") + std::strerror(errno);
      return false;
    }
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, 50);
    uint8_t bytes[4096];
    const uint32_t n = posix_serial::ReadWaiting(fd, bytes, sizeof bytes);
    sink.now = Now();
    framer.Feed(bytes, n, sink);
    if (const int baud = run.TakeRateSwitch(); baud > 0) {
      posix_serial::DrainOutput(fd, 1000);
      if (!SetRate(fd, baud)) {
        progress();
        why = "the port refuses " + std::to_string(baud) + " bit/s";
        return false;
      }
      framer.Reset();
      active = 0;
      length = 0;
    }
    run.Tick(Now());
    progress();
  }
  return true;
}

std::string ProbeAnswer(int fd) {
  ubx::ConfigRun run(ubx::Settings{});
  std::string why;
  if (!DriveUbxRun(fd, run, [] {}, why)) return "; not probed: " + why;
  if (!run.Passed()) return "; no answer to MON-VER";
  const ubx::Version& v = run.ReceiverVersion();
  std::string text = "; u-blox " + v.software;
  if (v.protocol > 0) {
    char protocol[32];
    std::snprintf(protocol, sizeof protocol, ", protocol %.2f", v.protocol);
    text += protocol;
  }
  return text;
}

std::string ProbeText(const std::string& path, int rate) {
  const int fd = posix_serial::OpenDevice(path.c_str());
  if (fd == posix_serial::InvalidHandle) return std::string("; not probed: ") + std::strerror(errno);
  if (!SetRate(fd, rate)) {
    posix_serial::CloseDevice(fd);
    return "; not probed: the device refuses " + std::to_string(rate) + " bit/s";
  }
  const std::string answer = ProbeAnswer(fd);
  posix_serial::CloseDevice(fd);
  return answer;
}

}  // namespace protocol
