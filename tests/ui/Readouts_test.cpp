// The View page readouts after poll ticks, and the Local Time caption.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QTabWidget>

#include "ui/MainGps.h"

namespace {

struct ReadoutsFixture : ::testing::Test {
  COM_PORT ports;
  CSatellite record;
  std::unique_ptr<TFrmTamsel> window;

  void SetUp() override {
    window = std::make_unique<TFrmTamsel>(SirfEdition, ports, record);
    window->show();
    record.year = 6;
    record.month = 12;
    record.day = 31;
    record.utcHour = 23;
    record.utcMinute = 10;
    record.utcSecond = 5;
    record.fixType = '3';
    record.speedKmh = 22.779;
    record.latRaw = 2447.1234;
    record.lonRaw = 12131.5678;
    record.latDeg = 24.785389;
    record.lonDeg = 121.526130;
  }
  QString Text(const char* name) {
    auto* label = window->findChild<QLabel*>(QString::fromLatin1(name));
    EXPECT_NE(label, nullptr) << name;
    return label ? label->text() : QString();
  }
  QStringList Readouts() {
    return {Text("labDateTxt"), Text("labTimeTxt"), Text("labStatusTxt"),
            Text("labSpeedTxt"), Text("labLatTxt"),  Text("labLonTxt")};
  }
};

TEST_F(ReadoutsFixture, PlaceholdersUntilAllFourSentenceKinds) {
  const QStringList placeholders{"2004/00/00", "00:00:00", "No Fix", "0000", "00000000", "00000000"};
  EXPECT_EQ(Readouts(), placeholders);
  record.ggaSeen = record.gsaSeen = record.rmcSeen = 1;
  window->Timer1Timer();
  EXPECT_EQ(Readouts(), placeholders);

  record.gsvSeen = 1;
  window->Timer1Timer();
  EXPECT_EQ(Readouts(), (QStringList{"2006/12/31", "23:10:5", "3D", "22.8", "24:47 '7.4\"",
                                     "121:31 '34.1\""}));
  EXPECT_EQ(window->TimeText, "23:10:5");
  EXPECT_EQ(window->FixModeText, "51");

  record.fixType = ',';  // not a fix type: the status stays
  record.latRaw = 2447.9995;
  window->Timer1Timer();
  EXPECT_EQ(Text("labStatusTxt"), "3D");
  EXPECT_EQ(Text("labLatTxt"), "24:48 '0.0\"");
}

TEST_F(ReadoutsFixture, LocalTimeCaptionAndReadout) {
  record.ggaSeen = record.gsaSeen = record.gsvSeen = record.rmcSeen = 1;
  auto* box = window->findChild<QCheckBox*>("chkLocalTime");
  ASSERT_NE(box, nullptr);
  box->click();
  EXPECT_EQ(Text("labTime"), "Local Time: ");
  const int timeValueLeft = window->labTimeTxt->x();
  window->PageControl1->setCurrentWidget(window->TabStView);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(window->labTime->size(), window->labTime->sizeHint());  // the caption sizes itself
  EXPECT_EQ(window->labTimeTxt->x(), timeValueLeft);                // the value stays
  EXPECT_EQ(Text("labTimeTxt"), "00:00:00");  // changes at the next tick
  window->Timer1Timer();
  EXPECT_EQ(Text("labTimeTxt"), "7:10:5");
  EXPECT_EQ(Text("labDateTxt"), "2007/1/1");

  box->click();
  EXPECT_EQ(Text("labTime"), "GMT Time:");
  window->Timer1Timer();
  EXPECT_EQ(Text("labTimeTxt"), "23:10:5");
  EXPECT_EQ(Text("labDateTxt"), "2006/12/31");
}

}  // namespace
