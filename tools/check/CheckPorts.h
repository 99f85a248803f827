// The receivers' ports: a PORT argument resolved to a device (COM names as
// the window resolves them) and opened with the chosen line rate.
#pragma once
#include <memory>
#include <string>

#include "source/ByteSource.h"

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

// A receiver to test, by any name a source can have: a COM name, a device,
// a recording (file://PATH?speed=...), a network peer.
struct OpenedSource {
  std::shared_ptr<source::ByteSource> live;  // opened; null for a recording
  std::string playback;                      // a recording's path
  double speed = 1;                          // its speed; 0 as fast as possible
  std::string describe;                      // what it resolved to
  std::string error;                         // why it cannot be read
};
OpenedSource OpenSource(const std::string& name, int baud);

}  // namespace check
