// The Sky window's look shared by its views: one colour and one mark shape
// per satellite system, filled when the satellite is used in the fix.
#pragma once
#include <QColor>
#include <QPainter>
#include <QPointF>

#include "gnss/Systems.h"

namespace sky_style {

QColor SystemColour(gnss::System system);
// The system's mark (GPS circle, GLONASS square, Galileo diamond, BeiDou
// triangle, QZSS triangle pointing down, NavIC hexagon, SBAS cross) of
// half size r about centre: filled with the system's colour when used,
// white otherwise, outlined in the colour.
void DrawMark(QPainter& painter, gnss::System system, QPointF centre, double r, bool used);
// Unused satellites' pale fill in charts.
QColor Pale(const QColor& colour);

}  // namespace sky_style
