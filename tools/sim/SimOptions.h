// Command line of fixora-sim.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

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
  sim::Motion motion;
  int rate = 1;  // epochs per second: 1, 5 or 10
  bool help = false;
};

const char* Usage();

// args without the program name; false with a message on a bad option.
bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string& error);

}  // namespace sim
