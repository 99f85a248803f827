// fixora-check --configure and --firmware: a u-blox receiver on each port is
// asked for its version (MON-VER) and, with --configure, given the settings
// of a file, one command after another, each outcome printed as it comes.
#pragma once
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "check/CheckRun.h"
#include "ubx/UbxConfig.h"
#include "ubx/UbxConfigRun.h"

namespace check {

// Runs the settings on every port in turn (empty settings: the version
// only), printing "PORT: COMMAND: OUTCOME" lines and a last line per port.
// Exit status: 0 when every port answered and acknowledged everything, 1
// otherwise.
int ConfigureAll(const std::vector<Port>& ports, const ubx::Settings& settings, std::FILE* out);

// Reads a settings file; false with why (the file's own fault, or its line).
bool ReadSettingsFile(const std::string& path, ubx::Settings& settings, std::string& why);

}  // namespace check
