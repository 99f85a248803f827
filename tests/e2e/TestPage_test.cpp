// The Test page against fixora-sim: cold start cycles timed from the reset
// to the first fix, as the simulator itself reports them.
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <cstdio>
#include <vector>

#include "SimWindow.h"
#include "ui/TestPage.h"

namespace {

// The seconds of every "fix after S s, cold" line the simulator wrote.
std::vector<double> ColdFixNotes(const std::string& text) {
  std::vector<double> seconds;
  for (std::size_t at = 0; (at = text.find("fix after ", at)) != std::string::npos; ++at) {
    double s = 0;
    char kind[8] = {};
    if (std::sscanf(text.c_str() + at, "fix after %lf s, %7s", &s, kind) == 2 &&
        std::string(kind) == "cold")
      seconds.push_back(s);
  }
  return seconds;
}

using TestPageWithSim = e2e::SimWindow;

TEST_F(TestPageWithSim, ColdCyclesAgreeWithTheSimulatorsFixTimes) {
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
  const std::vector<double> notes = ColdFixNotes(testkit::ReadFile(simStderr));
  ASSERT_GE(notes.size(), 2u) << testkit::ReadFile(simStderr);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(cycles[i].fixed);
    EXPECT_NEAR(cycles[i].seconds, notes[notes.size() - 2 + i], 0.1);
  }
  EXPECT_EQ(page->findChild<QTreeWidget*>("lstTestResults")->topLevelItemCount(), 2);
  EXPECT_EQ(window->btnOpenPort->text(), "Close Port");
}

}  // namespace
