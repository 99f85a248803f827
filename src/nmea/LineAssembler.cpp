#include "nmea/LineAssembler.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "nmea/ByteScan.h"
#include "nmea/LineScan.h"

namespace nmea {
namespace {

struct SentenceDecoder {
  char name[7];
  uint8_t CSatellite::*seen;
  void (*decode)(CSatellite&, const char*, const LineScan&);
  Dispatch kind;
};

constexpr SentenceDecoder kDecoders[] = {
    {"$GPGGA", &CSatellite::ggaSeen, &DecodeScannedGGA, Dispatch::GGA},
    {"$GPGSA", &CSatellite::gsaSeen, &DecodeScannedGSA, Dispatch::GSA},
    {"$GPGSV", &CSatellite::gsvSeen, &DecodeScannedGSV, Dispatch::GSV},
    {"$GPRMC", &CSatellite::rmcSeen, &DecodeScannedRMC, Dispatch::RMC},
};

// The buffer is zero beyond the bytes stored, so clearing those (used)
// leaves all of it zero.
void ResetLine(CSatellite& sat, std::size_t used = CSatellite::LineCapacity) {
  sat.lineActive = 0;
  sat.lineLength = 0;
  std::memset(sat.lineBuf, 0, used);
}

void CompleteLine(CSatellite& sat, LineSink& sink, LineReader* reader) {
  const std::size_t used = sat.lineLength;
  sat.lineLength = static_cast<uint16_t>(sat.lineLength - 1);
  sat.lineBuf[sat.lineLength] = 0;
  const std::size_t length = sat.lineLength;  // every byte received, NULs included
  sink.LineCompleted(sat.lineBuf, length);
  const Dispatch kind = DispatchLine(sat, length, reader);
  ResetLine(sat, used);
  sink.LineDispatched(kind);
}

// Bytes of a line in progress; one byte beyond the buffer drops the whole
// line.
void StoreRun(CSatellite& sat, const uint8_t* run, std::size_t count, LineSink& sink) {
  if (count > static_cast<std::size_t>(CSatellite::LineCapacity - sat.lineLength)) {
    ResetLine(sat);
    sink.LineTooLong();
    return;
  }
  std::memcpy(sat.lineBuf + sat.lineLength, run, count);
  sat.lineLength = static_cast<uint16_t>(sat.lineLength + count);
}

// The next '$' or line feed at or after i, or n.
std::size_t NextBreak(const uint8_t* bytes, std::size_t i, std::size_t n) {
  for (; i + 8 <= n; i += 8) {
    const uint64_t w = LoadWord(bytes + i);
    const uint64_t hits = BytesEqual(w, '\n') | BytesEqual(w, '$');
    if (hits != 0) return i + FirstByte(hits);
  }
  while (i < n && bytes[i] != '\n' && bytes[i] != '$') ++i;
  return i;
}

}  // namespace

Dispatch DispatchLine(CSatellite& sat, std::size_t length, LineReader* reader) {
  const SentenceDecoder* d = std::end(kDecoders);
  if (length >= 6) {
    d = std::find_if(std::begin(kDecoders), std::end(kDecoders),
                     [&](const auto& e) { return std::memcmp(sat.lineBuf, e.name, 6) == 0; });
  }
  const bool ours = d != std::end(kDecoders);
  if (!ours && reader == nullptr) return Dispatch::NotDecoded;
  // One scan serves the checksum gate, the reader and the record's decoder.
  LineScan scan;
  ScanLine(sat.lineBuf, length, scan, CSatellite::LineCapacity);
  if (reader != nullptr) reader->LineScanned(sat.lineBuf, length, scan);
  if (!ours) return Dispatch::NotDecoded;
  if (scan.checksum == ChecksumState::Wrong) return Dispatch::Rejected;
  sat.*d->seen = 1;
  d->decode(sat, sat.lineBuf, scan);
  return d->kind;
}

void AssembleBytes(CSatellite& sat, const uint8_t* bytes, std::size_t n, LineSink& sink,
                   LineReader* reader) {
  // Runs of plain bytes between one '$' or line feed and the next are stored
  // in one copy: the same as storing them one at a time.
  std::size_t i = 0;
  while (i < n) {
    const std::size_t j = NextBreak(bytes, i, n);
    if (sat.lineActive == 1) {
      StoreRun(sat, bytes + i, j - i, sink);
    } else if (j > i) {
      sink.NoiseBytes(j - i);
    }
    if (j == n) break;
    if (bytes[j] == '$') {
      if (sat.lineActive == 1) sink.LineCut();
      ResetLine(sat, sat.lineLength);  // an unfinished line is dropped
      sat.lineActive = 1;
      StoreRun(sat, bytes + j, 1, sink);
    } else if (sat.lineActive == 1) {
      CompleteLine(sat, sink, reader);
    } else {
      sink.NoiseBytes(1);  // a line feed outside any line
    }
    i = j + 1;
  }
}

}  // namespace nmea
