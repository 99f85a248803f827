#include "sim/SimOptions.h"

#include <cmath>
#include <utility>

namespace sim {
namespace {

// "LAT,LON,ALT": latitude within 89.9 degrees of the equator.
bool StillPoint(const std::string& text, Motion& motion) {
  const std::size_t a = text.find(','), b = text.find(',', a == std::string::npos ? a : a + 1);
  Motion::Point p{};
  if (b == std::string::npos || !cli::Number(text.substr(0, a), p.latDeg) ||
      !cli::Number(text.substr(a + 1, b - a - 1), p.lonDeg) ||
      !cli::Number(text.substr(b + 1), p.altM) || !(std::fabs(p.latDeg) <= 89.9) ||
      !(std::fabs(p.lonDeg) <= 180) || !(std::fabs(p.altM) <= 100000))
    return false;
  motion.still = p;
  return true;
}

bool ParseSet(const std::string& text, CommandSet& set) {
  constexpr std::pair<const char*, CommandSet> kSets[] = {
      {"sirf", CommandSet::Sirf}, {"nemerix", CommandSet::Nemerix}, {"binary", CommandSet::Binary},
      {"ubx", CommandSet::Ubx},   {"mtk", CommandSet::Mtk},         {"casic", CommandSet::Casic},
  };
  for (const auto& [name, value] : kSets)
    if (text == name) {
      set = value;
      return true;
    }
  return false;
}

}  // namespace

cli::Program CommandLine(Options& out) {
  using cli::Number;
  cli::Program program;
  program.name = "fixora-sim";
  program.summary =
      "Simulates a GNSS receiver on a pseudo-terminal linked as comN in Fixora's port-map "
      "directory, so that Fixora opens it like a receiver on a serial port. It prints "
      "\"COMn /dev/pts/N\" once ready and runs until interrupted or its parent exits.";
  program.options = {
      {"--ports-dir", "DIR", "make the port link in DIR (default: the directory Fixora uses)",
       [&](const std::string& v) { return !(out.portsDir = v).empty(); }},
      {"--com", "N", "appear as COMN, 1 to 256 (default 1)",
       [&](const std::string& v) { return Number(v, out.com) && out.com >= 1 && out.com <= 256; }},
      {"--baud", "RATE", "line rate: 4800, 9600, 19200, 38400, 57600 or 115200 (default 4800)",
       [&](const std::string& v) { return Number(v, out.baud) && SupportedBaud(out.baud); }},
      {"--set", "SET", "command set obeyed: sirf, nemerix, binary, ubx, mtk or casic "
       "(default sirf)",
       [&](const std::string& v) { return ParseSet(v, out.set); }},
      {"--replay", "FILE", "send the sentences of a capture, one epoch per second, instead of a "
       "simulated drive", [&](const std::string& v) { return !(out.replay = v).empty(); }},
      {"--capture", "FILE", "record every byte Fixora sends into FILE",
       [&](const std::string& v) { return !(out.capture = v).empty(); }},
      {"--seed", "N", "pick another sky and route (default 1)",
       [&](const std::string& v) { return Number(v, out.seed); }},
      {"--acquire", "FACTOR", "scale the acquisition times, drawn at each start from 26-40 s "
       "(cold), 20-32 s (warm) or 1-4 s (hot), by FACTOR, 0 to 100; 0 fixes at once "
       "(default 1)",
       [&](const std::string& v) {
         return Number(v, out.acquireFactor) && out.acquireFactor >= 0 &&
                out.acquireFactor <= 100;
       }},
      {"--static", "LAT,LON,ALT", "stand still at this position (degrees, degrees, metres) "
       "instead of driving", [&](const std::string& v) { return StillPoint(v, out.motion); }},
      {"--noise", "M", "position error of each fix, sigma in metres along each axis, 0 to "
       "1000 (default 0)",
       [&](const std::string& v) {
         return Number(v, out.motion.noiseM) && out.motion.noiseM >= 0 &&
                out.motion.noiseM <= 1000;
       }},
      {"--rate", "HZ", "epochs per second: 1, 5 or 10 (default 1)",
       [&](const std::string& v) {
         return Number(v, out.rate) && (out.rate == 1 || out.rate == 5 || out.rate == 10);
       }},
      {"--gnss", "KIND", "gps: a GPS-only receiver; multi: GPS, GLONASS, Galileo and BeiDou "
       "in NMEA 4.10 (default multi); full: the same with 60 satellites in view",
       [&](const std::string& v) {
         if (v == "gps") out.gnss = Gnss::Gps;
         else if (v == "multi") out.gnss = Gnss::Multi;
         else if (v == "full") out.gnss = Gnss::Full;
         else return false;
         return true;
       }},
      {"--protocol", "KIND", "nmea: sentences; ubx: u-blox UBX frames instead (NAV-PVT, NAV-SAT, "
       "NAV-SIG, NAV-DOP, NAV-STATUS each epoch); both: sentences and UBX frames; "
       "sirf-binary: SiRF binary frames instead; ubx-mixed: sentences and a UBX NAV-PVT frame "
       "each second (default nmea)",
       [&](const std::string& v) {
         if (v == "nmea") out.protocol = Protocol::Nmea;
         else if (v == "ubx") out.protocol = Protocol::Ubx;
         else if (v == "both") out.protocol = Protocol::Both;
         else if (v == "sirf-binary") out.protocol = Protocol::SirfBinary;
         else if (v == "ubx-mixed") out.protocol = Protocol::UbxMixed;
         else return false;
         return true;
       }},
      {"--ubx-protocol", "VERSION", "with --set ubx: the protocol version MON-VER reports, 10 to "
       "99.99 (default 27.31); below 27 the receiver refuses the key/value configuration "
       "(CFG-VALSET, CFG-VALGET) as older generations do",
       [&](const std::string& v) {
         return Number(v, out.ubxProtocol) && out.ubxProtocol >= 10 && out.ubxProtocol < 100;
       }},
  };
  program.notes =
      "The receiver transmits at the line's byte rate and obeys the commands of its set: "
      "output sentences, resets, rate changes and, for the binary set, the firmware version "
      "query; the ubx set also answers MON-VER polls and obeys CFG-VALSET, CFG-VALGET, "
      "CFG-RATE, CFG-MSG, CFG-PRT, CFG-GNSS and CFG-CFG with ACK-ACK, or refuses them (an "
      "unknown key, a rate it cannot keep) with ACK-NAK. At the first fix after each start it writes \"fix after S s, KIND\" to "
      "standard error, timed from the reset command (or from power-on). Exit status: 0 "
      "when stopped, 1 when the port or its link cannot be made, 2 on a "
      "bad command line or a capture that cannot be read.";
  return program;
}

bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string& error) {
  const cli::Parsed parsed = cli::Parse(CommandLine(out), args, error);
  if (parsed == cli::Parsed::Help || parsed == cli::Parsed::Version) error = "nothing to run";
  return parsed == cli::Parsed::Run;
}

}  // namespace sim
