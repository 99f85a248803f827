// What the View page shows of the GNSS view: whether the page takes its
// readouts and drawings from it or from the record, the readout texts of its
// fix, and the marks of the sky plot and the bars of the signal chart.
// Satellites are labelled by their system's letter and number ("G12",
// "R5", "E30"); colours follow the record's drawings: used, signal, none.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "gnss/GnssView.h"
#include "nmea/Readouts.h"
#include "nmea/Satellite.h"

namespace gnss::display {

// Once the record has decoded GGA, GSA, GSV and RMC of the GP talker the
// page shows the record, as it always has. Before that (and for receivers
// that never send all four as GP), the GNSS view once it holds a fix time or
// satellites; otherwise the start-up placeholders stay.
enum class Source : uint8_t { Placeholders, Record, Gnss };
Source ViewSource(const CSatellite& record, const GnssView& view);

// The six readouts in the record's formats. What the fix lacks shows its
// placeholder (no date, no time, no speed, no valid position); status is
// nullptr while the fix has no mode, so the label keeps its text. With
// localTime and a valid position, time and date are the estimated local ones.
readouts::Texts Readouts(const Fix& fix, bool localTime);

// The View page's six readouts as its labels hold them from start-up on,
// tick after tick, from the source ViewSource names: the record's refresh
// (readouts::Panel::Refresh), the view's Readouts, or no change while the
// placeholders stay. Coming from the view to the record, the status returns
// to its start-up text before the record's refresh, as the page's does.
class PageReadouts {
 public:
  explicit PageReadouts(bool localTime) : localTime_(localTime) {}

  // One tick's refresh.
  void Tick(CSatellite& record, const GnssView& view);
  // The same for a caller that reads the texts only at the end: a tick
  // notes the status (the one text a refresh may leave as it was) and
  // Finish() formats the rest once, from the last tick's source.
  void NoteTick(const CSatellite& record, const GnssView& view);
  void Finish(CSatellite& record, const GnssView& view);

  const readouts::Panel& Texts() const { return panel_; }

 private:
  // The status as the tick leaves it; the source it came from.
  Source NoteStatus(const CSatellite& record, const GnssView& view);

  bool localTime_;
  readouts::Panel panel_;
  Source source_ = Source::Placeholders;  // of the last tick
};

// The status readout's text: the status the record or the view gives
// ("No Fix", "2D", "3D"), marked as old ("3D (old)") once no valid fix has
// come for more than page::FixStaleMs of the caller's clock (fixAgeMs as
// GnssView::FixAgeMs gives it). A fix never seen leaves the text as it is.
std::string StatusWithAge(const std::string& status, int64_t fixAgeMs);

// Decimal degrees as the record's ddmm.mmmm ("raw") value, sign kept.
double RawFromDegrees(double degrees);

// "G12": system letter and number.
std::string Label(SatelliteId id);

enum class Mark : uint8_t { Used, Signal, NoSignal };
Mark MarkOf(const Satellite& satellite);

// Position on the sky plot (width x height, horizon radius 70 about the
// centre, zenith in the centre, north up). 3.14 stands for pi and both
// offsets are truncated, so azimuth 0 at the horizon lands on (90, 21) of a
// 180 x 180 plot; an elevation above 90 mirrors through the centre.
struct Point {
  int x;
  int y;
  bool operator==(const Point&) const = default;
};
Point SkyPoint(int width, int height, int azimuth, int elevation);
bool HasPlace(const Satellite& satellite);

// The signal chart: one bar per satellite with a signal (C/N0 above 0), its
// strongest signal, in the view's order. Up to twelve bars stand as the
// record's do (25 pixels apart, 20 wide, labels under them); more share the
// width, narrower, with their labels written upwards under a higher
// baseline.
struct ChartPlan {
  static constexpr int WideBars = 12;
  int bars = 0;
  int width = 0;
  int height = 0;
  bool narrow = false;
  int baseline = 0;    // bottom of the bars
  int top = 10;        // highest visible bar top
  int labelPixels = 0; // font size of the labels

  int Left(int i) const;
  int Right(int i) const;  // excluded
  int Centre(int i) const { return (Left(i) + Right(i)) / 2; }
  // Top of a bar of the given C/N0, never above top.
  int BarTop(int cn0) const;
};
ChartPlan PlanChart(int bars, int width, int height);
bool HasSignal(const Satellite& satellite);
int SatellitesWithSignal(const GnssView& view);

}  // namespace gnss::display
