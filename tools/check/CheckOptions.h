// Command line of fixora-check: the ports, the start cycles, the static
// session and the pass criteria.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "measure/Report.h"
#include "measure/Statistics.h"
#include "measure/Ttff.h"
#include "ntrip/NtripClient.h"
#include "receiver/StartCommands.h"

namespace check {

struct Options {
  int baud = 4800;
  CommandSet set = BuildCommandSet();  // the resets' command set
  measure::TtffOptions ttff = [] {  // cold:1 to a 3D fix, 120 s each
    measure::TtffOptions t;
    t.timeoutSeconds = 120;
    return t;
  }();
  double durationS = 0;
  std::optional<measure::Geodetic> reference;
  measure::Criteria criteria;
  std::string reportDir;  // empty: no report files
  std::string recordDir;  // empty: no recordings
  std::vector<std::string> ports;
  // --list, --find, --firmware and --configure run instead of a test.
  enum class Mode { Test, List, Find, Firmware, Configure } mode = Mode::Test;
  std::string configureFile;  // --configure's settings
  bool probe = false;         // --find polls what it finds
  bool json = false;
  // RTK corrections: the caster's address as given (checked by
  // Contradiction), the credentials' file, the request's version and the
  // GGA interval. The credentials never come from the command line.
  std::string ntrip;
  std::string ntripAuthFile;
  int ntripVersion = 1;
  double ntripGga = 0;
};

// The NTRIP client's options for the run: the address, and the credentials
// from FIXORA_NTRIP_USER / FIXORA_NTRIP_PASSWORD or the --ntrip-auth file
// (one line user:password). False with a reason that shows no secret.
// The variables are wiped where they lie and removed, so that the
// process's environment (ps e, /proc/PID/environ) no longer holds them:
// call it once.
bool NtripOptionsOf(const Options& o, ntrip::ClientOptions& out, std::string& why);

// "LAT,LON,ALT" in decimal degrees and metres.
bool ParsePosition(const std::string& text, measure::Geodetic& out);
// "cold", "warm:5", "hot:0" (no cycles).
bool ParseCycles(const std::string& text, StartKind& start, int& cycles);

cli::Program CommandLine(Options& out);

// What the options leave to check after parsing: empty when they make a run,
// else the reason on one line.
std::string Contradiction(const Options& o);

}  // namespace check
