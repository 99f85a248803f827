#include "receiver/BinaryCommands.h"

#include <cstring>

#include "receiver/Commands.h"
#include "serial/ComPort.h"

namespace {

constexpr uint8_t DLE = 0x10;
constexpr uint8_t STX = 0x02;
constexpr uint8_t ETX = 0x03;

// The frame buffer shared by every binary command: each command is framed
// and written completely before the next one uses it.
uint8_t FrameBuffer[binary_set::FrameBufferSize];

int PutStuffed(uint8_t* out, int at, uint8_t byte) {
  out[at++] = byte;
  if (byte == DLE) out[at++] = DLE;
  return at;
}

void PutLittleEndian16(uint8_t* out, uint16_t value) {
  out[0] = static_cast<uint8_t>(value & 0xFF);
  out[1] = static_cast<uint8_t>(value >> 8);
}

void FrameAndWrite(COM_PORT& ports, int port, const uint8_t* payload, int length) {
  const int frameLength = BuildBinaryFrame(length, payload, FrameBuffer);
  ports.Write(port, FrameBuffer, static_cast<uint32_t>(frameLength));
}

}  // namespace

int BuildBinaryFrame(int payloadLength, const uint8_t* payload, uint8_t* out) {
  int at = 0;
  out[at++] = DLE;
  out[at++] = STX;
  at = PutStuffed(out, at, static_cast<uint8_t>(payloadLength + 2));
  uint8_t checksum = 0;
  for (int i = 0; i < payloadLength; ++i) {
    at = PutStuffed(out, at, payload[i]);
    checksum = static_cast<uint8_t>(checksum + payload[i]);
  }
  at = PutStuffed(out, at, checksum);
  out[at++] = DLE;
  out[at++] = ETX;
  return at;
}

namespace binary_set {

void FillResetPayload(unsigned type, uint8_t* out) {
  const uint8_t t = static_cast<uint8_t>(type);
  const bool factory = type == 0;
  out[0] = 0x85;
  out[1] = t;
  out[2] = 0x01;
  out[3] = factory ? 0x00 : t;
  out[4] = factory ? 0x0C : t;
  out[5] = factory ? 0x0C : t;
  out[6] = factory ? 0x01 : static_cast<uint8_t>(t + 1);
  out[7] = 0x01;
  PutLittleEndian16(out + 8, 2004);
  PutLittleEndian16(out + 10, 40);
  PutLittleEndian16(out + 12, 1800);
  PutLittleEndian16(out + 14, 100);
}

int RateIndex(int rate) {
  constexpr int kRates[] = {4800, 9600, 19200};
  for (int i = 0; i < 3; ++i)
    if (kRates[i] == rate) return i;
  return -1;
}

void FillBaudRatePayload(int n, uint8_t* out) {
  out[0] = 0x89;
  out[1] = 0x01;
  out[2] = static_cast<uint8_t>(n & 0xFF);
  out[3] = 0x00;
}

void FillMessageSetPayload(const MessageFlags& f, uint8_t* out) {
  const int mask = f.GGA + 2 * f.GLL + 4 * f.GSA + 8 * f.GSV + 16 * f.RMC + 32 * f.VTG;
  std::memset(out, 0, MessageSetPayloadSize);
  out[0] = 0x8E;
  out[1] = static_cast<uint8_t>(mask & 0x3F);
  out[2] = 0x01;
  out[3] = static_cast<uint8_t>(f.GGA);
  out[4] = static_cast<uint8_t>(f.GLL);
  out[5] = static_cast<uint8_t>(f.GSA);
  out[6] = static_cast<uint8_t>(f.GSV);
  out[7] = static_cast<uint8_t>(f.RMC);
  out[8] = static_cast<uint8_t>(f.VTG);
  out[9] = 0x01;
}

void FillVersionQueryPayload(uint8_t* out) {
  out[0] = 0xB3;
  out[1] = 0x00;
  out[2] = 0x00;
  out[3] = 0x00;
}

void SendReset(COM_PORT& ports, int port, unsigned type) {
  if (type > 4) return;
  uint8_t payload[ResetPayloadSize];
  FillResetPayload(type, payload);
  FrameAndWrite(ports, port, payload, ResetPayloadSize);
}

void SendBaudRate(COM_PORT& ports, int port, int n) {
  uint8_t payload[BaudRatePayloadSize];
  FillBaudRatePayload(n, payload);
  FrameAndWrite(ports, port, payload, BaudRatePayloadSize);
}

void SendMessageSet(COM_PORT& ports, int port, const MessageFlags& flags) {
  uint8_t payload[MessageSetPayloadSize];
  FillMessageSetPayload(flags, payload);
  FrameAndWrite(ports, port, payload, MessageSetPayloadSize);
}

void SendVersionQuery(COM_PORT& ports, int port) {
  std::memset(FrameBuffer, 0, sizeof FrameBuffer);
  uint8_t payload[VersionQueryPayloadSize];
  FillVersionQueryPayload(payload);
  FrameAndWrite(ports, port, payload, VersionQueryPayloadSize);
}

}  // namespace binary_set
