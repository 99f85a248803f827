/*
 * Builds the simulator's binary receiver messages from an EpochState: a SiRF navigation frame and
 * a set of UBX frames, plus UBX version and acknowledgement replies. SiRF payloads are appended
 * big-endian with PutBig and wrapped by SirfBinaryFrame. UBX payloads are zero-filled buffers of
 * fixed size whose fields PutLittle writes at their offsets, then framed by ubx::FrameOf. Every
 * epoch builder derives GPS time from the epoch's UTC seconds plus the leap-second count.
 */
#include "sim/SimBinary.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "ubx/UbxWrite.h"

namespace sim {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int64_t kGpsEpochUnix = 315964800;
constexpr int64_t kLeapSeconds = 18;

// Appends the low bytes most significant first; negatives come out in two's complement, so -2 over
// 2 bytes gives FF FE.
void PutBig(std::string& out, int64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Overwrites bytes in place, least significant first, so the string must already reach at+bytes;
// bytes never written stay zero.
void PutLittle(std::string& out, std::size_t at, int64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + static_cast<std::size_t>(i)] =
      static_cast<char>((value >> (8 * i)) & 0xFF);
}

struct Ecef {
  double x, y, z;
};

// n is the ellipsoid's prime-vertical radius at this latitude; latitude 0, longitude 0 and height
// 0 give (6378137, 0, 0).
Ecef ToEcef(double latDeg, double lonDeg, double heightM) {
  constexpr double a = 6378137.0, e2 = 6.69437999014e-3;
  const double lat = latDeg * kPi / 180, lon = lonDeg * kPi / 180;
  const double n = a / std::sqrt(1 - e2 * std::sin(lat) * std::sin(lat));
  return {(n + heightM) * std::cos(lat) * std::cos(lon),
          (n + heightM) * std::cos(lat) * std::sin(lon), (n * (1 - e2) + heightM) * std::sin(lat)};
}

}  // namespace

// Length and checksum are both masked to 15 bits, and the checksum is the plain byte sum: a
// one-byte payload of 0x02 gives length 00 01 and checksum 00 02.
std::string SirfBinaryFrame(std::string_view payload) {
  std::string frame = "\xA0\xA2";
  PutBig(frame, static_cast<int64_t>(payload.size() & 0x7FFF), 2);
  unsigned sum = 0;
  for (const char c : payload) sum += static_cast<uint8_t>(c);
  frame.append(payload);
  PutBig(frame, sum & 0x7FFF, 2);
  frame += "\xB0\xB3";
  return frame;
}

std::string UbxFrame(uint8_t cls, uint8_t id, std::string_view payload) {
  return ubx::FrameOf({cls, id}, payload);
}

std::string SirfNavigationFrame(const EpochState& e) {
  const Ecef p = ToEcef(e.latDeg, e.lonDeg, e.altitudeM);
  // With gps = 2·604800 + 3600, the week field is 2 and the time of week is 360000 in hundredths.
  const int64_t gps = e.utcSeconds - kGpsEpochUnix + kLeapSeconds;
  std::string payload(1, '\x02');
  PutBig(payload, std::llround(p.x), 4);
  PutBig(payload, std::llround(p.y), 4);
  PutBig(payload, std::llround(p.z), 4);
  for (int axis = 0; axis < 3; ++axis) PutBig(payload, 0, 2);  // velocity, m/s x 8
  payload.push_back(static_cast<char>(e.fix ? 0x04 : 0x00));  // mode 1: 3-D fix or none
  payload.push_back(static_cast<char>(std::lround(e.hdop * 5)));
  payload.push_back('\0');                                      // mode 2
  PutBig(payload, gps / 604800 % 1024, 2);                      // week
  PutBig(payload, gps % 604800 * 100, 4);                       // time of week, s x 100
  // Only GPS satellites flagged used are listed, at most 12, and the list after the count is
  // padded with zeros to 12 bytes.
  int used = 0;
  std::string prns;
  for (const auto& s : e.sky)
    if (s.used && s.system == System::Gps && used < 12) {
      prns.push_back(static_cast<char>(s.prn));
      ++used;
    }
  prns.resize(12, '\0');
  payload.push_back(static_cast<char>(used));
  payload += prns;
  return SirfBinaryFrame(payload);
}

namespace {

int64_t GpsSeconds(const EpochState& e) { return e.utcSeconds - kGpsEpochUnix + kLeapSeconds; }
// Milliseconds into the GPS week: 3600 s into the week with millis 250 gives 3600250.
int64_t ITow(const EpochState& e) { return GpsSeconds(e) % 604800 * 1000 + e.millis; }

int UsedCount(const EpochState& e) {
  int used = 0;
  for (const auto& s : e.sky) used += s.used ? 1 : 0;
  return used;
}

// Signal quality of NAV-SAT and NAV-SIG: 1 searching, 4 code locked and time
// synchronised, 7 code and carrier locked.
int Quality(int snr, bool used) { return snr == 0 ? 1 : used ? 7 : 4; }

constexpr double kGeoidSeparationM = 47.3;  // as the simulator's GGA says

}  // namespace

uint8_t UbxGnssId(System system) {
  switch (system) {
    case System::Gps: return 0;
    case System::Galileo: return 2;
    case System::Beidou: return 3;
    case System::Glonass: return 6;
  }
  return 0;
}

// GLONASS slots go out as 65-88 in NMEA and as 1-24 in UBX.
uint8_t UbxSvId(const SkySat& s) {
  return static_cast<uint8_t>(s.system == System::Glonass ? s.prn - 64 : s.prn);
}

std::string UbxNavPvtFrame(const EpochState& e) {
  // Everything not written below stays zero, including position and velocity when there is no fix.
  std::string p(92, '\0');
  const time_t t = static_cast<time_t>(e.utcSeconds);
  tm utc{};
  gmtime_r(&t, &utc);
  PutLittle(p, 0, ITow(e), 4);
  PutLittle(p, 4, utc.tm_year + 1900, 2);
  PutLittle(p, 6, utc.tm_mon + 1, 1);
  PutLittle(p, 7, utc.tm_mday, 1);
  PutLittle(p, 8, utc.tm_hour, 1);
  PutLittle(p, 9, utc.tm_min, 1);
  PutLittle(p, 10, utc.tm_sec, 1);
  PutLittle(p, 11, 0x07, 1);                  // date, time, fully resolved
  PutLittle(p, 12, e.fix ? 20 : 500000, 4);   // tAcc, ns
  PutLittle(p, 16, 0, 4);                     // nano: epochs fall on whole milliseconds
  PutLittle(p, 20, e.fix ? 3 : 0, 1);         // fix type
  // fix OK; with RTK a differential solution and carrier solution 1 float, 2 fixed
  PutLittle(p, 21, e.fix ? 1 | (e.rtk > 0 ? 2 | e.rtk << 6 : 0) : 0, 1);
  PutLittle(p, 23, UsedCount(e), 1);
  if (e.fix) {
    PutLittle(p, 24, std::llround(e.lonDeg * 1e7), 4);
    PutLittle(p, 28, std::llround(e.latDeg * 1e7), 4);
    // Height above the ellipsoid is the altitude plus the geoid separation: 100 m gives 147300 mm.
    PutLittle(p, 32, std::llround((e.altitudeM + kGeoidSeparationM) * 1000), 4);
    PutLittle(p, 36, std::llround(e.altitudeM * 1000), 4);
    // Converts knots to m/s, then splits by course: 10 knots at 90° gives about 0 north and 5144
    // east, in mm/s.
    const double speed = e.speedKnots * 0.514444, course = e.courseDeg * kPi / 180;
    PutLittle(p, 48, std::llround(speed * std::cos(course) * 1000), 4);  // north, mm/s
    PutLittle(p, 52, std::llround(speed * std::sin(course) * 1000), 4);  // east
    PutLittle(p, 60, std::llround(speed * 1000), 4);
    PutLittle(p, 64, std::llround(e.courseDeg * 1e5), 4);
  }
  PutLittle(p, 40, std::llround(e.fix ? e.hdop * 2500 : 4.0e6), 4);  // hAcc, mm
  PutLittle(p, 44, std::llround(e.fix ? e.vdop * 3500 : 4.0e6), 4);  // vAcc, mm
  PutLittle(p, 68, e.fix ? 150 : 20000, 4);                           // sAcc, mm/s
  PutLittle(p, 72, e.fix ? 500000 : 18000000, 4);                     // headAcc, 1e-5 deg
  PutLittle(p, 76, std::llround((e.fix ? e.pdop : 99.99) * 100), 2);
  return UbxFrame(0x01, 0x07, p);
}

std::string UbxNavSatFrame(const EpochState& e) {
  // The count field is one byte, so at most 255 satellites go out, each in a 12-byte block after
  // the 8-byte header.
  const std::size_t n = std::min<std::size_t>(e.sky.size(), 255);
  std::string p(8 + 12 * n, '\0');
  PutLittle(p, 0, ITow(e), 4);
  PutLittle(p, 4, 1, 1);  // version
  PutLittle(p, 5, static_cast<int64_t>(n), 1);
  for (std::size_t i = 0; i < n; ++i) {
    const SkySat& s = e.sky[i];
    const std::size_t at = 8 + 12 * i;
    PutLittle(p, at, UbxGnssId(s.system), 1);
    PutLittle(p, at + 1, UbxSvId(s), 1);
    PutLittle(p, at + 2, s.snr, 1);
    PutLittle(p, at + 3, s.elevation, 1);
    PutLittle(p, at + 4, s.azimuth, 2);
    const bool tracked = s.snr > 0;
    // A used satellite with snr 40 gives 7|0x08|0x10|0x100|0x800 = 0x91F; with snr 0 it gets
    // quality 1 and no orbit bits.
    const int64_t flags = Quality(s.snr, s.used) | (s.used ? 0x08 : 0) | 1 << 4 /* healthy */ |
                          (tracked ? 1 << 8 | 1 << 11 : 0) /* orbit: ephemeris, available */;
    PutLittle(p, at + 8, flags, 4);
  }
  return UbxFrame(0x01, 0x35, p);
}

std::string UbxNavSigFrame(const EpochState& e, bool secondSignals) {
  // Second signals: GPS L5 I (6), Galileo E5a I (3), BeiDou B2a (7).
  auto secondId = [](System system) {
    return system == System::Gps ? 6 : system == System::Galileo ? 3 : 7;
  };
  std::string sigs;
  int count = 0;
  auto put = [&](const SkySat& s, int sigId, int cno) {
    // The count is written as one byte, so records stop at 255, with second signals counted too.
    if (count == 255) return;
    std::string r(16, '\0');
    PutLittle(r, 0, UbxGnssId(s.system), 1);
    PutLittle(r, 1, UbxSvId(s), 1);
    PutLittle(r, 2, sigId, 1);
    PutLittle(r, 6, cno, 1);
    PutLittle(r, 7, Quality(cno, s.used), 1);
    PutLittle(r, 10, 1 | (s.used && cno > 0 ? 0x08 : 0), 2);  // healthy; pseudorange used
    sigs += r;
    ++count;
  };
  for (const SkySat& s : e.sky) {
    put(s, 0, s.snr);
    if (secondSignals && s.secondSignal) put(s, secondId(s.system), s.snr2);
  }
  std::string p(8, '\0');
  PutLittle(p, 0, ITow(e), 4);
  PutLittle(p, 5, count, 1);
  return UbxFrame(0x01, 0x43, p + sigs);
}

std::string UbxNavDopFrame(const EpochState& e) {
  std::string p(18, '\0');
  const double h = e.fix ? e.hdop : 99.99, v = e.fix ? e.vdop : 99.99, pd = e.fix ? e.pdop : 99.99;
  // Caps keep each value within the hundredths field; with hdop 1 and pdop 2, t is 0.8 and g is
  // √4.64 ≈ 2.154, sent as 215.
  const double t = std::min(99.99, 0.8 * h), g = std::min(99.99, std::sqrt(pd * pd + t * t));
  PutLittle(p, 0, ITow(e), 4);
  const double dops[] = {g, pd, t, v, h, h / std::sqrt(2.0), h / std::sqrt(2.0)};
  for (std::size_t i = 0; i < 7; ++i) PutLittle(p, 4 + 2 * i, std::llround(dops[i] * 100), 2);
  return UbxFrame(0x01, 0x04, p);
}

std::string UbxNavStatusFrame(const EpochState& e, double sinceStart, double ttff) {
  std::string p(16, '\0');
  PutLittle(p, 0, ITow(e), 4);
  PutLittle(p, 4, e.fix ? 3 : 0, 1);
  PutLittle(p, 5, (e.fix ? 0x01 : 0) | 0x04 | 0x08, 1);  // fix OK, week and time of week set
  // A negative ttff means none yet and is sent as 0; sinceStart is clamped at 0, and both go out
  // in milliseconds.
  PutLittle(p, 8, ttff < 0 ? 0 : std::llround(ttff * 1000), 4);
  PutLittle(p, 12, std::llround(std::max(0.0, sinceStart) * 1000), 4);
  return UbxFrame(0x01, 0x03, p);
}

std::string UbxMonVerFrame(std::string_view software, std::string_view hardware,
                           const std::vector<std::string>& extensions) {
  // Truncates to size-1 chars and pads with NULs, so every field ends with at least one NUL; "ROM"
  // in a 30-byte field becomes ROM and 27 zeros.
  auto field = [](std::string_view text, std::size_t size) {
    std::string f(text.substr(0, size - 1));
    f.resize(size, '\0');
    return f;
  };
  std::string p = field(software, 30) + field(hardware, 10);
  for (const std::string& x : extensions) p += field(x, 30);
  return UbxFrame(0x0A, 0x04, p);
}

std::string UbxAckFrame(bool ack, uint8_t cls, uint8_t id) {
  const char p[2] = {static_cast<char>(cls), static_cast<char>(id)};
  return UbxFrame(0x05, ack ? 0x01 : 0x00, std::string_view(p, 2));
}

}  // namespace sim
