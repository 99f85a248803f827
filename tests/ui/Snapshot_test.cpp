// Renders the three pages, empty and with ten satellites, to PNG files in
// the build tree for people to look at.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QTabWidget>

#include "ui/MainGps.h"

namespace {

void Save(TFrmTamsel& w, const QString& state) {
  const QString dir = QStringLiteral(FIXORA_SNAPSHOT_DIR);
  ASSERT_TRUE(QDir().mkpath(dir));
  for (QWidget* page : {w.TabStGpsSet, w.TabStView, w.TabAbout}) {
    w.PageControl1->setCurrentWidget(page);
    QCoreApplication::sendPostedEvents();
    const QPixmap shot = w.grab();
    EXPECT_EQ(shot.size(), w.size());
    const QString file = dir + "/" + page->objectName() + "-" + state + ".png";
    EXPECT_TRUE(shot.save(file)) << file.toStdString();
  }
}

TEST(Snapshot, ThreePagesEmptyAndWithTenSatellites) {
  COM_PORT ports;
  CSatellite record;
  TFrmTamsel w(SirfEdition, ports, record);
  w.show();
  Save(w, "empty");

  struct {
    int prn, elevation, azimuth, snr;
  } sats[] = {{2, 62, 35, 44}, {5, 15, 300, 0},  {7, 40, 120, 38}, {9, 75, 250, 47},
              {12, 8, 190, 21}, {15, 30, 60, 0}, {18, 55, 330, 41}, {21, 20, 95, 33},
              {26, 5, 10, 0},   {29, 35, 220, 29}};
  for (int i = 0; i < 10; ++i) {
    record.prn[i] = static_cast<uint8_t>(sats[i].prn);
    record.elevation[i] = static_cast<uint16_t>(sats[i].elevation);
    record.azimuth[i] = static_cast<uint16_t>(sats[i].azimuth);
    record.snr[i] = static_cast<uint8_t>(sats[i].snr);
  }
  const uint8_t used[] = {2, 7, 9, 18, 21, 5};
  std::copy(std::begin(used), std::end(used), record.usedPrn);
  record.year = 6;
  record.month = 7;
  record.day = 7;
  record.utcHour = 8;
  record.utcMinute = 5;
  record.utcSecond = 3;
  record.fixType = '3';
  record.speedKmh = 22.779;
  record.latRaw = 2447.1234;
  record.lonRaw = 12131.5678;
  record.ggaSeen = record.gsaSeen = record.gsvSeen = record.rmcSeen = 1;
  w.Timer1Timer();
  Save(w, "ten-satellites");
}

}  // namespace
