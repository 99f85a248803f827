// NMEA line assembly on the record: assembles lines from '$' to line feed
// in the record's line buffer, hands each completed line to a sink, and
// dispatches the four decoded sentence kinds to the record's decoders
// through one table. Given a reader, every completed line is scanned once
// and handed to it before the record decodes it (the receiver session
// feeds its epoch clock, link health and GNSS view from there).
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

class LineSink {
 public:
  virtual ~LineSink() = default;
  // A completed line: every byte of lineBuf as received (NULs included),
  // the character before the line feed already dropped. A '$' directly followed by a line feed
  // gives an empty line (length 0).
  virtual void LineCompleted(const char* line, std::size_t length) = 0;
  // After the decoder (if any) has run on the line and the line state has
  // been reset for the next one.
  virtual void LineDispatched(Dispatch) {}
  // Bytes outside any line (before the first '$', between a line feed and
  // the next '$', the rest of a line dropped as too long).
  virtual void NoiseBytes(std::size_t /*count*/) {}
  // A line dropped because it overflowed the line buffer.
  virtual void LineTooLong() {}
  // An unfinished line dropped because a new '$' began another.
  virtual void LineCut() {}
};

// Reads every completed line (any length, checksum state in the scan)
// after its one scan and before the record's decoder.
class LineReader {
 public:
  virtual void LineScanned(const char* line, std::size_t length, const LineScan& scan) = 0;

 protected:
  ~LineReader() = default;
};

// Walks n bytes of one tick through the record's line state.
void AssembleBytes(CSatellite& sat, const uint8_t* bytes, std::size_t n, LineSink& sink,
                   LineReader* reader = nullptr);

// Checksum gate, sentence-seen flag and decoder for a completed line held
// in sat.lineBuf; the reader (if any) reads the line before the record's
// decoder.
Dispatch DispatchLine(CSatellite& sat, std::size_t length, LineReader* reader = nullptr);

inline bool AllSentencesSeen(const CSatellite& sat) {
  return sat.ggaSeen == 1 && sat.gsaSeen == 1 && sat.gsvSeen == 1 && sat.rmcSeen == 1;
}

}  // namespace nmea
