// fixora-replay: feeds a raw serial capture through the window's receiver
// session (line assembly, checksum gate, decoders, GNSS view, link health)
// and prints the record, the GNSS view and the link health as JSON.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "ReplayJson.h"
#include "cli/CommandLine.h"
#include "gnss/Display.h"
#include "measure/HealthJson.h"
#include "session/ReceiverSession.h"
#include "source/Address.h"
#include "source/Playback.h"
#include "source/Recording.h"

namespace {

constexpr std::size_t kDefaultChunk = 4096;
constexpr std::size_t kMaxChunk = std::size_t{1} << 24;
constexpr std::size_t kFlushAt = 1 << 16;
// Reads take whole ticks, about this much at a time.
constexpr std::size_t kReadSize = std::size_t{1} << 18;

struct Options {
  std::size_t chunk = kDefaultChunk;
  bool each = false;
  bool localTime = false;  // readouts as with Local Time ticked
  std::optional<std::string> file;  // standard input when absent
  double speed = 0;  // a recording's pace (file://PATH?speed=N): times real time; 0 at once
};

cli::Program CommandLine(Options& options) {
  cli::Program program;
  program.name = "fixora-replay";
  program.operands = "[FILE]";
  program.summary =
      "Feeds a raw serial capture from FILE (or standard input, or -) through the line assembly, "
      "checksum gate and decoders of Fixora's poll tick and prints the record as JSON on standard "
      "output. FILE may be a recording's URL: file://PATH reads it at the pace it was recorded "
      "(its times file, else the line rate of 4800 bit/s), file://PATH?speed=N N times faster, "
      "file://PATH?speed=max at once.";
  program.options = {
      {"--chunk", "N", "read N bytes per tick, 1 to 16777216 (default 4096)",
       [&](const std::string& v) {
         return cli::Number(v, options.chunk) && options.chunk >= 1 && options.chunk <= kMaxChunk;
       }},
      {"--each", "",
       "print one JSON object per completed line instead of one after the last byte; \"health\" "
       "only in the objects of lines that start an epoch and in the last object",
       [&](const std::string&) { return options.each = true; }},
      {"--local-time", "", "format the readouts as with Local Time ticked",
       [&](const std::string&) { return options.localTime = true; }},
  };
  program.operand = [&](const std::string& file) {
    if (options.file) return false;  // one capture per run
    options.file = file;
    if (file.rfind("file://", 0) != 0) return true;
    source::Address address;
    std::string error;
    if (!source::ParseAddress(file, address, error)) return false;
    options.file = address.path;
    options.speed = address.speed;
    return true;
  };
  program.notes =
      "With --each, the link health (\"health\") is written in the object of each line that starts "
      "a new epoch (a GGA, GNS or RMC with a new UTC time: the epoch under way ended there), "
      "counting that line, and in the last object, counting the whole input; the other objects "
      "leave it out. Any byte stream is accepted; memory use does not depend on the input's size. "
      "Exit status: "
      "0 on success, 1 when the output cannot be written, 2 on a bad command line or an input "
      "that cannot be read.";
  return program;
}

// Counts what the dispatch did and, with --each, reports after every line:
// the health only with lines that start an epoch and in the last object.
// The object of the latest line stays open (without its closing brace)
// until the next line or the end shows whether it is the last.
class Replay : public session::SessionObserver {
 public:
  Replay(const CSatellite& record, const readouts::Panel& panel, const gnss::GnssView& gnss,
         const measure::LinkHealth& health, bool each)
      : each_(each), health_(health) {
    report_.record = &record;
    report_.readouts = &panel;
    report_.gnss = &gnss;
  }

  void LineCompleted(const char* line, std::size_t length) override {
    ++report_.lines;
    if (each_) line_.assign(line, length);
  }

  void EpochStarted(const nmea::EpochMark&) override { epochStarted_ = true; }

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
    CloseObject(false);
    report_.hasLine = true;
    report_.line = line_;
    replay::AppendOpenObject(out_, report_);
    open_ = true;
    healthText_.clear();
    if (epochStarted_) AppendHealth(healthText_);
    epochStarted_ = false;
    if (out_.size() >= kFlushAt) Flush();
  }

  // What UBX said of the receiver, in the objects written from now on.
  void SetUbx(const ubx::ReceiverState* state) { report_.ubx = state; }

  void Finish() {
    if (each_) {
      CloseObject(true);
    } else {
      report_.hasLine = false;
      replay::AppendOpenObject(out_, report_);
      AppendHealth(out_);
      out_ += "}\n";
    }
    Flush();
  }

  // Output so far, the latest object closed as it stands (an input that
  // cannot be read to its end).
  void Abandon() {
    CloseObject(false);
    Flush();
  }

  void Flush() {
    if (std::fwrite(out_.data(), 1, out_.size(), stdout) != out_.size() && writeError_ == 0)
      writeError_ = errno;
    out_.clear();
  }

  // errno of the first output that could not be written, or 0.
  int WriteError() const { return writeError_; }

 private:
  void AppendHealth(std::string& out) {
    out += ",\"health\":";
    measure::AppendHealthJson(out, health_.Snapshot());
  }

  // Ends the latest line's object: with the health as it is now when it
  // is the last, else with the health as it was after its line if that
  // line started an epoch.
  void CloseObject(bool last) {
    if (!open_) return;
    open_ = false;
    if (last) AppendHealth(out_);
    else out_ += healthText_;
    out_ += "}\n";
  }

  bool each_;
  const measure::LinkHealth& health_;
  replay::Report report_;
  std::string line_;  // at most one line buffer long
  std::string out_;
  std::string healthText_;    // ",\"health\":{...}" of the open object, or empty
  bool epochStarted_ = false;  // by the line being dispatched
  bool open_ = false;          // out_ ends with an object still open
  int writeError_ = 0;
};

// Cuts what was read into ticks of the chunk size, each fed through the
// session and followed by the readouts' refresh, as in the window (from
// the record or the GNSS view, as the View page chooses). Only the last
// refresh shows unless each line is reported; until then a tick only notes
// the fix status and the texts are formatted once at the end.
class Ticks {
 public:
  Ticks(session::ReceiverSession& session, gnss::display::PageReadouts& readouts, const Options& options)
      : session_(session), record_(session.record()), gnss_(session.view()), readouts_(readouts),
        options_(options) {}

  void Feed(const uint8_t* bytes, std::size_t n) {
    for (std::size_t at = 0; at < n; at += options_.chunk) {
      const std::size_t count = std::min(options_.chunk, n - at);
      session_.Feed(bytes + at, count, -1);  // no clock: rates follow the receiver's own time
      if (options_.each) {
        readouts_.Tick(record_, gnss_);
      } else {
        readouts_.NoteTick(record_, gnss_);
      }
    }
  }

  void Finish() {
    session_.Finish();  // the input's end: a frame it cut off is none
    if (!options_.each) readouts_.Finish(record_, gnss_);
  }

 private:
  session::ReceiverSession& session_;
  CSatellite& record_;
  const gnss::GnssView& gnss_;
  gnss::display::PageReadouts& readouts_;
  const Options& options_;
};

// A recording fed at its recorded pace times speed: each read's bytes when
// their time comes. False with errno when it cannot be read.
bool FeedPaced(const std::string& path, double speed, Ticks& ticks, const Replay& replay) {
  source::RecordingReader reader;
  std::string why;
  if (!reader.Open(path, 4800, why)) return false;
  std::vector<uint8_t> buffer(4096);
  const double hostStart = source::MonotonicNow();
  bool started = false;
  double recordStart = 0;
  for (;;) {
    const source::Piece piece = reader.Next(buffer.data(), buffer.size());
    if (piece.type == source::Piece::Type::End) break;
    if (piece.type != source::Piece::Type::Bytes) continue;
    if (!started) recordStart = piece.mono;
    started = true;
    const double due = hostStart + (piece.mono - recordStart) / speed;
    for (double now = source::MonotonicNow(); now < due; now = source::MonotonicNow()) {
      const double wait = due - now;
      timespec pause{static_cast<time_t>(wait), static_cast<long>((wait - static_cast<double>(static_cast<time_t>(wait))) * 1e9)};
      nanosleep(&pause, nullptr);
    }
    ticks.Feed(buffer.data(), piece.count);
    if (replay.WriteError() != 0) break;
  }
  if (!reader.Error().empty()) errno = EIO;
  return reader.Error().empty();
}

int Fail(const char* file, int error) {
  std::fprintf(stderr, "fixora-replay: cannot read %s: %s\n",
               file ? cli::Printable(file).c_str() : "standard input", std::strerror(error));
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);  // a reader gone is a write error like any other
  Options options;
  if (const auto status = cli::Handle(CommandLine(options), argc, argv)) return *status;
  const bool fromStdin = !options.file || *options.file == "-";
  const char* file = fromStdin ? nullptr : options.file->c_str();
  const int fd = fromStdin ? STDIN_FILENO : open(file, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(file, errno);
  const bool paced = options.speed > 0 && !fromStdin;

  static session::ReceiverSession session;  // as in the window: one record for the whole run
  gnss::display::PageReadouts readouts(options.localTime);  // the View page's six labels
  Replay replay(session.record(), readouts.Texts(), session.view(), session.health(), options.each);
  session.SetObserver(&replay);
  Ticks ticks(session, readouts, options);
  std::vector<uint8_t> block(options.chunk * std::max<std::size_t>(1, kReadSize / options.chunk));
  if (paced && !FeedPaced(file, options.speed, ticks, replay)) {
    replay.Abandon();
    return Fail(file, errno);
  }
  for (; !paced;) {
    const ssize_t n = read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      replay.Abandon();
      return Fail(file, errno);
    }
    if (n == 0) break;
    ticks.Feed(block.data(), static_cast<std::size_t>(n));
    if (replay.WriteError() != 0) break;
  }
  ticks.Finish();
  if (session.UbxSeen()) replay.SetUbx(&session.ubx());
  replay.Finish();
  int writeError = replay.WriteError();
  if (std::fflush(stdout) != 0 && writeError == 0) writeError = errno;
  if (writeError != 0) {
    std::fprintf(stderr, "fixora-replay: cannot write the output: %s\n", std::strerror(writeError));
    return 1;
  }
  return 0;
}
