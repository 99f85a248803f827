// The Sky window's sky plot: every satellite of the GNSS view on rings of
// elevation and ticks of azimuth, filling the widget; one mark per system
// with a legend, used satellites drawn over the others, labels that never
// overlap (set aside with a leader line where satellites crowd).
#pragma once
#include <QPixmap>
#include <QStaticText>
#include <QWidget>
#include <span>
#include <vector>

#include "gnss/GnssView.h"
#include "gnss/SkyLayout.h"

class SkyPlot : public QWidget {
  Q_OBJECT
 public:
  explicit SkyPlot(QWidget* parent = nullptr);

  void SetSatellites(std::span<const gnss::Satellite> satellites);

  // A satellite placed on the plot: its label text, mark centre and
  // label box in widget pixels (as last laid out for the current size).
  struct Placed {
    QString label;
    QPointF mark;
    gnss::sky::LabelPlace place;
    bool used = false;
    gnss::System system = gnss::System::GPS;
  };
  const std::vector<Placed>& Layout();

  QSize sizeHint() const override { return {520, 520}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Geometry {
    double cx = 0, cy = 0, radius = 0, markRadius = 0;
  };
  Geometry PlotGeometry() const;
  void DrawBackground();
  void DrawLegend(QPainter& p);

  std::vector<gnss::Satellite> satellites_;
  std::vector<Placed> placed_;
  std::vector<gnss::sky::Marker> markers_;  // of the last layout
  std::vector<QStaticText> texts_;          // placed_'s labels, laid out once
  bool dirty_ = true;
  QPixmap background_;  // rings, ticks, legend; made again on resize
  QFont labelFont_;
};
