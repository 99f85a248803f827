/*
 * Builds fixora-check's command line onto an Options value and checks what single options cannot.
 * Each option in CommandLine is a callback holding a reference to that Options, so the Options
 * must outlive the returned Program. Numbers go through Bounded, which refuses non-finite and
 * out-of-range values and leaves defaults in place on failure. Contradiction runs after parsing
 * and returns the first reason the options cannot make a run. NtripOptionsOf then turns the NTRIP
 * options into a client configuration, taking the credentials from a file or, failing that, from
 * the environment.
 */
#include "check/CheckOptions.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "serial/PosixSerial.h"

namespace check {
namespace {

using cli::Number;

// Both bounds are inclusive; out is written only on success, so a refused value leaves the
// default. Infinities and NaN are refused even when Number parses them.
bool Bounded(const std::string& text, double lo, double hi, double& out) {
  double v;
  if (!Number(text, v) || !std::isfinite(v) || v < lo || v > hi) return false;
  out = v;
  return true;
}

// Sets an optional criterion from a bounded number.
cli::Take Criterion(std::optional<double>& slot, double lo, double hi) {
  // The callback keeps a reference to slot; a criterion stays std::nullopt, meaning no check,
  // until a valid value arrives.
  return [&slot, lo, hi](const std::string& v) {
    double x;
    if (!Bounded(v, lo, hi, x)) return false;
    slot = x;
    return true;
  };
}

}  // namespace

bool ParsePosition(const std::string& text, measure::Geodetic& out) {
  return measure::ParseGeodetic(text, out);
}

bool ParseCycles(const std::string& text, StartKind& start, int& cycles) {
  // Without a colon, substr(0, npos) takes the whole text and the count stays 1: "cold" gives cold
  // and 1, "warm:5" gives warm and 5, "hot:0" gives no cycles.
  const std::size_t colon = text.find(':');
  StartKind s;
  if (!ParseStartKind(text.substr(0, colon), s)) return false;
  int n = 1;
  if (colon != std::string::npos && (!Number(text.substr(colon + 1), n) || n < 0 || n > 100000))
    return false;
  // start and cycles are written only once both parts are valid.
  start = s;
  cycles = n;
  return true;
}

cli::Program CommandLine(Options& out) {
  cli::Program program;
  program.name = "fixora-check";
  program.operands = "PORT...";
  program.summary =
      "Tests GNSS receivers: times the first fix after cold, warm or hot starts, then "
      "measures how steady and available the fix is while the receiver stands still, "
      "and checks the results against pass criteria. Every PORT (a COM name such as COM3, "
      "resolved as Fixora resolves it, or a device path such as /dev/ttyUSB0) holds one "
      "receiver; all of them are tested at the same time. A recording plays back as a PORT: "
      "file://PATH, at its recorded pace, or file://PATH?speed=N (N times faster) or "
      "?speed=max (as fast as it can be read); its recorded read times and resets make its "
      "start cycles and statistics those of the recorded run.";
  program.options = {
      {"--baud", "RATE",
       "line rate of every port: 4800, 9600, 19200, 38400, 57600 or 115200 (default 4800)",
       [&](const std::string& v) {
         // The rate must parse, be one that SpeedFromBaud knows, and lie within 4800 to 115200;
         // the speed code found is discarded.
         unsigned speed = 0;
         return Number(v, out.baud) && posix_serial::SpeedFromBaud(static_cast<uint32_t>(out.baud), speed) &&
                out.baud >= 4800 && out.baud <= 115200;
       }},
      {"--list", "", "print every serial device of this machine, the COM names that reach it "
       "and what it is, one per line, and stop",
       [&](const std::string&) { return (out.mode = Options::Mode::List) == Options::Mode::List; }},
      {"--json", "", "with --list: print the devices as JSON",
       [&](const std::string&) { return out.json = true; }},
      {"--find", "", "listen on each PORT (every COM name that leads to a device when none is "
       "given) at every rate from 115200 down to 4800, 1.5 s each, sending nothing, and print "
       "one line per receiver heard: port, device, rate and protocol; exit 0 when one is found",
       [&](const std::string&) { return (out.mode = Options::Mode::Find) == Options::Mode::Find; }},
      {"--probe", "", "with --find: ask each receiver found for its version (UBX MON-VER) and "
       "add it to its line; without --probe the search only listens",
       [&](const std::string&) { return out.probe = true; }},
      {"--firmware", "", "ask the u-blox receiver on each PORT for its version (UBX MON-VER) "
       "and print it: software, hardware and extensions such as the protocol version; exit 0 "
       "when every receiver answers",
       [&](const std::string&) {
         // The comparison only turns the assignment into a true result; when several mode options
         // are given, the last one wins.
         return (out.mode = Options::Mode::Firmware) == Options::Mode::Firmware;
       }},
      {"--configure", "FILE", "configure the u-blox receiver on each PORT from FILE, key = value "
       "lines: rate (1, 5 or 10 Hz), baud, gps, sbas, galileo, beidou, qzss, glonass (on or "
       "off), PORT.MESSAGE (e.g. uart1.GGA, usb.NAV-PVT: on, off or every Nth solution) and "
       "save (yes: keep over power-off); MON-VER's protocol version picks CFG-VALSET (27 and "
       "later) or the legacy messages. Each command waits up to 3 s for its ACK-ACK or ACK-NAK "
       "and its outcome is printed; exit 0 when every one is acknowledged. A file with an "
       "unknown key or a bad value is refused before anything is sent",
       [&](const std::string& v) {
         out.mode = Options::Mode::Configure;
         // An empty FILE is refused.
         return !(out.configureFile = v).empty();
       }},
      {"--set", "SET",
       "command set of the receivers' resets: sirf, nemerix, binary, ubx (u-blox UBX), mtk "
       "(MediaTek $PMTK) or casic ($PCAS) (default: the first set this build speaks)",
       [&](const std::string& v) { return ParseCommandSet(v, out.set); }},
      {"--ttff", "KIND[:N]",
       "N start cycles of one kind, cold, warm, hot or full-cold (mtk and casic: settings "
       "back to the factory's too), each timed from the reset to the first fix (default "
       "cold:1; N 0 skips them)",
       [&](const std::string& v) { return ParseCycles(v, out.ttff.start, out.ttff.cycles); }},
      {"--fix", "2d|3d", "the fix a cycle waits for (default 3d)",
       [&](const std::string& v) {
         // Only the exact lower-case spellings "2d" and "3d" are accepted.
         if (v == "2d") out.ttff.fix = measure::FixKind::TwoD;
         else if (v == "3d") out.ttff.fix = measure::FixKind::ThreeD;
         else return false;
         return true;
       }},
      {"--timeout", "S", "seconds a cycle waits for its fix before it counts as failed "
       "(default 120)",
       [&](const std::string& v) { return Bounded(v, 0.1, 86400, out.ttff.timeoutSeconds); }},
      {"--duration", "S", "seconds of fix statistics with the receiver standing still, after "
       "the cycles (default 0: none)",
       [&](const std::string& v) { return Bounded(v, 0, 7 * 86400, out.durationS); }},
      {"--reference", "LAT,LON,ALT", "true position of the antenna: degrees, degrees and metres "
       "above mean sea level (the height GGA gives); errors are measured from the mean position "
       "without it",
       [&](const std::string& v) {
         measure::Geodetic p;
         // The reference is set only from a position that parses, so a bad value leaves it unset.
         if (!ParsePosition(v, p)) return false;
         out.reference = p;
         return true;
       }},
      {"--ttff-accuracy", "M", "with --reference: a cycle ends at the first fix within M metres "
       "(horizontal) of the reference, not at the first fix",
       [&](const std::string& v) { return Bounded(v, 0.01, 1e7, out.ttff.accuracyMetres); }},
      {"--max-ttff-p95", "S", "pass only when the 95th percentile of the first-fix times is "
       "at most S seconds", Criterion(out.criteria.maxTtffP95, 0, 86400)},
      {"--min-availability", "PERCENT", "pass only when at least PERCENT of the static "
       "session's epochs have a 3D fix", Criterion(out.criteria.minAvailability, 0, 100)},
      {"--max-cep95", "M", "pass only when 95 % of the static positions lie within M metres",
       Criterion(out.criteria.maxCep95, 0, 1e7)},
      {"--min-cn0", "DBHZ", "pass only when the median C/N0 of the four strongest satellites "
       "is at least DBHZ", Criterion(out.criteria.minCn0, 0, 99)},
      {"--ntrip", "ntrip://HOST:PORT/MOUNT", "feed every receiver RTK corrections from this "
       "NTRIP caster's mount point (one connection per receiver, from the start of the run) "
       "and measure the time to RTK fixed; the user and password come from FIXORA_NTRIP_USER "
       "and FIXORA_NTRIP_PASSWORD or from --ntrip-auth, never from the command line",
       [&](const std::string& v) { return !(out.ntrip = v).empty(); }},
      {"--ntrip-auth", "FILE", "with --ntrip: read the credentials from FILE, one line "
       "user:password", [&](const std::string& v) { return !(out.ntripAuthFile = v).empty(); }},
      {"--ntrip-version", "1|2", "with --ntrip: the NTRIP version of the request (default 1)",
       [&](const std::string& v) {
         // Versions other than 1 and 2 are refused.
         return Number(v, out.ntripVersion) && (out.ntripVersion == 1 || out.ntripVersion == 2);
       }},
      {"--ntrip-gga", "S", "with --ntrip: send the receiver's position to the caster as GGA "
       "every S seconds, as network RTK casters want (default 0: never)",
       [&](const std::string& v) { return Bounded(v, 0, 3600, out.ntripGga); }},
      {"--max-rtk-fix-time", "S", "with --ntrip: pass only when RTK fixed comes at most S "
       "seconds after the start of the corrections", Criterion(out.criteria.maxRtkFixTime, 0, 86400)},
      {"--min-rtk-fixed", "PERCENT", "with --ntrip: pass only when at least PERCENT of the "
       "epochs since the corrections began have RTK fixed", Criterion(out.criteria.minRtkFixed, 0, 100)},
      {"--report", "DIR", "write report.json, junit.xml and report.html into DIR (made when "
       "missing), all three or none; a link at one of the names is replaced, not followed",
       [&](const std::string& v) { return !(out.reportDir = v).empty(); }},
  };
  program.options.push_back(
      {"--record", "FOLDER", "record every receiver's bytes as they arrive into FOLDER (made "
       "when missing), one recording per receiver named after its port (COM3.raw), with the "
       "time of each read and the resets sent in COM3.times; a recording replaces one of the "
       "same name. A failed write stops the recording, not the test",
       [&](const std::string& v) { return !(out.recordDir = v).empty(); }});
  // Operands are kept in the order given; an empty one is refused.
  program.operand = [&](const std::string& v) {
    if (v.empty()) return false;
    out.ports.push_back(v);
    return true;
  };
  program.notes =
      "Example: fixora-check --ttff cold:20 --duration 600 --max-ttff-p95 45 "
      "--max-cep95 5 --report out COM3 /dev/ttyUSB1. "
      "On a terminal each receiver has one progress line, redrawn in place; otherwise "
      "progress comes as plain lines. Exit status: 0 when every receiver passes every "
      "criterion, 1 when one fails or the run is interrupted (Ctrl-C, SIGTERM, SIGHUP), 2 on a bad "
      "command line or a port that cannot be opened, 3 when the report or standard output cannot "
      "be written.";
  return program;
}

// The checks run in order and the first one that fails gives the reason; those above the mode test
// apply to every mode.
std::string Contradiction(const Options& o) {
  if (o.mode == Options::Mode::List && !o.ports.empty()) return "--list takes no PORT";
  if (o.json && o.mode != Options::Mode::List) return "--json goes with --list";
  if (o.probe && o.mode != Options::Mode::Find) return "--probe goes with --find";
  if ((o.mode == Options::Mode::Firmware || o.mode == Options::Mode::Configure) && o.ports.empty())
    return "no PORT given";
  if (!o.recordDir.empty() && o.mode != Options::Mode::Test)
    return "--record goes with a test, not with --list, --find, --firmware or --configure";
  // --list, --find, --firmware and --configure need nothing more; the checks below apply to a test
  // only.
  if (o.mode != Options::Mode::Test) return {};
  if (o.ports.empty()) return "no PORT given";
  // E.g. --ttff hot:0 without --duration leaves a test with nothing to do.
  if (o.ttff.cycles == 0 && o.durationS <= 0)
    return "nothing to measure: no start cycles and no --duration";
  // Only a positive accuracy counts as given.
  if (o.ttff.accuracyMetres > 0 && !o.reference) return "--ttff-accuracy needs --reference";
  if (o.criteria.maxTtffP95 && o.ttff.cycles == 0)
    return "--max-ttff-p95 needs start cycles (--ttff)";
  StartCommand command;
  std::string why;
  // The reset is built now so that a command set that cannot make this start kind is refused
  // before any port is opened; with no cycles it is not needed.
  if (o.ttff.cycles > 0 && !BuildStartCommand(o.set, o.ttff.start, command, why)) return why;
  // An optional criterion counts as given when it holds a value.
  const bool statistics = o.criteria.minAvailability || o.criteria.maxCep95 || o.criteria.minCn0;
  if (statistics && o.durationS <= 0) return "the fix criteria need a static session (--duration)";
  const bool rtk = o.criteria.maxRtkFixTime || o.criteria.minRtkFixed;
  // Any NTRIP option away from its default, or any RTK criterion, without --ntrip is refused.
  if (o.ntrip.empty() && (rtk || !o.ntripAuthFile.empty() || o.ntripVersion != 1 || o.ntripGga > 0))
    return "the RTK options need --ntrip";
  if (!o.ntrip.empty()) {
    ntrip::Mount mount;
    if (!ntrip::ParseUrl(o.ntrip, mount, why)) {
      // When the parser's reason concerns the user or password, the reason also says where
      // credentials are taken from instead.
      if (why.find("user or password") != std::string::npos)
        why += "; give them in FIXORA_NTRIP_USER and FIXORA_NTRIP_PASSWORD or in a file named by --ntrip-auth";
      return "--ntrip: " + why;
    }
    // A caster address that parses but has no mount point is refused as well.
    if (mount.mount.empty()) return "--ntrip: no mount point (ntrip://HOST:PORT/MOUNT)";
  }
  return {};
}

bool NtripOptionsOf(const Options& o, ntrip::ClientOptions& out, std::string& why) {
  // The URL is parsed again here, into the client's own mount.
  if (!ntrip::ParseUrl(o.ntrip, out.mount, why)) return false;
  out.request.version = o.ntripVersion;
  out.ggaInterval = o.ntripGga;
  // A credentials file, when named, is the only source; the environment is read only when there is
  // none.
  if (!o.ntripAuthFile.empty()) {
    std::ifstream in(o.ntripAuthFile, std::ios::binary);
    std::string text;
    // The whole file is read as bytes.
    if (in) text.assign(std::istreambuf_iterator<char>(in), {});
    // Failure when the stream broke for a reason other than reaching the end; a file that cannot
    // be opened also lands here.
    if (!in && !in.eof()) {
      why = "cannot read " + cli::Printable(o.ntripAuthFile);
      return false;
    }
    const bool ok = ntrip::ParseCredentials(text, out.credentials, why);
    // The file's text is overwritten once parsed, so this buffer holds no password after return.
    std::fill(text.begin(), text.end(), '\0');
    // The reason names the file, never its contents.
    if (!ok) why = cli::Printable(o.ntripAuthFile) + ": " + why;
    return ok;
  }
  // Each variable is taken separately; a missing one leaves its field as it was.
  for (auto [name, slot] : {std::pair{"FIXORA_NTRIP_USER", &out.credentials.user},
                            std::pair{"FIXORA_NTRIP_PASSWORD", &out.credentials.password}}) {
    char* value = std::getenv(name);
    if (value == nullptr) continue;
    *slot = value;
    // The string is wiped in the environment's own storage before the name is removed; a second
    // call finds neither variable and sets no credentials.
    explicit_bzero(value, std::strlen(value));
    unsetenv(name);
  }
  // True even when neither variable was set.
  return true;
}

}  // namespace check
