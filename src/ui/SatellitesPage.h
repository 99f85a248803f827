// The Satellites page: the fix panel and a table of every satellite of the
// GNSS view, refreshed by the window's poll tick.
#pragma once
#include <QWidget>
#include <cstdint>

class QLabel;
class QPushButton;
class QTableWidget;
namespace gnss {
class GnssView;
}
namespace ubx {
struct ReceiverState;
}

class SatellitesPage : public QWidget {
  Q_OBJECT
 public:
  explicit SatellitesPage(QWidget* parent = nullptr);

  // Shows the view; nowMs is the clock the view's fixes were stamped in.
  // With a receiver that sent UBX (ubx not null), the rows of what only it
  // says (accuracy, antenna and jamming, firmware) show too; without, they
  // are hidden.
  void Show(const gnss::GnssView& view, int64_t nowMs, const ubx::ReceiverState* ubx = nullptr);

  QLabel* labUtcTxt;
  QLabel* labPositionTxt;
  QLabel* labAltitudeTxt;
  QLabel* labFixModeTxt;
  QLabel* labSatsTxt;
  QLabel* labDopTxt;
  QLabel* labErrorsTxt;
  QLabel* labFixAgeTxt;
  QLabel* labAccuracyTxt;  // rows of a UBX receiver
  QLabel* labFrontEndTxt;
  QLabel* labFirmwareTxt;
  QTableWidget* tblSatellites = nullptr;
  QPushButton* btnSky;  // opens the Sky window

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void ShowRows(const gnss::GnssView& view);
  // Each column but the last as wide as its title and its widest text.
  void FitColumns();
};
