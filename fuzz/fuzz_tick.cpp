// Fuzz target: the receive path of one poll tick after another — line
// assembly, checksum gate, dispatch, every decoder and the firmware text
// detection — over arbitrary bytes cut into arbitrary chunks.
#include <cstddef>
#include <cstdint>

#include "nmea/LineAssembler.h"
#include "receiver/FirmwareText.h"

namespace {

struct DetectingSink : nmea::LineSink {
  EditionFlags edition{1, 1, 1};
  firmware::VersionText version;
  int captionLength = 18;
  void LineCompleted(const char* line, std::size_t length) override {
    if (length == 0 || line[0] != '$') return;
    const auto d = firmware::Detect({line, length}, edition, captionLength, version);
    if (d.setCaption) captionLength = 18 + static_cast<int>(version.length);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static CSatellite sat;  // state carries over, as it does between ticks
  static DetectingSink sink;
  sink.version.Clear();  // the version text lives for one tick
  if (data[0] & 0x80) sink.captionLength = 18;
  const std::size_t chunk = 1 + data[0] % 64;
  for (std::size_t at = 1; at < size; at += chunk) {
    const std::size_t n = size - at < chunk ? size - at : chunk;
    nmea::AssembleBytes(sat, data + at, n, sink);
  }
  return 0;
}
