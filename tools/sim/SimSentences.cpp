#include "sim/SimSentences.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "nmea/Checksum.h"

namespace sim {
namespace {

std::string Printf(const char* format, auto... args) {
  char buf[160];
  const int n = std::snprintf(buf, sizeof buf, format, args...);
  return std::string(buf, n < 0 ? 0 : static_cast<std::size_t>(n));
}

std::tm Utc(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return tm;
}

std::string TimeField(const EpochState& e) {
  const std::tm tm = Utc(e.utcSeconds);
  return Printf("%02d%02d%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec, e.millis);
}

std::string DateField(int64_t seconds) {
  const std::tm tm = Utc(seconds);
  return Printf("%02d%02d%02d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year % 100);
}

// Degrees and minutes with four decimals, rounded once so that minutes
// never read 60.0000.
std::string DegreesMinutes(double deg, int degreeDigits, char positive, char negative) {
  const long long total = std::llround(std::fabs(deg) * 60.0 * 10000.0);
  const long long degrees = total / 600000;
  const long long rest = total % 600000;
  const char* format = degreeDigits == 2 ? "%02lld%02lld.%04lld,%c" : "%03lld%02lld.%04lld,%c";
  return Printf(format, degrees, rest / 10000, rest % 10000, deg < 0 ? negative : positive);
}

int UsedCount(const EpochState& e) {
  int n = 0;
  for (const auto& s : e.sky) n += s.used ? 1 : 0;
  return n;
}

}  // namespace

std::string LatField(double deg) { return DegreesMinutes(deg, 2, 'N', 'S'); }
std::string LonField(double deg) { return DegreesMinutes(deg, 3, 'E', 'W'); }

std::string GgaBody(const EpochState& e) {
  const std::string time = TimeField(e);
  if (!e.fix) return "GPGGA," + time + ",,,,,0,00,,,M,,M,,0000";
  return "GPGGA," + time + "," + LatField(e.latDeg) + "," + LonField(e.lonDeg) +
         Printf(",1,%02d,%.1f,%.1f,M,47.3,M,,0000", UsedCount(e), e.hdop, e.altitudeM);
}

std::string GllBody(const EpochState& e) {
  const std::string time = TimeField(e);
  if (!e.fix) return "GPGLL,,,,," + time + ",V,N";
  return "GPGLL," + LatField(e.latDeg) + "," + LonField(e.lonDeg) + "," + time + ",A,A";
}

std::string GsaBody(const EpochState& e) {
  std::string body = e.fix ? "GPGSA,A,3" : "GPGSA,A,1";
  int listed = 0;
  for (const auto& s : e.sky)
    if (e.fix && s.used && listed < 12) {
      body += Printf(",%02d", s.prn);
      ++listed;
    }
  for (; listed < 12; ++listed) body += ",";
  if (!e.fix) return body + ",,,";
  return body + Printf(",%.1f,%.1f,%.1f", e.pdop, e.hdop, e.vdop);
}

std::vector<std::string> GsvBodies(const EpochState& e) {
  const int inView = static_cast<int>(e.sky.size());
  const int total = inView == 0 ? 1 : (inView + 3) / 4;
  std::vector<std::string> bodies;
  for (int m = 0; m < total; ++m) {
    std::string body = Printf("GPGSV,%d,%d,%02d", total, m + 1, inView);
    for (int i = m * 4; i < inView && i < m * 4 + 4; ++i) {
      const SkySat& s = e.sky[static_cast<std::size_t>(i)];
      body += Printf(",%02d,%02d,%03d,%02d", s.prn, s.elevation, s.azimuth, s.snr);
    }
    bodies.push_back(body);
  }
  return bodies;
}

std::string RmcBody(const EpochState& e) {
  const std::string time = TimeField(e);
  const std::string date = DateField(e.utcSeconds);
  if (!e.fix) return "GPRMC," + time + ",V,,,,,,," + date + ",,,N";
  return "GPRMC," + time + ",A," + LatField(e.latDeg) + "," + LonField(e.lonDeg) +
         Printf(",%.2f,%.2f,", e.speedKnots, e.courseDeg) + date + ",,,A";
}

std::string VtgBody(const EpochState& e) {
  if (!e.fix) return "GPVTG,,T,,M,,N,,K,N";
  return Printf("GPVTG,%.2f,T,,M,%.2f,N,%.2f,K,A", e.courseDeg, e.speedKnots,
                e.speedKnots * 1.852);
}

void AppendSentence(std::string& out, const std::string& body, bool withChecksum) {
  out += '$';
  out += body;
  if (withChecksum) {
    char hex[2];
    nmea::HexByte(nmea::XorOf(body.data(), body.data() + body.size()), hex);
    out += '*';
    out.append(hex, 2);
  }
  out += "\r\n";
}

}  // namespace sim
