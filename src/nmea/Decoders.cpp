// The GGA, GSA, GSV and RMC decoders of the record, over a line that
// nmea::ScanLine has scanned, and the limits of the fields they see.
#include <algorithm>

#include "nmea/FieldRules.h"
#include "nmea/LineScan.h"
#include "nmea/Primitives.h"
#include "nmea/Satellite.h"

namespace {

// The record's decoders see a line through a table of its separators that
// holds at most kTableEntries positions of eight bits each.
constexpr int kTableEntries = 29;
constexpr uint8_t kLastScanPos = 255;

// The number of table entries of a scanned line: its separators (the
// commas, then the first '*') before its first NUL, at positions up to 255,
// at most kTableEntries. Separators beyond are not entries, so the fields
// they would close read as absent: an overlong line is decoded as far as its
// first 256 characters and its first 29 separators go, and nothing past
// them is read.
int TableEntries(const nmea::LineScan& s) {
  const unsigned limit = std::min<unsigned>(s.firstNul, kLastScanPos + 1u);
  const bool starFollows = s.commas < nmea::FieldTable::kMaxFields && s.star < s.fields.length;
  int n = std::min(s.commas + (starFollows ? 1 : 0), kTableEntries);
  while (n > 0 && s.fields.start[n] - 1u >= limit) --n;  // positions ascend
  return n;
}

}  // namespace

namespace nmea {

bool RecordReadsEveryField(const LineScan& s) {
  return s.star < s.fields.length && s.star <= kLastScanPos && s.firstNul >= s.fields.length &&
         s.commas + 1 <= kTableEntries;
}

void ReadIntegers(const char* line, const FieldTable& f, FieldIntegers& out, int upTo) {
  const int count = std::min<int>(f.count, upTo);
  long* const value = out.value;  // stores through it cannot reach the locals
  value[0] = 0;
  for (int k = 1; k < count; ++k) value[k] = ReadInteger(line + f.start[k], line + f.start[k + 1] - 1);  // 0 when empty
  out.fields = &f;
  out.count = static_cast<uint8_t>(count);
}

}  // namespace nmea

namespace {

// One scanned line as the record's decoders read it: its text up to the
// first NUL and its comma table. Field k lies between entry k and entry
// k + 1; entries beyond the table read 1, so the fields they would close are
// absent. Every read stays below end.
class Fields {
 public:
  Fields(const char* line, const nmea::LineScan& s)
      : line_(line), start_(s.fields.start), end_(s.firstNul), entries_(TableEntries(s)) {}

  unsigned Entry(int k) const { return k <= entries_ ? start_[k] - 1u : 1u; }

  // At least one character between the separators.
  bool Present(int k) const { return int(Entry(k + 1)) - int(Entry(k)) >= 2; }

  char At(unsigned pos) const { return pos < end_ ? line_[pos] : '\0'; }
  char FirstChar(int k) const { return At(Entry(k) + 1u); }

  // Present field k up to its closing separator; absent 0.
  long Integer(int k) const { return Present(k) ? nmea::ReadInteger(Begin(k), Close(k)) : 0; }
  double Decimal(int k) const { return Present(k) ? nmea::ReadDecimal(Begin(k), Close(k)) : 0.0; }

  // The integer after entry k, read up to the first non-digit without a
  // presence test (an empty field reads 0). A separator ends the digits,
  // so with the next entry in the table the read ends there.
  long IntegerAfter(int k) const {
    return nmea::ReadInteger(Begin(k), k < entries_ ? Close(k) : line_ + end_);
  }

  int Entries() const { return entries_; }

 protected:
  const char* Begin(int k) const { return line_ + Clamp(Entry(k) + 1u); }
  const char* Close(int k) const { return line_ + Clamp(Entry(k + 1)); }
  unsigned Clamp(unsigned pos) const { return pos < end_ ? pos : end_; }

  const char* line_;
  const uint16_t* start_;
  unsigned end_;
  int entries_;
};

// The same reads where the table holds every field a decoder reads: a
// field k < Entries() lies between two entries, both before end, so none of
// the checks for the others is needed.
class FieldsInTable : public Fields {
 public:
  explicit FieldsInTable(const Fields& f) : Fields(f) {}

  bool Present(int k) const { return start_[k + 1] - start_[k] >= 2; }
  char FirstChar(int k) const { return At(start_[k]); }
  long Integer(int k) const { return Present(k) ? nmea::ReadInteger(Begin(k), Close(k)) : 0; }
  double Decimal(int k) const { return Present(k) ? nmea::ReadDecimal(Begin(k), Close(k)) : 0.0; }
  long IntegerAfter(int k) const { return nmea::ReadInteger(Begin(k), Close(k)); }

 private:
  const char* Begin(int k) const { return line_ + start_[k]; }
  const char* Close(int k) const { return line_ + start_[k + 1] - 1; }
};

// Integers from those the dispatch read, over Fields or FieldsInTable:
// only where RecordReadsEveryField holds, and over Fields only for
// Integer (IntegerAfter past the table reads what follows it).
template <class Base>
class FieldsWithIntegers : public Base {
 public:
  FieldsWithIntegers(const Base& f, const nmea::FieldIntegers& integers) : Base(f), integers_(integers) {}

  long Integer(int k) const { return integers_.Value(k); }
  long IntegerAfter(int k) const { return integers_.Value(k); }

 private:
  const nmea::FieldIntegers& integers_;
};

// read(f), or read(FieldsInTable(f)) when the table holds fields up to lastField.
template <class Read>
void ReadFields(const Fields& f, int lastField, Read read) {
  if (lastField < f.Entries()) read(FieldsInTable(f));
  else read(f);
}

// Latitude (k = 3, "S") or longitude (k = 5, "W"): an absent field keeps the
// last position, and so does the degree value of a zero field.
template <class F>
void ReadPosition(const F& f, int k, char negative, double& raw, double& degrees) {
  if (!f.Present(k)) return;
  raw = f.Decimal(k);
  if (raw == 0) return;
  degrees = nmea::DegreesFromRaw(raw);
  if (f.FirstChar(k + 1) == negative) {
    raw = -raw;
    degrees = -degrees;
  }
}

// Slots of a GSV message: message 1, 2, 3 fill from slot 0, 4, 8. Any other
// message number, including one of two digits or more, gives no slots.
int SlotBase(const Fields& f) {
  const char number = f.FirstChar(2);
  if (number < '1' || number > '3' || nmea::IsDigit(f.At(f.Entry(2) + 2u))) return -1;
  return (number - '1') * 4;
}

// The decoders proper, over a line's fields.

template <class F>
void ReadGGAFields(CSatellite& sat, const F& f) {
  sat.satsUsed = static_cast<uint16_t>(f.Integer(7));
  sat.altitude = f.Decimal(9);
  sat.geoidSep = f.Decimal(11);
}

void ReadGGA(CSatellite& sat, const Fields& f) {
  ReadFields(f, 11, [&](const auto& g) { ReadGGAFields(sat, g); });
}

template <class F>
void ReadGSAFields(CSatellite& sat, const F& f) {
  sat.fixType = f.At(f.Entry(1) + 3u);
  sat.usedCount = 0;
  for (int i = 0; i < CSatellite::Slots; ++i) {
    const auto v = static_cast<uint8_t>(f.IntegerAfter(3 + i));
    const bool accepted = (v >= 1 && v <= 32) || v == 47;
    sat.usedPrn[i] = accepted ? v : 0;
    sat.usedCount = static_cast<uint8_t>(sat.usedCount + accepted);
  }
  sat.pdop = f.Decimal(15);
  sat.hdop = f.Decimal(16);
  sat.vdop = f.Decimal(17);
}

void ReadGSA(CSatellite& sat, const Fields& f, const nmea::FieldIntegers* integers) {
  if (integers != nullptr && 17 < f.Entries()) {
    ReadGSAFields(sat, FieldsWithIntegers<FieldsInTable>(FieldsInTable(f), *integers));
    return;
  }
  ReadFields(f, 17, [&](const auto& g) { ReadGSAFields(sat, g); });
}

// Bit p of the set: PRN p is in the used list.
struct PrnSet {
  uint64_t bits[4] = {};
  explicit PrnSet(const uint8_t (&prns)[CSatellite::Slots]) {
    for (const uint8_t p : prns) bits[p >> 6] |= uint64_t{1} << (p & 63);
  }
  bool Has(uint8_t p) const { return (bits[p >> 6] >> (p & 63)) & 1; }
};

template <class F>
void ReadGSVSatellites(CSatellite& sat, const F& f, int base) {
  for (int j = 0; j < 4; ++j) {
    const int k = 4 + 4 * j;
    const long sv = f.Integer(k);
    const long el = f.Integer(k + 1);
    const long az = f.Integer(k + 2);
    const long sn = f.Integer(k + 3);
    if (base < 0) continue;
    sat.prn[base + j] = static_cast<uint8_t>(sv);
    sat.elevation[base + j] = static_cast<uint16_t>(el);
    sat.azimuth[base + j] = static_cast<uint16_t>(az);
    sat.snr[base + j] = static_cast<uint8_t>(sn);
  }
}

void ReadGSV(CSatellite& sat, const Fields& f, const nmea::FieldIntegers* integers) {
  sat.satsInView = static_cast<uint16_t>(integers != nullptr ? integers->Value(3) : f.Integer(3));
  const int base = SlotBase(f);
  if (integers != nullptr) ReadGSVSatellites(sat, FieldsWithIntegers<Fields>(f, *integers), base);
  else ReadFields(f, 19, [&](const auto& g) { ReadGSVSatellites(sat, g, base); });
  // Last message of a cycle: with one-digit fields, total and number
  // stand at positions 7 and 9.
  if (f.At(7) != f.At(9)) return;
  const int withStatus = sat.satsInView < CSatellite::Slots ? sat.satsInView : CSatellite::Slots;
  const PrnSet used(sat.usedPrn);
  for (int i = 0; i < withStatus; ++i) {
    sat.satStatus[i] = sat.snr[i] != 0 ? 1 : 0;
    if (sat.prn[i] != 0 && used.Has(sat.prn[i])) sat.satStatus[i] = 3;
  }
  for (int i = static_cast<uint8_t>(sat.satsInView); i < CSatellite::Slots; ++i) {
    sat.prn[i] = sat.snr[i] = sat.satStatus[i] = 0;
    sat.azimuth[i] = sat.elevation[i] = 0;
  }
}

template <class F>
void ReadRMCFields(CSatellite& sat, const F& f) {
  if (f.Present(1)) {
    const auto t = static_cast<uint32_t>(f.Integer(1));  // hhmmss, decimals dropped
    sat.utcHour = static_cast<int8_t>(t / 10000);
    sat.utcMinute = static_cast<int8_t>((t % 10000 - t % 100) / 100);
    sat.utcSecond = static_cast<int8_t>(t % 100);
  } else {
    sat.utcHour = sat.utcMinute = sat.utcSecond = 99;
  }
  sat.rmcValid = f.FirstChar(2) == 'A' ? 1 : 0;
  ReadPosition(f, 3, 'S', sat.latRaw, sat.latDeg);
  ReadPosition(f, 5, 'W', sat.lonRaw, sat.lonDeg);
  sat.speedKmh = nmea::KnotsToKmh(f.Decimal(7));
  sat.course = f.Decimal(8);
  if (f.Present(9)) {
    const auto d = static_cast<uint32_t>(f.Integer(9));  // ddmmyy
    sat.year = static_cast<int8_t>(d % 100);
    sat.month = static_cast<int8_t>((d % 10000 - d % 100) / 100);
    sat.day = static_cast<int8_t>(d / 10000);
  } else {
    sat.year = sat.month = sat.day = 99;
  }
  sat.magVariation = f.Decimal(10);
  if (f.FirstChar(11) == 'W' && sat.magVariation != 0) sat.magVariation = -sat.magVariation;
  sat.magCourse = nmea::MagneticCourse(sat.course, sat.magVariation);
}

void ReadRMC(CSatellite& sat, const Fields& f) {
  ReadFields(f, 11, [&](const auto& g) { ReadRMCFields(sat, g); });
}

}  // namespace

namespace nmea {

void DecodeScannedGGA(CSatellite& sat, const char* line, const LineScan& s) {
  ReadGGA(sat, Fields(line, s));
}
// The integers the dispatch read serve only a line whose every field the
// record reads as they were read.
void DecodeScannedGSA(CSatellite& sat, const char* line, const LineScan& s) {
  ReadGSA(sat, Fields(line, s), RecordReadsEveryField(s) ? s.integers : nullptr);
}
void DecodeScannedGSV(CSatellite& sat, const char* line, const LineScan& s) {
  ReadGSV(sat, Fields(line, s), RecordReadsEveryField(s) ? s.integers : nullptr);
}
void DecodeScannedRMC(CSatellite& sat, const char* line, const LineScan& s) {
  ReadRMC(sat, Fields(line, s));
}

}  // namespace nmea
