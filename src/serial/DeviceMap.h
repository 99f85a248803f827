// Maps COM names to Linux devices: a link "comN" in the port-map directory
// wins; without one, a fixed table covers COM1-COM20.
#pragma once
#include <string>

namespace device_map {

// $FIXORA_PORTS_DIR, else $XDG_CONFIG_HOME/fixora/ports, else
// ~/.config/fixora/ports.
std::string PortsDirectory();

// COM number (1-based) from a device name such as "\\.\COM12"; 0 if none.
int ComNumberFromDeviceName(const char* deviceName);

// Path to open for COM number n: the link in the port-map directory unless
// it does not exist (ENOENT), else the fixed table entry; empty when nothing
// maps.
std::string PathForCom(int comNumber);

// What COM number n resolves to, for display: the link's target, the fixed
// table entry, or empty.
std::string DescribeCom(int comNumber);

// The device, and when sysfs (under sysRoot) knows what it is, the whole
// story: "COM13 → /dev/ttyACM0 — u-blox GNSS receiver (1546:01a8)".
std::string ComToolTip(int comNumber, const std::string& sysRoot = "/sys");

}  // namespace device_map
