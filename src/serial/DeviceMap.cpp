#include "serial/DeviceMap.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "serial/DeviceInfo.h"

namespace device_map {
namespace {

std::string FixedTableEntry(int n) {
  if (n >= 1 && n <= 4) return "/dev/ttyS" + std::to_string(n - 1);
  if (n >= 5 && n <= 12) return "/dev/ttyUSB" + std::to_string(n - 5);
  if (n >= 13 && n <= 20) return "/dev/ttyACM" + std::to_string(n - 13);
  return {};
}

std::string LinkPath(int n) { return PortsDirectory() + "/com" + std::to_string(n); }

// Only a link that does not exist falls back to the fixed table: a link that
// cannot be looked at (EACCES, ELOOP, ENAMETOOLONG...) is still the user's
// choice, and opening it fails with that reason instead of opening another
// device.
bool LinkDecides(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

}  // namespace

std::string PortsDirectory() {
  if (const char* dir = std::getenv("FIXORA_PORTS_DIR"); dir && *dir) return dir;
  if (const char* cfg = std::getenv("XDG_CONFIG_HOME"); cfg && *cfg)
    return std::string(cfg) + "/fixora/ports";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.config/fixora/ports";
}

int ComNumberFromDeviceName(const char* deviceName) {
  const char* com = std::strstr(deviceName, "COM");
  if (!com) return 0;
  const char* digits = com + 3;
  if (*digits < '1' || *digits > '9') return 0;
  int n = 0;
  for (; *digits >= '0' && *digits <= '9' && n < 100000; ++digits) n = n * 10 + (*digits - '0');
  return *digits == '\0' ? n : 0;
}

std::string PathForCom(int n) {
  if (n <= 0) return {};
  const std::string link = LinkPath(n);
  if (LinkDecides(link)) return link;
  return FixedTableEntry(n);
}

std::string DescribeCom(int n) {
  if (n <= 0) return {};
  const std::string link = LinkPath(n);
  if (LinkDecides(link)) {
    char target[4096];
    const ssize_t len = readlink(link.c_str(), target, sizeof target - 1);
    if (len > 0) return std::string(target, static_cast<std::size_t>(len));
    return link;
  }
  return FixedTableEntry(n);
}

std::string ComToolTip(int n, const std::string& sysRoot) {
  const std::string device = DescribeCom(n);
  const std::string what = device_info::Describe(sysRoot, device_info::KernelName(PathForCom(n)));
  if (what.empty()) return device;
  return "COM" + std::to_string(n) + " → " + device + " — " + what;
}

}  // namespace device_map
