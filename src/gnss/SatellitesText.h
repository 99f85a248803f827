// The texts of the Satellites page: one table row per satellite of the GNSS
// view, and the fix panel (UTC, position, altitude, mode and quality,
// satellites per system, DOPs, error estimates, age of the last valid fix).
#pragma once
#include <cstdint>
#include <string>

#include "gnss/GnssView.h"

namespace gnss::page {

// A fix older than this, or none at all, is shown as stale.
inline constexpr int64_t FixStaleMs = 2000;

struct Row {
  std::string system;     // "GLONASS"
  std::string satellite;  // "R5", as labelled on the View page
  std::string elevation;  // degrees; empty when not sent
  std::string azimuth;
  std::string cn0;        // "L1 C/A 42  L5-Q 38"; "-" for a signal without C/N0;
                          // a binary signal list's quality after it: "E1-BC 45 q7"
  std::string used;       // "yes" or empty
};
Row RowOf(const Satellite& satellite);

struct Panel {
  std::string utc;         // "YYYY-MM-DD hh:mm:ss.ss"
  std::string position;    // "37.7847950° S  175.3149017° E" (UTF-8)
  std::string altitude;    // "60.2 m, geoid 23.7 m"
  std::string mode;        // "3D, DGPS"
  std::string satellites;  // "GPS 8/12  GLONASS 6/9": used / in view (no-break
                           // space between name and counts)
  std::string dop;         // "H 0.9  V 1.3  P 1.6"
  std::string errors;      // "lat 1.2 m  lon 0.9 m  alt 2.3 m"
  std::string age;         // "0.4 s", "stale (5 s)", "no valid fix"
  // The receiver's own accuracy estimate (binary reports only): "h 0.08 m
  // v 0.08 m"; empty when it sent none.
  std::string accuracy;
};
Panel PanelOf(const GnssView& view, int64_t nowMs);

// "-" for an absent decimal, else the value with the given decimals.
std::string Decimal(double value, int decimals);
std::string PositionText(const Fix& fix);
std::string AgeText(int64_t ageMs);

}  // namespace gnss::page
