// What the receive path reads a receiver through: a serial port, a
// recording played back, a network peer. One stream of bytes, read without
// waiting; written to where the source allows it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace source {

class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // Opens (or opens again after Close); false with Error() saying why.
  virtual bool Open() = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // True while an Open() goes on without the caller (a host being looked
  // up, a connection being made): Read moves it on, and it ends open, or
  // closed with Error() saying why as a failed Open() would.
  virtual bool Opening() const { return false; }

  // Up to max bytes that are already waiting, without waiting for more; 0
  // when none wait (max 0 only moves an opening on). A source that fails
  // closes itself, says why in Error() and returns 0.
  virtual std::size_t Read(uint8_t* buffer, std::size_t max) = 0;

  // Sends all count bytes to the receiver; false when the source cannot be
  // written to or the write failed (Error() says which).
  virtual bool Write(const uint8_t* bytes, std::size_t count) {
    (void)bytes;
    (void)count;
    error_ = "this source cannot be written to";
    return false;
  }
  virtual bool Writable() const { return false; }
  // Waits, at most timeoutMs, until what was written has left the host (a
  // UART's queue); true when it has or the source has nothing to wait for.
  virtual bool WaitSent(int timeoutMs) {
    (void)timeoutMs;
    return IsOpen();
  }

  // The last failure, one line; empty when none.
  const std::string& Error() const { return error_; }
  // What the source is, for lists and reports: "/dev/ttyUSB0",
  // "file://field.raw (2x)".
  virtual std::string Describe() const = 0;
  // A change a user should see in the list ("end of the recording",
  // "reconnecting in 4 s"), once; empty when nothing happened.
  virtual std::string TakeNotice() { return {}; }

  // For a reader that sleeps in poll(2): the descriptor that becomes
  // readable when bytes wait, or -1 when there is none at the moment.
  virtual int PollFd() const { return -1; }
  // When Read should be called again even though PollFd says nothing (the
  // next bytes of a playback, a reconnection), on the host's monotonic
  // clock in seconds; infinity when only PollFd can bring anything.
  virtual double WakeAt(double now) const {
    (void)now;
    return std::numeric_limits<double>::infinity();
  }

 protected:
  std::string error_;
};

}  // namespace source
