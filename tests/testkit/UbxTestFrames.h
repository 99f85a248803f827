// UBX frames for tests: built around a payload, or taken from a capture as
// the receive path finds them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ReceivePath.h"
#include "TestKit.h"
#include "frame/Frames.h"
#include "ubx/UbxWrite.h"

namespace testkit {

// B5 62, class, id, length, payload, Fletcher checksum.
inline std::string UbxFrame(uint8_t cls, uint8_t id, const std::string& payload) {
  return ubx::FrameOf({cls, id}, payload);
}

// Every intact UBX frame of a capture file, in order.
inline std::vector<std::string> UbxFramesOf(const std::string& path) {
  CSatellite record;
  ReceivePath path_(record);
  path_.Feed(ReadFile(path), 4096);
  path_.Finish();
  std::vector<std::string> out;
  for (const std::string& f : path_.frames)
    if (f.size() >= 8 && static_cast<uint8_t>(f[0]) == 0xB5) out.push_back(f);
  return out;
}

// The payload of the last frame of class and id in frames ("" when none).
inline std::string LastPayload(const std::vector<std::string>& frames, uint8_t cls, uint8_t id) {
  std::string out;
  for (const std::string& f : frames)
    if (static_cast<uint8_t>(f[2]) == cls && static_cast<uint8_t>(f[3]) == id) out = f.substr(6, f.size() - 8);
  return out;
}

// Little-endian bytes of a value, for payloads.
template <typename T>
std::string Le(T value) {
  std::string out;
  for (std::size_t i = 0; i < sizeof(T); ++i) out += static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF);
  return out;
}

}  // namespace testkit
