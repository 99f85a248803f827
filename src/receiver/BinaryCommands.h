// The binary command set: the DLE STX ... DLE ETX frame, the reset,
// baud-rate, message-set and version-query payloads, and the one shared
// frame buffer they are framed into before they go to the port.
#pragma once
#include <cstdint>

#include "receiver/MessageFlags.h"

class COM_PORT;

namespace binary_set {

inline constexpr int FrameBufferSize = 128;
inline constexpr int ResetPayloadSize = 16;
inline constexpr int BaudRatePayloadSize = 4;
inline constexpr int MessageSetPayloadSize = 16;
inline constexpr int VersionQueryPayloadSize = 4;

// The rate index of the baud-rate payload (0 4800, 1 9600, 2 19200); -1
// for a rate the set cannot express.
int RateIndex(int rate);

// Payload fillers; out must hold the payload's size.
void FillResetPayload(unsigned type, uint8_t* out);  // type 0 to 4
void FillBaudRatePayload(int n, uint8_t* out);
void FillMessageSetPayload(const MessageFlags& flags, uint8_t* out);
void FillVersionQueryPayload(uint8_t* out);

// Frame the payload into the shared frame buffer and write the frame.
void SendReset(COM_PORT& ports, int port, unsigned type);
void SendBaudRate(COM_PORT& ports, int port, int n);
void SendMessageSet(COM_PORT& ports, int port, const MessageFlags& flags);
// Clears the whole frame buffer first.
void SendVersionQuery(COM_PORT& ports, int port);

}  // namespace binary_set
