// The Sky window's satellite table: every satellite of the GNSS view, one
// row each, sortable by any column (numbers as numbers), filtered by
// system; columns wide enough for their longest texts.
#pragma once
#include <QWidget>
#include <span>
#include <vector>

#include "gnss/GnssView.h"

class QComboBox;
class QTableWidget;

class SatelliteTable : public QWidget {
  Q_OBJECT
 public:
  enum Column { System, Satellite, Elevation, Azimuth, Used, Cn0, Signals, ColumnCount };

  explicit SatelliteTable(QWidget* parent = nullptr);

  void SetSatellites(std::span<const gnss::Satellite> satellites);

  QComboBox* cboSystem;  // "All systems", then each system by name
  QTableWidget* table;

 private:
  void Fill();
  bool UpdateInPlace(const std::vector<const gnss::Satellite*>& shown);
  void FitColumns();

  std::vector<gnss::Satellite> satellites_;
};
