#include "gnss/GnssView.h"

#include <algorithm>
#include <cstring>

#include "nmea/Checksum.h"
#include "nmea/FieldRules.h"
#include "nmea/LineScan.h"
#include "nmea/Primitives.h"

// The field table is read eight entries at a time with SSE2 where the target
// has it; elsewhere, and where FIXORA_PORTABLE_SCAN asks (the tests of the
// portable build), one at a time.
#if defined(__SSE2__) && !defined(FIXORA_PORTABLE_SCAN)
#define FIXORA_VIEW_SSE2 1
#include <emmintrin.h>
#endif

namespace gnss {
namespace {

constexpr int32_t kMsPerDay = 86'400'000;
constexpr int64_t kDefaultEpochStepMs = 1'000;

// Fix sentence kinds, for telling epochs apart without a time.
enum : uint8_t { kKindGGA = 1, kKindGNS = 2, kKindRMC = 4, kKindOther = 0 };

// The field readers run for every field of every line: they stay inline.
#define FIXORA_HOT inline __attribute__((always_inline))

FIXORA_HOT bool Present(std::string_view field) { return !field.empty(); }
using nmea::IsDigit;

FIXORA_HOT long Integer(std::string_view f) { return nmea::ReadInteger(f.data(), f.data() + f.size()); }

FIXORA_HOT double Decimal(std::string_view f) {
  return f.empty() ? kAbsent : nmea::ReadDecimal(f.data(), f.data() + f.size());
}

bool AllDigits(std::string_view f) {
  return std::all_of(f.begin(), f.end(), IsDigit);
}

// A leap second (23:59:60) counts past the day's last millisecond.
void SetTimeOfDay(UtcTime& t, int32_t ms) {
  const bool leap = ms >= kMsPerDay;
  const int32_t clock = leap ? ms - 1000 : ms;
  t.hour = static_cast<int8_t>(clock / 3'600'000);
  t.minute = static_cast<uint8_t>(clock / 60'000 % 60);
  t.second = static_cast<uint8_t>(clock / 1000 % 60 + (leap ? 1 : 0));
  t.millis = static_cast<uint16_t>(ms % 1000);
}

int32_t MsOfDay(const UtcTime& t) {
  return ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.millis;
}

bool SetDate(UtcTime& t, int year, int month, int day) {
  if (year < 1 || !nmea::IsCalendarDate(year, month, day)) return false;
  t.year = static_cast<int16_t>(year);
  t.month = static_cast<uint8_t>(month);
  t.day = static_cast<uint8_t>(day);
  return true;
}

void NextDay(UtcTime& t) {
  if (t.day < nmea::DaysInMonth(t.year, t.month)) {
    ++t.day;
  } else if (t.month < 12) {
    t.day = 1;
    ++t.month;
  } else {
    t.day = 1;
    t.month = 1;
    ++t.year;
  }
}

// A position field "ddmm.mmmm" (latitude, 2 degree digits at most) or
// "dddmm.mmmm" with its hemisphere, in decimal degrees; NaN when absent or
// malformed. Degrees and minutes are read apart, so nothing of the minutes'
// precision is lost to a scaling of the whole number.
double Degrees(std::string_view f, std::string_view hemisphere, char negative, int maxDegrees) {
  if (hemisphere.size() != 1) return kAbsent;
  const char* const p = f.data();
  const char* const end = p + f.size();
  // The digits before the point: two to five of them, the minutes' two last.
  std::size_t point = 0;
  long whole = 0;
  const std::size_t digitsAtMost = std::min<std::size_t>(f.size(), 6);
  for (; point < digitsAtMost && IsDigit(p[point]); ++point) whole = whole * 10 + (p[point] - '0');
  if (point < 2 || point > 5 || (point < f.size() && p[point] != '.')) return kAbsent;
  const long degrees = whole / 100;
  // The minutes, from their two whole digits on, as nmea::ReadDecimal reads
  // them; its short path is done here with the whole digits already read.
  const char* const minutesText = p + point - 2;
  double minutes;
  if (end - minutesText <= 15) {
    uint64_t mantissa = static_cast<uint64_t>(whole % 100);
    int decimals = 0;
    for (const char* d = p + point; ++d < end && IsDigit(*d); ++decimals) mantissa = mantissa * 10 + (*d - '0');
    minutes = mantissa == 0 ? 0.0 : static_cast<double>(mantissa) / nmea::detail::kExactPow10[decimals];
  } else {
    minutes = nmea::ReadDecimal(minutesText, end);
  }
  if (degrees > maxDegrees || minutes >= 60) return kAbsent;
  const double value = static_cast<double>(degrees) + minutes / 60.0;
  if (value > maxDegrees) return kAbsent;
  if (hemisphere[0] == negative) return -value;
  return hemisphere[0] == (negative == 'S' ? 'N' : 'E') ? value : kAbsent;
}

Quality QualityOfGga(long q) {
  static constexpr Quality kByDigit[] = {Quality::NoFix,    Quality::GPS,          Quality::DGPS,
                                         Quality::PPS,      Quality::RtkFixed,     Quality::RtkFloat,
                                         Quality::DeadReckoning, Quality::Manual, Quality::Simulator};
  return q >= 0 && q <= 8 ? kByDigit[q] : Quality::NoFix;
}

// Mode letters of GNS, RMC (2.3+) and VTG; Absent for a letter none defines.
Quality QualityOfLetter(char c) {
  switch (c) {
    case 'N': return Quality::NoFix;
    case 'A': return Quality::GPS;
    case 'D': return Quality::DGPS;
    case 'P': return Quality::PPS;
    case 'R': return Quality::RtkFixed;
    case 'F': return Quality::RtkFloat;
    case 'E': return Quality::DeadReckoning;
    case 'M': return Quality::Manual;
    case 'S': return Quality::Simulator;
    default: return Quality::Absent;
  }
}

// How precise a fix kind is, for sentences of one epoch that disagree; 0
// for the kinds not ranked (estimated, manual, simulated, none).
int Precision(Quality quality) {
  switch (quality) {
    case Quality::GPS: return 1;
    case Quality::DGPS:
    case Quality::PPS: return 2;
    case Quality::RtkFloat: return 3;
    case Quality::RtkFixed: return 4;
    default: return 0;
  }
}

// Bit k set: field k of the table holds a character.
uint64_t PresentFields(const nmea::FieldTable& f) {
  static_assert(nmea::FieldTable::kMaxFields <= 64 && nmea::FieldTable::kMaxFields % 8 == 0);
  const int count = f.count;
  uint64_t present = 0;
#ifdef FIXORA_VIEW_SSE2
  // Eight fields at a time: start[k + 1] - start[k] at least 2, unsigned.
  const __m128i one = _mm_set1_epi16(1);
  for (int k = 0; k < count; k += 8) {
    const __m128i from = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f.start + k));
    const __m128i to = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f.start + k + 1));
    const __m128i empty = _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(to, from), one), _mm_setzero_si128());
    const auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(empty, empty))) & 0xFF;
    present |= static_cast<uint64_t>(~bits & 0xFF) << k;
  }
#else
  for (int k = 0; k < count; ++k) present |= static_cast<uint64_t>(f.start[k + 1] - f.start[k] >= 2) << k;
#endif
  return present & ((uint64_t{1} << count) - 1);
}

// The fields of a line as integers: which hold a character, and field k's
// value (k below the count) from the integers the dispatch read for the
// record, or else from the text. The table and the integers are held
// through copies of their pointers, which the view's own stores cannot
// change, so that nothing is loaded twice.
class ReadNumbers {
 public:
  ReadNumbers(const nmea::FieldTable& f, const nmea::FieldIntegers& read)
      : present_(PresentFields(f)), value_(read.value) {}
  FIXORA_HOT bool Present(int k) const { return (present_ >> k) & 1; }
  FIXORA_HOT long Value(int k) const { return value_[k]; }

 private:
  uint64_t present_;
  const long* value_;
};

class TextNumbers {
 public:
  TextNumbers(const char* line, const nmea::FieldTable& f) : line_(line), start_(f.start), present_(PresentFields(f)) {}
  FIXORA_HOT bool Present(int k) const { return (present_ >> k) & 1; }
  FIXORA_HOT long Value(int k) const { return nmea::ReadInteger(line_ + start_[k], line_ + start_[k + 1] - 1); }

 private:
  const char* line_;
  const uint16_t* start_;
  uint64_t present_;
};

// body(numbers) with the line's numbers as they are at hand: each kind has
// its own copy of the body's loops.
template <class Body>
FIXORA_HOT void WithNumbers(const char* line, const nmea::FieldTable& f, const nmea::FieldIntegers* read, Body body) {
  if (read != nullptr) body(ReadNumbers(f, *read));
  else body(TextNumbers(line, f));
}

std::size_t PutDigits(char* out, long value, int width) {
  for (int i = width - 1; i >= 0; --i, value /= 10) out[i] = static_cast<char>('0' + value % 10);
  return static_cast<std::size_t>(width);
}

}  // namespace

const char* QualityName(Quality quality) {
  static constexpr const char* kNames[] = {"",         "no fix",    "GPS",
                                           "DGPS",     "PPS",       "RTK fixed",
                                           "RTK float", "dead reckoning", "manual",
                                           "simulator"};
  return kNames[static_cast<int>(quality)];
}

std::size_t FormatUtc(const UtcTime& t, char* out, int decimals) {
  decimals = std::clamp(decimals, 0, 3);
  std::size_t n = 0;
  if (t.HasDate()) {
    n += PutDigits(out + n, t.year, 4);
    out[n++] = '-';
    n += PutDigits(out + n, t.month, 2);
    out[n++] = '-';
    n += PutDigits(out + n, t.day, 2);
  } else {
    std::memcpy(out, "----------", 10);
    n = 10;
  }
  out[n++] = ' ';
  if (t.HasTime()) {
    n += PutDigits(out + n, t.hour, 2);
    out[n++] = ':';
    n += PutDigits(out + n, t.minute, 2);
    out[n++] = ':';
    n += PutDigits(out + n, t.second, 2);
    if (decimals > 0) {
      static constexpr int kScale[] = {1, 100, 10, 1};
      out[n++] = '.';
      n += PutDigits(out + n, t.millis / kScale[decimals], decimals);
    }
  } else {
    std::memcpy(out + n, "--:--:--", 8);
    n += 8;
  }
  out[n] = '\0';
  return n;
}

std::size_t FormatIso8601(const UtcTime& t, char* out) {
  if (!t.HasDate() || !t.HasTime()) {
    out[0] = '\0';
    return 0;
  }
  std::size_t n = FormatUtc(t, out, 3);
  out[10] = 'T';
  out[n++] = 'Z';
  out[n] = '\0';
  return n;
}

// --- feeding -------------------------------------------------------------

namespace {
// A sentence type's three letters as one number.
constexpr uint32_t SentenceType(const char* letters) {
  return static_cast<uint32_t>(static_cast<unsigned char>(letters[0])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(letters[1])) << 8 |
         static_cast<unsigned char>(letters[2]);
}

// The sentences the view reads, by their three letters.
Sentence KindOf(uint32_t type) {
  switch (type) {
    case SentenceType("GGA"): return Sentence::GGA;
    case SentenceType("GSA"): return Sentence::GSA;
    case SentenceType("GSV"): return Sentence::GSV;
    case SentenceType("RMC"): return Sentence::RMC;
    case SentenceType("GNS"): return Sentence::GNS;
    case SentenceType("GST"): return Sentence::GST;
    case SentenceType("VTG"): return Sentence::VTG;
    case SentenceType("ZDA"): return Sentence::ZDA;
    default: return Sentence::None;
  }
}
}  // namespace

GnssView::GnssView() = default;

void GnssView::Clear() {
  const int64_t now = now_;
  *this = GnssView();
  now_ = now;
}

Sentence GnssView::FeedLine(const char* line, std::size_t length) {
  nmea::LineScan scan;
  if (length <= nmea::kMaxScannedLength) {  // the usual line: one pass for the gate and the fields
    nmea::ScanLine(line, length, scan, length);
  } else {
    scan.checksum = nmea::CheckLine(line, length);
    nmea::ScanFields(line, length, scan.fields);
  }
  if (clock_.Line(line, scan, 0)) EpochStarted(clock_.Current());
  return scan.checksum == nmea::ChecksumState::Wrong ? Sentence::None : Decode(line, scan.fields);
}

Sentence GnssView::Decode(const char* line, const nmea::LineScan& scan, int32_t epochTimeMs) {
  integers_ = scan.integers;
  epochTimeMs_ = epochTimeMs;
  const Sentence kind = Decode(line, scan.fields);
  integers_ = nullptr;
  epochTimeMs_ = -1;
  return kind;
}

// The sentences a binary report stands in for (GSA reads what is left).
bool GnssView::SkippedForBinary(Sentence kind) const {
  switch (kind) {
    case Sentence::GGA:
    case Sentence::GNS:
    case Sentence::RMC:
    case Sentence::VTG:
    case Sentence::ZDA:
    case Sentence::GST: return BinaryFix();
    case Sentence::GSV: return BinarySky();
    default: return false;
  }
}

Sentence GnssView::Decode(const char* line, const nmea::FieldTable& f) {
  if (f.length < 6 || line[0] != '$' || f.start[1] - 1 != 6) return Sentence::None;
  const Talker talker = TalkerOf(line[1], line[2]);
  if (talker == Talker::Other) return Sentence::None;
  const Sentence kind = KindOf(SentenceType(line + 3));
  if (kind == Sentence::None) return kind;
  if (!SkippedForBinary(kind)) {
    switch (kind) {
      case Sentence::GGA: DecodeGGA(line, f, talker); break;
      case Sentence::GSA: DecodeGSA(line, f, talker); break;
      case Sentence::GSV: DecodeGSV(line, f, talker); break;
      case Sentence::RMC: DecodeRMC(line, f, talker); break;
      case Sentence::GNS: DecodeGNS(line, f, talker); break;
      case Sentence::GST: DecodeGST(line, f, talker); break;
      case Sentence::VTG: DecodeVTG(line, f, talker); break;
      case Sentence::ZDA: DecodeZDA(line, f, talker); break;
      case Sentence::None: break;
    }
  }
  lastWasGsa_ = kind == Sentence::GSA;
  return kind;
}

// --- epochs -----------------------------------------------------------------

void GnssView::EpochStarted(const nmea::EpochMark& epoch) {
  AdvanceEpoch(epoch.stepMs > 0 ? epoch.stepMs : kDefaultEpochStepMs);
}

void GnssView::TakeTime(std::string_view field, uint8_t fixKind) {
  // A fix sentence's time as the feeder read it for its epoch clock.
  const int32_t ms = fixKind != kKindOther && epochTimeMs_ >= 0 ? epochTimeMs_ : nmea::TimeOfDayMs(field);
  // Without a time the epoch clock cannot tell epochs: a fix sentence kind
  // coming again starts the next one.
  if (ms < 0 && fixKind != kKindOther && (epochKinds_ & fixKind) != 0) AdvanceEpoch(kDefaultEpochStepMs);
  epochKinds_ |= fixKind;
  if (ms < 0) return;
  if (fix_.time.HasTime() && ms == MsOfDay(fix_.time)) return;  // another sentence of the epoch
  if (fix_.time.HasTime() && fix_.time.HasDate() && ms < MsOfDay(fix_.time) - kMsPerDay / 2) {
    NextDay(fix_.time);  // past midnight before the next date arrives
  }
  SetTimeOfDay(fix_.time, ms);
}

void GnssView::AdvanceEpoch(int64_t stepMs) {
  receiverMs_ += stepMs;
  epochKinds_ = 0;
  epochInvalid_ = false;
  epochQuality_ = Quality::Absent;
  DropStale();
  // Speed and course hold while RMC or VTG brings them, not beyond.
  if (receiverMs_ - motionAt_ > kStaleMs) fix_.speedKmh = fix_.course = kAbsent;
}

void GnssView::DropStale() {
  if (receiverMs_ - oldestSeenAt_ <= kStaleMs) return;  // none can be stale yet
  int64_t oldest = receiverMs_;
  for (int i = satCount_ - 1; i >= 0; --i) {
    for (int s = sats_[i].signalCount - 1; s >= 0; --s) {
      if (receiverMs_ - tracks_[i][s].seenAt > kStaleMs) RemoveSignal(i, s);
      else oldest = std::min(oldest, tracks_[i][s].seenAt);
    }
  }
  oldestSeenAt_ = oldest;
}

// --- fix --------------------------------------------------------------------

void GnssView::SetValidity(bool valid, Quality quality) {
  if (!valid) epochInvalid_ = true;
  if (epochInvalid_) {
    valid = false;
    quality = Quality::NoFix;
  }
  // Within the epoch the more precise kind stands (GGA's RTK beside RMC's
  // 'D'); kinds not ranked come as they are sent.
  if (valid && Precision(quality) > 0 && Precision(epochQuality_) > Precision(quality)) quality = epochQuality_;
  fix_.valid = valid;
  fix_.quality = quality;
  if (valid) {
    epochQuality_ = quality;
    lastValidAt_ = now_;
    return;
  }
  // What describes a fix goes with it.
  fix_.lat = fix_.lon = fix_.altMSL = fix_.geoidSep = kAbsent;
  fix_.speedKmh = fix_.course = kAbsent;
  fix_.hdop = kAbsent;
  fix_.satsUsed = -1;
}

namespace {
// The n bytes at a and b are the same, read as words that may overlap:
// positions are 8 to 11 characters, DOPs 3 or 4.
template <class W>
FIXORA_HOT W Load(const char* p) {
  W w;
  std::memcpy(&w, p, sizeof w);
  return w;
}
FIXORA_HOT bool SameText(const char* a, const char* b, std::size_t n) {
  if (n < 4) {
    for (std::size_t k = 0; k < n; ++k)
      if (a[k] != b[k]) return false;
    return true;
  }
  if (n < 8) return ((Load<uint32_t>(a) ^ Load<uint32_t>(b)) | (Load<uint32_t>(a + n - 4) ^ Load<uint32_t>(b + n - 4))) == 0;
  uint64_t differ = (Load<uint64_t>(a) ^ Load<uint64_t>(b)) | (Load<uint64_t>(a + n - 8) ^ Load<uint64_t>(b + n - 8));
  for (std::size_t k = 8; k + 8 < n; k += 8) differ |= Load<uint64_t>(a + k) ^ Load<uint64_t>(b + k);
  return differ == 0;
}
}  // namespace

const GnssView::DecimalsMemo& GnssView::DecimalsMemo::Read(const char* line, const nmea::FieldTable& f, int first,
                                                         int count) {
  const char* const from = line + f.start[first];
  const std::size_t n = f.start[first + count] - 1u - f.start[first];
  if (n <= kMaxText && n == size && SameText(from, text, n)) return *this;
  present = 0;
  for (int k = 0; k < count; ++k) {
    const std::string_view field = f.Field(line, first + k);
    if (Present(field)) present = static_cast<uint8_t>(present | 1u << k);
    value[k] = Decimal(field);
  }
  size = n <= kMaxText ? static_cast<uint8_t>(n) : UINT8_MAX;
  if (n <= kMaxText) std::memcpy(text, from, n);
  return *this;
}

// Degrees(field, hemisphere, ...) as last read for the same text: the GGA
// and the RMC of an epoch send the same position.
FIXORA_HOT double GnssView::DegreesMemo::Read(std::string_view field, std::string_view hemisphere, char negative,
                                   int maxDegrees) {
  if (field.size() > sizeof text || hemisphere.size() != 1) return Degrees(field, hemisphere, negative, maxDegrees);
  if (field.size() == size && hemisphere[0] == this->hemisphere && SameText(field.data(), text, size)) return value;
  value = Degrees(field, hemisphere, negative, maxDegrees);
  size = static_cast<uint8_t>(field.size());
  std::memcpy(text, field.data(), size);
  this->hemisphere = hemisphere[0];
  return value;
}

void GnssView::SetPosition(const char* line, const nmea::FieldTable& f, int latField) {
  fix_.lat = latMemo_.Read(f.Field(line, latField), f.Field(line, latField + 1), 'S', 90);
  fix_.lon = lonMemo_.Read(f.Field(line, latField + 2), f.Field(line, latField + 3), 'W', 180);
  if (std::isnan(fix_.lat) || std::isnan(fix_.lon)) fix_.lat = fix_.lon = kAbsent;
}

// GSA's mode while GSAs come; otherwise the mode GGA or GNS implies. A GSA
// of an earlier epoch that saw no fix does not hold back a fix that came
// since; one of this epoch does. A fix the receiver calls invalid has no
// position, whatever GSA says.
void GnssView::UpdateMode() {
  const bool gsaRecent = gsaAt_ >= 0 && receiverMs_ - gsaAt_ <= kStaleMs && gsaMode_ != 0;
  const bool gsaThisEpoch = gsaAt_ == receiverMs_;
  uint8_t mode = gsaRecent && (gsaMode_ > 1 || !fix_.valid || gsaThisEpoch) ? gsaMode_ : sentMode_;
  if (!fix_.valid && mode > 1) mode = 1;
  fix_.mode = mode;
}

// GGA and GNS alike: position (fields 2-5), satellites used (7), HDOP (8),
// altitude (9) and geoid separation (geoidField).
void GnssView::TakePositionFix(const char* line, const nmea::FieldTable& f, Quality quality,
                               int geoidField) {
  const bool valid = quality != Quality::NoFix;
  if (valid) {
    SetPosition(line, f, 2);
    fix_.altMSL = Decimal(f.Field(line, 9));
  }
  const bool located = valid && !std::isnan(fix_.lat);
  SetValidity(located, located ? quality : Quality::NoFix);
  if (fix_.valid) {  // an invalid fix's counts and DOP describe nothing
    if (Present(f.Field(line, 7))) fix_.satsUsed = static_cast<int>(Integer(f.Field(line, 7)));
    if (f.count > 8) {
      const DecimalsMemo& hdop = hdopMemo_.Read(line, f, 8, 1);
      if (hdop.present) fix_.hdop = hdop.value[0];
    }
    if (f.count > geoidField) {
      const DecimalsMemo& geoid = geoidMemo_.Read(line, f, geoidField, 1);
      if (geoid.present) fix_.geoidSep = geoid.value[0];
    }
  }
  sentMode_ = !fix_.valid ? 1 : std::isnan(fix_.altMSL) ? 2 : 3;
  ggaAt_ = receiverMs_;
  UpdateMode();
}

void GnssView::DecodeGGA(const char* line, const nmea::FieldTable& f, Talker) {
  TakeTime(f.Field(line, 1), kKindGGA);
  const std::string_view q = f.Field(line, 6);
  TakePositionFix(line, f, Present(q) ? QualityOfGga(Integer(q)) : Quality::NoFix, 11);
}

void GnssView::DecodeGNS(const char* line, const nmea::FieldTable& f, Talker) {
  TakeTime(f.Field(line, 1), kKindGNS);
  // One letter per system; the first that is not 'N' tells the fix.
  Quality quality = Quality::NoFix;
  for (const char c : f.Field(line, 6)) {
    const Quality q = QualityOfLetter(c);
    if (q != Quality::NoFix && q != Quality::Absent) {
      quality = q;
      break;
    }
  }
  TakePositionFix(line, f, quality, 10);
}

void GnssView::DecodeRMC(const char* line, const nmea::FieldTable& f, Talker) {
  TakeTime(f.Field(line, 1), kKindRMC);
  const std::string_view date = f.Field(line, 9);
  if (date.size() == 6 && AllDigits(date)) {  // ddmmyy
    const int d = nmea::TwoDigits(date.data()), m = nmea::TwoDigits(date.data() + 2);
    const int y = nmea::TwoDigits(date.data() + 4);
    SetDate(fix_.time, y < 80 ? 2000 + y : 1900 + y, m, d);
  }
  const std::string_view status = f.Field(line, 2);
  const std::string_view modeLetter = f.Field(line, 12);
  Quality quality = Present(modeLetter) ? QualityOfLetter(modeLetter[0]) : Quality::Absent;
  bool valid = status == "A" && quality != Quality::NoFix;
  // RMC has no altitude: GGA's or GNS's counts while they come.
  const bool ggaRecent = ggaAt_ >= 0 && receiverMs_ - ggaAt_ <= kStaleMs;
  if (valid) {
    SetPosition(line, f, 3);
    valid = !std::isnan(fix_.lat);
    if (!ggaRecent) fix_.altMSL = kAbsent;
  }
  if (valid && quality == Quality::Absent) quality = fix_.quality > Quality::NoFix ? fix_.quality : Quality::GPS;
  SetValidity(valid, valid ? quality : Quality::NoFix);
  if (valid) {
    const std::string_view knots = f.Field(line, 7);
    fix_.speedKmh = Present(knots) ? nmea::KnotsToKmh(Decimal(knots)) : kAbsent;
    fix_.course = Decimal(f.Field(line, 8));
    motionAt_ = receiverMs_;
  }
  // A valid RMC has a position at least, whatever an earlier GGA said; its
  // altitude (still held from a valid GGA) makes it 3D.
  if (valid) sentMode_ = std::isnan(fix_.altMSL) ? 2 : 3;
  else if (!ggaRecent) sentMode_ = 1;
  UpdateMode();
}

void GnssView::DecodeGST(const char* line, const nmea::FieldTable& f, Talker) {
  TakeTime(f.Field(line, 1), kKindOther);
  fix_.sigmaLat = Decimal(f.Field(line, 6));
  fix_.sigmaLon = Decimal(f.Field(line, 7));
  fix_.sigmaAlt = Decimal(f.Field(line, 8));
}

void GnssView::DecodeVTG(const char* line, const nmea::FieldTable& f, Talker) {
  if (!fix_.valid) return;
  // NMEA 2.x and later: course,T,course,M,knots,N,km/h,K[,mode]; before:
  // course,course,knots,km/h.
  const bool tagged = f.Field(line, 2) == "T";
  const std::string_view mode = f.Field(line, 9);
  if (tagged && Present(mode) && QualityOfLetter(mode[0]) == Quality::NoFix) return;
  const std::string_view kmh = f.Field(line, tagged ? 7 : 4);
  const std::string_view knots = f.Field(line, tagged ? 5 : 3);
  if (Present(kmh)) fix_.speedKmh = Decimal(kmh);
  else if (Present(knots)) fix_.speedKmh = nmea::KnotsToKmh(Decimal(knots));
  if (Present(f.Field(line, 1))) fix_.course = Decimal(f.Field(line, 1));
  motionAt_ = receiverMs_;
}

void GnssView::DecodeZDA(const char* line, const nmea::FieldTable& f, Talker) {
  TakeTime(f.Field(line, 1), kKindOther);  // before the date, which it must not move on
  const std::string_view year = f.Field(line, 4);
  if (year.size() == 4 && AllDigits(year)) {
    SetDate(fix_.time, static_cast<int>(Integer(year)), static_cast<int>(Integer(f.Field(line, 3))),
            static_cast<int>(Integer(f.Field(line, 2))));
  }
}

// --- used set ---------------------------------------------------------------

void GnssView::StartUsedSet() {
  // The rows of the systems marked since the last start, not the whole set.
  for (int system = 0; usedSystems_ != 0; ++system, usedSystems_ >>= 1) {
    if ((usedSystems_ & 1) == 0) continue;
    for (uint64_t& bits : usedBits_[system]) bits = 0;
  }
  for (int i = 0; i < satCount_; ++i) sats_[i].used = false;
  sortedFresh_ = false;
  runSystemIds_ = 0;
  ++usedChanges_;
}

void GnssView::MarkUsed(SatelliteId id) {
  usedBits_[static_cast<int>(id.system)][id.svid / 64] |= uint64_t{1} << (id.svid % 64);
  usedSystems_ = static_cast<uint8_t>(usedSystems_ | 1u << static_cast<int>(id.system));
  ++usedChanges_;
  const int i = Find(id);
  if (i >= 0) {
    sats_[i].used = true;
    sortedFresh_ = false;
  }
}

bool GnssView::IsUsed(SatelliteId id) const {
  return (usedBits_[static_cast<int>(id.system)][id.svid / 64] >> (id.svid % 64)) & 1;
}

namespace {
// A GSA's DOP field: a decimal, which a satellite number never is.
bool IsDop(std::string_view f) { return f.find('.') != std::string_view::npos; }
}  // namespace

void GnssView::DecodeGSA(const char* line, const nmea::FieldTable& f, Talker talker) {
  // mode,fix,satellites,PDOP,HDOP,VDOP[,a fourth DOP][,system ID]: NMEA
  // lists 12 satellites, some receivers more or fewer, and some add a DOP
  // after VDOP. The NMEA 4.10+ system ID is one hex digit.
  const std::string_view lastField = f.Field(line, f.count - 1);
  const bool hasSystemId = f.count >= 19 && lastField.size() == 1 && nmea::HexValue(lastField[0]) >= 0;
  const int systemId = hasSystemId ? nmea::HexValue(lastField[0]) : 0;
  const int end = f.count - (hasSystemId ? 1 : 0);  // past the DOPs
  // The DOPs follow twelve satellites when a DOP stands there; otherwise
  // they are the last three fields.
  const int pdopField = end > 18 && IsDop(f.Field(line, 15)) ? 15 : end - 3;
  if (pdopField < 3) return;
  const uint8_t idBit = systemId >= 1 && systemId <= 7 ? static_cast<uint8_t>(1u << systemId) : 0;
  long fixType = 0;
  WithNumbers(line, f, integers_, [&](const auto& numbers) {
    fixType = numbers.Value(2);
    if (BinarySky()) return;
    const bool newSet = !lastWasGsa_ || (runSystemIds_ & idBit) != 0;
    const char* const list = line + f.start[3];
    const std::size_t listSize = f.start[pdopField] - 1u - f.start[3];
    UsedListMemo& memo = usedMemo_;
    if (newSet && listSize == memo.size && memo.changes == usedChanges_ && memo.talker == talker &&
        memo.systemId == systemId && SameText(list, memo.text, listSize)) {
      runSystemIds_ = idBit;  // the set it would make again
      return;
    }
    if (newSet) StartUsedSet();
    runSystemIds_ |= idBit;
    const Numbering numbering(talker, systemId);
    for (int k = 3; k < pdopField; ++k) {
      if (!numbers.Present(k)) continue;
      const SatelliteId id = numbering.Identify(numbers.Value(k));
      if (id.Valid()) MarkUsed(id);
    }
    if (newSet && listSize <= UsedListMemo::kMaxText) {
      memo.size = static_cast<uint8_t>(listSize);
      std::memcpy(memo.text, list, listSize);
      memo.talker = talker;
      memo.systemId = systemId;
      memo.changes = usedChanges_;
    }
  });
  if (BinaryFix()) return;
  if (fixType >= 1 && fixType <= 3) {
    gsaMode_ = static_cast<uint8_t>(fixType);
    gsaAt_ = receiverMs_;
  }
  const DecimalsMemo& read = dopMemo_.Read(line, f, pdopField, 3);
  double* const dops[] = {&fix_.pdop, &fix_.hdop, &fix_.vdop};
  for (int k = 0; k < 3; ++k) {
    if ((read.present >> k) & 1) *dops[k] = read.value[k];
  }
  UpdateMode();
}

// --- satellites -------------------------------------------------------------

int GnssView::Find(SatelliteId id) const {
  return slotOf_[static_cast<int>(id.system)][id.svid] - 1;
}

void GnssView::Forget(const Track& track) {
  --held_[track.group];
  ++forgotten_;
}

int GnssView::Insert(SatelliteId id) {
  if (satCount_ == kMaxSatellites) return -1;
  const int at = satCount_++;
  sats_[at] = Satellite{};
  sats_[at].id = id;
  sats_[at].used = IsUsed(id);
  const int system = static_cast<int>(id.system);
  slotOf_[system][id.svid] = static_cast<uint8_t>(at + 1);
  inView_[system][id.svid / 64] |= uint64_t{1} << (id.svid % 64);
  orderFresh_ = sortedFresh_ = false;
  return at;
}

// The last satellite takes the place: callers going down the list have seen it.
void GnssView::Remove(int index) {
  const SatelliteId id = sats_[index].id;
  const int system = static_cast<int>(id.system);
  slotOf_[system][id.svid] = 0;
  inView_[system][id.svid / 64] &= ~(uint64_t{1} << (id.svid % 64));
  const int last = --satCount_;
  if (index != last) {
    sats_[index] = sats_[last];
    tracks_[index] = tracks_[last];
    slotOf_[static_cast<int>(sats_[index].id.system)][sats_[index].id.svid] = static_cast<uint8_t>(index + 1);
  }
  orderFresh_ = sortedFresh_ = false;
}

void GnssView::SortOrder() const {
  int n = 0;
  for (int system = 0; system < kSystemCount; ++system) {
    for (int word = 0; word < kSvidBits / 64; ++word) {
      for (uint64_t bits = inView_[system][word]; bits != 0; bits &= bits - 1)
        order_[n++] = static_cast<uint8_t>(slotOf_[system][word * 64 + __builtin_ctzll(bits)] - 1);
    }
  }
  orderFresh_ = true;
}

void GnssView::SortSatellites() const {
  if (!orderFresh_) SortOrder();
  for (int k = 0; k < satCount_; ++k) sorted_[k] = sats_[order_[k]];
  sortedFresh_ = true;
}

void GnssView::RemoveSignal(int index, int signal) {
  Satellite& s = sats_[index];
  std::array<Track, Satellite::kMaxSignals>& tracks = tracks_[index];
  Forget(tracks[signal]);
  for (int k = signal + 1; k < s.signalCount; ++k) {
    s.signalEntries[k - 1] = s.signalEntries[k];
    tracks[k - 1] = tracks[k];
  }
  sortedFresh_ = false;
  if (--s.signalCount == 0) Remove(index);
}

FIXORA_HOT bool GnssView::ReportSignal(int index, uint8_t signalId, int16_t cn0, uint8_t group, uint16_t sequence) {
  Satellite& s = sats_[index];
  std::array<Track, Satellite::kMaxSignals>& tracks = tracks_[index];
  int k = 0;
  while (k < s.signalCount && s.signalEntries[k].id != signalId) ++k;
  Track* track = tracks.data() + k;  // past the end when the list is full
  bool fresh = true;
  if (k == s.signalCount) {  // a new signal
    if (k == Satellite::kMaxSignals) {
      // Full: the signal heard longest ago makes room.
      k = 0;
      for (int j = 1; j < s.signalCount; ++j) {
        if (tracks[j].seenAt < tracks[k].seenAt) k = j;
      }
      track = &tracks[k];
      Forget(*track);
    } else {
      ++s.signalCount;
    }
    Hold(group);
  } else if (track->group != group) {
    Forget(*track);
    Hold(group);
  } else {
    fresh = track->sequence != sequence;
  }
  s.signalEntries[k] = Signal{signalId, cn0};
  *track = Track{group, sequence, receiverMs_};
  sortedFresh_ = false;
  return fresh;
}

// The satellites the group reported before this complete sequence, and not
// in it, have left; the signals that stay keep their order.
__attribute__((noinline)) void GnssView::EndSequence(uint8_t group, uint16_t number) {
  const auto leaves = [group, number](const Track& t) { return t.group == group && t.sequence != number; };
  for (int i = satCount_ - 1; i >= 0; --i) {
    Satellite& s = sats_[i];
    std::array<Track, Satellite::kMaxSignals>& tracks = tracks_[i];
    int k = 0;
    while (k < s.signalCount && !leaves(tracks[k])) ++k;
    if (k == s.signalCount) continue;  // usually none leaves: nothing is written
    int signals = k;
    Forget(tracks[k]);
    for (++k; k < s.signalCount; ++k) {
      if (leaves(tracks[k])) {
        Forget(tracks[k]);
        continue;
      }
      s.signalEntries[signals] = s.signalEntries[k];
      tracks[signals] = tracks[k];
      ++signals;
    }
    s.signalCount = static_cast<uint8_t>(signals);
    sortedFresh_ = false;
    if (signals == 0) Remove(i);
  }
}

void GnssView::DecodeGSV(const char* line, const nmea::FieldTable& f, Talker talker) {
  // total,number,in view, then per satellite: number,elevation,azimuth,C/N0;
  // NMEA 4.10+ adds the signal ID as the last field.
  const int satelliteFields = f.count - 4;
  if (satelliteFields < 0) return;
  const bool hasSignal = satelliteFields % 4 == 1;
  int signalId = 0;
  if (hasSignal) {
    const std::string_view sig = f.Field(line, f.count - 1);
    // An empty one: the system's default signal, as without the field.
    signalId = sig.empty() ? 0 : sig.size() == 1 ? nmea::HexValue(sig[0]) : -1;
    if (signalId < 0) return;
  }
  WithNumbers(line, f, integers_, [&](const auto& numbers) {
    const long total = numbers.Value(1);
    const long number = numbers.Value(2);
    if (total < 1 || total > 99 || number < 1 || number > total) return;

    Sequence& seq = sequences_[static_cast<int>(talker)];
    if (number == 1) {
      ++seq.number;
      seq.group = static_cast<uint8_t>(static_cast<int>(talker) * 16 + signalId);
      seq.total = static_cast<uint8_t>(total);
      seq.next = 1;
      seq.reported = 0;
      seq.forgottenAtStart = forgotten_;
    }
    if (seq.next != number || seq.total != total) seq.next = 0;  // a message missed
    const bool intact = seq.next != 0;
    if (intact) ++seq.next;
    const uint8_t group = intact ? seq.group : static_cast<uint8_t>(static_cast<int>(talker) * 16 + signalId);
    const uint16_t sequence = seq.number;

    const int satellites = (satelliteFields - (hasSignal ? 1 : 0) + 3) / 4;
    const Numbering numbering(talker, 0);
    int reported = 0;
    for (int j = 0; j < satellites; ++j) {
      const int k = 4 + 4 * j;
      if (!numbers.Present(k)) continue;
      const SatelliteId id = numbering.Identify(numbers.Value(k));
      if (!id.Valid()) continue;
      int i = Find(id);
      if (i < 0) i = Insert(id);
      if (i < 0) continue;
      const long elevation = numbers.Present(k + 1) ? numbers.Value(k + 1) : -1000;
      const long azimuth = numbers.Present(k + 2) ? numbers.Value(k + 2) : -1;
      const long cn0 = numbers.Present(k + 3) ? numbers.Value(k + 3) : -1;
      sats_[i].elevation = elevation >= -90 && elevation <= 90 ? static_cast<int16_t>(elevation) : Satellite::kNoAngle;
      sats_[i].azimuth = azimuth >= 0 && azimuth <= 359 ? static_cast<int16_t>(azimuth) : Satellite::kNoAngle;
      reported += ReportSignal(i, static_cast<uint8_t>(signalId),
                               static_cast<int16_t>(cn0 >= 0 && cn0 <= 99 ? cn0 : -1), group, sequence);
    }
    if (!intact) return;
    seq.reported = static_cast<uint16_t>(seq.reported + reported);
    // Usually every signal of the group was reported again: none leaves.
    const bool noneLeaves = forgotten_ == seq.forgottenAtStart && held_[group] == seq.reported;
    if (number == total && !noneLeaves) EndSequence(group, sequence);
  });
}

// --- binary reports ---------------------------------------------------------

namespace {
// The groups of the binary lists' signals, apart from every talker's.
constexpr uint8_t kGroupSky = 0xF0;
constexpr uint8_t kGroupSignals = 0xF1;

bool Has(double v) { return !std::isnan(v); }
}  // namespace

namespace {
// The epoch's reports as one: what a later report says stands, but a fix
// called invalid stays so.
void Merge(FixReport& into, const FixReport& r) {
  if (r.hasTime) {
    into.hasTime = true;
    into.time = r.time;
  }
  if (r.valid >= 0) {
    if (into.valid != 0) {
      into.valid = r.valid;
      into.quality = r.quality;
    }
    if (r.mode != 0 && into.valid != 0) into.mode = r.mode;
  }
  double* const to[] = {&into.altMSL, &into.altHAE, &into.speedKmh, &into.course,
                        &into.pdop, &into.hdop, &into.vdop, &into.hAcc, &into.vAcc, &into.sAcc};
  const double from[] = {r.altMSL, r.altHAE, r.speedKmh, r.course,
                         r.pdop, r.hdop, r.vdop, r.hAcc, r.vAcc, r.sAcc};
  for (std::size_t k = 0; k < std::size(from); ++k) {
    if (!std::isnan(from[k])) *to[k] = from[k];
  }
  if (std::fabs(r.lat) <= 90 && std::fabs(r.lon) <= 180) {  // a position comes whole, or not at all
    into.lat = r.lat;
    into.lon = r.lon;
  }
  if (r.satsUsed >= 0) into.satsUsed = r.satsUsed;
}
}  // namespace

// The reports of one epoch may come in any order (NAV-POSLLH before
// NAV-STATUS): the view takes them merged, so that a validity said before
// or after the position it vouches for gives the same fix.
void GnssView::TakeFix(const FixReport& report) {
  if (epochReportAt_ != receiverMs_) {
    epochReport_ = FixReport{};
    epochReportAt_ = receiverMs_;
  }
  Merge(epochReport_, report);
  binaryFixAt_ = receiverMs_;
  ApplyFixReport(epochReport_);
}

void GnssView::ApplyFixReport(const FixReport& r) {
  if (r.hasTime && r.time.HasTime()) {
    if (r.time.HasDate()) {
      fix_.time = r.time;
    } else {
      const UtcTime date = fix_.time;
      fix_.time = r.time;
      fix_.time.year = date.year;
      fix_.time.month = date.month;
      fix_.time.day = date.day;
    }
  }
  // A valid fix needs a position: this epoch's, or the last valid one's
  // until this epoch's comes.
  const bool located = (Has(r.lat) && Has(r.lon)) || (fix_.valid && Has(fix_.lat));
  if (r.valid == 0 || (r.valid == 1 && located)) {
    const bool valid = r.valid == 1;
    SetValidity(valid, !valid ? Quality::NoFix : r.quality == Quality::Absent ? Quality::GPS : r.quality);
    fix_.mode = !fix_.valid ? 1 : r.mode > 1 ? r.mode : fix_.mode > 1 ? fix_.mode : 2;
  }
  // Whatever any report says, an epoch's invalid fix has no position.
  if (!fix_.valid || epochInvalid_) {
    if (Has(r.pdop)) fix_.pdop = r.pdop;
    if (Has(r.vdop)) fix_.vdop = r.vdop;
    fix_.altHAE = fix_.hAcc = fix_.vAcc = fix_.sAcc = kAbsent;
    return;
  }
  if (Has(r.lat) && Has(r.lon)) {
    fix_.lat = r.lat;
    fix_.lon = r.lon;
  }
  if (Has(r.altMSL)) fix_.altMSL = r.altMSL;
  if (Has(r.altHAE)) fix_.altHAE = r.altHAE;
  if (Has(r.altMSL) && Has(r.altHAE)) fix_.geoidSep = r.altHAE - r.altMSL;
  if (Has(r.speedKmh) || Has(r.course)) {
    fix_.speedKmh = r.speedKmh;
    fix_.course = r.course;
    motionAt_ = receiverMs_;
  }
  if (r.satsUsed >= 0) fix_.satsUsed = r.satsUsed;
  if (Has(r.pdop)) fix_.pdop = r.pdop;
  if (Has(r.hdop)) fix_.hdop = r.hdop;
  if (Has(r.vdop)) fix_.vdop = r.vdop;
  if (Has(r.hAcc)) fix_.hAcc = r.hAcc;
  if (Has(r.vAcc)) fix_.vAcc = r.vAcc;
  if (Has(r.sAcc)) fix_.sAcc = r.sAcc;
}

void GnssView::EndBinary() {
  binaryFixAt_ = binarySkyAt_ = binarySignalsAt_ = kNever;
  fix_.altHAE = fix_.hAcc = fix_.vAcc = fix_.sAcc = kAbsent;  // no sentence says them
}

// The satellites the sentences reported, and their used set, when a binary
// list takes over the sky.
void GnssView::DropNmeaSky() {
  for (int i = satCount_ - 1; i >= 0; --i) {
    for (int s = sats_[i].signalCount - 1; s >= 0; --s) {
      if (tracks_[i][s].group < kGroupSky) RemoveSignal(i, s);
    }
  }
  StartUsedSet();
}

void GnssView::BeginSky() {
  if (!BinarySky() && !BinarySignals()) DropNmeaSky();
  binarySkyAt_ = receiverMs_;
  ++skyNumber_;
}

void GnssView::TakeSkySatellite(const SkySatellite& in) {
  if (!in.id.Valid()) return;
  int i = Find(in.id);
  if (i < 0) i = Insert(in.id);
  if (i < 0) return;
  Satellite& sat = sats_[i];
  sortedFresh_ = false;
  sat.elevation = in.elevation;
  sat.azimuth = in.azimuth;
  sat.used = in.used;
  ++usedChanges_;
  sat.health = in.health;
  sat.orbitSource = in.orbitSource;
  // A satellite the signal list reports keeps its signals from there.
  bool listedBySignals = false;
  for (int k = 0; k < sat.signalCount; ++k) {
    if (tracks_[i][k].group != kGroupSignals || !BinarySignals()) continue;
    tracks_[i][k].seenAt = receiverMs_;
    listedBySignals = true;
  }
  if (!listedBySignals) ReportSignal(i, 0, in.cn0, kGroupSky, skyNumber_);
}

void GnssView::EndSky() { EndSequence(kGroupSky, skyNumber_); }

void GnssView::BeginSignals() {
  if (!BinarySky() && !BinarySignals()) DropNmeaSky();
  if (!BinarySky()) {  // the signal list's used flags stand alone
    for (int i = 0; i < satCount_; ++i) sats_[i].used = false;
    sortedFresh_ = false;
    ++usedChanges_;
  }
  binarySignalsAt_ = receiverMs_;
  ++signalsNumber_;
}

void GnssView::TakeSignal(const SignalReport& in) {
  if (!in.id.Valid()) return;
  int i = Find(in.id);
  if (i < 0) i = Insert(in.id);
  if (i < 0) return;
  ReportSignal(i, in.signalId, in.cn0, kGroupSignals, signalsNumber_);
  Satellite& sat = sats_[i];
  for (int k = 0; k < sat.signalCount; ++k) {
    if (sat.signalEntries[k].id == in.signalId) sat.signalEntries[k].quality = in.quality;
  }
  // The signals replace the sky list's one C/N0 of the satellite.
  for (int k = sat.signalCount - 1; k >= 0; --k) {
    if (tracks_[i][k].group == kGroupSky) RemoveSignal(i, k);
  }
  // Used: when the sky list or any signal says so.
  if (in.used) sat.used = true;
  ++usedChanges_;
}

void GnssView::EndSignals() {
  for (int i = satCount_ - 1; i >= 0; --i) {
    for (int s = sats_[i].signalCount - 1; s >= 0; --s) {
      Track& t = tracks_[i][s];
      if (t.group != kGroupSignals || t.sequence == signalsNumber_) continue;
      // Still in this epoch's sky list: in view, no signal tracked.
      if (sats_[i].signalCount == 1 && t.seenAt == receiverMs_ && binarySkyAt_ == receiverMs_) {
        sats_[i].signalEntries[s] = Signal{};
        Forget(t);
        t = Track{kGroupSky, skyNumber_, receiverMs_};
        Hold(kGroupSky);
        sortedFresh_ = false;
        continue;
      }
      RemoveSignal(i, s);
    }
  }
}

// --- reading ----------------------------------------------------------------

int GnssView::InView(System system) const {
  int n = 0;
  for (int i = 0; i < satCount_; ++i) n += sats_[i].id.system == system;
  return n;
}

int GnssView::Used(System system) const {
  int n = 0;
  for (int i = 0; i < satCount_; ++i) n += sats_[i].id.system == system && sats_[i].used;
  return n;
}

int GnssView::Used() const {
  int n = 0;
  for (int i = 0; i < satCount_; ++i) n += sats_[i].used;
  return n;
}

int64_t GnssView::FixAgeMs(int64_t monotonicMs) const {
  return lastValidAt_ == kNoAge ? kNoAge : std::max<int64_t>(0, monotonicMs - lastValidAt_);
}

}  // namespace gnss
