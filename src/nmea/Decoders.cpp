// The comma scan and the GGA, GSA, GSV and RMC decoders of CSatellite.
#include <cstring>

#include "nmea/ByteScan.h"
#include "nmea/FieldRules.h"
#include "nmea/Satellite.h"

namespace {

constexpr uint8_t kPresetGGA = 12;
constexpr uint8_t kPresetGSA = 18;
constexpr uint8_t kPresetGSV = 20;
constexpr uint8_t kPresetRMC = 12;
constexpr uint8_t kLastScanPos = 255;  // the table holds 8-bit positions

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One scanned line: its text up to the first NUL and the comma table.
// Field k lies between entry k and entry k + 1. Every read stays below end.
class Fields {
 public:
  Fields(const CSatellite& sat, char* line, uint16_t end) : sat_(sat), line_(line), end_(end) {}

  uint8_t Entry(int k) const { return sat_.commaPos[k - 1]; }

  // At least one character between the separators; fields beyond the
  // scanned ones still hold the preset entries and so are absent.
  bool Present(int k) const { return int{Entry(k + 1)} - int{Entry(k)} >= 2; }

  char At(unsigned pos) const { return pos < end_ ? line_[pos] : '\0'; }
  char FirstChar(int k) const { return At(Entry(k) + 1u); }

  // Present field k, read after its closing separator became NUL; absent 0.
  long Integer(int k) const { return Present(k) ? nmea::ReadInteger(Begin(k), Close(k)) : 0; }
  double Decimal(int k) const { return Present(k) ? nmea::ReadDecimal(Begin(k), Close(k)) : 0.0; }

  // The integer after entry k, read up to the first non-digit without a
  // presence test (an empty field reads 0).
  long IntegerAfter(int k) const { return nmea::ReadInteger(Begin(k), line_ + end_); }

 private:
  const char* Begin(int k) const { return line_ + Clamp(Entry(k) + 1u); }
  const char* Close(int k) const {
    const unsigned pos = Clamp(Entry(k + 1));
    if (pos < end_) line_[pos] = '\0';
    return line_ + pos;
  }
  unsigned Clamp(unsigned pos) const { return pos < end_ ? pos : end_; }

  const CSatellite& sat_;
  char* line_;
  uint16_t end_;
};

// Latitude (k = 3, "S") or longitude (k = 5, "W"): an absent field keeps the
// last position, and so does the degree value of a zero field.
void ReadPosition(const Fields& f, int k, char negative, double& raw, double& degrees) {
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
  if (number < '1' || number > '3' || IsDigit(f.At(f.Entry(2) + 2u))) return -1;
  return (number - '1') * 4;
}

}  // namespace

// The scan records the separators (commas and the first '*') in the table.
// It stops at the first '*', at the line's end, at position 255 (the last
// position an entry can hold) or at a 30th separator, which finds the table
// full. Separators beyond are not recorded, so the fields they would close
// read as absent: an overlong line is decoded as far as its first 256
// characters and its first 29 separators go, and nothing past them is read.
// Within lineBuf the scan reads eight bytes at a time (never past the
// buffer); any other line byte by byte.
uint16_t CSatellite::ScanCommas(const char* line, uint8_t presetCount) {
  std::memset(commaPos, 1, presetCount < CommaEntries ? presetCount : CommaEntries);
  unsigned count = 0;
  unsigned stop = kLastScanPos;
  bool atEnd = false;
  // A ',' or '*' at pos; true when the scan ends there.
  auto separator = [&](unsigned pos, char c) {
    if (pos > kLastScanPos) return true;
    if (count == CommaEntries) {
      stop = pos;
      return true;
    }
    commaPos[count++] = static_cast<uint8_t>(pos);
    if (c == ',') return false;
    stop = pos;
    return true;
  };
  // The first '*' or NUL, at pos.
  auto ending = [&](unsigned pos) {
    if (pos > kLastScanPos) return;
    if (line[pos] == '*') {
      separator(pos, '*');
    } else {
      atEnd = true;
      stop = pos;
    }
  };
  const auto at = reinterpret_cast<uintptr_t>(line);
  const auto buf = reinterpret_cast<uintptr_t>(lineBuf);
  const std::size_t readable = at >= buf && at < buf + LineCapacity ? buf + LineCapacity - at : 0;
  unsigned pos = 0;
  bool done = false;
  for (; !done && pos <= kLastScanPos && pos + 8 <= readable; pos += 8) {
    const uint64_t word = nmea::LoadWord(line + pos);
    uint64_t commas = nmea::BytesEqual(word, ',');
    const uint64_t ends = nmea::BytesEqual(word, '*') | nmea::ZeroBytes(word);
    const uint64_t first = ends & (~ends + 1);
    if (first != 0) commas &= first - 1;  // only the commas before it
    for (; commas != 0 && !done; commas &= commas - 1)
      done = separator(pos + nmea::FirstByte(commas), ',');
    if (!done && first != 0) {
      ending(pos + nmea::FirstByte(first));
      done = true;
    }
  }
  for (; !done && pos <= kLastScanPos; ++pos) {
    const char c = line[pos];
    if (c == ',') {
      done = separator(pos, c);
    } else if (c == '*' || c == '\0') {
      ending(pos);
      done = true;
    }
  }
  commaCount = static_cast<uint8_t>(count);
  scanPos = static_cast<uint8_t>(stop);
  if (atEnd) return static_cast<uint16_t>(stop);
  return static_cast<uint16_t>(stop + strnlen(line + stop, LineCapacity - stop));
}

void CSatellite::DecodeGGA(char* line) {
  const Fields f(*this, line, ScanCommas(line, kPresetGGA));
  satsUsed = static_cast<uint16_t>(f.Integer(7));
  altitude = f.Decimal(9);
  geoidSep = f.Decimal(11);
}

void CSatellite::DecodeGSA(char* line) {
  const Fields f(*this, line, ScanCommas(line, kPresetGSA));
  fixType = f.At(f.Entry(1) + 3u);
  usedCount = 0;
  for (int i = 0; i < Slots; ++i) {
    const auto v = static_cast<uint8_t>(f.IntegerAfter(3 + i));
    const bool accepted = (v >= 1 && v <= 32) || v == 47;
    usedPrn[i] = accepted ? v : 0;
    usedCount = static_cast<uint8_t>(usedCount + accepted);
  }
  pdop = f.Decimal(15);
  hdop = f.Decimal(16);
  vdop = f.Decimal(17);
}

void CSatellite::DecodeGSV(char* line) {
  const Fields f(*this, line, ScanCommas(line, kPresetGSV));
  satsInView = static_cast<uint16_t>(f.Integer(3));
  const int base = SlotBase(f);
  for (int j = 0; j < 4; ++j) {
    const int k = 4 + 4 * j;
    const long sv = f.Integer(k);
    const long el = f.Integer(k + 1);
    const long az = f.Integer(k + 2);
    const long sn = f.Integer(k + 3);
    if (base < 0) continue;
    prn[base + j] = static_cast<uint8_t>(sv);
    elevation[base + j] = static_cast<uint16_t>(el);
    azimuth[base + j] = static_cast<uint16_t>(az);
    snr[base + j] = static_cast<uint8_t>(sn);
  }
  // Last message of a cycle: with one-digit fields, total and number
  // stand at positions 7 and 9.
  if (f.At(7) != f.At(9)) return;
  const int withStatus = satsInView < Slots ? satsInView : Slots;
  for (int i = 0; i < withStatus; ++i) {
    satStatus[i] = snr[i] != 0 ? 1 : 0;
    if (prn[i] != 0 && std::memchr(usedPrn, prn[i], sizeof usedPrn) != nullptr) satStatus[i] = 3;
  }
  for (int i = static_cast<uint8_t>(satsInView); i < Slots; ++i) {
    prn[i] = snr[i] = satStatus[i] = 0;
    azimuth[i] = elevation[i] = 0;
  }
}

void CSatellite::DecodeRMC(char* line) {
  const Fields f(*this, line, ScanCommas(line, kPresetRMC));
  if (f.Present(1)) {
    const auto t = static_cast<uint32_t>(f.Integer(1));  // hhmmss, decimals dropped
    utcHour = static_cast<int8_t>(t / 10000);
    utcMinute = static_cast<int8_t>((t % 10000 - t % 100) / 100);
    utcSecond = static_cast<int8_t>(t % 100);
  } else {
    utcHour = utcMinute = utcSecond = 99;
  }
  rmcValid = f.FirstChar(2) == 'A' ? 1 : 0;
  ReadPosition(f, 3, 'S', latRaw, latDeg);
  ReadPosition(f, 5, 'W', lonRaw, lonDeg);
  speedKmh = nmea::KnotsToKmh(f.Decimal(7));
  course = f.Decimal(8);
  if (f.Present(9)) {
    const auto d = static_cast<uint32_t>(f.Integer(9));  // ddmmyy
    year = static_cast<int8_t>(d % 100);
    month = static_cast<int8_t>((d % 10000 - d % 100) / 100);
    day = static_cast<int8_t>(d / 10000);
  } else {
    year = month = day = 99;
  }
  magVariation = f.Decimal(10);
  if (f.FirstChar(11) == 'W' && magVariation != 0) magVariation = -magVariation;
  magCourse = nmea::MagneticCourse(course, magVariation);
}
