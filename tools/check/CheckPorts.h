// The receivers' ports: a PORT argument resolved to a device (COM names as
// the window resolves them) and opened with the chosen line rate.
#pragma once
#include <string>

namespace check {

// n for a COM name "COMn" (any case, n from 1), 0 for anything else.
int ComNumber(const std::string& port);

// The device path for a COM name ("COM3", any case) or the argument itself.
// Empty when a COM name maps to nothing.
std::string ResolvePort(const std::string& port);

// An open, configured port; handle < 0 with the reason when it cannot be.
struct OpenedPort {
  int handle = -1;
  std::string path;
  std::string error;
};
OpenedPort OpenPort(const std::string& port, int baud);

}  // namespace check
