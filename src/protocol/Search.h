// Finding a receiver on a serial device without sending it anything: the
// device is opened at each rate in turn, highest first, listened to, and
// what is heard identified.
#pragma once
#include <optional>
#include <string>

#include "protocol/Identify.h"

namespace protocol {

inline constexpr int SearchRates[] = {115200, 57600, 38400, 19200, 9600, 4800};
// Long enough for a whole sentence or frame of a 1 Hz receiver.
inline constexpr int ListenMs = 1500;

// Feeds id with what arrives on an open device during ms milliseconds.
void Listen(int fd, int ms, Identifier& id);

struct Heard {
  int rate = 0;
  Identification id;
};

struct SearchResult {
  std::optional<Heard> heard;  // the first rate at which a receiver spoke
  int openError = 0;           // errno when the device could not be opened
};

// Tries the device at every search rate until a receiver is heard; an
// NMEA receiver is listened to a little longer when one listen showed no
// output rate. The device is held for exclusive use while it is tried and
// closed after each rate. listenMs: per rate. An empty path (a COM name
// that maps to nothing) gives ENODEV.
SearchResult SearchDevice(const std::string& path, int listenMs = ListenMs);

// "COM13 /dev/ttyACM0 115200 NMEA 0183 GN GP 1 Hz".
std::string FoundLine(const std::string& comName, const std::string& device, const Heard& heard);

// What a search of the device at path came to, in one line: the found line,
// why the device would not open ("COM5 → /dev/ttyUSB0: Permission denied
// (add your user to the group dialout)"), or "COM5 /dev/ttyUSB0: no
// receiver heard at any rate".
std::string OutcomeLine(const std::string& comName, const std::string& device,
                        const std::string& path, const SearchResult& result);

}  // namespace protocol
