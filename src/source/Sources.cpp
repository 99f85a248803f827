/*
 * Builds the unopened source for an address by finding its kind in a table of makers, and lets a
 * caller that may block wait out a source's opening. WaitOpened moves the opening on only through
 * Read calls, sleeping between them as the source's PollFd and WakeAt ask.
 */
#include "source/Sources.h"

#include <poll.h>

#include <algorithm>
#include <cmath>

#include "serial/DeviceMap.h"
#include "source/Playback.h"
#include "source/SerialSource.h"
#include "source/TcpSource.h"
#include "source/UdpSource.h"

namespace source {
namespace {

using Maker = std::unique_ptr<ByteSource> (*)(const Address&, int baud, std::string& error);

std::unique_ptr<ByteSource> MakeSerial(const Address& a, int baud, std::string& error) {
  // A COM name goes through the device map; a device address uses its path as given.
  const std::string path = a.kind == Kind::Com ? device_map::PathForCom(a.com) : a.path;
  if (path.empty()) {
    error = "no device is mapped to this COM name";
    return nullptr;
  }
  return std::make_unique<SerialSource>(path, baud);
}

std::unique_ptr<ByteSource> MakePlayback(const Address& a, int baud, std::string&) {
  return std::make_unique<PlaybackSource>(a.path, a.speed, baud);
}

std::unique_ptr<ByteSource> MakeTcp(const Address& a, int, std::string&) {
  return std::make_unique<TcpSource>(a.host, a.port);
}

std::unique_ptr<ByteSource> MakeUdp(const Address& a, int, std::string&) {
  return std::make_unique<UdpSource>(a.host, a.port);
}

std::unique_ptr<ByteSource> MakeGpsd(const Address& a, int, std::string&) {
  return std::make_unique<TcpSource>(a.host, a.port, TcpSource::Mode::Gpsd);
}

// The first row whose kind matches wins; a kind without a row gets the error in MakeSource.
constexpr struct {
  Kind kind;
  Maker make;
} kMakers[] = {
    {Kind::Com, MakeSerial},  {Kind::Device, MakeSerial}, {Kind::File, MakePlayback},
    {Kind::Tcp, MakeTcp},     {Kind::Udp, MakeUdp},       {Kind::Gpsd, MakeGpsd},
};

}  // namespace

std::unique_ptr<ByteSource> MakeSource(const Address& address, int baud, std::string& error) {
  for (const auto& row : kMakers)
    if (row.kind == address.kind) return row.make(address, baud, error);
  error = "this kind of source cannot be read";
  return nullptr;
}

bool WaitOpened(ByteSource& source) {
  constexpr double kLongestSleep = 0.05;
  while (source.IsOpen() && source.Opening()) {
    const double now = MonotonicNow();
    // The sleep ends at the source's next wake-up but never lasts over 50 ms: an infinite WakeAt
    // gives 50 ms, one already past gives 0.
    const double sleep = std::clamp(source.WakeAt(now) - now, 0.0, kLongestSleep);
    pollfd p{source.PollFd(), POLLIN, 0};
    // With no descriptor, poll watches nothing and only sleeps; ceil turns 0.0301 s into 31 ms, so
    // the wait does not end early.
    poll(&p, p.fd < 0 ? 0 : 1, static_cast<int>(std::ceil(sleep * 1000)));
    uint8_t none[1];
    // A zero-length Read moves the opening on, since the TCP and UDP sources advance their look-up
    // or connect before they check max.
    source.Read(none, 0);
  }
  return source.IsOpen();
}

}  // namespace source
