// Command line of fixora-sim: the options and the table that parses them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "sim/SimBinary.h"
#include "sim/SimCommands.h"
#include "sim/SimScenario.h"

namespace sim {

struct Options {
  std::string portsDir;  // empty: the directory Fixora resolves
  int com = 1;
  int baud = 4800;
  CommandSet set = CommandSet::Sirf;
  std::string replay;
  std::string capture;
  uint64_t seed = 1;
  double acquireFactor = 1.0;
  double rtkFactor = 1.0;
  Motion motion;
  int rate = 1;  // epochs per second: 1, 5 or 10
  Gnss gnss = Gnss::Multi;
  Protocol protocol = Protocol::Nmea;
  double ubxProtocol = 27.31;
};

// The option table, writing into out.
cli::Program CommandLine(Options& out);

// args without the program name; false with a one-line message on a bad
// command line (and on --help or --version, which the program handles).
bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string& error);

}  // namespace sim
