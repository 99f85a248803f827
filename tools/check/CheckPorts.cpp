/*
 * Resolves PORT arguments to devices and opens them. ComNumber recognises a "COM" prefix in any
 * case and leaves the number to device_map; ResolvePort maps through it. OpenPort opens a serial
 * device at a given rate and empties its input, as the search's probe needs. OpenSource takes any
 * address a test can use: a recording is opened only to report errors now, and any other source is
 * opened fully and kept.
 */
#include "check/CheckPorts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "serial/DeviceMap.h"
#include "serial/PosixSerial.h"
#include "source/Address.h"
#include "source/Recording.h"
#include "source/SerialSource.h"
#include "source/Sources.h"

namespace check {

int ComNumber(const std::string& port) {
  // The shortest name that can carry a number is "COM" and one character.
  if (port.size() < 4) return 0;
  for (int i = 0; i < 3; ++i)
    if (std::toupper(static_cast<unsigned char>(port[static_cast<std::size_t>(i)])) != "COM"[i])
      return 0;
  // Only the prefix is upper-cased, so "com3" and "Com3" both become "COM3"; device_map decides
  // whether the rest is a valid number.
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
  // A COM name with no device mapped to it resolves to an empty path.
  if (out.path.empty()) {
    out.error = "no device is mapped to this COM name";
    return out;
  }
  const int fd = posix_serial::OpenDevice(out.path.c_str());
  if (fd == posix_serial::InvalidHandle) {
    out.error = source::OpenRefusal(out.path);
    return out;
  }
  SerialLineSettings settings;
  // Only the rate and the byte size are set here; every other setting keeps SerialLineSettings'
  // default.
  settings.BaudRate = static_cast<uint32_t>(baud);
  settings.ByteSize = 8;
  if (!posix_serial::ApplySettings(fd, settings)) {
    // Closed on failure so that handle stays -1.
    posix_serial::CloseDevice(fd);
    out.error = "the device refuses " + std::to_string(baud) + " bit/s";
    return out;
  }
  // Bytes that arrived before the port was opened are dropped, so reads start with fresh data.
  posix_serial::DiscardInput(fd);
  out.handle = fd;
  return out;
}

OpenedSource OpenSource(const std::string& name, int baud) {
  OpenedSource out;
  source::Address address;
  if (!source::ParseAddress(name, address, out.error)) return out;
  if (address.kind == source::Kind::File) {
    // Read by the test itself, on the recording's clock: opened here only
    // to say now what stands in the way.
    source::RecordingReader reader;
    // The reader is local and goes out of scope on return; the test opens the recording again
    // itself.
    if (!reader.Open(address.path, baud, out.error)) return out;
    out.playback = address.path;
    out.speed = address.speed;
    out.describe = address.path;
    return out;
  }
  std::unique_ptr<source::ByteSource> made = source::MakeSource(address, baud, out.error);
  if (!made) return out;
  out.describe = made->Describe();
  if (!made->Open() || !source::WaitOpened(*made)) {  // a network peer reached, or why not
    out.error = made->Error();
    return out;
  }
  // Only a fully opened source is kept; on any error live stays null and error says why.
  out.live = std::move(made);
  return out;
}

}  // namespace check
