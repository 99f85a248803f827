#include "check/CheckPorts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "serial/DeviceMap.h"
#include "serial/PosixSerial.h"

namespace check {
namespace {

// Why a device that the serial layer refused cannot be opened.
std::string Reason(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISCHR(st.st_mode)) return "not a serial device";
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == EBUSY ? "in use by another program" : std::strerror(errno);
  const bool tty = isatty(fd);
  close(fd);
  return tty ? "in use by another program" : "not a serial device";
}

}  // namespace

int ComNumber(const std::string& port) {
  if (port.size() < 4) return 0;
  for (int i = 0; i < 3; ++i)
    if (std::toupper(static_cast<unsigned char>(port[static_cast<std::size_t>(i)])) != "COM"[i])
      return 0;
  const std::string upper = "COM" + port.substr(3);
  return device_map::ComNumberFromDeviceName(upper.c_str());
}

std::string ResolvePort(const std::string& port) {
  const int com = ComNumber(port);
  return com > 0 ? device_map::PathForCom(com) : port;
}

OpenedPort OpenPort(const std::string& port, int baud) {
  OpenedPort out;
  out.path = ResolvePort(port);
  if (out.path.empty()) {
    out.error = "no device is mapped to this COM name";
    return out;
  }
  const int fd = posix_serial::OpenDevice(out.path.c_str());
  if (fd == posix_serial::InvalidHandle) {
    out.error = Reason(out.path);
    return out;
  }
  SerialLineSettings settings;
  settings.BaudRate = static_cast<uint32_t>(baud);
  settings.ByteSize = 8;
  if (!posix_serial::ApplySettings(fd, settings)) {
    posix_serial::CloseDevice(fd);
    out.error = "the device refuses " + std::to_string(baud) + " bit/s";
    return out;
  }
  posix_serial::DiscardInput(fd);
  out.handle = fd;
  return out;
}

}  // namespace check
