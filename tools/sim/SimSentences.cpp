/*
 * Turns one EpochState into NMEA 0183 sentence bodies: GGA, GLL, GSA, GSV, RMC and VTG for a
 * single talker, plus per-system GNGSA and per-signal GSV sequences for multi-constellation
 * output, driven by the kSystems table. Shared helpers format the time, date and degrees-minutes
 * fields, and every piece goes through a small snprintf wrapper. Without a fix, each body keeps
 * its full field layout but leaves the position fields empty and marks the data invalid. A caller
 * builds the bodies, then frames each one with AppendSentence.
 */
#include "sim/SimSentences.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "nmea/Checksum.h"

namespace sim {
namespace {

// Formats into a 160-byte stack buffer; a negative snprintf return (a formatting error) gives an
// empty string.
std::string Printf(const char* format, auto... args) {
  char buf[160];
  const int n = std::snprintf(buf, sizeof buf, format, args...);
  return std::string(buf, n < 0 ? 0 : static_cast<std::size_t>(n));
}

// Zero-initialises tm and converts with gmtime_r, so the fields are always UTC whatever the local
// time zone is.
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
  // tm_mon counts from 0, hence the +1; the year is cut to its last two digits.
  return Printf("%02d%02d%02d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year % 100);
}

// Degrees and minutes with four decimals, rounded once so that minutes
// never read 60.0000.
std::string DegreesMinutes(double deg, int degreeDigits, char positive, char negative) {
  // Rounding the whole value once in ten-thousandths of a minute lets carries reach the degrees.
  // For example, 48.5 gives 29100000, that is 48 degrees and rest 300000, which prints
  // "4830.0000". A value 0.0000001 degrees below 1 rounds up to 600000 and prints "0100.0000"
  // instead of "0060.0000".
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

// A system's talker and signal IDs in the multi output: GPS L1 C/A and L5,
// GLONASS L1 OF, Galileo E1 B/C and E5a, BeiDou B1I and B2a (0: none).
struct SystemOutput {
  System system;
  const char* talker;
  int firstSignal;
  int secondSignal;
};
constexpr SystemOutput kSystems[] = {
    {System::Gps, "GP", 1, 8},
    {System::Glonass, "GL", 1, 0},
    {System::Galileo, "GA", 7, 1},
    {System::Beidou, "GB", 1, 5},
};

// One GSV sequence: the system's satellites on one signal, four a message,
// an untracked one with an empty C/N0 field. None in view: no sequence.
void AppendGsvSequence(std::vector<std::string>& bodies, const EpochState& e, System system,
                       const char* talker, int signal, bool second) {
  std::vector<const SkySat*> sats;
  for (const auto& s : e.sky)
    if (s.system == system && (!second || s.secondSignal)) sats.push_back(&s);
  const int inView = static_cast<int>(sats.size());
  // Message count is the ceiling of inView/4: 9 satellites give 3 messages of 4, 4 and 1; 0 give
  // none.
  const int total = (inView + 3) / 4;
  for (int m = 0; m < total; ++m) {
    std::string body = Printf("%sGSV,%d,%d,%02d", talker, total, m + 1, inView);
    for (int i = m * 4; i < inView && i < m * 4 + 4; ++i) {
      const SkySat& s = *sats[static_cast<std::size_t>(i)];
      const int snr = second ? s.snr2 : s.snr;
      body += Printf(",%02d,%02d,%03d,", s.prn, s.elevation, s.azimuth);
      // The trailing comma above already closes the azimuth, so an untracked satellite leaves the
      // C/N0 field empty.
      if (snr > 0) body += Printf("%02d", snr);
    }
    // The signal ID is printed in hex, so a signal ID of 8 or above would not be decimal.
    bodies.push_back(body + Printf(",%X", signal));
  }
}

}  // namespace

std::string LatField(double deg) { return DegreesMinutes(deg, 2, 'N', 'S'); }
std::string LonField(double deg) { return DegreesMinutes(deg, 3, 'E', 'W'); }

std::string GgaBody(const EpochState& e, const char* talker) {
  const std::string head = std::string(talker) + "GGA," + TimeField(e);
  // Without a fix: quality 0, 00 satellites used, and empty position, HDOP and altitude fields.
  if (!e.fix) return head + ",,,,,0,00,,,M,,M,,0000";
  return head + "," + LatField(e.latDeg) + "," + LonField(e.lonDeg) +
         Printf(",%d,%02d,%.1f,%.1f,M,47.3,M,,0000", e.rtk == 2 ? 4 : e.rtk == 1 ? 5 : 1, UsedCount(e),
                e.hdop, e.altitudeM);
}

std::string GllBody(const EpochState& e, const char* talker) {
  const std::string time = TimeField(e);
  const std::string head = std::string(talker) + "GLL,";
  if (!e.fix) return head + ",,,," + time + ",V,N";
  return head + LatField(e.latDeg) + "," + LonField(e.lonDeg) + "," + time + ",A,A";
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
  // Unlike the per-signal sequences, an empty sky still yields one message, "GPGSV,1,1,00", and an
  // untracked satellite shows C/N0 00.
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

std::string RmcBody(const EpochState& e, const char* talker) {
  const std::string head = std::string(talker) + "RMC," + TimeField(e);
  const std::string date = DateField(e.utcSeconds);
  // The date is still sent without a fix; status is V and the mode indicator is N.
  if (!e.fix) return head + ",V,,,,,,," + date + ",,,N";
  return head + ",A," + LatField(e.latDeg) + "," + LonField(e.lonDeg) +
         Printf(",%.2f,%.2f,", e.speedKnots, e.courseDeg) + date + ",,,A";
}

std::string VtgBody(const EpochState& e, const char* talker) {
  if (!e.fix) return Printf("%sVTG,,T,,M,,N,,K,N", talker);
  // km/h is derived from knots times 1.852: 10 knots give 18.52.
  return Printf("%sVTG,%.2f,T,,M,%.2f,N,%.2f,K,A", talker, e.courseDeg, e.speedKnots,
                e.speedKnots * 1.852);
}

std::vector<std::string> GsaBodiesPerSystem(const EpochState& e) {
  std::vector<std::string> bodies;
  for (const SystemOutput& out : kSystems) {
    std::string body = e.fix ? "GNGSA,A,3" : "GNGSA,A,1";
    int listed = 0;
    for (const auto& s : e.sky)
      if (e.fix && s.system == out.system && s.used && listed < 12) {
        body += Printf(",%02d", s.prn);
        ++listed;
      }
    for (; listed < 12; ++listed) body += ",";
    body += e.fix ? Printf(",%.1f,%.1f,%.1f", e.pdop, e.hdop, e.vdop) : std::string(",,,");
    // Every system gets a GNGSA even with no satellite used; its system ID is the enum value plus
    // 1, for example GPS is 1 and BeiDou is 4.
    bodies.push_back(body + Printf(",%d", static_cast<int>(out.system) + 1));
  }
  return bodies;
}

std::vector<std::string> GsvBodiesPerSignal(const EpochState& e) {
  std::vector<std::string> bodies;
  for (const SystemOutput& out : kSystems) {
    AppendGsvSequence(bodies, e, out.system, out.talker, out.firstSignal, false);
    // Only systems with a second signal ID get a second sequence, and it lists only satellites
    // flagged secondSignal, with their snr2.
    if (out.secondSignal != 0)
      AppendGsvSequence(bodies, e, out.system, out.talker, out.secondSignal, true);
  }
  return bodies;
}

// The navigational status V: the receiver gives none.
std::string GnRmcBody(const EpochState& e) { return RmcBody(e, "GN") + ",V"; }

void AppendSentence(std::string& out, const std::string& body, bool withChecksum) {
  out += '$';
  out += body;
  if (withChecksum) {
    char hex[2];
    // The checksum is the XOR of the body bytes between '$' and '*', written as two hex digits.
    nmea::HexByte(nmea::XorOf(body.data(), body.data() + body.size()), hex);
    out += '*';
    out.append(hex, 2);
  }
  out += "\r\n";
}

}  // namespace sim
