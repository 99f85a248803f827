#include "measure/ViewSampling.h"

#include <cmath>
#include <cstring>

namespace measure {
namespace {

// Dead reckoning, manual input and simulation: positions the receiver did
// not measure (GGA quality 6, 7, 8; RMC and GNS mode E, M, S).
bool Estimated(const gnss::Fix& fix) {
  return fix.valid && (fix.quality == gnss::Quality::DeadReckoning ||
                       fix.quality == gnss::Quality::Manual || fix.quality == gnss::Quality::Simulator);
}

}  // namespace

bool EpochMeets(const EpochSample& epoch, FixKind kind) {
  FixEvent e;
  e.valid = epoch.valid;
  e.estimated = epoch.estimated;
  e.mode = epoch.mode;
  return FixMeets(e, kind);
}

bool ReportsFix(const char* line, const nmea::LineScan& scan) {
  if (scan.fields.count < 1 || scan.fields.start[1] != 7 || line[0] != '$') return false;  // "$ttSSS"
  const char* type = line + 3;
  return std::memcmp(type, "GGA", 3) == 0 || std::memcmp(type, "GNS", 3) == 0 ||
         std::memcmp(type, "RMC", 3) == 0 || std::memcmp(type, "GSA", 3) == 0;
}

void SampleView(const gnss::GnssView& view, double time, EpochSample& out) {
  const gnss::Fix& fix = view.CurrentFix();
  out.time = time;
  out.valid = fix.valid;
  out.estimated = Estimated(fix);
  out.mode = fix.mode;
  out.position = {fix.lat, fix.lon, fix.altMSL};
  out.satsUsed = fix.satsUsed >= 0 ? fix.satsUsed : (view.Used() > 0 ? view.Used() : -1);
  out.satelliteCount = 0;
  for (const gnss::Satellite& s : view.Satellites()) {
    if (out.satelliteCount == EpochSample::MaxSatellites) break;
    const int cn0 = s.StrongestCn0();
    out.satellites[out.satelliteCount++] = {gnss::SystemLetter(s.id.system), s.id.svid,
                                            static_cast<float>(cn0 > 0 ? cn0 : 0), s.used};
  }
}

FixEvent FixFromView(const gnss::GnssView& view, double now) {
  const gnss::Fix& fix = view.CurrentFix();
  FixEvent e;
  e.time = now;
  e.valid = fix.valid;
  e.estimated = Estimated(fix);
  e.mode = fix.mode;
  e.lat = fix.lat;
  e.lon = fix.lon;
  e.altMsl = fix.altMSL;
  e.satsUsed = fix.satsUsed >= 0 ? fix.satsUsed : (view.Used() > 0 ? view.Used() : -1);
  // The strongest four of the sky: the same measure as the statistics'.
  EpochSample sky;
  SampleView(view, now, sky);
  e.cn0Top4 = MeanOfStrongestFour(sky);
  return e;
}

}  // namespace measure
