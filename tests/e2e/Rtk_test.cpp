// RTK corrections in the window from a real caster: RTKLIB's str2str on
// 127.0.0.1 serves a real receiver's RTCM 3 frames, the Test page's NTRIP
// panel forwards them to fixora-sim on COM1 as they arrive, and the time to
// RTK fixed the page gives agrees with the simulator's own "rtk fixed after
// X s" (each a span in its own clock: from the first correction bytes to
// the fixed GGA).
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "Casters.h"
#include "NetPeers.h"
#include "SimWindow.h"
#include "ui/NtripPanel.h"
#include "ui/TestPage.h"

namespace {

constexpr const char* kPassword = "Pw-e2e-4411";

using RtkWithSim = e2e::SimWindow;

TEST_F(RtkWithSim, TheWindowsTimeToRtkFixedAgreesWithTheSimulator) {
  if (!testkit::HaveStr2str()) GTEST_SKIP() << "str2str (Debian package rtklib) is not installed";
  testkit::TempDir dir;
  testkit::Str2strCaster caster(static_cast<uint16_t>(testkit::FreePort(SOCK_STREAM)), "rover7", kPassword,
                                std::string(FIXORA_TEST_DATA) + "/rtcm/zed-f9r.rtcm3");
  simStderr = dir.File("sim.err");
  Start(SirfEdition, {"--baud", "115200", "--acquire", "0", "--static", "48.1,11.5,500", "--noise", "0.5",
                      "--rtk", "0.5"});
  SelectBaud("115200");
  OpenCom1();
  ASSERT_EQ(window->Timer1->interval(), 1000);  // the window's own tick, not a test's

  auto* page = window->findChild<TestPage*>("TabTest");
  auto* panel = page->findChild<NtripPanel*>("NtripPanel");
  panel->findChild<QLineEdit*>("edtNtripCaster")->setText("127.0.0.1");
  panel->findChild<QSpinBox*>("spnNtripPort")->setValue(caster.Port());
  panel->findChild<QLineEdit*>("edtNtripMount")->setText("MNT");
  panel->findChild<QLineEdit*>("edtNtripUser")->setText("rover7");
  panel->findChild<QLineEdit*>("edtNtripPassword")->setText(kPassword);
  panel->findChild<QPushButton*>("btnNtripConnect")->click();

  const measure::RtkMeter& rtk = page->Session().rtk();
  ASSERT_TRUE(RunUntil([&] { return rtk.TimeToFixed() >= 0; }, 30000))
      << panel->findChild<QLabel*>("labNtripState")->text().toStdString();
  std::vector<double> simTimes;
  ASSERT_TRUE(RunUntil([&] { return !(simTimes = testkit::SimRtkFixTimes(testkit::ReadFile(simStderr))).empty(); },
                       3000));
  ASSERT_EQ(simTimes.size(), 1u);
  EXPECT_NEAR(rtk.TimeToFixed(), simTimes[0], 0.1);
  EXPECT_TRUE(rtk.TimesAbsent().empty());
  auto* statistics = page->findChild<QLabel*>("labFixStatistics");
  ASSERT_TRUE(RunUntil([&] { return statistics->text().contains("RTK fixed after"); }, 3000));
  EXPECT_TRUE(statistics->text().contains(QStringLiteral("RTK fixed after %1 s").arg(rtk.TimeToFixed(), 0, 'f', 1)))
      << statistics->text().toStdString();
  panel->findChild<QPushButton*>("btnNtripConnect")->click();  // disconnects
  EXPECT_FALSE(panel->Active());
}

}  // namespace
