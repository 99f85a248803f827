// The Test page against fixora-sim: each cold start cycle sends its reset
// through the port, the simulator starts over and reports its fix, and the
// page ends the cycle with a fix. How long a cycle took is the page's own
// measure across two processes on a busy machine, no figure to compare with
// the simulator's; whether it matches the receiver's time from reset to fix
// is a question for timed bytes fed in one clock.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <cstdio>
#include <vector>

#include "SimWindow.h"
#include "ui/TestPage.h"

namespace {

// The seconds of every "fix after S s, KIND" line the simulator wrote.
std::vector<double> FixNotes(const std::string& text, const std::string& wanted) {
  std::vector<double> seconds;
  for (std::size_t at = 0; (at = text.find("fix after ", at)) != std::string::npos; ++at) {
    double s = 0;
    char kind[8] = {};
    if (std::sscanf(text.c_str() + at, "fix after %lf s, %7s", &s, kind) == 2 &&
        std::string(kind) == wanted)
      seconds.push_back(s);
  }
  return seconds;
}
std::vector<double> ColdFixNotes(const std::string& text) { return FixNotes(text, "cold"); }

using TestPageWithSim = e2e::SimWindow;

TEST_F(TestPageWithSim, EachColdCycleRestartsTheSimulatorAndEndsInAFix) {
  testkit::TempDir dir;
  simStderr = dir.File("sim.err");
  // Cold starts of 1.3 to 2 s, epochs every 0.1 s.
  Start(SirfEdition, {"--acquire", "0.05", "--rate", "10", "--static", "48.1,11.5,520"});
  OpenCom1();
  auto* page = window->findChild<TestPage*>("TabTest");
  ASSERT_NE(page, nullptr);
  page->findChild<QSpinBox*>("spnCycles")->setValue(2);
  page->findChild<QPushButton*>("btnTestStart")->click();
  ASSERT_TRUE(page->Running()) << page->findChild<QLabel*>("labTestProgress")->text().toStdString();
  ASSERT_TRUE(RunUntil([&] { return !page->Running(); }, 30000))
      << page->findChild<QLabel*>("labTestProgress")->text().toStdString();

  const auto& cycles = page->Session().cycles();
  ASSERT_EQ(cycles.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(cycles[i].fixed);
    EXPECT_GT(cycles[i].seconds, 0);
  }
  // One cold start of the simulator per reset, and perhaps the power-on
  // start before them. The simulator writes its note once the fix has gone
  // out: wait for it.
  std::vector<double> notes;
  RunUntil([&] { return (notes = ColdFixNotes(testkit::ReadFile(simStderr))).size() >= 2; }, 10000);
  EXPECT_GE(notes.size(), 2u) << testkit::ReadFile(simStderr);
  EXPECT_LE(notes.size(), 3u) << testkit::ReadFile(simStderr);
  EXPECT_EQ(page->findChild<QTreeWidget*>("lstTestResults")->topLevelItemCount(), 2);
  EXPECT_EQ(window->btnOpenPort->text(), "Close Port");
}

TEST_F(TestPageWithSim, WarmCyclesOfAUbxReceiverChosenOnThePage) {
  testkit::TempDir dir;
  simStderr = dir.File("sim.err");
  // The build speaks SiRF; the receiver only obeys UBX CFG-RST.
  Start(SirfEdition, {"--set", "ubx", "--acquire", "0.05", "--rate", "10", "--static",
                      "48.1,11.5,520"});
  OpenCom1();
  auto* page = window->findChild<TestPage*>("TabTest");
  ASSERT_NE(page, nullptr);
  auto* sets = page->findChild<QComboBox*>("cboCommandSet");
  ASSERT_NE(sets, nullptr);
  EXPECT_EQ(sets->currentText(), "sirf") << "the build's own set first";
  sets->setCurrentText("ubx");
  page->findChild<QComboBox*>("cboStartKind")->setCurrentText("warm");
  page->findChild<QSpinBox*>("spnCycles")->setValue(2);
  page->findChild<QPushButton*>("btnTestStart")->click();
  ASSERT_TRUE(page->Running()) << page->findChild<QLabel*>("labTestProgress")->text().toStdString();
  ASSERT_TRUE(RunUntil([&] { return !page->Running(); }, 30000))
      << page->findChild<QLabel*>("labTestProgress")->text().toStdString();

  const auto& cycles = page->Session().cycles();
  ASSERT_EQ(cycles.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(cycles[i].fixed);
    EXPECT_FALSE(cycles[i].resetIgnored);
  }
  // One warm start of the simulator per reset.
  std::vector<double> notes;
  RunUntil([&] { return (notes = FixNotes(testkit::ReadFile(simStderr), "warm")).size() >= 2; },
           10000);
  EXPECT_EQ(notes.size(), 2u) << testkit::ReadFile(simStderr);
}

}  // namespace
