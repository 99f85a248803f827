#include "sim/SimBinary.h"

#include <cmath>
#include <ctime>

namespace sim {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int64_t kGpsEpochUnix = 315964800;
constexpr int64_t kLeapSeconds = 18;

void PutBig(std::string& out, int64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void PutLittle(std::string& out, std::size_t at, int64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + static_cast<std::size_t>(i)] =
      static_cast<char>((value >> (8 * i)) & 0xFF);
}

struct Ecef {
  double x, y, z;
};

Ecef ToEcef(double latDeg, double lonDeg, double heightM) {
  constexpr double a = 6378137.0, e2 = 6.69437999014e-3;
  const double lat = latDeg * kPi / 180, lon = lonDeg * kPi / 180;
  const double n = a / std::sqrt(1 - e2 * std::sin(lat) * std::sin(lat));
  return {(n + heightM) * std::cos(lat) * std::cos(lon),
          (n + heightM) * std::cos(lat) * std::sin(lon), (n * (1 - e2) + heightM) * std::sin(lat)};
}

}  // namespace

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
  std::string frame = "\xB5\x62";
  frame.push_back(static_cast<char>(cls));
  frame.push_back(static_cast<char>(id));
  frame.push_back(static_cast<char>(payload.size() & 0xFF));
  frame.push_back(static_cast<char>(payload.size() >> 8 & 0xFF));
  frame.append(payload);
  uint8_t a = 0, b = 0;
  for (std::size_t i = 2; i < frame.size(); ++i) {
    a = static_cast<uint8_t>(a + static_cast<uint8_t>(frame[i]));
    b = static_cast<uint8_t>(b + a);
  }
  frame.push_back(static_cast<char>(a));
  frame.push_back(static_cast<char>(b));
  return frame;
}

std::string SirfNavigationFrame(const EpochState& e) {
  const Ecef p = ToEcef(e.latDeg, e.lonDeg, e.altitudeM);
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

std::string UbxNavPvtFrame(const EpochState& e) {
  std::string p(92, '\0');
  const time_t t = static_cast<time_t>(e.utcSeconds);
  tm utc{};
  gmtime_r(&t, &utc);
  const int64_t gps = e.utcSeconds - kGpsEpochUnix + kLeapSeconds;
  PutLittle(p, 0, gps % 604800 * 1000, 4);  // iTOW, ms
  PutLittle(p, 4, utc.tm_year + 1900, 2);
  PutLittle(p, 6, utc.tm_mon + 1, 1);
  PutLittle(p, 7, utc.tm_mday, 1);
  PutLittle(p, 8, utc.tm_hour, 1);
  PutLittle(p, 9, utc.tm_min, 1);
  PutLittle(p, 10, utc.tm_sec, 1);
  PutLittle(p, 11, 0x07, 1);                 // date, time, fully resolved
  PutLittle(p, 20, e.fix ? 3 : 0, 1);        // fix type
  PutLittle(p, 21, e.fix ? 1 : 0, 1);        // fix OK
  int used = 0;
  for (const auto& s : e.sky) used += s.used ? 1 : 0;
  PutLittle(p, 23, used, 1);
  PutLittle(p, 24, std::llround(e.lonDeg * 1e7), 4);
  PutLittle(p, 28, std::llround(e.latDeg * 1e7), 4);
  PutLittle(p, 32, std::llround(e.altitudeM * 1000), 4);
  PutLittle(p, 36, std::llround(e.altitudeM * 1000), 4);
  PutLittle(p, 60, std::llround(e.speedKnots * 514.444), 4);  // mm/s
  PutLittle(p, 64, std::llround(e.courseDeg * 1e5), 4);
  PutLittle(p, 76, std::llround(e.pdop * 100), 2);
  return UbxFrame(0x01, 0x07, p);
}

}  // namespace sim
