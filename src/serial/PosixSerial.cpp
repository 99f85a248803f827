#include "serial/PosixSerial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace posix_serial {
namespace {

struct SpeedEntry {
  uint32_t baud;
  speed_t speed;
};

constexpr SpeedEntry kSpeeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},
    {150, B150},       {200, B200},       {300, B300},       {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

// Where the device has modem lines, drop DTR and RTS as the record asks;
// a pty has none and answers ENOTTY or EINVAL, which is not an error.
void ApplyModemLines(int fd, const SerialLineSettings& s) {
  int clear = 0, set = 0;
  (s.DtrControl ? set : clear) |= TIOCM_DTR;
  (s.RtsControl ? set : clear) |= TIOCM_RTS;
  if (clear) ioctl(fd, TIOCMBIC, &clear);
  if (set) ioctl(fd, TIOCMBIS, &set);
}

}  // namespace

bool SpeedFromBaud(uint32_t baud, unsigned& speed) {
  for (const auto& e : kSpeeds)
    if (e.baud == baud) {
      speed = e.speed;
      return true;
    }
  return false;
}

uint32_t BaudFromSpeed(unsigned speed) {
  for (const auto& e : kSpeeds)
    if (e.speed == speed) return e.baud;
  return 0;
}

int OpenDevice(const char* path) {
  const int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return InvalidHandle;
  termios probe{};
  // Not a tty, or held by someone else (root ignores TIOCEXCL, so the
  // advisory lock is what keeps two of us apart).
  int error = 0;
  if (!isatty(fd) || tcgetattr(fd, &probe) != 0) error = ENOTTY;
  else if (flock(fd, LOCK_EX | LOCK_NB) != 0) error = EBUSY;
  else if (ioctl(fd, TIOCEXCL) != 0) error = errno;
  if (error != 0) {
    close(fd);
    errno = error;
    return InvalidHandle;
  }
  return fd;
}

void CloseDevice(int fd) {
  if (fd == InvalidHandle) return;
  ioctl(fd, TIOCNXCL);
  flock(fd, LOCK_UN);
  close(fd);
}

bool ApplySettings(int fd, const SerialLineSettings& s) {
  speed_t speed;
  if (!SpeedFromBaud(s.BaudRate, speed)) return false;
  termios t{};
  if (tcgetattr(fd, &t) != 0) return false;
  cfmakeraw(&t);
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL);
  switch (s.ByteSize) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
  }
  if (s.Parity == 1) t.c_cflag |= PARENB | PARODD;
  if (s.Parity == 2) t.c_cflag |= PARENB;
  if (s.StopBits == 2) t.c_cflag |= CSTOPB;
  if (s.OutxCtsFlow) t.c_cflag |= CRTSCTS;
  t.c_cflag |= CREAD | CLOCAL;
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  if (s.OutX) t.c_iflag |= IXON;
  if (s.InX) t.c_iflag |= IXOFF;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (cfsetispeed(&t, speed) != 0 || cfsetospeed(&t, speed) != 0) return false;
  if (tcsetattr(fd, TCSANOW, &t) != 0) return false;
  ApplyModemLines(fd, s);
  return true;
}

bool ReadSettings(int fd, SerialLineSettings& s) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return false;
  s.BaudRate = BaudFromSpeed(cfgetospeed(&t));
  switch (t.c_cflag & CSIZE) {
    case CS5: s.ByteSize = 5; break;
    case CS6: s.ByteSize = 6; break;
    case CS7: s.ByteSize = 7; break;
    default: s.ByteSize = 8; break;
  }
  s.Parity = (t.c_cflag & PARENB) ? ((t.c_cflag & PARODD) ? 1 : 2) : 0;
  s.StopBits = (t.c_cflag & CSTOPB) ? 2 : 0;
  s.OutxCtsFlow = (t.c_cflag & CRTSCTS) ? 1 : 0;
  s.OutX = (t.c_iflag & IXON) ? 1 : 0;
  s.InX = (t.c_iflag & IXOFF) ? 1 : 0;
  int lines = 0;
  if (ioctl(fd, TIOCMGET, &lines) == 0) {
    s.DtrControl = (lines & TIOCM_DTR) ? 1 : 0;
    s.RtsControl = (lines & TIOCM_RTS) ? 1 : 0;
  }
  return true;
}

bool QueryStatus(int fd, SerialQueueStatus& status, uint32_t& errors) {
  errors = 0;
  if (fd == InvalidHandle) return false;
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 0) < 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL))) return false;
  int waiting = 0, queued = 0;
  if (ioctl(fd, FIONREAD, &waiting) != 0) return false;
  if (ioctl(fd, TIOCOUTQ, &queued) != 0) queued = 0;
  status.InQueue = waiting > 0 ? static_cast<uint32_t>(waiting) : 0;
  status.OutQueue = queued > 0 ? static_cast<uint32_t>(queued) : 0;
  return true;
}

uint32_t ReadWaiting(int fd, uint8_t* buffer, uint32_t count) {
  uint32_t got = 0;
  while (got < count) {
    const ssize_t r = read(fd, buffer + got, count - got);
    if (r > 0) {
      got += static_cast<uint32_t>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    break;  // 0 is no data on a tty, not end of file; EAGAIN likewise
  }
  return got;
}

bool DrainOutput(int fd, int timeoutMs) {
  constexpr int kStepMs = 2;
  for (int waited = 0;; waited += kStepMs) {
    int queued = 0;
    if (ioctl(fd, TIOCOUTQ, &queued) != 0) return errno == ENOTTY || errno == EINVAL;
    if (queued <= 0) break;
    if (waited >= timeoutMs) return false;
    poll(nullptr, 0, kStepMs);
  }
  while (tcdrain(fd) != 0)
    if (errno != EINTR) return errno == ENOTTY || errno == EINVAL;
  return true;
}

bool WriteAll(int fd, const uint8_t* bytes, std::size_t count, uint32_t& written) {
  constexpr int kWriteTimeoutMs = 5000;
  written = 0;
  std::size_t done = 0;
  while (done < count) {
    const ssize_t w = write(fd, bytes + done, count - done);
    if (w > 0) {
      done += static_cast<std::size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN) return false;
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, kWriteTimeoutMs) <= 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
      return false;
  }
  written = static_cast<uint32_t>(done);
  return true;
}

}  // namespace posix_serial
