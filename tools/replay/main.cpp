// fixora-replay: feeds a raw serial capture through the receive path of the
// window's poll tick (line assembly, checksum gate, decoders) and prints the
// record as JSON.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ReplayJson.h"
#include "measure/LinkHealth.h"
#include "nmea/LineAssembler.h"

namespace {

constexpr const char kUsage[] = "usage: fixora-replay [--chunk N] [--each] [--local-time] [FILE]\n";
constexpr std::size_t kDefaultChunk = 4096;
constexpr std::size_t kMaxChunk = std::size_t{1} << 24;
constexpr std::size_t kFlushAt = 1 << 16;

struct Options {
  std::size_t chunk = kDefaultChunk;
  bool each = false;
  bool localTime = false;  // readouts as with Local Time ticked
  const char* file = nullptr;  // standard input when null
};

bool ParseChunk(const char* text, std::size_t& chunk) {
  const char* end = text + std::strlen(text);
  const auto [ptr, ec] = std::from_chars(text, end, chunk);
  return ec == std::errc() && ptr == end && chunk >= 1 && chunk <= kMaxChunk;
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--each") {
      options.each = true;
    } else if (arg == "--local-time") {
      options.localTime = true;
    } else if (arg == "--chunk" && i + 1 < argc) {
      if (!ParseChunk(argv[++i], options.chunk)) return false;
    } else if (arg.starts_with("--chunk=")) {
      if (!ParseChunk(argv[i] + 8, options.chunk)) return false;
    } else if ((arg == "-" || !arg.starts_with("-")) && options.file == nullptr) {
      options.file = argv[i];
    } else {
      return false;
    }
  }
  return true;
}

// Counts what the dispatch did and, with --each, reports after every line.
class Replay : public nmea::LineSink {
 public:
  Replay(const CSatellite& record, const readouts::Panel& panel, const measure::LinkHealth& health,
         bool each)
      : each_(each), health_(health) {
    report_.record = &record;
    report_.readouts = &panel;
    report_.health = &snapshot_;
  }

  void LineCompleted(const char* line, std::size_t length) override {
    ++report_.lines;
    if (each_) line_.assign(line, length);
  }

  void LineDispatched(nmea::Dispatch d) override {
    switch (d) {
      case nmea::Dispatch::GGA: ++report_.decoded[0]; break;
      case nmea::Dispatch::GSA: ++report_.decoded[1]; break;
      case nmea::Dispatch::GSV: ++report_.decoded[2]; break;
      case nmea::Dispatch::RMC: ++report_.decoded[3]; break;
      case nmea::Dispatch::Rejected: ++report_.rejected; break;
      case nmea::Dispatch::NotDecoded: break;
    }
    if (!each_) return;
    report_.hasLine = true;
    report_.line = line_;
    Emit();
  }

  void Finish() {
    if (!each_) {
      report_.hasLine = false;
      Emit();
    }
    Flush();
  }

  void Flush() {
    std::fwrite(out_.data(), 1, out_.size(), stdout);
    out_.clear();
  }

 private:
  void Emit() {
    snapshot_ = health_.Snapshot();
    replay::AppendJson(out_, report_);
    if (out_.size() >= kFlushAt) Flush();
  }

  bool each_;
  const measure::LinkHealth& health_;
  measure::LinkHealthSnapshot snapshot_;
  replay::Report report_;
  std::string line_;  // at most one line buffer long
  std::string out_;
};

int Fail(const char* file, int error) {
  std::fprintf(stderr, "fixora-replay: cannot read %s: %s\n", file ? file : "standard input",
               std::strerror(error));
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const bool fromStdin = options.file == nullptr || std::strcmp(options.file, "-") == 0;
  const int fd = fromStdin ? STDIN_FILENO : open(options.file, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(options.file, errno);

  static CSatellite record;  // as in the window: one record for the whole run
  readouts::Panel panel;  // the View page's six labels
  // Link health without a clock: rates follow the receiver's own time.
  measure::LinkHealth health;
  Replay replay(record, panel, health, options.each);
  measure::HealthTap tap(health, replay);
  std::vector<uint8_t> tick(options.chunk);
  for (;;) {
    const ssize_t n = read(fd, tick.data(), tick.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      replay.Flush();
      return Fail(fromStdin ? nullptr : options.file, errno);
    }
    if (n == 0) break;
    health.Chunk(static_cast<std::size_t>(n), -1);
    nmea::AssembleBytes(record, tick.data(), static_cast<std::size_t>(n), tap);
    panel.Refresh(record, options.localTime);
  }
  replay.Finish();
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "fixora-replay: cannot write the output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}
