/*
 * Colours and marks shared by the sky plot and the signal chart: a colour per system, a pale tint
 * of it, and a mark whose shape tells the system and whose fill tells whether the satellite is
 * used.
 */
#include "ui/SkyStyle.h"

#include <QPolygonF>
#include <cmath>

namespace sky_style {

QColor SystemColour(gnss::System system) {
  switch (system) {
    case gnss::System::GPS: return {31, 94, 196};
    case gnss::System::GLONASS: return {200, 40, 40};
    case gnss::System::Galileo: return {20, 140, 60};
    case gnss::System::BeiDou: return {214, 120, 0};
    case gnss::System::QZSS: return {140, 60, 170};
    case gnss::System::NavIC: return {120, 80, 40};
    case gnss::System::SBAS: return {90, 90, 90};
  }
  // Reached only for a value outside the listed systems, which gets black.
  return {0, 0, 0};
}

QColor Pale(const QColor& colour) {
  // One part colour to three parts white per channel, rounded down: GPS (31, 94, 196) becomes
  // (199, 214, 240).
  return QColor((colour.red() + 3 * 255) / 4, (colour.green() + 3 * 255) / 4, (colour.blue() + 3 * 255) / 4);
}

void DrawMark(QPainter& p, gnss::System system, QPointF c, double r, bool used) {
  const QColor colour = SystemColour(system);
  // Used marks are filled with the colour under a thin outline; unused marks are white inside a
  // thicker outline in the colour.
  p.setPen(QPen(colour, used ? 1.0 : 1.6));
  p.setBrush(used ? colour : QColor(Qt::white));
  QPolygonF shape;
  switch (system) {
    // The circle, square and cross draw and return at once; polygon shapes break out to the shared
    // drawPolygon at the end.
    case gnss::System::GPS: p.drawEllipse(c, r, r); return;
    case gnss::System::GLONASS: p.drawRect(QRectF(c.x() - r * 0.9, c.y() - r * 0.9, 1.8 * r, 1.8 * r)); return;
    case gnss::System::Galileo:
      shape << QPointF(c.x(), c.y() - r * 1.15) << QPointF(c.x() + r * 1.15, c.y())
            << QPointF(c.x(), c.y() + r * 1.15) << QPointF(c.x() - r * 1.15, c.y());
      break;
    case gnss::System::BeiDou:
      // BeiDou's triangle points up, while QZSS's below points down.
      shape << QPointF(c.x(), c.y() - r * 1.1) << QPointF(c.x() + r * 1.1, c.y() + r * 0.9)
            << QPointF(c.x() - r * 1.1, c.y() + r * 0.9);
      break;
    case gnss::System::QZSS:
      shape << QPointF(c.x(), c.y() + r * 1.1) << QPointF(c.x() + r * 1.1, c.y() - r * 0.9)
            << QPointF(c.x() - r * 1.1, c.y() - r * 0.9);
      break;
    case gnss::System::NavIC:
      for (int k = 0; k < 6; ++k)
        shape << QPointF(c.x() + r * std::cos(k * M_PI / 3), c.y() + r * std::sin(k * M_PI / 3));
      break;
    case gnss::System::SBAS:
      // SBAS is two crossed lines drawn with a 2-pixel pen, so used and unused SBAS marks look the
      // same.
      p.setPen(QPen(colour, 2.0));
      p.drawLine(QPointF(c.x() - r, c.y() - r), QPointF(c.x() + r, c.y() + r));
      p.drawLine(QPointF(c.x() - r, c.y() + r), QPointF(c.x() + r, c.y() - r));
      return;
  }
  p.drawPolygon(shape);
}

}  // namespace sky_style
