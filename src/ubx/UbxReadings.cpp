/*
 * Turns decoded UBX values into common terms: NAV-SVINFO numbers into system and satellite,
 * NAV-SIG signal ids into NMEA numbers, receiver dates, times and GPS weeks into a millisecond UTC
 * Calendar, earth-centred coordinates into WGS 84 latitude, longitude and height, and monitor and
 * status messages into a ReceiverState. The calendar functions share the day-count helpers, and
 * UTC values pass through Normalised, which checks the date and carries nanoseconds into the time
 * of day. ReceiverState::Take copies the text it keeps, so it outlives the frame.
 */
#include "ubx/UbxReadings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

namespace ubx {

bool SvInfoSatellite(uint8_t n, GnssId& gnss, uint8_t& svId) {
  struct Range {
    uint8_t first, last;
    GnssId gnss;
    int offset;  // svId = n - offset
  };
  // For example n 40 lies in the BeiDou range and gives svId 13; GLONASS 70 gives slot 6.
  static constexpr Range kRanges[] = {
      {1, 32, GnssId::GPS, 0},        {33, 64, GnssId::BeiDou, 27},  {65, 96, GnssId::GLONASS, 64},
      {120, 158, GnssId::SBAS, 0},    {159, 163, GnssId::BeiDou, 158}, {173, 182, GnssId::IMES, 172},
      {193, 202, GnssId::QZSS, 192},  {211, 246, GnssId::Galileo, 210},
  };
  // The ranges do not overlap, so the first match is the only one; numbers in the gaps, such as
  // 97-119 or 255, return false and leave gnss and svId untouched.
  for (const Range& r : kRanges) {
    if (n >= r.first && n <= r.last) {
      gnss = r.gnss;
      svId = static_cast<uint8_t>(n - r.offset);
      return true;
    }
  }
  return false;
}

uint8_t NmeaSignalId(GnssId gnss, uint8_t sigId) {
  // Indexed by sigId, per system; 0 where NMEA names no signal.
  static constexpr uint8_t kGps[] = {1, 0, 0, 6, 5, 0, 7, 8};
  static constexpr uint8_t kSbas[] = {1};
  static constexpr uint8_t kGalileo[] = {7, 7, 0, 1, 1, 2, 2};
  static constexpr uint8_t kBeiDou[] = {1, 1, 11, 11, 0, 3, 0, 5};
  static constexpr uint8_t kQzss[] = {1, 4, 0, 0, 5, 6, 0, 0, 7, 8};
  static constexpr uint8_t kGlonass[] = {1, 0, 3};
  static constexpr uint8_t kNavic[] = {1};
  struct Table {
    const uint8_t* ids;
    std::size_t count;
  };
  // Indexed by the gnssId value; IMES (4) has no table, so each of its signals maps to 0. Galileo
  // sigId 5, for example, gives 2.
  static constexpr Table kBySystem[] = {
      {kGps, std::size(kGps)},       {kSbas, std::size(kSbas)},   {kGalileo, std::size(kGalileo)},
      {kBeiDou, std::size(kBeiDou)}, {nullptr, 0},                {kQzss, std::size(kQzss)},
      {kGlonass, std::size(kGlonass)}, {kNavic, std::size(kNavic)},
  };
  const auto system = static_cast<std::size_t>(gnss);
  if (system >= std::size(kBySystem)) return 0;
  const Table& t = kBySystem[system];
  // A sigId past its system's table gives 0 instead of reading beyond it.
  return sigId < t.count ? t.ids[sigId] : 0;
}

namespace {

constexpr int64_t kMsPerDay = 86'400'000;

// Days since 1970-01-01 of a civil date, and back (Howard Hinnant's algorithms).
int64_t DaysFromCivil(int y, int m, int d) {
  // Counting years from March puts 29 February at the end of the year, so January and February
  // belong to the year before; 1970-01-01 gives 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, Calendar& c) {
  // Shifts day 0 to 0000-03-01 so eras of 146097 days start on whole eras; the floor division
  // keeps dates before it right.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  c.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  c.year = static_cast<int>(yoe + era * 400 + (c.month <= 2));
}

bool CalendarDate(int y, int m, int d) {
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Refuses years before 1980, where GPS time starts, and 29 February outside Gregorian leap
  // years.
  if (y < 1980 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1]) return false;
  return m != 2 || d < 29 || (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0));
}

// A UTC date and time plus nanoseconds, normalised to the millisecond.
Calendar Normalised(bool hasDate, bool hasTime, int y, int mo, int d, int h, int mi, int s, int32_t nano) {
  Calendar c;
  // Without a valid time only a checked date is kept, and hour stays -1.
  if (!hasTime) {
    if (hasDate && CalendarDate(y, mo, d)) c.year = y, c.month = mo, c.day = d;
    return c;
  }
  // A bad date with a good time still gives the time of day, with year 0.
  if (hasDate && !CalendarDate(y, mo, d)) hasDate = false;
  const bool leap = s == 60;  // kept as sent: no carry through a leap second
  // A leap second counts as 59 so it cannot roll the minute, and is given back as 60 after the
  // split; nano is rounded to whole milliseconds.
  int64_t ms = ((int64_t{h} * 60 + mi) * 60 + (leap ? 59 : s)) * 1000 + std::llround(nano / 1e6);
  int64_t days = hasDate ? DaysFromCivil(y, mo, d) : 0;
  // Floor division, so a negative total borrows a day: h, mi and s 0 with nano -400000000 give ms
  // -400, days -1 and 23:59:59.600.
  days += ms >= 0 ? ms / kMsPerDay : -((-ms + kMsPerDay - 1) / kMsPerDay);
  ms -= (ms >= 0 ? ms / kMsPerDay : -((-ms + kMsPerDay - 1) / kMsPerDay)) * kMsPerDay;
  // A day carried by the time only changes the result when the date was valid.
  if (hasDate) CivilFromDays(days, c);
  c.hour = static_cast<int>(ms / 3'600'000);
  c.minute = static_cast<int>(ms / 60'000 % 60);
  c.second = static_cast<int>(ms / 1000 % 60) + (leap ? 1 : 0);
  c.millis = static_cast<int>(ms % 1000);
  return c;
}

}  // namespace

Calendar CalendarOf(const NavPvt& p) {
  return Normalised(p.ValidDate(), p.ValidTime(), p.year, p.month, p.day, p.hour, p.minute, p.second, p.nano);
}

Calendar CalendarOf(const NavTimeUtc& t) {
  // The default Calendar, year 0 and hour -1, means neither date nor time.
  if (!t.ValidUtc()) return {};
  return Normalised(true, true, t.year, t.month, t.day, t.hour, t.minute, t.second, t.nano);
}

Calendar CalendarOfGps(int week, uint32_t iTow, int32_t fTow, int leapSeconds) {
  // GPS time started 1980-01-06 00:00:00 UTC.
  static const int64_t kGpsEpochDays = DaysFromCivil(1980, 1, 6);
  // Milliseconds since the GPS epoch, less the leap seconds to reach UTC; week 0, iTow 0 and leap
  // 0 give 1980-01-06 00:00:00.000.
  const int64_t ms = int64_t{week} * 7 * kMsPerDay + iTow + std::llround(fTow / 1e6) - int64_t{leapSeconds} * 1000;
  // A negative week, or a total before the epoch, gives an empty Calendar.
  if (week < 0 || ms < 0) return {};
  Calendar c;
  CivilFromDays(kGpsEpochDays + ms / kMsPerDay, c);
  const int64_t tod = ms % kMsPerDay;
  c.hour = static_cast<int>(tod / 3'600'000);
  c.minute = static_cast<int>(tod / 60'000 % 60);
  c.second = static_cast<int>(tod / 1000 % 60);
  c.millis = static_cast<int>(tod % 1000);
  return c;
}

void EcefToGeodetic(double x, double y, double z, double& lat, double& lon, double& height) {
  // WGS 84; Bowring's formula, refined twice from the latitude found (well
  // below a millimetre near the earth's surface).
  constexpr double a = 6378137.0;
  constexpr double f = 1 / 298.257223563;
  constexpr double b = a * (1 - f);
  constexpr double e2 = f * (2 - f);
  constexpr double ep2 = e2 / ((1 - f) * (1 - f));
  constexpr double kDeg = 180.0 / M_PI;
  const double p = std::hypot(x, y);
  lon = std::atan2(y, x) * kDeg;
  // Starts from the reduced latitude scaled by b/a; each pass computes the latitude with Bowring's
  // correction, then a new reduced latitude from it.
  double beta = std::atan2(z * a, p * b);  // reduced latitude
  double phi = 0;
  for (int i = 0; i < 3; ++i) {
    const double sb = std::sin(beta), cb = std::cos(beta);
    phi = std::atan2(z + ep2 * b * sb * sb * sb, p - e2 * a * cb * cb * cb);
    beta = std::atan2((1 - f) * std::sin(phi), std::cos(phi));
  }
  const double sp = std::sin(phi), cp = std::cos(phi);
  const double n = a / std::sqrt(1 - e2 * sp * sp);
  // Near the poles cos(phi) goes to zero and p / cp would blow up, so the height there is |z| less
  // the semi-minor axis.
  height = std::abs(cp) > 1e-9 ? p / cp - n : std::abs(z) - b;
  lat = phi * kDeg;
}

namespace {

void Append(char* out, std::size_t& n, std::string_view text) {
  // Room left, keeping one byte for the closing NUL; text beyond it is dropped.
  const std::size_t room = ReceiverState::kFirmwareCapacity - 1 - n;
  for (const char c : text.substr(0, std::min(room, text.size()))) {
    // Bytes outside printable ASCII become '?', so the firmware text stays printable.
    out[n++] = static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F ? c : '?';
  }
  out[n] = '\0';
}

}  // namespace

bool ReceiverState::Take(const Message& m) {
  switch (m.kind) {
    case Kind::MonVer: {
      // Rebuilt from empty on each MON-VER, so an earlier text is fully replaced.
      std::size_t n = 0;
      firmware[0] = '\0';
      Append(firmware, n, m.ver.software);
      Append(firmware, n, " / ");
      Append(firmware, n, m.ver.hardware);
      for (int i = 0; i < m.ver.extensionCount; ++i) {
        const std::string_view ext = m.ver.Extension(i);
        if (ext.empty()) continue;
        Append(firmware, n, i == 0 ? " / " : "; ");
        Append(firmware, n, ext);
      }
      return true;
    }
    case Kind::MonRf:
      // A MON-RF without blocks says nothing and keeps the earlier front end.
      if (m.rf.nBlocks == 0) return false;
      rf = m.rf.At(0);
      hasRf = true;
      return true;
    case Kind::MonHw:
      rf = m.hw.rf;
      hasRf = true;
      return true;
    case Kind::NavStatus:
      ttffMs = m.status.ttff;
      msss = m.status.msss;
      spoofing = m.status.SpoofingState();
      hasStatus = true;
      return true;
    case Kind::Ack:
      lastAck = m.ack;
      hasAck = true;
      return true;
    default:
      return false;
  }
}

std::string FrontEndText(const ReceiverState& state) {
  if (!state.hasRf) return {};
  static constexpr const char* kPower[] = {"off", "on", "unknown"};
  const RfBlock& rf = state.rf;
  std::string text = "antenna ";
  // An antenna status past the names prints '?'; power is shown only for off and on, jamming only
  // when its state is known.
  text += rf.antStatus <= 4 ? AntennaStatusName(rf.antStatus) : "?";
  if (rf.antPower <= 1) text += std::string(", power ") + kPower[rf.antPower];
  if (rf.jammingState != 0) text += std::string(", jamming ") + JammingStateName(rf.jammingState);
  text += ", CW indicator " + std::to_string(rf.jamInd) + "/255";
  text += ", noise " + std::to_string(rf.noisePerMs) + "/ms";
  return text;
}

const char* AntennaStatusName(uint8_t status) {
  static constexpr const char* kNames[] = {"INIT", "DONTKNOW", "OK", "SHORT", "OPEN"};
  return status < std::size(kNames) ? kNames[status] : "";
}

const char* JammingStateName(uint8_t state) {
  static constexpr const char* kNames[] = {"unknown", "OK", "warning", "critical"};
  // Masking with 3 keeps any byte within the four names.
  return kNames[state & 3];
}

}  // namespace ubx
