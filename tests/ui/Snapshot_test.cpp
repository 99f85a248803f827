// Renders the three pages, empty and with ten satellites, to PNG files in
// the build tree for people to look at, and checks what the shots show: the
// View page shows the sky plot and the signal chart as drawn, and the record
// changes that page only.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTabWidget>

#include "ui/ImageControl.h"
#include "ui/MainGps.h"

namespace {

// The window with each of the three pages shown in turn, saved as
// PAGE-STATE.png.
std::vector<QImage> Shots(TFrmTamsel& w, const QString& state) {
  const QString dir = QStringLiteral(FIXORA_SNAPSHOT_DIR);
  EXPECT_TRUE(QDir().mkpath(dir));
  std::vector<QImage> shots;
  for (QWidget* page : {w.TabStGpsSet, w.TabStView, w.TabAbout}) {
    w.PageControl1->setCurrentWidget(page);
    QCoreApplication::sendPostedEvents();
    const QPixmap shot = w.grab();
    EXPECT_EQ(shot.size(), w.size());
    const QString file = dir + "/" + page->objectName() + "-" + state + ".png";
    EXPECT_TRUE(shot.save(file)) << file.toStdString();
    shots.push_back(shot.toImage().convertToFormat(QImage::Format_RGB32));
  }
  return shots;
}

// Where the widget lies in the window's shot.
QRect InWindow(const TFrmTamsel& w, const QWidget& widget) {
  return QRect(widget.mapTo(&w, QPoint(0, 0)), widget.size());
}

// The image control's part of the shot is its picture, pixel for pixel.
void ExpectShows(const QImage& shot, const TFrmTamsel& w, const TImage& image) {
  const QRect where = InWindow(w, image);
  ASSERT_TRUE(shot.rect().contains(where)) << image.objectName().toStdString();
  ASSERT_EQ(image.Picture().size(), where.size()) << image.objectName().toStdString();
  EXPECT_EQ(shot.copy(where), image.Picture().convertToFormat(QImage::Format_RGB32))
      << image.objectName().toStdString();
}

// How many pixels of the region differ between the two shots.
int Changed(const QImage& a, const QImage& b, const QRect& region) {
  int n = 0;
  for (int y = region.top(); y <= region.bottom(); ++y)
    for (int x = region.left(); x <= region.right(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

TEST(Snapshot, ThreePagesEmptyAndWithTenSatellites) {
  COM_PORT ports;
  CSatellite record;
  TFrmTamsel w(SirfEdition, ports, record);
  w.show();
  const std::vector<QImage> empty = Shots(w, "empty");
  ASSERT_EQ(empty.size(), 3u);
  // The View page shows the pictures as drawn.
  ExpectShows(empty[1], w, *w.ImgCirSat);
  ExpectShows(empty[1], w, *w.ImageSNR);
  const QImage emptySky = w.ImgCirSat->Picture().copy();
  const QImage emptyChart = w.ImageSNR->Picture().copy();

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
  const std::vector<QImage> ten = Shots(w, "ten-satellites");
  ASSERT_EQ(ten.size(), 3u);
  ExpectShows(ten[1], w, *w.ImgCirSat);
  ExpectShows(ten[1], w, *w.ImageSNR);

  // Ten satellites change the sky plot and the chart: markers, bars and
  // numbers over a good part of them.
  const QRect sky = InWindow(w, *w.ImgCirSat);
  const QRect chart = InWindow(w, *w.ImageSNR);
  EXPECT_NE(emptySky, w.ImgCirSat->Picture());
  EXPECT_NE(emptyChart, w.ImageSNR->Picture());
  EXPECT_GT(Changed(empty[1], ten[1], sky), sky.width() * sky.height() / 100);
  EXPECT_GT(Changed(empty[1], ten[1], chart), chart.width() * chart.height() / 100);
  for (QLabel* readout : {w.labDateTxt, w.labTimeTxt, w.labStatusTxt, w.labSpeedTxt})
    EXPECT_GT(Changed(empty[1], ten[1], InWindow(w, *readout)), 0)
        << readout->objectName().toStdString();

  // The Set and About pages show nothing of the record.
  EXPECT_EQ(empty[0], ten[0]) << "Set page";
  EXPECT_EQ(empty[2], ten[2]) << "About page";
}

}  // namespace
