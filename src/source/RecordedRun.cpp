#include "source/RecordedRun.h"

#include <algorithm>
#include <limits>

namespace source {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

}  // namespace

double RecordedRun::Start() {
  Advance();
  now_ = piece_.type == Piece::Type::End ? 0 : piece_.mono;
  if (piece_.type == Piece::Type::Event && piece_.event == "start") Advance();
  return now_;
}

bool RecordedRun::Step(RecordedTest& test, std::string& why) {
  double tickAt = test.NextTick(now_);
  // A time already reached that the tick left as it was: a moment later,
  // as a live run's wake-up comes (poll's millisecond past it).
  if (tickAt <= now_) tickAt = now_ + 0.001;
  const bool atEnd = piece_.type == Piece::Type::End;
  const double pieceAt = atEnd ? kInfinity : piece_.mono;
  if (tickAt <= pieceAt && tickAt != kInfinity) {
    if (atEnd && tickAt > last_) {
      why = Ended();
      return false;
    }
    now_ = tickAt;
    test.Tick(now_);
    return Resets(test, why);
  }
  if (atEnd) {
    why = Ended();
    return false;
  }
  now_ = std::max(now_, pieceAt);
  if (piece_.type == Piece::Type::Bytes) {
    // Every piece of one recorded read before the test's clock moves on.
    do {
      Feed(test);
      Advance();
    } while (piece_.type == Piece::Type::Bytes && piece_.mono == now_);
    test.Tick(now_);
    return Resets(test, why);
  }
  Advance();  // an event no reset was due for: a recorded reset the test no longer asks for
  return true;
}

void RecordedRun::Advance() {
  piece_ = reader_.Next(buffer_, sizeof buffer_);
  if (piece_.type != Piece::Type::End) last_ = std::max(last_, piece_.mono);
}

void RecordedRun::Feed(RecordedTest& test) {
  test.Bytes(buffer_, piece_.count, now_);
  fed_ += piece_.count;
}

// A reset the test asks for: the bytes before the recording's next reset
// are fed, then the reset counts as sent when it was recorded.
bool RecordedRun::Resets(RecordedTest& test, std::string& why) {
  const std::string kind = test.ResetDue();
  if (kind.empty()) return true;
  for (; piece_.type == Piece::Type::Bytes; Advance()) {
    now_ = std::max(now_, piece_.mono);
    Feed(test);
  }
  if (piece_.type == Piece::Type::Event && piece_.event.rfind("reset ", 0) == 0) {
    if (piece_.event != "reset " + kind) {
      why = "the recording's reset is a " + piece_.event.substr(6) + " start, not " + kind;
      return false;
    }
    now_ = std::max(now_, piece_.mono);
    test.ResetSent(now_);
    Advance();
    return true;
  }
  why = "the recording holds no reset at this point (recorded without start cycles?)";
  return false;
}

void RecordedRun::Rest(const std::function<void(const uint8_t*, std::size_t, double)>& take) {
  for (; piece_.type != Piece::Type::End; Advance())
    if (piece_.type == Piece::Type::Bytes) take(buffer_, piece_.count, std::max(now_, piece_.mono));
}

std::string RecordedRun::Ended() const {
  if (!reader_.Error().empty()) return "the recording cannot be read further: " + reader_.Error();
  return "the recording ends before the test does";
}

bool ReadResets(const std::string& path, RecordedResets& resets, std::string& error) {
  RecordingReader reader;
  if (!reader.Open(path, 4800, error)) return false;
  resets = {};
  resets.timed = reader.Timed();
  if (!resets.timed) return true;
  std::vector<uint8_t> buffer(256 * 1024);
  for (;;) {
    const Piece piece = reader.Next(buffer.data(), buffer.size(), true);
    if (piece.type == Piece::Type::End) break;
    if (piece.type == Piece::Type::Event && piece.event.rfind("reset ", 0) == 0)
      resets.kinds.push_back(piece.event.substr(6));
  }
  if (!reader.Error().empty()) {
    error = reader.Error();
    return false;
  }
  return true;
}

}  // namespace source
