// What a serial device is, read from sysfs (USB maker, product, IDs and
// serial number, or the driver), and which serial devices a machine has.
// Every function takes the sysfs and /dev roots, so tests can build a
// small fake tree in a temporary folder.
#pragma once
#include <string>
#include <vector>

namespace device_info {

// The kernel's name of a device path after following links:
// "/dev/serial/by-id/usb-...-if00" -> "ttyACM0"; empty when it does not
// resolve.
std::string KernelName(const std::string& devicePath);

// "u-blox GNSS receiver (1546:01a8)", "Prolific Technology Inc. USB-Serial
// Controller (067b:2303), serial 0042", or the driver ("serial8250");
// empty when sysfs knows nothing of the tty.
std::string Describe(const std::string& sysRoot, const std::string& ttyName);

struct SerialDevice {
  std::string path;                 // "/dev/ttyACM0"
  std::vector<std::string> byId;    // links in /dev/serial/by-id that lead to it
  std::string description;
};

// ttyUSB*, ttyACM* and the ttyS* that have a UART, in name order.
std::vector<SerialDevice> ListSerialDevices(const std::string& sysRoot,
                                            const std::string& devRoot);

}  // namespace device_info
