#include "ubx/UbxWrite.h"

#include <cstring>

#include "frame/Frames.h"

namespace ubx {

std::size_t WriteFrame(MessageType type, const uint8_t* payload, std::size_t n, uint8_t* out) {
  out[0] = 0xB5;
  out[1] = 0x62;
  out[2] = type.cls;
  out[3] = type.id;
  out[4] = static_cast<uint8_t>(n & 0xFF);
  out[5] = static_cast<uint8_t>(n >> 8 & 0xFF);
  if (n > 0) std::memcpy(out + 6, payload, n);
  const uint16_t sum = frame::Fletcher8(out + 2, n + 4);
  out[6 + n] = static_cast<uint8_t>(sum & 0xFF);
  out[7 + n] = static_cast<uint8_t>(sum >> 8);
  return n + kFrameOverhead;
}

std::string FrameOf(MessageType type, std::string_view payload) {
  std::string frame(payload.size() + kFrameOverhead, '\0');
  WriteFrame(type, reinterpret_cast<const uint8_t*>(payload.data()), payload.size(),
             reinterpret_cast<uint8_t*>(frame.data()));
  return frame;
}

std::size_t WriteReset(uint16_t navBbrMask, uint8_t resetMode, uint8_t* out) {
  const uint8_t payload[cfg_rst::kPayloadSize] = {
      static_cast<uint8_t>(navBbrMask & 0xFF), static_cast<uint8_t>(navBbrMask >> 8), resetMode,
      0x00};  // reserved
  return WriteFrame(kCfgRstType, payload, sizeof payload, out);
}

}  // namespace ubx
