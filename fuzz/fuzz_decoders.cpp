// Fuzz target: the record's decoders on an arbitrary line in a buffer of
// exactly its length (so a read past it is caught), handed over as the
// receive path hands a completed line over (checksum gate, sentence-seen
// flag, decoder). The first byte picks the
// kind (its name replaces the line's first six bytes) and, with bit 3, puts
// the line's true checksum after its first '*' so that the gate lets it by.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "nmea/Checksum.h"
#include "nmea/Dispatch.h"

namespace {

// Two hex digits after the first '*' become the XOR of the text before it.
void Seal(char* line, std::size_t length) {
  if (length < 2) return;
  auto* star = static_cast<char*>(std::memchr(line + 1, '*', length - 1));
  if (star == nullptr || star + 2 >= line + length) return;
  nmea::HexByte(nmea::XorOf(line + 1, star), star + 1);
}

// What the record promises whatever the line held.
void CheckRecord(const CSatellite& sat) {
  int used = 0;
  for (const uint8_t prn : sat.usedPrn) {
    if (prn != 0 && !(prn <= 32 || prn == 47)) __builtin_trap();
    used += prn != 0;
  }
  if (sat.usedCount != used) __builtin_trap();
  for (const uint8_t status : sat.satStatus)
    if (status != 0 && status != 1 && status != 3) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static constexpr char kNames[4][7] = {"$GPGGA", "$GPGSA", "$GPGSV", "$GPRMC"};
  if (size == 0) return 0;
  static CSatellite sat;  // state carries over, as it does between lines
  const std::size_t n = size - 1 < CSatellite::LineCapacity - 1 ? size - 1 : CSatellite::LineCapacity - 1;
  const std::unique_ptr<char[]> line(new char[n]);
  std::memcpy(line.get(), data + 1, n);
  std::memcpy(line.get(), kNames[data[0] % 4], n < 6 ? n : 6);
  if (data[0] & 0x08) Seal(line.get(), n);
  const std::unique_ptr<char[]> before(new char[n]);
  std::memcpy(before.get(), line.get(), n);
  nmea::DispatchLine(sat, line.get(), n);
  if (std::memcmp(before.get(), line.get(), n) != 0) __builtin_trap();  // read, never written
  CheckRecord(sat);
  return 0;
}
