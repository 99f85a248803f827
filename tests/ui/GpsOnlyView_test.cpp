// A receiver whose GGA, GSA, GSV and RMC all come from the GP talker keeps
// the View page it has always had: the page after each capture is compared
// pixel for pixel with a picture rendered before the page learnt any other
// talker (tests/data/view).
#include <gtest/gtest.h>

#include <QDir>

#include "CaptureWindow.h"
#include "nmea/Dispatch.h"
#include "ui/Canvas.h"

namespace {

// Pixels that differ between two pictures of the same size.
int DifferingPixels(const QImage& a, const QImage& b) {
  int count = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) count += a.pixel(x, y) != b.pixel(x, y);
  }
  return count;
}

TEST(GpsOnlyViewPage, SameAsBeforeForEveryGpsOnlyCapture) {
  if (canvas::SansFamily() != QLatin1String("DejaVu Sans"))
    GTEST_SKIP() << "the reference pictures were rendered in DejaVu Sans";
  const QString out = QStringLiteral(FIXORA_SNAPSHOT_DIR);
  ASSERT_TRUE(QDir().mkpath(out));
  // 3D fix; 2D fix with satellites still without place; no fix; a cold
  // start with NUL bytes; a multi-GNSS receiver that sends all four GP kinds.
  for (const char* capture : {"bu353s4.log", "mtk-3301.log", "holux-gm-210.log",
                              "gp-320fw-2019-04-07-coldboot.log", "quectelLC79D.log"}) {
    SCOPED_TRACE(capture);
    CaptureWindow w;
    ASSERT_TRUE(w.IsOpen());
    w.FeedCapture(capture);
    ASSERT_TRUE(nmea::AllSentencesSeen(w.record));
    const QImage shot = w.Grab(w.window->TabStView);
    const QString name = QString::fromLatin1(capture) + QStringLiteral(".png");
    shot.save(out + QStringLiteral("/view-gps-only-") + name);
    const QImage reference =
        QImage(QStringLiteral(FIXORA_TEST_DATA "/view/") + name).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(reference.isNull());
    ASSERT_EQ(shot.size(), reference.size());
    EXPECT_EQ(DifferingPixels(shot, reference), 0);
  }
}

}  // namespace
