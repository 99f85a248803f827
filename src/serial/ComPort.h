// The serial port table: 256 ports (index 0 is COM1) with their device
// names, handles, line settings and last status, and one shared receive
// buffer that every read overwrites.
#pragma once
#include <cstdint>

#include "serial/LineSettings.h"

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

 private:
  static bool ValidIndex(int index) { return index >= 0 && index < PortCount; }
  void Invalidate(int index);
};
