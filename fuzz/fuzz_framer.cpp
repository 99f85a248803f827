// Fuzz target: the framer on arbitrary bytes. Fed whole and fed in pieces
// cut where the input's own bytes say, it must give the same lines, frames,
// noise and counts; every frame must pass its protocol's checks, and no
// more than one frame is ever held.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frame/Framer.h"

namespace {

struct Recorder : frame::FrameSink {
  std::vector<std::string> events;
  std::size_t noise = 0;
  void Line(const char* line, std::size_t length) override {
    if (length >= 1024) __builtin_trap();
    events.emplace_back("L" + std::string(line, length));
  }
  void Binary(const frame::BinaryFrame& f) override {
    const frame::FrameRules* rules = frame::RulesFor(f.bytes[0]);
    if (rules == nullptr || rules->protocol != f.protocol || f.length > frame::kMaxFrame ||
        rules->total(f.bytes) != f.length || !rules->intact(f.bytes, f.length))
      __builtin_trap();
    events.emplace_back("B" + std::string(reinterpret_cast<const char*>(f.bytes), f.length));
    events.back() += frame::Describe(f);
  }
  void Noise(std::size_t count) override {
    if (count == 0) __builtin_trap();
    noise += count;
    if (events.empty() || events.back()[0] != 'N') events.emplace_back("N");
  }
  void LineTooLong() override { events.emplace_back("T"); }
  void LineCut(std::size_t length) override { events.emplace_back("C" + std::to_string(length)); }
};

struct Run {
  uint8_t active = 0;
  uint16_t length = 0;
  char buffer[1024] = {};
  frame::Framer framer{{active, length, buffer, sizeof buffer}};
  Recorder sink;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static std::optional<Run> wholeRun, piecesRun;  // large: kept off the stack
  Run& whole = wholeRun.emplace();
  Run& pieces = piecesRun.emplace();
  whole.framer.Feed(data, size, whole.sink);
  whole.framer.Finish(whole.sink);
  // Piece lengths from the input's bytes, 1 to 64 each.
  std::size_t at = 0, k = 0;
  while (at < size) {
    const std::size_t n = std::min<std::size_t>(size - at, 1 + data[k++ % size] % 64);
    pieces.framer.Feed(data + at, n, pieces.sink);
    if (pieces.framer.Pending() > frame::kMaxFrame) __builtin_trap();
    at += n;
  }
  pieces.framer.Finish(pieces.sink);
  if (whole.sink.events != pieces.sink.events || whole.sink.noise != pieces.sink.noise) __builtin_trap();
  if (whole.active != pieces.active || whole.length != pieces.length) __builtin_trap();
  return 0;
}
