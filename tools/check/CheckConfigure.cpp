/*
 * Drives a UBX configuration run on each port in turn and prints each outcome as it arrives.
 * RunOnPort builds a ConfigRun from the settings and hands it to protocol::DriveUbxRun along with
 * a callback that prints only the outcomes not yet shown. Once the run ends, it counts the
 * outcomes other than MON-VER and prints a closing line for the port. ConfigureAll folds every
 * port's result into one exit status.
 */
#include "check/CheckConfigure.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <fstream>
#include <sstream>

#include "cli/CommandLine.h"
#include "protocol/Probe.h"
#include "ubx/UbxConfigRun.h"

namespace check {
namespace {

// One port's run to its end; true when it passed.
bool RunOnPort(const Port& port, const ubx::Settings& settings, std::FILE* out) {
  ubx::ConfigRun run(settings);
  const std::string name = cli::Printable(port.name);
  // shown counts the outcomes already printed, so each call of show prints only the new ones and a
  // repeated call prints nothing.
  std::size_t shown = 0;
  auto show = [&] {
    for (; shown < run.Outcomes().size(); ++shown) {
      const ubx::ConfigRun::Outcome& o = run.Outcomes()[shown];
      std::fprintf(out, "%s: %s: %s\n", name.c_str(), o.what.c_str(),
                   ubx::ConfigRun::ResultText(o).c_str());
    }
    std::fflush(out);
  };
  std::string why;
  if (!protocol::DriveUbxRun(port.handle, run, show, why)) {
    std::fprintf(out, "%s: FAIL: %s\n", name.c_str(), why.c_str());
    return false;
  }
  int failed = 0, commands = 0;
  for (const auto& o : run.Outcomes()) {
    // MON-VER is the version query, not a setting: a run with MON-VER answered and two settings
    // acknowledged gives commands = 2.
    if (o.what == "MON-VER") continue;
    ++commands;
    failed += o.result == ubx::ConfigRun::Result::Acknowledged ? 0 : 1;
  }
  if (run.Passed() && commands > 0)
    std::fprintf(out, "%s: done: %d of %d commands acknowledged\n", name.c_str(), commands, commands);
  else if (run.Passed())
    ;  // the version alone was asked for
  else if (commands == 0)
    std::fprintf(out, "%s: FAIL: no answer to MON-VER\n", name.c_str());
  else
    std::fprintf(out, "%s: FAIL: %d of %d commands failed\n", name.c_str(), failed, commands);
  std::fflush(out);
  return run.Passed();
}

}  // namespace

bool ReadSettingsFile(const std::string& path, ubx::Settings& settings, std::string& why) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    why = std::strerror(errno);
    return false;
  }
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) {
    why = std::strerror(errno);
    return false;
  }
  return ubx::ParseSettings(text.str(), settings, why);
}

int ConfigureAll(const std::vector<Port>& ports, const ubx::Settings& settings, std::FILE* out) {
  bool passed = true;
  // RunOnPort is called before the && so that a failed port never skips the ports after it.
  for (const Port& port : ports) passed = RunOnPort(port, settings, out) && passed;
  return passed ? 0 : 1;
}

}  // namespace check
