#include "nmea/LineAssembler.h"

#include <cstring>

#include "nmea/Checksum.h"

namespace nmea {
namespace {

struct SentenceDecoder {
  char name[7];
  uint8_t CSatellite::*seen;
  void (CSatellite::*decode)(char*);
  Dispatch kind;
};

constexpr SentenceDecoder kDecoders[] = {
    {"$GPGGA", &CSatellite::ggaSeen, &CSatellite::DecodeGGA, Dispatch::GGA},
    {"$GPGSA", &CSatellite::gsaSeen, &CSatellite::DecodeGSA, Dispatch::GSA},
    {"$GPGSV", &CSatellite::gsvSeen, &CSatellite::DecodeGSV, Dispatch::GSV},
    {"$GPRMC", &CSatellite::rmcSeen, &CSatellite::DecodeRMC, Dispatch::RMC},
};

void ResetLine(CSatellite& sat) {
  sat.lineActive = 0;
  sat.lineLength = 0;
  std::memset(sat.lineBuf, 0, sizeof sat.lineBuf);
}

void CompleteLine(CSatellite& sat, LineSink& sink) {
  sat.lineLength = static_cast<uint16_t>(sat.lineLength - 1);
  sat.lineBuf[sat.lineLength] = 0;
  const std::size_t length = strnlen(sat.lineBuf, sat.lineLength);
  sink.LineCompleted(sat.lineBuf, length);
  const Dispatch kind = DispatchLine(sat, length);
  ResetLine(sat);
  sink.LineDispatched(kind);
}

}  // namespace

Dispatch DispatchLine(CSatellite& sat, std::size_t length) {
  if (length < 6) return Dispatch::NotDecoded;
  for (const auto& d : kDecoders) {
    if (std::memcmp(sat.lineBuf, d.name, 6) != 0) continue;
    if (CheckLine(sat.lineBuf, length) == ChecksumState::Wrong) return Dispatch::Rejected;
    sat.*d.seen = 1;
    (sat.*d.decode)(sat.lineBuf);
    return d.kind;
  }
  return Dispatch::NotDecoded;
}

void AssembleBytes(CSatellite& sat, const uint8_t* bytes, std::size_t n, LineSink& sink) {
  for (std::size_t i = 0; i < n; ++i) {
    const uint8_t b = bytes[i];
    if (b == '\n') {
      if (sat.lineActive == 1) CompleteLine(sat, sink);
      continue;
    }
    if (b == '$') {
      sat.lineActive = 1;
      sat.lineLength = 0;
    }
    if (sat.lineActive != 1) continue;
    if (sat.lineLength >= CSatellite::LineCapacity) {
      ResetLine(sat);  // longer than the buffer: the whole line is dropped
      continue;
    }
    sat.lineBuf[sat.lineLength++] = static_cast<char>(b);
  }
}

}  // namespace nmea
