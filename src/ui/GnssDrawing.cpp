#include "ui/GnssDrawing.h"

#include <algorithm>

#include "gnss/Display.h"
#include "ui/Canvas.h"
#include "ui/ImageControl.h"

namespace {

using canvas::BrushStyle;
using canvas::Canvas;
using gnss::display::Mark;

const QColor Black(0, 0, 0);
const QColor White(255, 255, 255);
const QColor Blue(0, 0, 255);
const QColor Red(255, 0, 0);

// Disc half height and label size; a crowded sky gets smaller ones.
struct DiscSize {
  int radius;
  int labelPixels;
};
constexpr DiscSize RoomyDisc{10, 10};
constexpr DiscSize CrowdedDisc{8, 9};
constexpr int CrowdedSky = 16;  // satellites placed
constexpr int ValuePixels = 11;  // the record chart's drawing font

QColor Fill(Mark mark) {
  switch (mark) {
    case Mark::Used: return Blue;
    case Mark::Signal: return Red;
    case Mark::NoSignal: break;
  }
  return canvas::ButtonFace();
}

QString LabelOf(const gnss::Satellite& satellite) {
  return QString::fromStdString(gnss::display::Label(satellite.id));
}

void Disc(Canvas& c, int width, int height, const gnss::Satellite& s, DiscSize size) {
  const int elevation = std::clamp<int>(s.elevation, 0, 90);  // below the horizon: on it
  const auto p = gnss::display::SkyPoint(width, height, s.azimuth, elevation);
  const Mark mark = gnss::display::MarkOf(s);
  const QString label = LabelOf(s);
  const int halfWidth = std::max(size.radius, (c.TextWidth(label) + 7) / 2);
  c.SetPenColor(Black);
  c.SetBrushColor(Fill(mark));
  c.SetBrushStyle(BrushStyle::Solid);
  c.Ellipse(p.x - halfWidth, p.y - size.radius, p.x + halfWidth, p.y + size.radius);
  c.SetBrushStyle(BrushStyle::Clear);
  c.SetFontColor(mark == Mark::NoSignal ? Black : White);
  c.TextOut(p.x - c.TextWidth(label) / 2, p.y - c.TextHeight() / 2, label);
}

}  // namespace

void DrawGnssSkySatellites(TImage& sky, const gnss::GnssView& view) {
  const auto satellites = view.Satellites();
  const auto placed = std::count_if(satellites.begin(), satellites.end(), gnss::display::HasPlace);
  const DiscSize size = placed > CrowdedSky ? CrowdedDisc : RoomyDisc;
  Canvas c(sky);
  c.SetTextPixels(size.labelPixels);
  // Used discs first, the others over them, as the record's plot does.
  for (bool used : {true, false}) {
    for (const gnss::Satellite& s : satellites) {
      if (s.used == used && gnss::display::HasPlace(s)) Disc(c, sky.width(), sky.height(), s, size);
    }
  }
}

void DrawGnssSignalChart(TImage& chart, const gnss::GnssView& view) {
  const int w = chart.width();
  const int h = chart.height();
  Canvas c(chart);
  c.SetPenColor(canvas::ButtonFace());
  c.SetBrushColor(canvas::ButtonFace());
  c.SetBrushStyle(BrushStyle::Solid);
  c.Rectangle(0, 0, w, h);
  const auto plan = gnss::display::PlanChart(gnss::display::SatellitesWithSignal(view), w, h);
  int i = 0;
  for (const gnss::Satellite& s : view.Satellites()) {
    if (!gnss::display::HasSignal(s)) continue;
    const int cn0 = s.StrongestCn0();
    const int left = plan.Left(i);
    const int right = plan.Right(i);
    c.SetPenColor(canvas::ButtonFace());
    c.SetBrushColor(s.used ? Blue : Red);
    c.SetBrushStyle(BrushStyle::Solid);
    c.Rectangle(left, plan.baseline, right, plan.BarTop(cn0));

    const QString label = LabelOf(s);
    c.SetBrushStyle(BrushStyle::Clear);
    if (plan.narrow) {
      c.SetTextPixels(plan.labelPixels);
      c.SetFontColor(Black);
      c.TextUpwards(plan.Centre(i) - c.TextHeight() / 2, plan.baseline + 2, label);
    } else {
      c.SetTextPixels(ValuePixels);
      c.SetFontColor(White);
      c.TextOut(left + 3, h - 35, QString::number(cn0));
      // A label wider than its column shrinks to fit beside its neighbours.
      int pixels = plan.labelPixels;
      for (c.SetTextPixels(pixels); c.TextWidth(label) > 24 && pixels > 7;) c.SetTextPixels(--pixels);
      c.SetFontColor(Black);
      c.TextOut(plan.Centre(i) - c.TextWidth(label) / 2, h - 17, label);
    }
    ++i;
  }
}
