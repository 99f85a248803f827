// The names a user gives for a receiver: COM names, device paths and
// source URLs (file://, tcp://, udp://, gpsd://), parsed into an address;
// a name that cannot be read gets a one-line reason.
#pragma once
#include <string>
#include <string_view>

namespace source {

enum class Kind { Com, Device, File, Tcp, Udp, Gpsd };

struct Address {
  Kind kind = Kind::Device;
  int com = 0;          // Com: n of "COMn"
  std::string path;     // Device, File
  std::string host;     // Tcp, Gpsd; Udp: the address to listen on, empty for any
  int port = 0;         // Tcp, Udp, Gpsd
  double speed = 1.0;   // File: times real time; 0 as fast as possible
};

constexpr int kGpsdPort = 2947;
constexpr double kMaxSpeed = 10000;  // a larger factor is "max"

// "COM3" (any case, from COM1), "/dev/ttyUSB0" or any other name without
// "://" (a device path), "file://PATH[?speed=N|max]", "tcp://HOST:PORT",
// "udp://[HOST]:PORT", "gpsd://HOST[:PORT]"; HOST may be "[v6 address]".
// False with error on one line when text is none of these.
bool ParseAddress(std::string_view text, Address& out, std::string& error);

// The URL scheme ("file://") or "COM"/"device" of a kind, for messages.
const char* KindName(Kind kind);

}  // namespace source
