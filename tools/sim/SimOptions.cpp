#include "sim/SimOptions.h"

namespace sim {

cli::Program CommandLine(Options& out) {
  using cli::Number;
  cli::Program program;
  program.name = "fixora-sim";
  program.summary =
      "Simulates a GPS receiver on a pseudo-terminal linked as comN in Fixora's port-map "
      "directory, so that Fixora opens it like a receiver on a serial port. It prints "
      "\"COMn /dev/pts/N\" once ready and runs until interrupted or its parent exits.";
  program.options = {
      {"--ports-dir", "DIR", "make the port link in DIR (default: the directory Fixora uses)",
       [&](const std::string& v) { return !(out.portsDir = v).empty(); }},
      {"--com", "N", "appear as COMN, 1 to 256 (default 1)",
       [&](const std::string& v) { return Number(v, out.com) && out.com >= 1 && out.com <= 256; }},
      {"--baud", "RATE", "line rate: 4800, 9600, 19200, 38400, 57600 or 115200 (default 4800)",
       [&](const std::string& v) { return Number(v, out.baud) && SupportedBaud(out.baud); }},
      {"--set", "SET", "command set obeyed: sirf, nemerix or binary (default sirf)",
       [&](const std::string& v) {
         if (v == "sirf") out.set = CommandSet::Sirf;
         else if (v == "nemerix") out.set = CommandSet::Nemerix;
         else if (v == "binary") out.set = CommandSet::Binary;
         else return false;
         return true;
       }},
      {"--replay", "FILE", "send the sentences of a capture, one group per second, instead of a "
       "simulated drive", [&](const std::string& v) { return !(out.replay = v).empty(); }},
      {"--capture", "FILE", "record every byte Fixora sends into FILE",
       [&](const std::string& v) { return !(out.capture = v).empty(); }},
      {"--seed", "N", "pick another sky and route (default 1)",
       [&](const std::string& v) { return Number(v, out.seed); }},
      {"--acquire", "SECONDS", "time from a cold start to a fix, 0 to 3600 (default 20)",
       [&](const std::string& v) {
         return Number(v, out.acquireSeconds) && out.acquireSeconds >= 0 &&
                out.acquireSeconds <= 3600;
       }},
      {"--gnss", "KIND", "gps: a GPS-only receiver; multi: GPS, GLONASS, Galileo and BeiDou "
       "in NMEA 4.10 (default multi)",
       [&](const std::string& v) {
         if (v == "gps") out.gnss = Gnss::Gps;
         else if (v == "multi") out.gnss = Gnss::Multi;
         else return false;
         return true;
       }},
      {"--protocol", "KIND", "nmea: sentences; sirf-binary: SiRF binary frames instead; "
       "ubx-mixed: sentences and a UBX NAV-PVT frame each second (default nmea)",
       [&](const std::string& v) {
         if (v == "nmea") out.protocol = Protocol::Nmea;
         else if (v == "sirf-binary") out.protocol = Protocol::SirfBinary;
         else if (v == "ubx-mixed") out.protocol = Protocol::UbxMixed;
         else return false;
         return true;
       }},
  };
  program.notes =
      "The receiver transmits at the line's byte rate and obeys the commands of its set: "
      "output sentences, resets, rate changes and, for the binary set, the firmware version "
      "query. Exit status: 0 when stopped, 1 when the port or its link cannot be made, 2 on a "
      "bad command line or a capture that cannot be read.";
  return program;
}

bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string& error) {
  const cli::Parsed parsed = cli::Parse(CommandLine(out), args, error);
  if (parsed == cli::Parsed::Help || parsed == cli::Parsed::Version) error = "nothing to run";
  return parsed == cli::Parsed::Run;
}

}  // namespace sim
