/*
 * Opens a serial device through posix_serial with 8-bit settings at the chosen baud, and gives its
 * bytes to the caller without blocking. Read returns 0 both when nothing is waiting and when the
 * port has failed; after a failure error_ holds the reason and the port is closed. When opening
 * fails, OpenRefusal probes the path again to say why.
 */
#include "source/SerialSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "serial/PosixSerial.h"

namespace source {

// Chooses a reason for the refusal: a stat error, something other than a character device, or
// EBUSY on a second open. If that open succeeds and the path is a tty, the refusal is put down to
// another program holding the port.
std::string OpenRefusal(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISCHR(st.st_mode)) return "not a serial device";
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == EBUSY ? "in use by another program" : std::strerror(errno);
  const bool tty = isatty(fd);
  close(fd);
  return tty ? "in use by another program" : "not a serial device";
}

bool SerialSource::Open() {
  Close();
  error_.clear();
  const int fd = posix_serial::OpenDevice(path_.c_str());
  if (fd == posix_serial::InvalidHandle) {
    error_ = OpenRefusal(path_);
    return false;
  }
  SerialLineSettings settings;
  settings.BaudRate = static_cast<uint32_t>(baud_);
  settings.ByteSize = 8;
  if (baud_ <= 0 || !posix_serial::ApplySettings(fd, settings)) {
    posix_serial::CloseDevice(fd);
    error_ = "the device refuses " + std::to_string(baud_) + " bit/s";
    return false;
  }
  // Drops bytes queued before the open, so the first Read returns only newly arrived data.
  posix_serial::DiscardInput(fd);
  fd_ = fd;
  return true;
}

void SerialSource::Close() {
  if (fd_ < 0) return;
  posix_serial::CloseDevice(fd_);
  fd_ = -1;
}

std::size_t SerialSource::Read(uint8_t* buffer, std::size_t max) {
  while (fd_ >= 0 && max > 0) {
    const ssize_t n = read(fd_, buffer, max);
    if (n > 0) return static_cast<std::size_t>(n);
    // A raw tty reads 0 bytes when nothing waits; a port that has gone
    // says so with an error.
    if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    if (errno == EINTR) continue;
    error_ = std::string("the port failed: ") + std::strerror(errno);
    // Closing sets fd_ to -1, which ends the loop, so a failed port also returns 0.
    Close();
  }
  return 0;
}

bool SerialSource::Write(const uint8_t* bytes, std::size_t count) {
  uint32_t written = 0;
  if (fd_ >= 0 && posix_serial::WriteAll(fd_, bytes, count, written)) return true;
  error_ = fd_ < 0 ? "the port is closed" : std::strerror(errno);
  return false;
}

bool SerialSource::WaitSent(int timeoutMs) {
  return fd_ >= 0 && posix_serial::DrainOutput(fd_, timeoutMs);
}

}  // namespace source
