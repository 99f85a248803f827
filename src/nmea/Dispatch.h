// The record's dispatch of a completed line: the checksum gate, the
// sentence-seen flag and the decoder of the four decoded sentence kinds,
// through one table. Given a reader, every completed line is scanned once
// and handed to it before the record decodes it (the receiver session
// feeds its epoch clock, link health and GNSS view from there). The lines
// themselves come from the framer (src/frame), which assembles them in the
// record's line state.
#pragma once
#include <cstddef>
#include <cstdint>

#include "nmea/LineScan.h"
#include "nmea/Satellite.h"

namespace nmea {

enum class Dispatch : uint8_t {
  NotDecoded,  // listed and logged only
  Rejected,    // one of the four kinds, refused by the checksum gate
  GGA,
  GSA,
  GSV,
  RMC,
};

// Reads every completed line (any length, checksum state in the scan)
// after its one scan and before the record's decoder.
class LineReader {
 public:
  virtual void LineScanned(const char* line, std::size_t length, const LineScan& scan) = 0;

 protected:
  ~LineReader() = default;
};

// Checksum gate, sentence-seen flag and decoder for a completed line of
// length bytes (nothing past them is read: the line may lie in the chunk
// being read, or in sat.lineBuf); the reader (if any) reads the line
// before the record's decoder. The record's line state is left as it is:
// its owner resets it.
Dispatch DispatchLine(CSatellite& sat, const char* line, std::size_t length, LineReader* reader = nullptr);

inline bool AllSentencesSeen(const CSatellite& sat) {
  return sat.ggaSeen == 1 && sat.gsaSeen == 1 && sat.gsvSeen == 1 && sat.rmcSeen == 1;
}

}  // namespace nmea
