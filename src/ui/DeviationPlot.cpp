#include "ui/DeviationPlot.h"

#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

#include "ui/Canvas.h"

namespace {

constexpr double kStripWidth = 130;
constexpr double kMargin = 40;

// The round number (1, 2 or 5 times a power of ten) at or above value.
double RoundUp(double value) {
  if (!(value > 0)) return 1;
  const double power = std::pow(10.0, std::floor(std::log10(value)));
  for (double step : {1.0, 2.0, 5.0, 10.0})
    if (step * power >= value * (1 - 1e-9)) return step * power;
  return 10 * power;
}

// A value of the 98th percentile of the magnitudes, so that one wild fix
// does not shrink every other point to a dot.
double MostOf(std::vector<double> magnitudes) {
  if (magnitudes.empty()) return 0;
  std::sort(magnitudes.begin(), magnitudes.end());
  return magnitudes[static_cast<std::size_t>(0.98 * static_cast<double>(magnitudes.size() - 1))];
}

// Round dots for points 0 to n - 1, in kAgeGroups shades from pale (old)
// to full (new); place(i, at) gives a point's pixel, false to leave it out.
constexpr std::size_t kAgeGroups = 6;
template <typename Place>
void DrawByAge(QPainter& p, std::size_t n, Place place) {
  QPolygonF dots;
  for (std::size_t group = 0; group < kAgeGroups && n > 0; ++group) {
    dots.clear();
    for (std::size_t i = group * n / kAgeGroups; i < (group + 1) * n / kAgeGroups; ++i) {
      QPointF at;
      if (place(i, at)) dots << at;
    }
    p.setPen(QPen(QColor(31, 94, 196, 60 + static_cast<int>(170 * (group + 1) / kAgeGroups)), 4.4,
                  Qt::SolidLine, Qt::RoundCap));
    p.drawPoints(dots);
  }
}

QString Metres(double m) { return QString::number(m, 'f', m < 10 ? 2 : 1) + QStringLiteral(" m"); }

}  // namespace

DeviationPlot::DeviationPlot(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("deviationPlot"));
  setMinimumSize(360, 260);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void DeviationPlot::SetFixes(std::vector<measure::Enu> points, const measure::PositionStatistics& statistics) {
  points_ = std::move(points);
  statistics_ = statistics;
  std::vector<double> horizontal, vertical;
  for (const measure::Enu& e : points_) {
    horizontal.push_back(std::hypot(e.east, e.north));
    vertical.push_back(std::fabs(e.up));
  }
  span_ = RoundUp(std::max({MostOf(horizontal), statistics_.cep95, 0.1}) * 1.1);
  verticalSpan_ = RoundUp(std::max({MostOf(vertical), statistics_.vertical95, 0.1}) * 1.1);
  update();
}

QRectF DeviationPlot::PlotSquare() const {
  const double side = std::max(50.0, std::min(width() - kStripWidth - 2 * kMargin, height() - 2 * kMargin));
  return {kMargin, (height() - side) / 2, side, side};
}

QRectF DeviationPlot::StripRect() const {
  const QRectF square = PlotSquare();
  return {square.right() + kMargin + 20, square.top(), kStripWidth - 40, square.height()};
}

double DeviationPlot::MetresPerPixel() const { return 2 * span_ / PlotSquare().width(); }

QString DeviationPlot::Cep50Text() const { return QStringLiteral("CEP50 ") + Metres(statistics_.cep50); }
QString DeviationPlot::Cep95Text() const { return QStringLiteral("CEP95 ") + Metres(statistics_.cep95); }

QString DeviationPlot::CentreText() const {
  return QStringLiteral("%1 fixes about the %2 (%3 in the statistics)")
      .arg(points_.size())
      .arg(statistics_.againstReference ? QStringLiteral("reference") : QStringLiteral("mean position"))
      .arg(statistics_.fixes);
}

void DeviationPlot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  p.setRenderHint(QPainter::Antialiasing);
  const QFont font = canvas::SansFont(11);
  p.setFont(font);
  const QFontMetricsF m(font);
  const QRectF sq = PlotSquare();
  const QPointF c = sq.center();
  const double scale = 1 / MetresPerPixel();  // pixels per metre
  // Grid: five lines each way, labelled in metres.
  for (int k = -2; k <= 2; ++k) {
    const double offset = k * sq.width() / 4;
    p.setPen(QPen(k == 0 ? QColor(150, 150, 150) : QColor(225, 225, 225), 1));
    p.drawLine(QPointF(c.x() + offset, sq.top()), QPointF(c.x() + offset, sq.bottom()));
    p.drawLine(QPointF(sq.left(), c.y() + offset), QPointF(sq.right(), c.y() + offset));
    p.setPen(QColor(90, 90, 90));
    const QString east = QString::number(k * span_ / 2, 'g', 3);
    p.drawText(QPointF(c.x() + offset - m.horizontalAdvance(east) / 2, sq.bottom() + m.ascent() + 3), east);
    const QString north = QString::number(-k * span_ / 2, 'g', 3);
    p.drawText(QPointF(sq.left() - m.horizontalAdvance(north) - 4, c.y() + offset + m.ascent() / 2 - 1), north);
  }
  p.setPen(QColor(90, 90, 90));
  p.setBrush(Qt::NoBrush);
  p.drawRect(sq);
  p.drawText(QPointF(sq.right() - m.horizontalAdvance(QStringLiteral("east m")), sq.bottom() + 2 * m.height() + 2),
             QStringLiteral("east m"));
  p.drawText(QPointF(sq.left() - kMargin + 4, sq.top() - 6), QStringLiteral("north m"));
  // The fixes, older ones paler (in groups of age, one drawing call each).
  const std::size_t n = points_.size();
  DrawByAge(p, n, [&](std::size_t i, QPointF& at) {
    at = QPointF(c.x() + points_[i].east * scale, c.y() - points_[i].north * scale);
    return sq.contains(at);
  });
  // The statistics' circles and their values.
  p.setClipRect(sq);
  p.setBrush(Qt::NoBrush);
  const struct {
    double radius;
    QColor colour;
    QString text;
  } circles[] = {{Cep50Pixels(), QColor(20, 140, 60), Cep50Text()}, {Cep95Pixels(), QColor(200, 40, 40), Cep95Text()}};
  for (const auto& circle : circles) {
    if (statistics_.fixes == 0) break;
    p.setPen(QPen(circle.colour, 1.6));
    p.drawEllipse(c, circle.radius, circle.radius);
  }
  p.setClipping(false);
  double y = sq.top() + m.ascent() + 2;
  for (const auto& circle : circles) {
    p.setPen(circle.colour);
    p.drawText(QPointF(sq.left() + 6, y), statistics_.fixes ? circle.text : circle.text.section(' ', 0, 0) + QStringLiteral(" -"));
    y += m.height();
  }
  p.setPen(QColor(60, 60, 60));
  const QString centre = CentreText();
  p.drawText(QPointF(sq.right() - m.horizontalAdvance(centre), sq.top() - 8), centre);
  // The vertical strip: each fix's height above or below the centre, oldest left.
  const QRectF strip = StripRect();
  const double vscale = strip.height() / 2 / verticalSpan_;
  p.setPen(QColor(90, 90, 90));
  p.setBrush(Qt::NoBrush);
  p.drawRect(strip);
  p.drawLine(QPointF(strip.left(), strip.center().y()), QPointF(strip.right(), strip.center().y()));
  for (double v : {verticalSpan_, -verticalSpan_}) {
    const QString text = QString::number(v, 'g', 3);
    p.drawText(QPointF(strip.left() - m.horizontalAdvance(text) - 3, strip.center().y() - v * vscale + m.ascent() / 2 - 1), text);
  }
  p.drawText(QPointF(strip.left(), strip.top() - 8), QStringLiteral("up m"));
  if (statistics_.fixes > 0) {
    p.setPen(QPen(QColor(200, 40, 40), 1.2, Qt::DashLine));
    for (double v : {statistics_.vertical95, -statistics_.vertical95}) {
      const double yv = strip.center().y() - std::clamp(v, -verticalSpan_, verticalSpan_) * vscale;
      p.drawLine(QPointF(strip.left(), yv), QPointF(strip.right(), yv));
    }
    p.setPen(QColor(200, 40, 40));
    p.drawText(QPointF(strip.left(), strip.bottom() + m.ascent() + 3), QStringLiteral("V95 ") + Metres(statistics_.vertical95));
  }
  DrawByAge(p, n, [&](std::size_t i, QPointF& at) {
    at = QPointF(strip.left() + 3 + (strip.width() - 6) * (n > 1 ? static_cast<double>(i) / (n - 1) : 0.5),
                 strip.center().y() - points_[i].up * vscale);
    return at.y() >= strip.top() && at.y() <= strip.bottom();
  });
}
