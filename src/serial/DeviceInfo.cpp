#include "serial/DeviceInfo.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace device_info {
namespace fs = std::filesystem;
namespace {

// The first line of a small sysfs file, without its line end.
std::string ReadLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

// The USB device above a tty's device folder: the nearest one with idVendor.
fs::path UsbDeviceOf(const fs::path& sysRoot, const fs::path& ttyDevice) {
  std::error_code ec;
  fs::path p = fs::canonical(ttyDevice, ec);
  const fs::path root = fs::canonical(sysRoot, ec);
  if (p.empty() || root.empty()) return {};
  for (; p != root && p.has_relative_path() && p.string().starts_with(root.string());
       p = p.parent_path())
    if (fs::exists(p / "idVendor", ec)) return p;
  return {};
}

std::string FirstWord(const std::string& text) { return text.substr(0, text.find(' ')); }

std::string DescribeUsb(const fs::path& usb) {
  const std::string maker = ReadLine(usb / "manufacturer");
  const std::string product = ReadLine(usb / "product");
  std::string text = product;
  // "u-blox AG - www.u-blox.com" adds nothing to "u-blox GNSS receiver".
  if (!maker.empty() && product.find(FirstWord(maker)) == std::string::npos)
    text = product.empty() ? maker : maker + " " + product;
  const std::string ids = ReadLine(usb / "idVendor") + ":" + ReadLine(usb / "idProduct");
  text += (text.empty() ? "(" : " (") + ids + ")";
  if (const std::string serial = ReadLine(usb / "serial"); !serial.empty())
    text += ", serial " + serial;
  return text;
}

bool IsSerialName(const std::string& name) {
  for (const char* prefix : {"ttyUSB", "ttyACM", "ttyS"})
    if (name.starts_with(prefix) && name.size() > std::char_traits<char>::length(prefix))
      return true;
  return false;
}

// A ttyS without a UART reports type 0 (unknown port).
bool HasHardware(const fs::path& ttyClass) {
  std::error_code ec;
  if (!fs::exists(ttyClass / "device", ec)) return false;
  const std::string type = ReadLine(ttyClass / "type");
  return type.empty() || type != "0";
}

// Natural order: ttyS2 before ttyS10.
bool NameLess(const std::string& a, const std::string& b) {
  const auto split = [](const std::string& s) {
    const std::size_t d = s.find_first_of("0123456789");
    return std::pair{s.substr(0, d), d == std::string::npos ? -1L : std::stol(s.substr(d))};
  };
  return split(a) < split(b);
}

}  // namespace

std::string KernelName(const std::string& devicePath) {
  std::error_code ec;
  const fs::path real = fs::canonical(devicePath, ec);
  return ec ? std::string() : real.filename().string();
}

std::string Describe(const std::string& sysRoot, const std::string& ttyName) {
  if (ttyName.empty() || ttyName.find('/') != std::string::npos) return {};
  const fs::path device = fs::path(sysRoot) / "class" / "tty" / ttyName / "device";
  std::error_code ec;
  if (!fs::exists(device, ec)) return {};
  if (const fs::path usb = UsbDeviceOf(sysRoot, device); !usb.empty()) return DescribeUsb(usb);
  const fs::path driver = fs::read_symlink(device / "driver", ec);
  return ec ? std::string() : driver.filename().string();
}

std::vector<SerialDevice> ListSerialDevices(const std::string& sysRoot,
                                            const std::string& devRoot) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(fs::path(sysRoot) / "class" / "tty", ec)) {
    const std::string name = entry.path().filename().string();
    if (IsSerialName(name) && (!name.starts_with("ttyS") || HasHardware(entry.path())))
      names.push_back(name);
  }
  std::sort(names.begin(), names.end(), NameLess);

  std::vector<SerialDevice> devices;
  for (const std::string& name : names)
    devices.push_back({(fs::path(devRoot) / name).string(), {}, Describe(sysRoot, name)});
  for (const auto& link : fs::directory_iterator(fs::path(devRoot) / "serial" / "by-id", ec)) {
    const std::string name = KernelName(link.path().string());
    for (SerialDevice& d : devices)
      if (fs::path(d.path).filename() == name) d.byId.push_back(link.path().string());
  }
  for (SerialDevice& d : devices) std::sort(d.byId.begin(), d.byId.end());
  return devices;
}

}  // namespace device_info
