// The Sky window's signal chart: one row per frequency band, a bar per
// satellite signal with its C/N0 written on it, against a dB-Hz axis;
// full colour when the satellite is used, pale when not; sorted by system
// and number.
#pragma once
#include <QWidget>
#include <span>
#include <vector>

#include "gnss/GnssView.h"
#include "gnss/SkyLayout.h"

class SignalChart : public QWidget {
  Q_OBJECT
 public:
  explicit SignalChart(QWidget* parent = nullptr);

  void SetSatellites(std::span<const gnss::Satellite> satellites);

  // A bar as last laid out: its satellite's label, the slot it stands in
  // (full height of the band's plot area), the bar itself, and where its
  // label is written (turned upwards when the slot is narrow).
  struct Slot {
    QString label;
    gnss::sky::Bar bar;
    QRectF slot, fill, labelBox;
    int band = 0;
  };
  const std::vector<Slot>& Layout();
  int LabelPixels() const { return labelPixels_; }

  QSize sizeHint() const override { return {880, 620}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::vector<gnss::sky::BandBars> bands_;
  std::vector<Slot> slots_;
  std::vector<QRectF> plots_;  // per band, the plot area
  int axisTop_ = 60;
  int labelPixels_ = 11;
  bool turned_ = false;  // labels and values written upwards
  bool dirty_ = true;
};
