#include "measure/LinkHealth.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "nmea/Primitives.h"

namespace measure {
namespace {

constexpr std::size_t kMaxName = 7;  // longer addresses are counted by their first 7 bytes
constexpr int kStepsToJudge = 5;     // steps held before the first are judged
constexpr uint64_t kMalformedKey = ~uint64_t{0};  // no name packs to this (length <= 7)

static_assert(std::endian::native == std::endian::little, "a name's first byte is its key's lowest");

// The address's first 7 bytes and its (cut) length in one word: names are
// compared with their length, so a NUL is a byte like any other. With 8
// bytes readable at address, one load and a mask take them.
uint64_t PackName(const char* address, std::size_t length, std::size_t readable) {
  length = std::min(length, kMaxName);
  uint64_t key = 0;
  if (readable >= sizeof key) {
    std::memcpy(&key, address, sizeof key);
    key &= (uint64_t{1} << (8 * length)) - 1;
  } else {
    std::memcpy(&key, address, length);
  }
  return key | uint64_t{length} << 56;
}

bool IsAddress(const char* address, std::size_t length) {
  if (length == 0) return false;
  for (std::size_t i = 0; i < length; ++i)
    if (!nmea::IsAddressChar(address[i])) return false;
  return true;
}

std::string KindName(uint64_t key) {
  if (key == kMalformedKey) return LinkHealth::MalformedName;
  char name[8];
  std::memcpy(name, &key, 8);
  return std::string(name, key >> 56);
}

}  // namespace

void LinkHealth::Clear() {
  const int baud = baud_;
  *this = LinkHealth();
  baud_ = baud;
}

// Receivers repeat their order each epoch: look after the last hit first.
inline LinkHealth::Kind* LinkHealth::Counted(uint64_t key) {
  for (int i = lastKind_; i < kindCount_; ++i) {
    if (kinds_[i].key == key) return &kinds_[lastKind_ = i];
  }
  for (int i = 0; i < lastKind_; ++i) {
    if (kinds_[i].key == key) return &kinds_[lastKind_ = i];
  }
  return nullptr;
}

// A kind is counted under its packed name only once the whole address has
// passed IsAddress, so an address of at most kMaxName bytes found there
// needs no second look.
LinkHealth::Kind* LinkHealth::FindKind(const char* address, std::size_t length, std::size_t readable) {
  const uint64_t name = PackName(address, length, readable);
  if (length <= kMaxName) {
    if (Kind* k = Counted(name)) return k;
  }
  return NewKind(address, length, name);
}

LinkHealth::Kind* LinkHealth::NewKind(const char* address, std::size_t length, uint64_t name) {
  const uint64_t key = IsAddress(address, length) ? name : kMalformedKey;
  if (Kind* k = Counted(key)) return k;
  if (kindCount_ == MaxKinds) return &kinds_[MaxKinds];
  Kind& k = kinds_[kindCount_];
  k.key = key;
  lastKind_ = kindCount_++;
  return &k;
}

void LinkHealth::Line(const char* line, std::size_t length, const nmea::LineScan& scan) {
  ++lines_;
  if (length == 0 || line[0] != '$') return;
  // Field 0 is the address with its '$', up to the first ',' or '*'.
  const std::size_t addressEnd = scan.fields.count > 0 ? scan.fields.start[1] - 1u : length;
  Kind* kind = FindKind(line + 1, std::min(addressEnd, length) - 1, length - 1);
  ++kind->count;
  if (inFirstChunk_) ++kind->firstChunk;
  switch (scan.checksum) {
    case nmea::ChecksumState::Valid:
      if (scan.star + 3u < length) ++trailing_;
      break;
    case nmea::ChecksumState::Absent:
      ++noChecksum_;
      break;
    case nmea::ChecksumState::Wrong:
      ++rejected_;
      ++kind->rejected;
      damaged_ = true;
      break;
  }
}

void LinkHealth::Epoch(const nmea::EpochMark& epoch) {
  ++epochs_;
  const bool damaged = damaged_;  // during the step that ends here
  damaged_ = false;
  // The first epoch counted (after a clear too) starts a run whatever the clock says.
  if (epoch.stepMs <= 0 || epochs_ == 1) {
    ++segments_;
    return;
  }
  spanMs_ += epoch.stepMs;
  const bool sameSteps = stepCount_ == StepWindow && steps_[stepNext_] == epoch.stepMs;
  steps_[stepNext_] = epoch.stepMs;
  stepDamaged_[stepNext_] = damaged;
  const int held = stepNext_;
  stepNext_ = (stepNext_ + 1) % StepWindow;
  if (stepCount_ < StepWindow) ++stepCount_;
  if (stepCount_ < kStepsToJudge) {
    ++unjudged_;
    return;
  }
  // A full window whose oldest step gave way to an equal one has the same median.
  if (!sameSteps) typical_ = TypicalStepMs();
  const int64_t typical = typical_;
  for (int i = 0; i < unjudged_; ++i) Judge(i, typical);
  unjudged_ = 0;
  Judge(held, typical);
}

// The steps held at i counted into the missed (and lost) epochs.
void LinkHealth::Judge(int i, int64_t typical) {
  const uint64_t missed = MissedIn(steps_[i], typical);
  missed_ += missed;
  if (stepDamaged_[i]) lost_ += missed;
}

int64_t LinkHealth::TypicalStepMs() const {
  if (stepCount_ == 0) return 0;
  int64_t held[StepWindow];
  std::copy(steps_, steps_ + stepCount_, held);
  const int middle = (stepCount_ - 1) / 2;  // the lower median of an even count
  std::nth_element(held, held + middle, held + stepCount_);
  return held[middle];
}

// Epochs missed in one step: only a gap of whole typical steps (within a
// quarter step) counts; a step that fits none is a late or early stamp.
uint64_t LinkHealth::MissedIn(int64_t step, int64_t typical) const {
  if (typical <= 0 || step < 2 * typical - typical / 4) return 0;
  const int64_t whole = (step + typical / 2) / typical;
  if (std::llabs(step - whole * typical) > typical / 4) return 0;
  return static_cast<uint64_t>(whole - 1);
}

double LinkHealth::ReceiverSeconds(int64_t typical) const {
  if (typical <= 0) return 0;
  return static_cast<double>(spanMs_ + typical * static_cast<int64_t>(segments_)) / 1000.0;
}

LinkHealthSnapshot LinkHealth::Snapshot() const {
  LinkHealthSnapshot s;
  s.lines = lines_;
  s.rejected = rejected_;
  s.noChecksum = noChecksum_;
  s.noiseBytes = noise_;
  s.tooLong = tooLong_;
  s.cutLines = cut_;
  s.trailingText = trailing_;
  s.binaryFrames = frames_;
  s.epochs = epochs_;
  s.bytes = bytes_;
  s.baud = baud_;
  const int64_t typical = TypicalStepMs();
  if (typical > 0) {
    s.epochRateHz = 1000.0 / static_cast<double>(typical);
    s.epochsMissed = missed_;
    s.epochsLost = lost_;
    for (int i = 0; i < unjudged_; ++i) {
      const uint64_t missed = MissedIn(steps_[i], typical);
      s.epochsMissed += missed;
      if (stepDamaged_[i]) s.epochsLost += missed;
    }
    s.epochsSkipped = s.epochsMissed - s.epochsLost;
  }
  // Lines and bytes of the first chunk arrived before the first timestamp:
  // the timed span starts after them.
  const double hostSpan = lastTime_ > firstTime_ ? lastTime_ - firstTime_ : 0;
  const double receiverSpan = ReceiverSeconds(typical);
  s.seconds = hostSpan > 0 ? hostSpan : receiverSpan;
  if (hostSpan > 0) {
    s.bytesPerSecond = static_cast<double>(bytes_ - firstChunkBytes_) / hostSpan;
    if (baud_ > 0) {
      s.loadPercent = s.bytesPerSecond / (baud_ / 10.0) * 100.0;
      s.fasterThanLine = s.loadPercent > kMostLoadPercent;
    }
  }
  const int total = kindCount_ + (kinds_[MaxKinds].count > 0 ? 1 : 0);
  for (int i = 0; i < total; ++i) {
    const Kind& k = i < kindCount_ ? kinds_[i] : kinds_[MaxKinds];
    SentenceKindHealth h;
    h.name = i < kindCount_ ? KindName(k.key) : std::string("other");
    h.count = k.count;
    h.rejected = k.rejected;
    if (hostSpan > 0)
      h.rateHz = static_cast<double>(k.count - k.firstChunk) / hostSpan;
    else if (receiverSpan > 0)
      h.rateHz = static_cast<double>(k.count) / receiverSpan;
    s.kinds.push_back(std::move(h));
  }
  return s;
}

std::string FasterThanLineNote(const LinkHealthSnapshot& h) {
  if (!h.fasterThanLine) return "";
  return "faster than " + std::to_string(h.baud) + " bit/s can carry: not a serial line";
}

std::string LoadText(const LinkHealthSnapshot& h, int decimals) {
  if (!(h.loadPercent >= 0)) return "-";
  char text[400];  // room for any double
  std::snprintf(text, sizeof text, "%.*f %%", decimals, h.loadPercent);
  const std::string note = FasterThanLineNote(h);
  return note.empty() ? text : text + (" (" + note + ")");
}

std::string LinkHealthText(const LinkHealthSnapshot& h) {
  char text[512];
  const auto n = [](uint64_t v) { return static_cast<unsigned long long>(v); };
  std::snprintf(text, sizeof text,
                "Link: %llu lines, %llu rejected, %llu no checksum, %llu too long, %llu noise bytes; "
                "epochs %llu at %.1f Hz, %llu missed",
                n(h.lines), n(h.rejected), n(h.noChecksum), n(h.tooLong), n(h.noiseBytes), n(h.epochs),
                h.epochRateHz, n(h.epochsMissed));
  std::string out = text;
  if (h.epochsMissed > 0) {
    std::snprintf(text, sizeof text, " (%llu skipped by the receiver, %llu lost on the link)",
                  n(h.epochsSkipped), n(h.epochsLost));
    out += text;
  }
  return out + "\nLoad " + LoadText(h, 0);
}

}  // namespace measure
