#include "measure/ViewSampling.h"

#include <cmath>
#include <cstdint>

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
  constexpr auto kType = [](char a, char b, char c) {
    return static_cast<uint32_t>(static_cast<unsigned char>(a)) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(b)) << 8 | static_cast<unsigned char>(c);
  };
  switch (kType(line[3], line[4], line[5])) {
    case kType('G', 'G', 'A'):
    case kType('G', 'N', 'S'):
    case kType('R', 'M', 'C'):
    case kType('G', 'S', 'A'): return true;
    default: return false;
  }
}

void SampleView(const gnss::GnssView& view, double time, EpochSample& out) {
  const gnss::Fix& fix = view.CurrentFix();
  out.time = time;
  out.valid = fix.valid;
  out.estimated = Estimated(fix);
  out.mode = fix.mode;
  out.position = {fix.lat, fix.lon, fix.altMSL};
  out.satsUsed = fix.satsUsed >= 0 ? fix.satsUsed : (view.Used() > 0 ? view.Used() : -1);
  SatelliteSignal* next = out.satellites;
  SatelliteSignal* const end = out.satellites + EpochSample::MaxSatellites;
  view.ForEachSatellite([&next, end](const gnss::Satellite& s) {
    if (next == end) return;
    const int cn0 = s.StrongestCn0();
    next->system = gnss::SystemLetter(s.id.system);
    next->number = s.id.svid;
    next->cn0 = static_cast<float>(cn0 > 0 ? cn0 : 0);
    next->used = s.used;
    ++next;
  });
  out.satelliteCount = static_cast<int>(next - out.satellites);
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
