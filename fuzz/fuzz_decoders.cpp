// Fuzz target: each decoder on an arbitrary line held in the line buffer,
// as the dispatch hands it over (NUL-terminated, at most 1023 characters).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "nmea/Satellite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static CSatellite sat;
  void (CSatellite::*const decoders[])(char*) = {&CSatellite::DecodeGGA, &CSatellite::DecodeGSA,
                                                  &CSatellite::DecodeGSV, &CSatellite::DecodeRMC};
  const auto decode = decoders[data[0] % 4];
  const std::size_t n = size - 1 < CSatellite::LineCapacity - 1 ? size - 1 : CSatellite::LineCapacity - 1;
  std::memset(sat.lineBuf, 0, sizeof sat.lineBuf);
  std::memcpy(sat.lineBuf, data + 1, n);
  (sat.*decode)(sat.lineBuf);
  return 0;
}
