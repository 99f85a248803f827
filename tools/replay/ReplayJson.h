// The JSON object that fixora-replay prints: the line counts and every
// decoded member of the record. The writing lives here, apart from the
// reading loop, so that new parts of the object are one place to add.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "gnss/GnssView.h"
#include "nmea/Readouts.h"
#include "nmea/Satellite.h"
#include "ubx/UbxReadings.h"

namespace replay {

struct Report {
  bool hasLine = false;    // "line" is null unless set
  std::string_view line;   // the completed line that this object follows
  uint64_t lines = 0;      // completed lines so far
  uint64_t decoded[4] = {};  // GGA, GSA, GSV, RMC
  uint64_t rejected = 0;   // refused by the checksum gate
  const CSatellite* record = nullptr;
  const readouts::Panel* readouts = nullptr;  // the six labels after the last tick
  const gnss::GnssView* gnss = nullptr;       // "gnss" is left out when null
  // "ubx" (a receiver that sent UBX): its firmware line, front end, own
  // TTFF, and the fix's members only UBX gives; left out when null.
  const ubx::ReceiverState* ubx = nullptr;
};

// Appends the report as one JSON object left open: the caller may add
// members (",\"health\":...") and ends it with "}\n".
void AppendOpenObject(std::string& out, const Report& report);

}  // namespace replay
