// Reads decoded UBX messages (src/ubx) into the GNSS view's binary reports:
// NAV-PVT, NAV-SOL, NAV-POSLLH, NAV-VELNED, NAV-STATUS, NAV-TIMEUTC,
// NAV-TIMEGPS and NAV-DOP into the fix; NAV-SAT and NAV-SVINFO into the sky
// list; NAV-SIG into the signal list. Satellites take the view's numbering
// (the common JSON one: u-blox's gnssId and svId as they are, GLONASS by
// slot); signals their NMEA 4.11 signal ID. What a fix report means:
//   - valid: NAV-PVT gnssFixOK with a fix type and lon/lat not flagged
//     invalid; NAV-SOL / NAV-STATUS gpsFixOk with a fix type.
//   - mode: fix types 2 (2D) and 1 (dead reckoning only) 2D; 3, 4 (GNSS and
//     dead reckoning) and 5 (time only: a surveyed position held) 3D.
//   - quality: carrier solution fixed / float (RTK fixed, RTK float), else
//     dead reckoning only, time only ("manual": a position not measured),
//     differential (DGPS), else GPS.
//   - time: NAV-PVT's UTC when valid; NAV-TIMEUTC's when validUTC; NAV-SOL's
//     and NAV-TIMEGPS's GPS week and time of week less NAV-TIMEGPS's leap
//     seconds once one came.
//   - NAV-SOL's earth-centred position and velocity become latitude,
//     longitude, height above the ellipsoid (no mean sea level: no geoid
//     model here), ground speed and course.
#pragma once
#include <cstdint>

#include "gnss/GnssView.h"
#include "ubx/UbxDecode.h"

namespace session {

class UbxFeed {
 public:
  // Feeds what message says to the view; true for a fix report (NAV-PVT,
  // NAV-SOL, NAV-STATUS), which the TTFF runner reads.
  bool Feed(const ubx::Message& message, gnss::GnssView& view);
  void Clear() { *this = UbxFeed(); }

 private:
  static constexpr int kNoLeap = INT32_MIN;
  int leapSeconds_ = kNoLeap;  // GPS - UTC, from NAV-TIMEGPS
};

// The view's satellite for u-blox's gnssId and svId ({.svid = 0} for IMES,
// an unknown GLONASS slot, or a number outside the system's range).
gnss::SatelliteId SatelliteOf(ubx::GnssId gnss, uint8_t svId);

}  // namespace session
