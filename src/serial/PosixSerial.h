// Thin POSIX termios layer under the port table: open, configure, query,
// read, write and close a tty device. Every call reports success as a bool.
#pragma once
#include <cstddef>
#include <cstdint>

#include "serial/LineSettings.h"

namespace posix_serial {

constexpr int InvalidHandle = -1;

// Opens the device read/write, non-blocking, without becoming its
// controlling tty, for exclusive use (TIOCEXCL and an advisory flock).
// Returns InvalidHandle when the device is absent, not a tty or held, with
// errno telling which (ENOTTY not a tty, EBUSY held).
int OpenDevice(const char* path);
void CloseDevice(int fd);

// Applies the record (raw mode, receiver on, modem lines ignored) and
// clears DTR/RTS where the device has modem lines. False when the rate is
// not supported or the device refuses the settings.
bool ApplySettings(int fd, const SerialLineSettings& settings);
// Fills the record from the device's actual settings.
bool ReadSettings(int fd, SerialLineSettings& settings);

// Bytes waiting in the receive queue; false when the device has gone
// (hang-up, I/O error) or the handle is not open.
bool QueryStatus(int fd, SerialQueueStatus& status, uint32_t& errors);
// Reads up to count bytes that are already waiting; returns bytes read.
uint32_t ReadWaiting(int fd, uint8_t* buffer, uint32_t count);
// Writes all bytes, waiting for the output to drain; false on failure.
bool WriteAll(int fd, const uint8_t* bytes, std::size_t count, uint32_t& written);

// Waits until what was written has left the port: the driver's output
// queue empty (at most timeoutMs, so that a line held by flow control
// cannot hold the caller), then tcdrain for the last bytes in the UART.
// True when it drained; a handle that is no terminal has nothing to wait for.
bool DrainOutput(int fd, int timeoutMs);

// Maps a rate in bit/s to the termios speed; false when unsupported.
bool SpeedFromBaud(uint32_t baud, unsigned& speed);
uint32_t BaudFromSpeed(unsigned speed);

}  // namespace posix_serial
