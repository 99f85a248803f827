// End to end with a SiRF window and the simulated receiver: sentences, the
// fix on the View page, Set Command, ColdStart with the firmware text, and
// the log.
#include <QCheckBox>
#include <QDate>
#include <QFileDialog>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTime>
#include <cmath>

#include "SimWindow.h"
#include "ui/Canvas.h"

namespace {

using e2e::SimWindow;

// Degrees from a readout such as 24:47 '7.4" (negative parts for south/west).
double ReadoutDegrees(const QString& text) {
  // Each of the three parts keeps its own sign: "24:47 '7.4\"" gives 24 + 47/60 + 7.4/3600 ≈
  // 24.78539, and "-24:-47 '-7.4\"" gives its negative.
  static const QRegularExpression re(QStringLiteral(R"(^(-?\d+):(-?\d+) '(-?[\d.]+)\"$)"));
  const auto m = re.match(text);
  // 1e9 is far from any real angle, so a readout that fails to parse makes EXPECT_NEAR fail
  // instead of matching 0.
  if (!m.hasMatch()) return 1e9;
  return m.captured(1).toDouble() + m.captured(2).toDouble() / 60.0 +
         m.captured(3).toDouble() / 3600.0;
}

// Degrees from an NMEA field pair such as 4807.0380,N.
double SentenceDegrees(const QString& value, const QString& hemisphere) {
  const double raw = value.toDouble();
  // The field is ddmm.mmmm (dddmm.mmmm for longitude): 4807.0380 gives trunc(48.07) = 48 plus
  // 7.038/60 ≈ 0.1173, so 48.1173.
  const double deg = std::trunc(raw / 100.0) + std::fmod(raw, 100.0) / 60.0;
  return hemisphere == "S" || hemisphere == "W" ? -deg : deg;
}

// Scans from the newest line backwards. With no match it returns an empty string, which splits
// into a single field, so the size assertions that follow fail.
QString Last(const QStringList& lines, const char* head) {
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if (it->startsWith(QLatin1String(head))) return *it;
  return {};
}

TEST_F(SimWindow, OpenPortListsSentencesAndTheViewShowsTheFix) {
  Start(SirfEdition, {"--gnss", "gps", "--acquire", "0.05"});
  OpenCom1();
  // With --gnss gps, every line listed up to the first RMC must be a GP GSA/GSV/GGA-style sentence
  // or an RMC.
  ASSERT_TRUE(RunUntil([&] { return CountStarting(listed, "$GPRMC") > 0; }, 4000));
  for (const QString& line : listed)
    EXPECT_TRUE(line.startsWith("$GPG") || line.startsWith("$GPRMC")) << line.toStdString();
  ASSERT_TRUE(RunUntil([&] { return window->labStatusTxt->text() == "3D"; }, 8000));

  // One more tick, drawn while we watch.
  canvas::Recorder* sky = canvas::Recorder::Attach(*window->ImgCirSat);
  canvas::Recorder* chart = canvas::Recorder::Attach(*window->ImageSNR);
  listed.clear();
  ASSERT_TRUE(RunUntil([&] { return !chart->ops.empty(); }, 3000));

  // GSA fields 3 to 14 are the twelve slots for satellites used in the fix; the non-empty ones are
  // counted.
  const QStringList gsa = Last(ListLines(), "$GPGSA").split(',');
  ASSERT_GE(gsa.size(), 15);
  int used = 0;
  for (int i = 3; i < 15; ++i) used += gsa[i].isEmpty() ? 0 : 1;
  EXPECT_GE(used, 8);
  int discs = 0, bars = 0;
  for (const auto& op : sky->ops)
    discs += op.kind == canvas::Op::Ellipse && op.brushStyle == canvas::BrushStyle::Solid &&
             op.brush == QColor(0, 0, 255);
  for (const auto& op : chart->ops)
    if (op.kind == canvas::Op::Rectangle && op.brush == QColor(0, 0, 255)) {
      ++bars;
      // y1 is the bottom and y2 the top, so y1 - y2 is the bar's height in pixels.
      EXPECT_GE(op.y1 - op.y2, 12) << "bar as tall as its SNR";
      EXPECT_LE(op.y1 - op.y2, 50);
    }
  EXPECT_EQ(discs, used);
  EXPECT_EQ(bars, used);

  // The date and UTC time of the receiver's last RMC, in the receiver's
  // clock: whatever the host's date, and however late the tick.
  const QStringList rmc = Last(ListLines(), "$GPRMC").split(',');
  ASSERT_GE(rmc.size(), 10);
  const QTime sent = QTime::fromString(rmc[1].left(6), QStringLiteral("HHmmss"));
  // QDate reads yy as 19yy, so 100 years are added to get 20yy.
  const QDate dated = QDate::fromString(rmc[9], QStringLiteral("ddMMyy")).addYears(100);
  ASSERT_TRUE(sent.isValid() && dated.isValid()) << Last(ListLines(), "$GPRMC").toStdString();
  // The label shows year/month/day without zero padding, for example 2024/3/5.
  EXPECT_EQ(window->labDateTxt->text(),
            QStringLiteral("%1/%2/%3").arg(dated.year()).arg(dated.month()).arg(dated.day()));
  // H:m:s also accepts unpadded fields, so 9:5:7 equals 09:05:07.
  EXPECT_EQ(QTime::fromString(window->labTimeTxt->text(), QStringLiteral("H:m:s")), sent)
      << window->labTimeTxt->text().toStdString();
  EXPECT_EQ(window->labSpeedTxt->text(), "40.0");

  // The tolerance of 0.0002 degrees is about 0.72 arc seconds.
  EXPECT_NEAR(ReadoutDegrees(window->labLatTxt->text()), SentenceDegrees(rmc[3], rmc[4]), 0.0002);
  EXPECT_NEAR(ReadoutDegrees(window->labLonTxt->text()), SentenceDegrees(rmc[5], rmc[6]), 0.0002);
}

TEST_F(SimWindow, SetCommandWithoutGsvStopsTheGsvSentences) {
  testkit::TempDir dir;
  const std::string capture = dir.File("received");
  Start(SirfEdition, {"--gnss", "gps", "--acquire", "0", "--capture", capture});
  OpenCom1();
  ASSERT_TRUE(RunUntil([&] { return CountStarting(listed, "$GPGSV") > 0; }, 4000));
  window->chkGSV->setChecked(false);
  window->btnSet->click();
  // Sentences sent before the command are allowed to drain. Clearing listed afterwards makes only
  // the next 3 s count.
  RunFor(2500);  // what was on its way before the command
  listed.clear();
  RunFor(3000);
  EXPECT_EQ(CountStarting(listed, "$GPGSV"), 0) << listed.join("\n").toStdString();
  EXPECT_GE(CountStarting(listed, "$GPGGA"), 2);
  EXPECT_GE(CountStarting(listed, "$GPRMC"), 2);
  // What the receiver got: the six selection sentences, GSV (03) off.
  const std::string received = testkit::ReadFile(capture);
  EXPECT_NE(received.find("$PSRF103,03,00,00,01*27\r\n"), std::string::npos) << received;
  EXPECT_NE(received.find("$PSRF103,00,00,01,01*25\r\n"), std::string::npos) << received;
}

TEST_F(SimWindow, ColdStartLosesAndRegainsTheFixAndTheFirmwareTextShows) {
  Start(SirfEdition, {"--gnss", "gps", "--acquire", "0.08"});
  OpenCom1();
  ASSERT_TRUE(RunUntil([&] { return window->labStatusTxt->text() == "3D"; }, 8000));
  window->btnColdStart->click();
  // After the reset the fix must drop. The firmware text is checked once that happens, then the
  // fix must return.
  EXPECT_TRUE(RunUntil([&] { return window->labStatusTxt->text() == "No Fix"; }, 4000));
  EXPECT_EQ(window->labFirewarmVer->text(), "Firmware Version: GSW3-SIM 2.4.1");
  EXPECT_TRUE(RunUntil([&] { return window->labStatusTxt->text() == "3D"; }, 8000));
}

TEST_F(SimWindow, LogHoldsExactlyTheLinesListedWhileLogging) {
  Start(SirfEdition, {"--gnss", "gps", "--acquire", "0"});
  OpenCom1();
  ASSERT_TRUE(RunUntil([&] { return CountStarting(listed, "$GPGGA") > 0; }, 4000));

  testkit::TempDir dir;
  QFileDialog* dialog = window->SaveDlg;
  const QString name = QString::fromStdString(dir.File("drive"));
  // singleShot 0 runs once the click's dialog loop is running. It types the name and accepts; if
  // the dialog is still shown, it rejects so the click returns.
  QTimer::singleShot(0, dialog, [dialog, name] {
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (edit) edit->setText(name);
    static_cast<QDialog*>(dialog)->accept();
    if (dialog->isVisible()) dialog->reject();
  });
  window->btnSaveLog->click();
  ASSERT_EQ(window->btnSaveLog->text(), "Stop Log");
  listed.clear();
  RunFor(3500);
  // A copy is taken before Stop Log, so lines listed afterwards are kept out of the comparison.
  const QStringList during = listed;
  window->btnSaveLog->click();
  EXPECT_EQ(window->btnSaveLog->text(), "Save Log");
  RunFor(1200);  // lines after Stop Log are not logged

  ASSERT_GE(during.size(), 10);
  // The log goes to the chosen name plus .txt, with each listed line ended by CRLF.
  EXPECT_EQ(testkit::ReadFile(dir.File("drive.txt")),
            (during.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toStdString());
}

}  // namespace
