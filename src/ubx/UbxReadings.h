// What UBX values mean in common terms: satellites in u-blox's one-number
// numbering (NAV-SVINFO), signal IDs as NMEA 4.11 numbers them, GPS time as
// a UTC calendar time, an earth-centred position as latitude, longitude and
// height (WGS 84), and the receiver's state that no fix carries (firmware,
// RF front end, its own TTFF). Sources: the u-blox interface descriptions
// named in UbxMessages.h (their "Satellite numbering" and "GNSS signal
// identifiers" appendices; NMEA 0183 4.11 for the signal IDs).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "ubx/UbxDecode.h"

namespace ubx {

// NAV-SVINFO's svid: GPS 1-32, BeiDou 33-64 (= 6-37) and 159-163 (= 1-5),
// GLONASS 65-96 (slot + 64), SBAS 120-158, IMES 173-182, QZSS 193-202,
// Galileo 211-246; false for any other number (255: GLONASS slot unknown).
bool SvInfoSatellite(uint8_t svid, GnssId& gnss, uint8_t& svId);

// The NMEA 4.11 signal ID of NAV-SIG's sigId within its system (GPS L1C/A
// 1, L2 CL 6, L2 CM 5, L5 I 7, L5 Q 8; Galileo E1 C/B 7, E5a 1, E5b 2; ...);
// 0 when NMEA has none for it.
uint8_t NmeaSignalId(GnssId gnss, uint8_t sigId);

struct Calendar {
  int year = 0;  // 0: no date
  int month = 0, day = 0;
  int hour = -1;  // -1: no time
  int minute = 0, second = 0;  // second 60: a leap second
  int millis = 0;
};

// NAV-PVT's UTC: the date when validDate, the time when validTime, to the
// nearest millisecond (nano carried into the second).
Calendar CalendarOf(const NavPvt& pvt);
// NAV-TIMEUTC's, when validUTC (else hour -1).
Calendar CalendarOf(const NavTimeUtc& t);
// GPS week, time of week (ms, with fTOW in ns) and GPS - UTC leap seconds.
Calendar CalendarOfGps(int week, uint32_t iTow, int32_t fTow, int leapSeconds);

// WGS 84 earth-centred coordinates (m) as latitude and longitude (degrees)
// and height above the ellipsoid (m).
void EcefToGeodetic(double x, double y, double z, double& lat, double& lon, double& height);

// The receiver's own state, from MON-VER, MON-RF / MON-HW, NAV-STATUS and
// NAV-PVT; kept whole (its texts copied) after the frames are gone.
struct ReceiverState {
  static constexpr std::size_t kFirmwareCapacity = 200;

  // MON-VER: "software / hardware / extension; extension; ..."; empty until one came.
  char firmware[kFirmwareCapacity] = {};
  bool hasRf = false;
  RfBlock rf;  // the first front end (MON-RF block 0, or MON-HW)
  bool hasStatus = false;
  uint32_t ttffMs = 0;  // NAV-STATUS: the receiver's own time to first fix, 0 none yet
  uint32_t msss = 0;    // ms since startup or reset
  uint8_t spoofing = 0;
  bool hasAck = false;
  Ack lastAck;

  // Takes what a message says of the receiver; false when it said nothing.
  bool Take(const Message& message);
  void Clear() { *this = ReceiverState(); }
};

// The front end in words: "antenna OK, power on, jamming OK, CW indicator
// 16/255, noise 69/ms"; parts the receiver did not send are left out; ""
// before a MON-RF or MON-HW came.
std::string FrontEndText(const ReceiverState& state);

// "INIT" "DONTKNOW" "OK" "SHORT" "OPEN" (MON-RF / MON-HW antStatus); "" past them.
const char* AntennaStatusName(uint8_t status);
// "unknown" "OK" "warning" "critical" (jammingState).
const char* JammingStateName(uint8_t state);

}  // namespace ubx
