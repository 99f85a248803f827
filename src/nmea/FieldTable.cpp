/*
 * Records where each field of a line starts in one pass, stopping at the first '*', at the line's
 * end or once kMaxFields fields are recorded.
 */
#include "nmea/FieldTable.h"

#include <algorithm>

namespace nmea {

void ScanFields(const char* line, std::size_t length, FieldTable& table) {
  const std::size_t n = std::min(length, kMaxScannedLength);
  table.length = static_cast<uint16_t>(n);
  table.start[0] = 0;
  int count = 1;
  std::size_t i = 0;
  for (; i < n && line[i] != '*'; ++i) {
    if (line[i] != ',') continue;
    if (count == FieldTable::kMaxFields) break;
    table.start[count++] = static_cast<uint16_t>(i + 1);
  }
  table.count = static_cast<uint8_t>(count);
  // i is the star, n, or the comma that filled the table, so the last field ends just before it.
  table.start[count] = static_cast<uint16_t>(i + 1);
}

}  // namespace nmea
