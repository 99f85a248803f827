// The Test page's receiver search against fixora-sim: the rate found is
// selected in the baud combo and the receiver listed, while the window goes
// on handling its events; a silent or missing device is named as such; only
// with Probe ticked is the receiver asked for its firmware.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <string>

#include "SimWindow.h"
#include "ui/TestPage.h"

namespace {

using FindReceiverWithSim = e2e::SimWindow;

QPushButton* FindButton(TFrmTamsel& window) {
  return window.findChild<QPushButton*>("btnFindReceiver");
}

// Clicks "Find receiver" and counts the ticks of a plain timer meanwhile:
// the search must not hold the event loop for its many seconds.
int ClickFindCountingTicks(TFrmTamsel& window) {
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
  timer.start(100);
  FindButton(window)->click();
  return ticks;
}

struct FoundCase {
  const char* rate;
  bool portOpenBefore;  // open at 4800 first: the search closes it and reopens at the rate found
};

class FindsTheRate : public FindReceiverWithSim, public ::testing::WithParamInterface<FoundCase> {};

TEST_P(FindsTheRate, SelectsItAndListsTheReceiver) {
  const FoundCase c = GetParam();
  Start(SirfEdition, {"--gnss", "gps", "--baud", c.rate});
  SelectBaud("4800");
  if (c.portOpenBefore) OpenCom1();
  listed.clear();

  ASSERT_NE(FindButton(*window), nullptr);
  EXPECT_GE(ClickFindCountingTicks(*window), 5) << "the window kept handling events";

  const std::string device = sim->Banner().substr(sim->Banner().find(' ') + 1);
  EXPECT_EQ(window->cboBaudRate->currentText(), c.rate);
  EXPECT_TRUE(listed.contains(QString::fromStdString("COM1 " + device + " " + c.rate +
                                                     " NMEA 0183 GP 1 Hz")))
      << listed.join("\n").toStdString();
  EXPECT_TRUE(FindButton(*window)->isEnabled());
  EXPECT_TRUE(window->cboBaudRate->isEnabled());
  if (c.portOpenBefore) {
    EXPECT_EQ(window->btnOpenPort->text(), "Close Port");
    EXPECT_TRUE(RunUntil([&] { return CountStarting(listed, "$GPGGA") > 0; }, 5000))
        << "sentences arrive at the rate found";
  } else {
    EXPECT_EQ(window->btnOpenPort->text(), "Open Port");
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, FindsTheRate,
                         ::testing::Values(FoundCase{"38400", false}, FoundCase{"115200", true}),
                         [](const ::testing::TestParamInfo<FoundCase>& info) {
                           return std::string("At") + info.param.rate +
                                  (info.param.portOpenBefore ? "WithThePortOpen" : "");
                         });

TEST_F(FindReceiverWithSim, SilentAndMissingDevicesAreNamed) {
  Start(SirfEdition, {"--gnss", "gps"});
  testkit::PtyPair silent;
  map.Link(2, silent.SlavePath());
  const std::string absent = map.Dir() + "/absent";
  map.Link(3, absent);
  SelectBaud("9600");

  window->cboComPort->setCurrentIndex(2);
  FindButton(*window)->click();
  EXPECT_TRUE(listed.contains(QString::fromStdString("COM3 → " + absent +
                                                     ": No such file or directory")))
      << listed.join("\n").toStdString();

  window->cboComPort->setCurrentIndex(1);
  FindButton(*window)->click();
  EXPECT_TRUE(listed.contains(
      QString::fromStdString("COM2 " + silent.SlavePath() + ": no receiver heard at any rate")))
      << listed.join("\n").toStdString();
  EXPECT_EQ(window->cboBaudRate->currentText(), "9600") << "the rate stays as chosen";
  EXPECT_EQ(window->findChild<QLabel*>("labTestProgress")->text(), "No receiver found");
}

// A UBX-only receiver is found by listening alone: nothing reaches it
// (the simulator captures every byte it receives) until Probe is ticked,
// and then only the MON-VER poll, whose answer names family and firmware.
TEST_F(FindReceiverWithSim, ProbeAsksForTheFirmwareOnlyWhenTicked) {
  testkit::TempDir dir;
  const std::string sent = dir.File("sent.bin");
  Start(SirfEdition, {"--set", "ubx", "--protocol", "ubx", "--gnss", "gps", "--baud", "115200",
                      "--capture", sent});
  auto* probe = window->findChild<QCheckBox*>("chkFindProbe");
  ASSERT_NE(probe, nullptr);
  EXPECT_FALSE(probe->isChecked()) << "the search listens only unless asked";
  const std::string device = sim->Banner().substr(sim->Banner().find(' ') + 1);
  const QString found = QString::fromStdString("COM1 " + device + " 115200 u-blox UBX");

  FindButton(*window)->click();
  EXPECT_TRUE(listed.contains(found)) << listed.join("\n").toStdString();
  EXPECT_EQ(testkit::ReadFile(sent), "") << "nothing written to the receiver";

  listed.clear();
  probe->setChecked(true);
  FindButton(*window)->click();
  EXPECT_TRUE(listed.contains(found + "; u-blox UBX-SIM 1.00, protocol 27.31"))
      << listed.join("\n").toStdString();
  EXPECT_EQ(testkit::ReadFile(sent), std::string("\xB5\x62\x0A\x04\x00\x00\x0E\x34", 8))
      << "the MON-VER poll and nothing else";
}

}  // namespace
