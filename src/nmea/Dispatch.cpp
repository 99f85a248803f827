#include "nmea/Dispatch.h"

#include <algorithm>
#include <cstring>
#include <iterator>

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

}  // namespace

Dispatch DispatchLine(CSatellite& sat, const char* line, std::size_t length, LineReader* reader) {
  const SentenceDecoder* d = std::end(kDecoders);
  if (length >= 6) {
    d = std::find_if(std::begin(kDecoders), std::end(kDecoders),
                     [&](const auto& e) { return std::memcmp(line, e.name, 6) == 0; });
  }
  const bool ours = d != std::end(kDecoders);
  if (!ours && reader == nullptr) return Dispatch::NotDecoded;
  // One scan serves the checksum gate, the reader and the record's decoder.
  LineScan scan{FieldTable::Unfilled{}};
  ScanLine(line, length, scan, length);
  // GSV and GSA are integers nearly all through: read once for the record
  // and the reader. A GSA's last three fields are DOPs (or two DOPs and a
  // system ID), which nobody reads as integers.
  FieldIntegers integers;
  if (reader != nullptr && ours && (d->kind == Dispatch::GSV || d->kind == Dispatch::GSA) && scan.checksum != ChecksumState::Wrong &&
      RecordReadsEveryField(scan)) {
    ReadIntegers(line, scan.fields, integers, d->kind == Dispatch::GSA ? scan.fields.count - 3 : FieldTable::kMaxFields);
    scan.integers = &integers;
  }
  if (reader != nullptr) reader->LineScanned(line, length, scan);
  if (!ours) return Dispatch::NotDecoded;
  if (scan.checksum == ChecksumState::Wrong) return Dispatch::Rejected;
  sat.*d->seen = 1;
  d->decode(sat, line, scan);
  return d->kind;
}

}  // namespace nmea
