// Line settings and queue status records kept per port by the port table.
#pragma once
#include <cstdint>

// Our stand-in for the settings record of a serial line. Zero means: no
// parity, one stop bit, no flow control of any kind, DTR and RTS off.
struct SerialLineSettings {
  uint32_t BaudRate = 0;
  uint8_t ByteSize = 0;
  uint8_t Parity = 0;      // 0 none, 1 odd, 2 even
  uint8_t StopBits = 0;    // 0 one, 2 two
  uint8_t OutxCtsFlow = 0; // hardware (RTS/CTS) flow control
  uint8_t OutX = 0;        // XON/XOFF on output
  uint8_t InX = 0;         // XON/XOFF on input
  uint8_t DtrControl = 0;  // 0 DTR held off
  uint8_t RtsControl = 0;  // 0 RTS held off
};

struct SerialQueueStatus {
  uint32_t InQueue = 0;   // bytes waiting to be read
  uint32_t OutQueue = 0;  // bytes not yet sent
};
