#include "check/CheckConfigure.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <fstream>
#include <sstream>

#include "cli/CommandLine.h"
#include "frame/Framer.h"
#include "nmea/Checksum.h"
#include "serial/PosixSerial.h"
#include "ubx/UbxConfigRun.h"

namespace check {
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

bool SwitchRate(int fd, int baud) {
  posix_serial::DrainOutput(fd, 1000);
  SerialLineSettings settings;
  settings.BaudRate = static_cast<uint32_t>(baud);
  settings.ByteSize = 8;
  if (!posix_serial::ApplySettings(fd, settings)) return false;
  posix_serial::DiscardInput(fd);
  return true;
}

}  // namespace

bool Drive(int fd, ubx::ConfigRun& run, const std::function<void()>& progress, std::string& why) {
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
      if (!SwitchRate(fd, baud)) {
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

namespace {

// One port's run to its end; true when it passed.
bool RunOnPort(const Port& port, const ubx::Settings& settings, std::FILE* out) {
  ubx::ConfigRun run(settings);
  const std::string name = cli::Printable(port.name);
  std::size_t shown = 0;
  auto show = [&] {
    for (; shown < run.Outcomes().size(); ++shown) {
      const ubx::ConfigRun::Outcome& o = run.Outcomes()[shown];
      std::fprintf(out, "%s: %s: %s\n", name.c_str(), o.what.c_str(),
                   ubx::ConfigRun::ResultText(o).c_str());
    }
    std::fflush(out);
  };
  std::string why;
  if (!Drive(port.handle, run, show, why)) {
    std::fprintf(out, "%s: FAIL: %s\n", name.c_str(), why.c_str());
    return false;
  }
  int failed = 0, commands = 0;
  for (const auto& o : run.Outcomes()) {
    if (o.what == "MON-VER") continue;
    ++commands;
    failed += o.result == ubx::ConfigRun::Result::Acknowledged ? 0 : 1;
  }
  if (run.Passed() && commands > 0)
    std::fprintf(out, "%s: done: %d of %d commands acknowledged\n", name.c_str(), commands, commands);
  else if (run.Passed())
    ;  // the version alone was asked for
  else if (commands == 0)
    std::fprintf(out, "%s: FAIL: no answer to MON-VER\n", name.c_str());
  else
    std::fprintf(out, "%s: FAIL: %d of %d commands failed\n", name.c_str(), failed, commands);
  std::fflush(out);
  return run.Passed();
}

}  // namespace

bool ReadSettingsFile(const std::string& path, ubx::Settings& settings, std::string& why) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    why = std::strerror(errno);
    return false;
  }
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) {
    why = std::strerror(errno);
    return false;
  }
  return ubx::ParseSettings(text.str(), settings, why);
}

int ConfigureAll(const std::vector<Port>& ports, const ubx::Settings& settings, std::FILE* out) {
  bool passed = true;
  for (const Port& port : ports) passed = RunOnPort(port, settings, out) && passed;
  return passed ? 0 : 1;
}

}  // namespace check
