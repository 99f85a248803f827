#include "measure/ViewSampling.h"

#include <cmath>
#include <cstring>

#include "measure/LinkHealth.h"
#include "nmea/Checksum.h"
#include "nmea/Primitives.h"

namespace measure {
namespace {

// The three letters after the talker: "$GPGGA" -> "GGA".
bool TypeIs(const char* line, std::size_t length, const char* type) {
  return length >= 6 && line[0] == '$' && std::memcmp(line + 3, type, 3) == 0 &&
         (length == 6 || line[6] == ',' || line[6] == '*');
}

bool StartsEpochKind(const char* line, std::size_t length) {
  return TypeIs(line, length, "GGA") || TypeIs(line, length, "GNS") || TypeIs(line, length, "RMC");
}

// UTC of field 1, ms of the day; -1 when absent.
int64_t LineTimeMs(const char* line, std::size_t length) {
  const auto* comma = static_cast<const char*>(std::memchr(line, ',', length));
  if (comma == nullptr) return -1;
  const char* begin = comma + 1;
  const char* end = line + length;
  const char* p = begin;
  while (p < end && *p != ',' && *p != '*') ++p;
  return nmea::TimeOfDayMs(begin, static_cast<std::size_t>(p - begin));
}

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

bool ReportsFix(const char* line, std::size_t length) {
  return StartsEpochKind(line, length) || TypeIs(line, length, "GSA");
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

bool EpochSampler::BeforeLine(const char* line, std::size_t length, const gnss::GnssView& view,
                              double now) {
  if (!StartsEpochKind(line, length)) return false;
  if (nmea::CheckLine(line, length) == nmea::ChecksumState::Wrong) return false;  // the view ignores it too
  const int64_t ms = LineTimeMs(line, length);
  if (ms < 0 || ms == currentMs_) return false;
  const bool ended = currentMs_ >= 0;
  if (ended) SampleView(view, startedAt_, epoch_);
  currentMs_ = ms;
  startedAt_ = now;
  return ended;
}

bool EpochSampler::Finish(const gnss::GnssView& view) {
  if (currentMs_ < 0) return false;
  SampleView(view, startedAt_, epoch_);
  currentMs_ = -1;
  return true;
}

}  // namespace measure
