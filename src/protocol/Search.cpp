#include "protocol/Search.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "serial/LineSettings.h"
#include "serial/LinkAdvice.h"
#include "serial/PosixSerial.h"

namespace protocol {
namespace {

using Clock = std::chrono::steady_clock;
constexpr useconds_t kSettleUs = 100000;

// Opens the device at the rate in 8N1 with no flow control; -1 and errno
// when it cannot be opened or set.
int OpenAt(const std::string& path, int rate) {
  const int fd = posix_serial::OpenDevice(path.c_str());
  if (fd == posix_serial::InvalidHandle) return -1;
  SerialLineSettings settings;
  settings.BaudRate = static_cast<uint32_t>(rate);
  settings.ByteSize = 8;
  if (!posix_serial::ApplySettings(fd, settings)) {
    posix_serial::CloseDevice(fd);
    errno = EINVAL;
    return -1;
  }
  posix_serial::DiscardInput(fd);  // bytes sent at another rate, or long ago
  return fd;
}

}  // namespace

void Listen(int fd, int ms, Identifier& id) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  uint8_t buffer[4096];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return;
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) return;
    if (ready <= 0) continue;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return;  // the device went away
    const uint32_t n = posix_serial::ReadWaiting(fd, buffer, sizeof buffer);
    id.Feed(buffer, n);
  }
}

SearchResult SearchDevice(const std::string& path, int listenMs) {
  SearchResult result;
  if (path.empty()) {
    result.openError = ENODEV;
    return result;
  }
  for (const int rate : SearchRates) {
    const int fd = OpenAt(path, rate);
    if (fd < 0) {
      result.openError = errno;
      return result;
    }
    // What arrived before the line ran at this rate is not what it hears:
    // let the line settle, then start from an empty queue.
    usleep(kSettleUs);
    tcflush(fd, TCIFLUSH);
    Identifier id;
    Listen(fd, listenMs, id);
    if (id.Result().Found() && id.Result().Frames(Kind::Nmea) > 0 && id.Result().rateHz == 0)
      Listen(fd, listenMs, id);
    posix_serial::CloseDevice(fd);
    if (id.Result().Found()) {
      result.heard = Heard{rate, id.Result()};
      return result;
    }
  }
  return result;
}

std::string FoundLine(const std::string& comName, const std::string& device, const Heard& heard) {
  return comName + " " + device + " " + std::to_string(heard.rate) + " " + heard.id.Describe();
}

std::string OutcomeLine(const std::string& comName, const std::string& device,
                        const std::string& path, const SearchResult& result) {
  if (result.heard) return FoundLine(comName, device, *result.heard);
  if (result.openError != 0)
    return link_advice::OpenFailure(comName, device, result.openError,
                                    link_advice::OwningGroup(path));
  return comName + " " + device + ": no receiver heard at any rate";
}

}  // namespace protocol
