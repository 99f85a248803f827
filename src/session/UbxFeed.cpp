/*
 * Turns decoded UBX navigation messages into the GNSS view's reports. Whole-fix messages pass
 * through FromPvt, FromSol or SetValidity. Partial messages fill only their own fields of an
 * otherwise default FixReport. Satellite and signal lists sit between the view's Begin and End
 * calls. SetTime and SetValidity serve every path, so the time rule and the valid/mode/quality
 * rules are the same for each message. The only state kept between messages is the leap second
 * count from NAV-TIMEGPS, and NAV-SOL reports carry no time until one has come.
 */
#include "session/UbxFeed.h"

#include <cmath>

#include "ubx/UbxReadings.h"

namespace session {
namespace {

using gnss::Quality;

constexpr double kDeg = 180.0 / M_PI;
// 1000 km below the poles' sea level: no receiver's position is nearer the
// earth's centre.
constexpr double kNearestToCentre = 5'356'752.0;

// A negative hour marks a calendar with no usable time and gives a default UtcTime. A year of 0 or
// less leaves the date fields at their defaults but still copies the time of day.
gnss::UtcTime TimeOf(const ubx::Calendar& c) {
  gnss::UtcTime t;
  if (c.hour < 0) return t;
  if (c.year > 0) {
    t.year = static_cast<int16_t>(c.year);
    t.month = static_cast<uint8_t>(c.month);
    t.day = static_cast<uint8_t>(c.day);
  }
  t.hour = static_cast<int8_t>(c.hour);
  t.minute = static_cast<uint8_t>(c.minute);
  t.second = static_cast<uint8_t>(c.second);
  t.millis = static_cast<uint16_t>(c.millis);
  return t;
}

void SetTime(gnss::FixReport& r, const ubx::Calendar& c) {
  r.time = TimeOf(c);
  r.hasTime = r.time.HasTime();
}

// The table is indexed by fix type and follows the header's mode rules; fixType 4 gives 3. Fix
// types of 6 and above fall back to 1, the same as fix type 0.
uint8_t ModeOf(uint8_t fixType) {
  static constexpr uint8_t kModes[] = {1, 2, 2, 3, 3, 3};
  return fixType < 6 ? kModes[fixType] : 1;
}

// The carrier solution is checked first, so an RTK solution reports RTK fixed or float even when
// the fix type is 1 or 5.
Quality QualityOf(uint8_t fixType, bool diff, uint8_t carrier) {
  if (carrier == 2) return Quality::RtkFixed;
  if (carrier == 1) return Quality::RtkFloat;
  if (fixType == 1) return Quality::DeadReckoning;
  if (fixType == 5) return Quality::Manual;
  return diff ? Quality::DGPS : Quality::GPS;
}

// An invalid report always gets mode 1 and NoFix, whatever the fix type, the differential flag and
// the carrier say.
void SetValidity(gnss::FixReport& r, bool fixOk, uint8_t fixType, bool diff, uint8_t carrier) {
  const bool valid = fixOk && fixType != 0;
  r.valid = valid ? 1 : 0;
  r.mode = valid ? ModeOf(fixType) : 1;
  r.quality = valid ? QualityOf(fixType, diff, carrier) : Quality::NoFix;
}

// Degrees 0-360 from 1e-5 degree.
double Course(int32_t heading) {
  // fmod keeps the sign of its argument, so a negative heading needs the wrap: -9000000 gives -90,
  // which becomes 270.
  const double c = std::fmod(heading * 1e-5, 360.0);
  return c < 0 ? c + 360.0 : c;
}

// Any elevation outside -90..90 becomes kNoAngle.
int16_t Elevation(int elev) { return elev >= -90 && elev <= 90 ? static_cast<int16_t>(elev) : gnss::Satellite::kNoAngle; }
int16_t Azimuth(int elev, int azim) {
  // An azimuth is kept only together with a usable elevation. Its range includes 360, which the
  // modulo turns into 0.
  if (Elevation(elev) == gnss::Satellite::kNoAngle || azim < 0 || azim > 360) return gnss::Satellite::kNoAngle;
  return static_cast<int16_t>(azim % 360);
}
// A C/N0 of 0 or above 99 becomes -1.
int16_t Cn0(uint8_t cno) { return cno > 0 && cno <= 99 ? cno : -1; }

gnss::FixReport FromPvt(const ubx::NavPvt& p) {
  gnss::FixReport r;
  SetTime(r, ubx::CalendarOf(p));
  SetValidity(r, p.FixOk() && !p.invalidLlh, p.fixType, p.DiffSoln(), p.CarrierSolution());
  // An invalid report carries only time and validity; position, speed and accuracies stay at their
  // defaults.
  if (r.valid != 1) return r;
  r.lat = p.lat * 1e-7;
  r.lon = p.lon * 1e-7;
  r.altMSL = p.hMsl / 1000.0;
  r.altHAE = p.height / 1000.0;
  // gSpeed 1000 gives 3.6 km/h. Heights and accuracies are divided by 1000, so 1500 becomes 1.5.
  r.speedKmh = p.gSpeed * 3.6e-3;
  r.course = Course(p.headMot);
  r.satsUsed = p.numSv;
  r.pdop = p.pDop / 100.0;
  r.hAcc = p.hAcc / 1000.0;
  r.vAcc = p.vAcc / 1000.0;
  r.sAcc = p.sAcc / 1000.0;
  return r;
}

gnss::FixReport FromSol(const ubx::NavSol& s, int leapSeconds, int noLeap) {
  gnss::FixReport r;
  // A time is given only once NAV-TIMEGPS has supplied leap seconds; before that the report has
  // none.
  if ((s.flags & 0x0C) == 0x0C && leapSeconds != noLeap) {  // week and time of week set
    SetTime(r, ubx::CalendarOfGps(s.week, s.iTow, s.fTow, leapSeconds));
  }
  // A position nowhere near the earth's surface is no fix, whatever the
  // flags say (the conversion has no meaning deep inside the earth).
  const double x = s.ecefX / 100.0, y = s.ecefY / 100.0, z = s.ecefZ / 100.0;
  const bool nearSurface = std::sqrt(x * x + y * y + z * z) > kNearestToCentre;
  // NAV-SOL carries no carrier solution, so 0 is passed and its quality is never RTK.
  SetValidity(r, s.FixOk() && nearSurface, s.gpsFix, s.DiffSoln(), 0);
  if (r.valid != 1) return r;
  double lat, lon, height;
  ubx::EcefToGeodetic(x, y, z, lat, lon, height);
  r.lat = lat;
  r.lon = lon;
  r.altHAE = height;
  // The velocity's north and east parts at that place.
  const double sp = std::sin(lat / kDeg), cp = std::cos(lat / kDeg);
  const double sl = std::sin(lon / kDeg), cl = std::cos(lon / kDeg);
  const double vx = s.ecefVX / 100.0, vy = s.ecefVY / 100.0, vz = s.ecefVZ / 100.0;
  // These are the north and east rows of the rotation from earth-centred axes to the local frame
  // at lat, lon. The up part is left out because only ground speed and course are needed. At lat
  // 0, lon 0, north is vz and east is vy.
  const double north = -sp * cl * vx - sp * sl * vy + cp * vz;
  const double east = -sl * vx + cl * vy;
  r.speedKmh = std::hypot(north, east) * 3.6;
  // atan2(east, north) measures clockwise from north. Adding 360 before fmod maps negative angles
  // into 0-360: east -1, north 0 gives -90, then 270.
  r.course = std::fmod(std::atan2(east, north) * kDeg + 360.0, 360.0);
  r.satsUsed = s.numSv;
  r.pdop = s.pDop / 100.0;
  return r;
}

}  // namespace

// The gnssId value indexes kRanges. A gnssId past the table, or an svId outside first..last, gives
// a default SatelliteId. Entry 4 has first above last, so it rejects every svId. Index 1 with svId
// 120 gives SBAS 120, but with svId 1 gives the default.
gnss::SatelliteId SatelliteOf(ubx::GnssId gnss, uint8_t svId) {
  struct Range {
    gnss::System system;
    uint8_t first, last;
  };
  // By gnssId; IMES has no place in the view.
  static constexpr Range kRanges[] = {
      {gnss::System::GPS, 1, 32},     {gnss::System::SBAS, 120, 158}, {gnss::System::Galileo, 1, 36},
      {gnss::System::BeiDou, 1, 63},  {gnss::System::GPS, 1, 0},      {gnss::System::QZSS, 1, 10},
      {gnss::System::GLONASS, 1, 32}, {gnss::System::NavIC, 1, 14},
  };
  const auto index = static_cast<std::size_t>(gnss);
  if (index >= std::size(kRanges)) return {};
  const Range& r = kRanges[index];
  if (svId < r.first || svId > r.last) return {};
  return {r.system, svId};
}

bool UbxFeed::Feed(const ubx::Message& m, gnss::GnssView& view) {
  using ubx::Kind;
  // One default report is shared by the partial cases. Each case fills only its own fields, and
  // the view receives the rest at their defaults.
  gnss::FixReport r;
  switch (m.kind) {
    case Kind::NavPvt:
      view.TakeFix(FromPvt(m.pvt));
      return true;
    case Kind::NavSol:
      view.TakeFix(FromSol(m.sol, leapSeconds_, kNoLeap));
      return true;
    case Kind::NavStatus:
      SetValidity(r, m.status.FixOk(), m.status.gpsFix, m.status.DiffSoln(), m.status.CarrierSolution());
      view.TakeFix(r);
      return true;
    case Kind::NavPosLlh:
      r.lat = m.posLlh.lat * 1e-7;
      r.lon = m.posLlh.lon * 1e-7;
      r.altMSL = m.posLlh.hMsl / 1000.0;
      r.altHAE = m.posLlh.height / 1000.0;
      r.hAcc = m.posLlh.hAcc / 1000.0;
      r.vAcc = m.posLlh.vAcc / 1000.0;
      view.TakeFix(r);
      // A position alone is not a fix report for the caller, so false is returned even though the
      // view received it.
      return false;
    case Kind::NavVelNed:
      // gSpeed 100 gives 3.6 km/h. sAcc is divided by 100 here, where NAV-PVT's is divided by
      // 1000.
      r.speedKmh = m.velNed.gSpeed * 0.036;
      r.course = Course(m.velNed.heading);
      r.sAcc = m.velNed.sAcc / 100.0;
      view.TakeFix(r);
      return false;
    case Kind::NavTimeUtc:
      SetTime(r, ubx::CalendarOf(m.timeUtc));
      // A NAV-TIMEUTC without a usable time never reaches the view.
      if (r.hasTime) view.TakeFix(r);
      return false;
    case Kind::NavTimeGps:
      // The leap seconds are stored before the week and time-of-week check, so FromSol can use
      // them even when this message gives no time.
      leapSeconds_ = m.timeGps.leapS;
      if (m.timeGps.TowValid() && m.timeGps.WeekValid()) {
        SetTime(r, ubx::CalendarOfGps(m.timeGps.week, m.timeGps.iTow, m.timeGps.fTow, leapSeconds_));
        view.TakeFix(r);
      }
      return false;
    case Kind::NavDop:
      r.pdop = m.dop.pDop / 100.0;
      r.hdop = m.dop.hDop / 100.0;
      r.vdop = m.dop.vDop / 100.0;
      view.TakeFix(r);
      return false;
    case Kind::NavSat:
      // Each message gives the view one whole sky list, framed by BeginSky and EndSky.
      view.BeginSky();
      for (int i = 0; i < m.sat.numSvs; ++i) {
        const ubx::SatInfo s = m.sat.At(i);
        view.TakeSkySatellite({SatelliteOf(s.gnssId, s.svId), Elevation(s.elev), Azimuth(s.elev, s.azim),
                               Cn0(s.cno), s.Used(), s.Health(), s.OrbitSource()});
      }
      view.EndSky();
      return false;
    case Kind::NavSvInfo:
      view.BeginSky();
      for (int i = 0; i < m.svInfo.numCh; ++i) {
        const ubx::SvChannel c = m.svInfo.At(i);
        ubx::GnssId gnss;
        uint8_t svId;
        // Channels whose svid does not map are skipped. Mapped ones outside their system's range
        // still pass, with a default id.
        if (!ubx::SvInfoSatellite(c.svid, gnss, svId)) continue;
        view.TakeSkySatellite({SatelliteOf(gnss, svId), Elevation(c.elev), Azimuth(c.elev, c.azim), Cn0(c.cno),
                               c.Used(), static_cast<uint8_t>(c.Unhealthy() ? 2 : 1), 0});
      }
      view.EndSky();
      return false;
    case Kind::NavSig:
      view.BeginSignals();
      for (int i = 0; i < m.sig.numSigs; ++i) {
        const ubx::SigInfo s = m.sig.At(i);
        view.TakeSignal({SatelliteOf(s.gnssId, s.svId), ubx::NmeaSignalId(s.gnssId, s.sigId), Cn0(s.cno),
                         s.qualityInd, s.PrUsed()});
      }
      view.EndSignals();
      return false;
    default:
      return false;
  }
}

}  // namespace session
