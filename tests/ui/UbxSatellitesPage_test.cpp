// The Satellites page of a receiver that sends UBX: per-signal C/N0 with
// the signal's quality, the receiver's own accuracy, its antenna and
// jamming indicator, its firmware line; none of these rows for a receiver
// that sends NMEA only.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTableWidget>

#include "CaptureWindow.h"
#include "TestKit.h"
#include "ui/SatellitesPage.h"

namespace {

void FeedUbxCapture(CaptureWindow& w, const char* name) {
  w.Feed(testkit::ReadFile(std::string(FIXORA_TEST_DATA) + "/corpus-ubx/" + name));
}

QLabel* Row(const CaptureWindow& w, const char* name) {
  return w.window->TabSatellites->findChild<QLabel*>(QString::fromLatin1(name));
}

bool Shown(const CaptureWindow& w, QLabel* label) { return label->isVisibleTo(w.window->TabSatellites); }

TEST(UbxSatellitesPage, SignalsQualityAccuracyAndAntennaOfAUbxReceiver) {
  CaptureWindow w;
  w.FeedCapture("ublox-zed-f9r.log");
  w.Grab(w.window->TabSatellites);
  QLabel* accuracy = Row(w, "labAccuracyTxt");
  QLabel* frontEnd = Row(w, "labFrontEndTxt");
  QLabel* firmware = Row(w, "labFirmwareTxt");
  ASSERT_TRUE(accuracy && frontEnd && firmware);
  // NAV-PVT's last hAcc and vAcc (80 and 84 mm); MON-RF's first block.
  EXPECT_TRUE(Shown(w, accuracy));
  EXPECT_EQ(accuracy->text(), "h 0.08 m  v 0.08 m");
  EXPECT_TRUE(Shown(w, frontEnd));
  EXPECT_EQ(frontEnd->text(), "antenna DONTKNOW, CW indicator 16/255, noise 69/ms");
  EXPECT_FALSE(Shown(w, firmware));  // no MON-VER in the capture
  // NAV-SIG's signals, each with its C/N0 and quality indicator.
  const QTableWidget* table = w.window->TabSatellites->tblSatellites;
  bool galileo = false;
  for (int row = 0; row < table->rowCount(); ++row) {
    const QString cells = table->item(row, 5)->text();
    if (table->item(row, 1)->text() == "E21") {
      EXPECT_EQ(cells, "E1-BC 17 q3  E5b 25 q4");  // NAV-SIG: sigId 0 (E1 C) and 6 (E5 bQ)
      galileo = true;
    }
  }
  EXPECT_TRUE(galileo);
}

TEST(UbxSatellitesPage, FirmwareLineAndAntennaOfOlderReceivers) {
  CaptureWindow w;
  FeedUbxCapture(w, "ublox8-uniqid-monhw.log");
  QLabel* firmware = Row(w, "labFirmwareTxt");
  EXPECT_TRUE(Shown(w, firmware));
  EXPECT_EQ(firmware->text(),
            "ROM CORE 3.01 (107888) / 00080000 / FWVER=SPG 3.01; PROTVER=18.00; GPS;GLO;GAL;BDS; SBAS;IMES;QZSS");

  CaptureWindow old;
  FeedUbxCapture(old, "navisys-gr701w.log");  // MON-HW, NAV-SOL (no accuracy of its own)
  EXPECT_EQ(Row(old, "labFrontEndTxt")->text(), "antenna OK, power on, CW indicator 12/255, noise 114/ms");
  EXPECT_TRUE(Shown(old, Row(old, "labFrontEndTxt")));
  EXPECT_FALSE(Shown(old, Row(old, "labAccuracyTxt")));
  EXPECT_FALSE(Shown(old, Row(old, "labFirmwareTxt")));
  EXPECT_EQ(old.window->TabSatellites->tblSatellites->rowCount(), 20);  // gpsd: nSat 20
}

TEST(UbxSatellitesPage, NoUbxRowsForAnNmeaReceiver) {
  CaptureWindow w;
  w.FeedCapture("bu353s4.log");
  for (const char* name : {"labAccuracyTxt", "labFrontEndTxt", "labFirmwareTxt"}) {
    QLabel* row = Row(w, name);
    ASSERT_NE(row, nullptr) << name;
    EXPECT_FALSE(Shown(w, row)) << name;
  }
  // The signals of an NMEA receiver show no quality.
  const QTableWidget* table = w.window->TabSatellites->tblSatellites;
  ASSERT_GT(table->rowCount(), 0);
  for (int row = 0; row < table->rowCount(); ++row) EXPECT_FALSE(table->item(row, 5)->text().contains(" q"));
}

}  // namespace
