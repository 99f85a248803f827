// Fuzz target: the receive path of one poll tick after another — line
// assembly, checksum gate, dispatch and every decoder — over arbitrary
// bytes cut into arbitrary chunks.
#include <cstddef>
#include <cstdint>

#include "nmea/LineAssembler.h"

namespace {

struct CountingSink : nmea::LineSink {
  std::size_t bytes = 0;
  void LineCompleted(const char* line, std::size_t length) override {
    for (std::size_t i = 0; i < length; ++i) bytes += static_cast<unsigned char>(line[i]) & 1u;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static CSatellite sat;  // state carries over, as it does between ticks
  CountingSink sink;
  const std::size_t chunk = 1 + data[0] % 64;
  for (std::size_t at = 1; at < size; at += chunk) {
    const std::size_t n = size - at < chunk ? size - at : chunk;
    nmea::AssembleBytes(sat, data + at, n, sink);
  }
  return 0;
}
