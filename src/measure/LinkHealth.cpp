#include "measure/LinkHealth.h"

#include <cmath>
#include <cstring>

#include "nmea/Checksum.h"
#include "nmea/Primitives.h"

namespace measure {
namespace {

constexpr int64_t kDayMs = 86'400'000;
// A step longer than this starts a new segment: the receiver's time was
// set or restarted, not epochs lost on the line.
constexpr int64_t kLongestGapMs = 60'000;
constexpr std::size_t kMaxName = 7;
// The one kind that counts every malformed address.
constexpr const char* kMalformedKind = "invalid";

// The address field: the characters after '$' up to ',' or '*'.
std::size_t AddressLength(const char* line, std::size_t length) {
  std::size_t i = 1;
  while (i < length && line[i] != ',' && line[i] != '*') ++i;
  return i - 1;
}

// Field 1 (after the first comma) of a line, up to the next ',' or '*'.
const char* FirstField(const char* line, std::size_t length, std::size_t& fieldLength) {
  const auto* comma = static_cast<const char*>(std::memchr(line, ',', length));
  if (comma == nullptr) return nullptr;
  const char* begin = comma + 1;
  const char* end = line + length;
  const char* p = begin;
  while (p < end && *p != ',' && *p != '*') ++p;
  fieldLength = static_cast<std::size_t>(p - begin);
  return begin;
}

bool CarriesEpoch(const char* address, std::size_t length) {
  if (length != 5) return false;
  const char* type = address + 2;
  return std::memcmp(type, "GGA", 3) == 0 || std::memcmp(type, "RMC", 3) == 0 ||
         std::memcmp(type, "GNS", 3) == 0;
}

// Text after a correct checksum: the checksum is the first '*' and its two
// digits (see nmea::CheckLine).
bool TextAfterChecksum(const char* line, std::size_t length) {
  const auto* star = static_cast<const char*>(std::memchr(line, '*', length));
  return star != nullptr && static_cast<std::size_t>(star - line) + 3 < length;
}

}  // namespace

void LinkHealth::Clear() {
  const int baud = baud_;
  *this = LinkHealth();
  baud_ = baud;
}

void LinkHealth::Chunk(std::size_t bytes, double now) {
  bytes_ += bytes;
  inFirstChunk_ = false;
  if (now < 0) return;
  if (firstTime_ < 0) {
    firstTime_ = now;
    firstChunkBytes_ = bytes;
    inFirstChunk_ = true;
  }
  lastTime_ = now;
}

namespace {

// An address as receivers write it: upper-case letters and digits, at
// least one. Anything else (a NUL, a space, nothing) is a malformed address.
bool WellFormedAddress(const char* name, std::size_t length) {
  if (length == 0) return false;
  for (std::size_t i = 0; i < length; ++i) {
    const char c = name[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

}  // namespace

LinkHealth::Kind* LinkHealth::FindKind(const char* name, std::size_t length) {
  if (!WellFormedAddress(name, length)) {
    name = kMalformedKind;
    length = std::strlen(kMalformedKind);
  }
  length = std::min(length, kMaxName);
  for (int i = 0; i < kindCount_; ++i) {
    Kind& k = kinds_[i];
    if (k.nameLength == length && std::memcmp(k.name, name, length) == 0) return &k;
  }
  if (kindCount_ == MaxKinds) {
    Kind& other = kinds_[MaxKinds];
    std::memcpy(other.name, "other", 6);
    other.nameLength = 5;
    return &other;
  }
  Kind& k = kinds_[kindCount_++];
  std::memcpy(k.name, name, length);
  k.name[length] = '\0';
  k.nameLength = length;
  return &k;
}

void LinkHealth::Line(const char* line, std::size_t length) {
  ++lines_;
  if (length == 0 || line[0] != '$') return;
  const nmea::ChecksumState check = nmea::CheckLine(line, length);
  if (check == nmea::ChecksumState::Absent) ++noChecksum_;
  if (check == nmea::ChecksumState::Valid && TextAfterChecksum(line, length)) ++trailing_;
  const std::size_t addressLength = AddressLength(line, length);
  Kind* kind = FindKind(line + 1, addressLength);
  ++kind->count;
  if (inFirstChunk_) ++kind->firstChunk;
  if (check == nmea::ChecksumState::Wrong) {
    ++rejected_;
    ++kind->rejected;
    return;
  }
  if (CarriesEpoch(line + 1, addressLength)) Epoch(line, length);
}

void LinkHealth::Epoch(const char* line, std::size_t length) {
  std::size_t fieldLength = 0;
  const char* field = FirstField(line, length, fieldLength);
  if (field == nullptr) return;
  const int64_t ms = nmea::TimeOfDayMs(field, fieldLength);
  if (ms < 0 || ms == lastEpochMs_) return;
  ++epochs_;
  if (lastEpochMs_ < 0) {
    ++segments_;
    lastEpochMs_ = ms;
    return;
  }
  int64_t step = ms - lastEpochMs_;
  if (step < 0 && step + kDayMs <= kLongestGapMs) step += kDayMs;  // past midnight
  lastEpochMs_ = ms;
  if (step <= 0 || step > kLongestGapMs) {
    ++segments_;
    return;
  }
  spanMs_ += step;
  if (minStepMs_ == 0 || step < minStepMs_) minStepMs_ = step;
}

double LinkHealth::ReceiverSeconds() const {
  if (minStepMs_ == 0) return 0;
  return static_cast<double>(spanMs_ + minStepMs_ * static_cast<int64_t>(segments_)) / 1000.0;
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
  if (minStepMs_ > 0) {
    s.epochRateHz = 1000.0 / static_cast<double>(minStepMs_);
    const auto expected = static_cast<int64_t>(
        std::llround(static_cast<double>(spanMs_) / static_cast<double>(minStepMs_)));
    const int64_t seen = static_cast<int64_t>(epochs_ - segments_);
    s.epochsMissed = expected > seen ? static_cast<uint64_t>(expected - seen) : 0;
  }
  // Lines and bytes of the first chunk arrived before the first timestamp:
  // the timed span starts after them.
  const double hostSpan = lastTime_ > firstTime_ ? lastTime_ - firstTime_ : 0;
  const double receiverSpan = ReceiverSeconds();
  s.seconds = hostSpan > 0 ? hostSpan : receiverSpan;
  if (hostSpan > 0) {
    s.bytesPerSecond = static_cast<double>(bytes_ - firstChunkBytes_) / hostSpan;
    if (baud_ > 0) s.loadPercent = s.bytesPerSecond / (baud_ / 10.0) * 100.0;
  }
  const int total = kindCount_ + (kinds_[MaxKinds].count > 0 ? 1 : 0);
  for (int i = 0; i < total; ++i) {
    const Kind& k = i < kindCount_ ? kinds_[i] : kinds_[MaxKinds];
    SentenceKindHealth h;
    h.name.assign(k.name, k.nameLength);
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

}  // namespace measure
