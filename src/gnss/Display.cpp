/*
 * Decides where the View page takes its readouts from and turns a GNSS view's fix into the
 * record's readout texts. It also places satellites on the sky plot and lays out the bars of the
 * signal chart. PageReadouts keeps the source of the last tick that had data, so a tick that only
 * shows placeholders leaves the texts and that source untouched. Tick formats every tick. NoteTick
 * only tracks the status and the source, and Finish then formats the rest once from that source.
 */
#include "gnss/Display.h"

#include <algorithm>
#include <cmath>

#include "gnss/SatellitesText.h"
#include "nmea/Dispatch.h"
#include "timezone/TimeZone.h"

namespace gnss::display {
namespace {

// Horizon radius in pixels: elevation 0 lands 70 pixels from the centre, elevation 90 on it.
constexpr int SkyRadius = 70;

// Bars of a narrow chart share the width between x = 10 and x = width - 10.
constexpr int ChartMargin = 10;
// Room under a narrow chart's baseline for labels written upwards.
constexpr int UpwardLabelRoom = 30;

// NaN marks a value the fix lacks.
bool Known(double value) { return !std::isnan(value); }

// Modes 1 to 3 become the characters '1' to '3'; mode 0 or anything out of range gives '\0'.
char FixTypeOf(const Fix& fix) {
  return fix.mode >= 1 && fix.mode <= 3 ? static_cast<char>('0' + fix.mode) : '\0';
}

// A null status keeps the label's previous text; fixMode is not copied into the panel.
void Show(readouts::Panel& panel, readouts::Texts&& texts) {
  panel.date = std::move(texts.date);
  panel.time = std::move(texts.time);
  if (texts.status) panel.status = texts.status;
  panel.speed = std::move(texts.speed);
  panel.lat = std::move(texts.lat);
  panel.lon = std::move(texts.lon);
}

}  // namespace

Source ViewSource(const CSatellite& record, const GnssView& view) {
  // The record wins as soon as it has seen every sentence, whatever the view holds.
  if (nmea::AllSentencesSeen(record)) return Source::Record;
  return view.HasData() ? Source::Gnss : Source::Placeholders;
}

// Example: -12.5 gives whole 12, 12 * 100 + 0.5 * 60 = 1230, returned as -1230.
double RawFromDegrees(double degrees) {
  const double magnitude = std::fabs(degrees);
  const double whole = std::floor(magnitude);
  const double raw = whole * 100 + (magnitude - whole) * 60;
  return degrees < 0 ? -raw : raw;
}

readouts::Texts Readouts(const Fix& fix, bool localTime) {
  readouts::Texts texts;
  const bool hasPosition = fix.valid && Known(fix.lat) && Known(fix.lon);
  readouts::CalendarDate date{fix.time.year, fix.time.month, fix.time.day};
  // The local zone is estimated from latitude and longitude, so local time needs a valid position;
  // otherwise UTC is shown.
  if (!fix.time.HasTime()) {
    texts.time = readouts::TimePlaceholder;
  } else if (localTime && hasPosition) {
    const tz::LocalTime local =
        tz::ComputeLocalTime(fix.time.hour, static_cast<int8_t>(fix.time.minute),
                             static_cast<int8_t>(fix.time.second), fix.lat, fix.lon);
    date = readouts::ShiftDate(date, local.dayShift);
    texts.time = readouts::FormatTime(local.localHour, local.localMinute, local.localSecond);
  } else {
    texts.time = readouts::FormatTime(fix.time.hour, fix.time.minute, fix.time.second);
  }
  texts.date = fix.time.HasDate() ? readouts::FormatDate(date) : readouts::DatePlaceholder;
  const char fixType = FixTypeOf(fix);
  texts.fixMode = std::to_string(static_cast<int>(fixType));
  texts.status = readouts::FixStatusText(fixType);
  texts.speed = Known(fix.speedKmh) ? readouts::FormatSpeed(fix.speedKmh) : readouts::SpeedPlaceholder;
  texts.lat = hasPosition ? readouts::FormatLatitude(RawFromDegrees(fix.lat))
                          : readouts::PositionPlaceholder;
  texts.lon = hasPosition ? readouts::FormatLongitude(RawFromDegrees(fix.lon))
                          : readouts::PositionPlaceholder;
  return texts;
}

Source PageReadouts::NoteStatus(const CSatellite& record, const GnssView& view) {
  const Source source = ViewSource(record, view);
  // source_ still holds the previous tick's source here, so this is the switch from view to
  // record; the record's refresh may leave the status alone, so it first returns to its start-up
  // text.
  if (source == Source::Record && source_ == Source::Gnss) panel_.status = readouts::StatusPlaceholder;
  const char* status = source == Source::Record ? readouts::FixStatusText(record.fixType)
                       : source == Source::Gnss ? readouts::FixStatusText(FixTypeOf(view.CurrentFix()))
                                                : nullptr;
  if (status) panel_.status = status;
  // A placeholders tick keeps the last real source, which Finish then formats from.
  if (source != Source::Placeholders) source_ = source;
  return source;
}

void PageReadouts::Tick(CSatellite& record, const GnssView& view) {
  const Source source = NoteStatus(record, view);
  if (source == Source::Record) panel_.Refresh(record, localTime_);
  if (source == Source::Gnss) Show(panel_, Readouts(view.CurrentFix(), localTime_));
}

void PageReadouts::NoteTick(const CSatellite& record, const GnssView& view) { NoteStatus(record, view); }

void PageReadouts::Finish(CSatellite& record, const GnssView& view) {
  if (source_ == Source::Record) panel_.Refresh(record, localTime_);
  if (source_ == Source::Gnss) Show(panel_, Readouts(view.CurrentFix(), localTime_));
}

std::string StatusWithAge(const std::string& status, int64_t fixAgeMs) {
  const bool fixShown = status == "2D" || status == "3D";
  // Only "2D" and "3D" can be marked. A fix never seen (kNoAge), or one no older than FixStaleMs,
  // leaves the text unchanged.
  if (!fixShown || fixAgeMs == GnssView::kNoAge || fixAgeMs <= page::FixStaleMs) return status;
  return status + " (old)";
}

std::string Label(SatelliteId id) {
  return SystemLetter(id.system) + std::to_string(static_cast<int>(id.svid));
}

Mark MarkOf(const Satellite& satellite) {
  if (satellite.used) return Mark::Used;
  return HasSignal(satellite) ? Mark::Signal : Mark::NoSignal;
}

Point SkyPoint(int width, int height, int azimuth, int elevation) {
  // 3.14 for pi and both offsets truncated.
  const double angle = (90 - azimuth) * 3.14 / 180;
  // Example: azimuth 90 and elevation 0 on a 180 x 180 plot give angle 0, dx 70 and dy 0, so the
  // point is (160, 90).
  const int dx = static_cast<int>(std::cos(angle) * (90 - elevation) * SkyRadius / 90);
  const int dy = static_cast<int>(std::sin(angle) * (90 - elevation) * SkyRadius / 90);
  return {width / 2 + dx, height / 2 - dy};
}

bool HasPlace(const Satellite& satellite) {
  return satellite.elevation != Satellite::kNoAngle && satellite.azimuth != Satellite::kNoAngle;
}

bool HasSignal(const Satellite& satellite) { return satellite.StrongestCn0() > 0; }

int SatellitesWithSignal(const GnssView& view) {
  return static_cast<int>(std::count_if(view.Satellites().begin(), view.Satellites().end(), HasSignal));
}

ChartPlan PlanChart(int bars, int width, int height) {
  ChartPlan plan;
  // A negative count counts as no bars. Zero bars stay wide, so the narrow division below never
  // divides by zero.
  plan.bars = std::max(bars, 0);
  plan.width = width;
  plan.height = height;
  plan.narrow = plan.bars > ChartPlan::WideBars;
  if (!plan.narrow) {
    plan.baseline = height - 20;
    plan.labelPixels = 10;
    return plan;
  }
  plan.baseline = height - UpwardLabelRoom;
  // Example: width 320 with 20 bars gives a pitch of 300 / 20 = 15 and a label size of 10; 40 bars
  // give pitch 7 and size 8.
  const int pitch = (width - 2 * ChartMargin) / plan.bars;
  plan.labelPixels = std::clamp(pitch + 1, 6, 10);
  return plan;
}

int ChartPlan::Left(int i) const {
  if (!narrow) return ChartMargin + 25 * i;
  // Multiplying before dividing spreads the rounding over the bars: width 320 with 40 bars gives
  // Left(1) = 10 + 300 / 40 = 17.
  return ChartMargin + i * (width - 2 * ChartMargin) / bars;
}

int ChartPlan::Right(int i) const {
  if (!narrow) return Left(i) + 20;
  const int next = ChartMargin + (i + 1) * (width - 2 * ChartMargin) / bars;
  // Slots at least 6 pixels wide keep a 2-pixel gap, narrower ones 1. With the width-320, 40-bar
  // example, Right(0) = 17 - 2 = 15.
  const int gap = next - Left(i) >= 6 ? 2 : 1;
  // Each bar stays at least one pixel wide.
  return std::max(next - gap, Left(i) + 1);
}

// A negative C/N0 counts as 0, so the bar has no height. Example: baseline 160 with C/N0 45 gives
// 115, never above top.
int ChartPlan::BarTop(int cn0) const { return std::max(top, baseline - std::max(cn0, 0)); }

}  // namespace gnss::display
