// The Sky window's deviation plot: the last fixes in metres east and north
// of the fix statistics' centre (the mean position, or the reference) with
// the statistics' CEP50 and CEP95 circles and their values, and beside it a
// strip of the vertical error of the same fixes with the vertical 95 %
// bounds: what a static test is watched on.
#pragma once
#include <QWidget>
#include <vector>

#include "measure/FixStatistics.h"

class DeviationPlot : public QWidget {
  Q_OBJECT
 public:
  explicit DeviationPlot(QWidget* parent = nullptr);

  // points: metres from the statistics' centre, oldest first.
  void SetFixes(std::vector<measure::Enu> points, const measure::PositionStatistics& statistics);

  // As last drawn at the current size: metres per pixel of the horizontal
  // plot, the circles' radii in pixels, and the texts written by them.
  double MetresPerPixel() const;
  double Cep50Pixels() const { return statistics_.cep50 / MetresPerPixel(); }
  double Cep95Pixels() const { return statistics_.cep95 / MetresPerPixel(); }
  QPointF PlotCentre() const { return PlotSquare().center(); }  // the centre's pixel
  QString Cep50Text() const;
  QString Cep95Text() const;
  QString CentreText() const;
  // The half span of the horizontal plot, in metres: a round number that
  // holds the CEP95 circle and nearly every point.
  double SpanMetres() const { return span_; }

  QSize sizeHint() const override { return {880, 620}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRectF PlotSquare() const;
  QRectF StripRect() const;

  std::vector<measure::Enu> points_;
  measure::PositionStatistics statistics_;
  double span_ = 1;
  double verticalSpan_ = 1;
};
