// fixora-check --list and --find: the machine's serial devices with the COM
// names that reach them, and the receivers found on them by listening at
// every rate.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "serial/DeviceInfo.h"

namespace check {

struct ListedDevice {
  device_info::SerialDevice device;
  std::vector<std::string> comNames;  // "COM13", fixed table or port-map link
};

// The serial devices under sysRoot and devRoot, and whatever the port-map
// links lead to besides (a simulated receiver's pty, say).
std::vector<ListedDevice> ListDevices(const std::string& sysRoot = "/sys",
                                      const std::string& devRoot = "/dev");
// "COM13 → /dev/ttyACM0 — u-blox GNSS receiver (1546:01a8)"; the by-id
// links follow in brackets.
std::string ListLine(const ListedDevice& d);
std::string ListJson(const std::vector<ListedDevice>& devices);

// Searches the ports (COM names or device paths; every COM name that leads
// to a device when none are given) in parallel and prints one line per
// receiver found to out, and why a named port could not be tried to err.
// With probe, each receiver found is then polled for UBX MON-VER at its
// rate and the line ends in "; u-blox SOFTWARE, protocol VERSION" or "; no
// answer to MON-VER"; without it nothing is ever sent.
// Returns 0 when a receiver was found, 1 otherwise.
int Find(const std::vector<std::string>& ports, std::FILE* out, std::FILE* err,
         int listenMs, bool probe = false);

}  // namespace check
