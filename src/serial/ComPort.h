// The serial port table: 256 ports (index 0 is COM1) with their device
// names, handles, line settings and last status, and one shared receive
// buffer that every read overwrites. An index can be bound to another
// source (a recording, a network peer): its calls then go to that source.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "serial/LineSettings.h"
#include "source/ByteSource.h"

class COM_PORT {
 public:
  static constexpr int PortCount = 256;
  static constexpr uint32_t ReceiveCapacity = 4096;
  static constexpr int InvalidHandle = -1;

  char DeviceName[PortCount][17];
  int Handle[PortCount];
  SerialLineSettings LineSettings[PortCount];
  SerialQueueStatus QueueStatus[PortCount];
  uint32_t BytesRead[PortCount];
  uint32_t LineErrors[PortCount];
  uint32_t BytesWritten[PortCount];
  int OpenError[PortCount];  // errno of the last failed open, 0 after a good one
  uint8_t ReceiveBuffer[ReceiveCapacity + 1];

  COM_PORT();
  // Open ports stay open: the platform releases them at process end.
  ~COM_PORT() = default;

  // 1 opened, 0 failed (absent, held elsewhere, or settings refused); the
  // reason stays in OpenError.
  int Open(int index, int baud);
  // Drops the input waiting on an open port (what the receiver wrote
  // before the port was opened).
  void DiscardInput(int index);
  void Close(int index);
  // Reads the bytes already waiting, at most max (and at most 4096), into
  // ReceiveBuffer and puts a 0 after them. A failed status query closes
  // the port and returns 0.
  uint32_t Read(int index, uint32_t max);
  // 1 written, 0 failed; a failed write closes the port.
  int Write(int index, const void* bytes, uint32_t count);
  // Waits (at most timeoutMs) until what was written has left the port; 1 when it has.
  int WaitSent(int index, int timeoutMs);

  bool IsOpen(int index) const;

  // Binds index to source (closing what was open there): Open, Read,
  // Write, WaitSent, IsOpen and Close go to it until Unbind. nullptr unbinds.
  void Bind(int index, std::unique_ptr<source::ByteSource> source);
  void Unbind(int index) { Bind(index, nullptr); }
  // The source bound to index, or nullptr for the serial port.
  source::ByteSource* Bound(int index) const;
  // Why the last open of index failed, one line: the bound source's words,
  // or the errno's for a serial port; empty after a good open.
  std::string OpenErrorText(int index) const;

 private:
  static bool ValidIndex(int index) { return index >= 0 && index < PortCount; }
  void Invalidate(int index);

  std::unique_ptr<source::ByteSource> bound_[PortCount];
};
