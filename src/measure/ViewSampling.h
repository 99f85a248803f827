// Reads the GNSS view for the measurements: a fix report for the TTFF
// cycles after each fix sentence, and one sample per receiver epoch for the
// fix statistics. The receiver session calls them at the epoch clock's marks:
// just before the view reads the line that starts a new epoch it still holds
// the whole previous epoch (its position, its GSA used set, its GSV sky).
#pragma once
#include <cstddef>

#include "gnss/GnssView.h"
#include "measure/FixStatistics.h"
#include "measure/Ttff.h"
#include "nmea/LineScan.h"

namespace measure {

// A scanned GGA, GNS, RMC or GSA of any talker: a sentence that reports the fix.
bool ReportsFix(const char* line, const nmea::LineScan& scan);

// The view's fix as a fix report whose bytes arrived at now (seconds).
FixEvent FixFromView(const gnss::GnssView& view, double now);

// The epoch ended with a real fix of the kind (FixMeets).
bool EpochMeets(const EpochSample& epoch, FixKind kind);

// The view as one epoch sample stamped with time.
void SampleView(const gnss::GnssView& view, double time, EpochSample& out);

}  // namespace measure
