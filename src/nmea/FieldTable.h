// The field table of one sentence: where each comma-separated field of a
// line starts, found in one scan, so that every decoder reads fields by index
// without scanning the line again. Field 0 is the address ("$GNGGA"); the
// fields end at the first '*' or at the line's end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nmea {

struct FieldTable {
  static constexpr int kMaxFields = 40;  // fields beyond these are not recorded

  uint16_t length = 0;  // of the line: no field reaches beyond it
  uint8_t count = 0;    // fields recorded, the address included
  // Field k is [start[k], start[k + 1] - 1): each start is one past a
  // separator, and start[count] is one past the end of the last field.
  uint16_t start[kMaxFields + 1];

  FieldTable() : start{} {}
  // A table whose entries are left as they are, for a scan that fills it
  // at once: only the entries up to start[count] are meaningful.
  struct Unfilled {};
  explicit FieldTable(Unfilled) {}

  // Field k of line (empty when k is not recorded).
  std::string_view Field(const char* line, int k) const {
    if (k < 0 || k >= count) return {};
    return {line + start[k], static_cast<std::size_t>(start[k + 1] - 1 - start[k])};
  }
};

// The longest line scanned whole: the scans cut longer ones there.
constexpr std::size_t kMaxScannedLength = UINT16_MAX - 1;

// Scans length bytes of line (no NUL needed) into table.
void ScanFields(const char* line, std::size_t length, FieldTable& table);

}  // namespace nmea
