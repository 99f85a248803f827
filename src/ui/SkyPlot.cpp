/*
 * Draws a polar sky plot of satellites, with labels placed by the sky layout code. SetSatellites
 * stores the satellites only when a place or used flag has changed, and marks the layout dirty;
 * resizeEvent marks it dirty and drops the cached background. paintEvent redraws the background
 * pixmap (rings, spokes, azimuth and elevation labels, legend) whenever its size no longer matches
 * the widget. It then calls Layout, which rebuilds the placed list when dirty, and draws leader
 * lines, marks and label boxes on top. placed_, markers_ and texts_ share one index, in labelling
 * order.
 */
#include "ui/SkyPlot.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "gnss/Display.h"
#include "ui/Canvas.h"
#include "ui/SkyStyle.h"

namespace {

constexpr int kLabelPixels = 11;
constexpr int kTickPixels = 11;
constexpr double kMargin = 22;  // room for the azimuth labels

QString LabelOf(const gnss::Satellite& s) { return QString::fromStdString(gnss::display::Label(s.id)); }

// Compares pairwise in order, so the same satellites in a different order count as changed.
bool SamePlaces(const std::vector<gnss::Satellite>& a, std::span<const gnss::Satellite> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].id != b[i].id || a[i].elevation != b[i].elevation || a[i].azimuth != b[i].azimuth ||
        a[i].used != b[i].used)
      return false;
  return true;
}

}  // namespace

// The label font is made once and reused both to measure and to draw labels.
SkyPlot::SkyPlot(QWidget* parent) : QWidget(parent), labelFont_(canvas::SansFont(kLabelPixels)) {
  setObjectName(QStringLiteral("skyPlot"));
  setMinimumSize(240, 240);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void SkyPlot::SetSatellites(std::span<const gnss::Satellite> satellites) {
  // The plot shows places and used flags only: a new C/N0 changes nothing.
  if (SamePlaces(satellites_, satellites)) return;
  dirty_ = true;
  // Copied, so the caller's span need not outlive this call.
  satellites_.assign(satellites.begin(), satellites.end());
  update();
}

SkyPlot::Geometry SkyPlot::PlotGeometry() const {
  Geometry g;
  // The plot is centred in the widget and sized by its shorter side. E.g. at 520 x 520, radius =
  // 260 - 22 = 238 and markRadius = 238 / 45 = 5.29; at the 240 x 240 minimum, radius 98 gives
  // 2.18, which the clamp raises to 4.
  const double side = std::min(width(), height());
  g.cx = width() / 2.0;
  g.cy = height() / 2.0;
  g.radius = std::max(20.0, side / 2 - kMargin);
  g.markRadius = std::clamp(g.radius / 45, 4.0, 7.0);
  return g;
}

const std::vector<SkyPlot::Placed>& SkyPlot::Layout() {
  if (!dirty_) return placed_;
  dirty_ = false;
  const Geometry g = PlotGeometry();
  const QFontMetricsF metrics(labelFont_);
  // placed_, markers_ and texts_ follow this order, not the order of satellites_.
  const std::vector<int> order = gnss::sky::LabellingOrder(satellites_);
  markers_.clear();
  placed_.clear();
  texts_.clear();
  for (int i : order) {
    const gnss::Satellite& s = satellites_[i];
    const auto spot = gnss::sky::SkySpot(g.cx, g.cy, g.radius, s.azimuth, s.elevation);
    const QString label = LabelOf(s);
    // Each marker carries the mark radius plus 1 and a label box sized to the text width rounded
    // up plus 4 and the line height plus 1, the room the 2 and 1 pixel text offset in paintEvent
    // draws into.
    markers_.push_back({spot.x, spot.y, g.markRadius + 1, std::ceil(metrics.horizontalAdvance(label)) + 4,
                        std::ceil(metrics.height()) + 1});
    placed_.push_back({label, QPointF(spot.x, spot.y), {}, s.used, s.id.system});
  }
  const gnss::sky::Rect bounds{0, 0, static_cast<double>(width()), static_cast<double>(height())};
  // Labels are bounded by the whole widget, not just the disc; places is read by the same index as
  // markers_, so it needs one entry per marker.
  const auto places = gnss::sky::PlaceLabels(markers_, bounds);
  for (std::size_t k = 0; k < placed_.size(); ++k) {
    placed_[k].place = places[k];
    QStaticText text(placed_[k].label);
    text.setTextFormat(Qt::PlainText);
    // Laid out once per layout with the label font, so paintEvent only has to draw the prepared
    // text.
    text.prepare(QTransform(), labelFont_);
    texts_.push_back(text);
  }
  return placed_;
}

void SkyPlot::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  dirty_ = true;
  // A null pixmap never matches the widget size, so the next paint redraws the background.
  background_ = QPixmap();
}

void SkyPlot::DrawBackground() {
  background_ = QPixmap(size());
  background_.fill(Qt::white);
  QPainter p(&background_);
  p.setRenderHint(QPainter::Antialiasing);
  const Geometry g = PlotGeometry();
  p.setFont(canvas::SansFont(kTickPixels));
  const QFontMetricsF m(p.font());
  p.setBrush(QColor(246, 248, 252));
  p.setPen(QPen(QColor(120, 120, 120), 1.2));
  // The outer circle is the horizon (elevation 0); the dashed rings at 30 and 60 have radius
  // radius * (90 - e) / 90, that is 2/3 and 1/3 of it.
  p.drawEllipse(QPointF(g.cx, g.cy), g.radius, g.radius);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(190, 190, 190), 1, Qt::DashLine));
  for (int e : {30, 60}) {
    const double r = g.radius * (90 - e) / 90;
    p.drawEllipse(QPointF(g.cx, g.cy), r, r);
  }
  // Spokes every 30 degrees run from the zenith (elevation 90) to the horizon, each with a 6-pixel
  // tick outward.
  for (int a = 0; a < 360; a += 30) {
    const auto inner = gnss::sky::SkySpot(g.cx, g.cy, g.radius, a, 90);
    const auto outer = gnss::sky::SkySpot(g.cx, g.cy, g.radius, a, 0);
    p.setPen(QPen(QColor(215, 215, 215), 1));
    p.drawLine(QPointF(inner.x, inner.y), QPointF(outer.x, outer.y));
    const auto tick = gnss::sky::SkySpot(g.cx, g.cy, g.radius + 6, a, 0);
    p.setPen(QPen(QColor(120, 120, 120), 1));
    p.drawLine(QPointF(outer.x, outer.y), QPointF(tick.x, tick.y));
    static const char* const kCardinal[] = {"N", "E", "S", "W"};
    // Multiples of 90 take N, E, S or W, indexed by a / 90 from 0 to 3; the other angles show
    // their number.
    const QString text = a % 90 == 0 ? QString::fromLatin1(kCardinal[a / 90]) : QString::number(a);
    // The label's centre sits 8 pixels plus half a line outside the horizon, within the 22-pixel
    // margin.
    const auto at = gnss::sky::SkySpot(g.cx, g.cy, g.radius + 8 + m.height() / 2, a, 0);
    const double w = m.horizontalAdvance(text);
    p.setPen(QColor(60, 60, 60));
    p.drawText(QRectF(at.x - w / 2 - 2, at.y - m.height() / 2, w + 4, m.height()), Qt::AlignCenter, text);
  }
  p.setPen(QColor(130, 130, 130));
  // Elevation numbers go straight above the centre, just inside each ring's top.
  for (int e : {0, 30, 60}) {
    const double r = g.radius * (90 - e) / 90;
    p.drawText(QPointF(g.cx + 3, g.cy - r + m.ascent() + 1), QStringLiteral("%1°").arg(e));
  }
  // The legend is drawn with the tick font still set on the painter.
  DrawLegend(p);
}

void SkyPlot::DrawLegend(QPainter& p) {
  const QFontMetricsF m(p.font());
  // One row per system, then a used and a not-used GPS sample, each row a line plus 2 pixels tall,
  // starting at y = 6 in the top left.
  const double row = m.height() + 2;
  double y = 6;
  for (int s = 0; s < gnss::kSystemCount; ++s) {
    const auto system = static_cast<gnss::System>(s);
    sky_style::DrawMark(p, system, QPointF(12, y + row / 2), 5, true);
    p.setPen(QColor(40, 40, 40));
    p.drawText(QPointF(22, y + m.ascent()), QString::fromLatin1(gnss::SystemName(system)));
    y += row;
  }
  sky_style::DrawMark(p, gnss::System::GPS, QPointF(12, y + row / 2), 5, true);
  p.setPen(QColor(40, 40, 40));
  p.drawText(QPointF(22, y + m.ascent()), QStringLiteral("used"));
  y += row;
  sky_style::DrawMark(p, gnss::System::GPS, QPointF(12, y + row / 2), 5, false);
  p.setPen(QColor(40, 40, 40));
  p.drawText(QPointF(22, y + m.ascent()), QStringLiteral("not used"));
}

void SkyPlot::paintEvent(QPaintEvent*) {
  // Also true on the first paint, while background_ is still null.
  if (background_.size() != size()) DrawBackground();
  const std::vector<Placed>& placed = Layout();
  QPainter p(this);
  p.drawPixmap(0, 0, background_);
  p.setRenderHint(QPainter::Antialiasing);
  const Geometry g = PlotGeometry();
  // Leader lines under everything.
  p.setPen(QPen(QColor(110, 110, 110), 1));
  for (const Placed& s : placed) {
    // Leaders are drawn only for placed labels that need one; each runs to the nearest point of
    // the label box, found by clamping the mark's coordinates into it.
    if (!s.place.placed || !s.place.leader) continue;
    const auto& b = s.place.box;
    const QPointF to(std::clamp(s.mark.x(), b.x, b.Right()), std::clamp(s.mark.y(), b.y, b.Bottom()));
    p.drawLine(s.mark, to);
  }
  // Marks: unused first, used over them (placed_ is in labelling order, used first).
  for (bool used : {false, true}) {
    for (std::size_t k = 0; k < placed.size(); ++k) {
      if (placed[k].used == used) sky_style::DrawMark(p, placed[k].system, placed[k].mark, g.markRadius, used);
    }
  }
  p.setFont(labelFont_);
  for (std::size_t k = 0; k < placed.size(); ++k) {
    const Placed& s = placed[k];
    // An unplaced label is skipped, although its mark was still drawn above.
    if (!s.place.placed) continue;
    const auto& b = s.place.box;
    p.setPen(Qt::NoPen);
    // A mostly opaque white box (alpha 200) keeps the text readable over rings and other marks.
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawRect(QRectF(b.x, b.y, b.w, b.h));
    // Unused satellites get grey text.
    p.setPen(s.used ? QColor(0, 0, 0) : QColor(110, 110, 110));
    p.drawStaticText(QPointF(b.x + 2, b.y + 1), texts_[k]);
  }
}
