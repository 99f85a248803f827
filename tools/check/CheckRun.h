// Runs the receivers' tests at the same time, one thread per port, and
// shows their progress: one line per receiver redrawn in place on a
// terminal, plain lines of what happened otherwise.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "check/ReceiverTest.h"
#include "measure/Report.h"

namespace check {

struct Port {
  std::string name;    // as given
  std::string device;  // what it resolved to
  int handle = -1;     // open and set to the plan's rate
};

// Tests every port with the plan until each is done or a stop signal
// (SIGINT, SIGTERM) comes; interrupted is then set. Returns each
// receiver's report in the order of ports, criteria not yet evaluated.
std::vector<measure::ReceiverReport> RunAll(const std::vector<Port>& ports, const Plan& plan,
                                            std::FILE* out, bool terminal, bool& interrupted);

// Host monotonic seconds.
double MonotonicNow();

}  // namespace check
