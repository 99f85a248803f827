// Runs the receivers' tests at the same time, one thread per port, and
// shows their progress: one line per receiver redrawn in place on a
// terminal, plain lines of what happened otherwise.
#pragma once
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "check/ReceiverTest.h"
#include "measure/Report.h"
#include "source/ByteSource.h"

namespace check {

struct Port {
  std::string name;    // as given
  std::string device;  // what it resolved to
  int handle = -1;     // a serial port open at the plan's rate (--firmware, --configure)
  std::shared_ptr<source::ByteSource> source;  // or a source, open, to test
  std::string playback;  // or a recording to test as it was recorded
  double speed = 1;      // its speed: times the recorded pace, 0 as fast as possible
  std::string recordPath;  // where to record what is read; empty: nowhere
};

// Tests every port with the plan until each is done or a stop signal
// (SIGINT, SIGTERM) comes; interrupted is then set. Returns each
// receiver's report in the order of ports, criteria not yet evaluated.
// A recording is tested on its own clock: its reads come at their recorded
// times (paced by its speed), its recorded resets stand for the resets the
// plan asks for, so its TTFFs and statistics are those of the recorded run.
std::vector<measure::ReceiverReport> RunAll(const std::vector<Port>& ports, const Plan& plan,
                                            std::FILE* out, bool terminal, bool& interrupted);

// Host monotonic seconds.
double MonotonicNow();

}  // namespace check
