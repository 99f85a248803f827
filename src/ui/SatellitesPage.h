// The Satellites page: the fix panel and a table of every satellite of the
// GNSS view, refreshed by the window's poll tick.
#pragma once
#include <QWidget>
#include <cstdint>

class QLabel;
class QTableWidget;
namespace gnss {
class GnssView;
}

class SatellitesPage : public QWidget {
  Q_OBJECT
 public:
  explicit SatellitesPage(QWidget* parent = nullptr);

  // Shows the view; nowMs is the clock the view's fixes were stamped in.
  void Show(const gnss::GnssView& view, int64_t nowMs);

  QLabel* labUtcTxt;
  QLabel* labPositionTxt;
  QLabel* labAltitudeTxt;
  QLabel* labFixModeTxt;
  QLabel* labSatsTxt;
  QLabel* labDopTxt;
  QLabel* labErrorsTxt;
  QLabel* labFixAgeTxt;
  QTableWidget* tblSatellites = nullptr;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void ShowRows(const gnss::GnssView& view);
  // Each column but the last as wide as its title and its widest text.
  void FitColumns();
};
