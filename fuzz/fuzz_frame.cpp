// Fuzz target: the binary frame builder on arbitrary payloads; the frame
// must stay within 2 * length + 8 bytes and unframe to the payload.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "receiver/Commands.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size > 300) return 0;
  std::vector<uint8_t> frame(2 * size + 8);
  const int n = BuildBinaryFrame(static_cast<int>(size), data, frame.data());
  if (n < 6 || static_cast<std::size_t>(n) > frame.size()) __builtin_trap();
  // Undo the doubling between DLE STX and DLE ETX and compare.
  std::vector<uint8_t> body;
  for (int i = 2; i < n - 2; ++i) {
    body.push_back(frame[i]);
    if (frame[i] == 0x10) ++i;
  }
  if (body.size() != size + 2) __builtin_trap();
  if (body[0] != static_cast<uint8_t>(size + 2)) __builtin_trap();
  if (size && std::memcmp(body.data() + 1, data, size) != 0) __builtin_trap();
  uint8_t sum = 0;
  for (std::size_t i = 0; i < size; ++i) sum = static_cast<uint8_t>(sum + data[i]);
  if (body.back() != sum) __builtin_trap();
  return 0;
}
