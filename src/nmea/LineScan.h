// One pass over a completed line that serves every reader of it: the field
// table, the first '*', the first NUL and the checksum state, found together
// eight bytes at a time. The checksum gate, the GNSS view and the record's
// decoders all work from it, so the receive path reads each line once.
#pragma once
#include <cstddef>
#include <cstdint>

#include "nmea/Checksum.h"
#include "nmea/FieldTable.h"

class CSatellite;

namespace nmea {

struct LineScan {
  // As ScanFields fills it. Besides, start[1 + i] - 1 is the position of
  // comma i (i < commas) before the first '*'.
  FieldTable fields;
  uint8_t commas = 0;     // commas before the first '*', counted up to kMaxFields
  uint16_t star = 0;      // the first '*', the line's length when none
  uint16_t firstNul = 0;  // the first NUL, the line's length when none
  ChecksumState checksum = ChecksumState::Absent;  // as CheckLine gives it
};

// Scans length bytes of line (no NUL needed; lines beyond kMaxScannedLength
// bytes are cut there, as in ScanFields). It reads whole blocks of 8 or 16 bytes as
// far as readable bytes from line may be read (at least length; what lies
// beyond length is ignored) and copies a last block that would cross it.
void ScanLine(const char* line, std::size_t length, LineScan& scan, std::size_t readable);

// The record's decoders over a scanned line: each fills the members of its
// kind from the line up to its first NUL (see Decoders.cpp for the limits of
// the fields they see). The receive path calls them through DispatchLine.
void DecodeScannedGGA(CSatellite& sat, const char* line, const LineScan& scan);
void DecodeScannedGSA(CSatellite& sat, const char* line, const LineScan& scan);
void DecodeScannedGSV(CSatellite& sat, const char* line, const LineScan& scan);
void DecodeScannedRMC(CSatellite& sat, const char* line, const LineScan& scan);

}  // namespace nmea
