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

// The fields of a line read as integers once for every reader that wants
// them (GSV and GSA are little else): field k as FieldTable::Field gives
// it, read by ReadInteger. Fields from count on read as absent.
struct FieldIntegers {
  const FieldTable* fields = nullptr;  // the table they were read by
  uint8_t count = 0;     // the line's fields, the address included
  long value[FieldTable::kMaxFields];  // of fields 1 to count - 1; 0 when empty

  // Field k holds a character.
  bool Present(int k) const { return k < count && fields->start[k + 1] - fields->start[k] >= 2; }
  long Value(int k) const { return k < count ? value[k] : 0; }
};

// Fills out from the fields of line before field upTo (all when upTo is
// beyond them); out refers to fields while it is read.
void ReadIntegers(const char* line, const FieldTable& fields, FieldIntegers& out, int upTo = FieldTable::kMaxFields);

struct LineScan {
  // As ScanFields fills it. Besides, start[1 + i] - 1 is the position of
  // comma i (i < commas) before the first '*'.
  FieldTable fields;
  uint8_t commas = 0;     // commas before the first '*', counted up to kMaxFields
  uint16_t star = 0;      // the first '*', the line's length when none
  uint16_t firstNul = 0;  // the first NUL, the line's length when none
  ChecksumState checksum = ChecksumState::Absent;  // as CheckLine gives it
  // The fields as integers when the dispatch read them for the record's
  // decoder (a GSV or GSA that the record reads as every other reader does);
  // other readers may take them instead of reading the fields again.
  const FieldIntegers* integers = nullptr;

  LineScan() = default;
  // For ScanLine to fill at once (the table's entries are not cleared first).
  explicit LineScan(FieldTable::Unfilled unfilled) : fields(unfilled) {}
};

// Scans length bytes of line (no NUL needed; lines beyond kMaxScannedLength
// bytes are cut there, as in ScanFields). It reads whole blocks of 8 or 16 bytes as
// far as readable bytes from line may be read (at least length; what lies
// beyond length is ignored) and copies a last block that would cross it.
void ScanLine(const char* line, std::size_t length, LineScan& scan, std::size_t readable);

// The record's decoders over a scanned line: each fills the members of its
// kind from the line up to its first NUL (see Decoders.cpp for the limits of
// the fields they see). The receive path calls them through DispatchLine.
// Whether the record's decoders read every field of the scanned line as
// FieldTable::Field gives it: a checksum star, no NUL, and every separator
// within their table (see Decoders.cpp).
bool RecordReadsEveryField(const LineScan& scan);

void DecodeScannedGGA(CSatellite& sat, const char* line, const LineScan& scan);
void DecodeScannedGSA(CSatellite& sat, const char* line, const LineScan& scan);
void DecodeScannedGSV(CSatellite& sat, const char* line, const LineScan& scan);
void DecodeScannedRMC(CSatellite& sat, const char* line, const LineScan& scan);

}  // namespace nmea
