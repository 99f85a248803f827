// The Test page on a recording: a fixora-check run with start cycles,
// recorded against fixora-sim, played back in the window (as fast as
// possible and at four times its pace) gives on the page the TTFFs the check
// run measured; a recording without its times file or without resets runs
// no cycles and the page says why.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>
#include <string>

#include "PlaybackWindow.h"
#include "Programs.h"
#include "TestKit.h"
#include "source/Recording.h"
#include "ui/MainGps.h"
#include "ui/TestPage.h"
#include "ui/Toolkit.h"

namespace {

using nlohmann::json;

using testkit::PlaybackWindow;

class RecordedTestPage : public ::testing::Test {
 protected:
  // One fixora-check run of three cold starts of a simulated receiver,
  // recorded with its resets, for every test here.
  static void SetUpTestSuite() {
    dir_ = new testkit::TempDir;
    testkit::PortMap map;
    checktest::Sim sim(map.Dir(), 4, {"--acquire", "0.05", "--baud", "19200", "--seed", "21"},
                       dir_->File("sim.err"));
    ASSERT_TRUE(sim.Started()) << sim.Banner();
    const auto run = checktest::RunCheck(
        *dir_, {"--baud", "19200", "--set", "sirf", "--ttff", "cold:3", "--timeout", "20",
                "--record", dir_->File("rec"), "--report", dir_->File("out"), "COM4"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    report_ = new json(json::parse(testkit::ReadFile(dir_->File("out/report.json"))));
  }
  static void TearDownTestSuite() {
    delete report_;
    delete dir_;
  }
  static std::string Recorded() { return dir_->File("rec/COM4.raw"); }
  static const json& Cycles() { return report_->at("receivers").at(0).at("ttff").at("cycles"); }

  static testkit::TempDir* dir_;
  static json* report_;
};
testkit::TempDir* RecordedTestPage::dir_ = nullptr;
json* RecordedTestPage::report_ = nullptr;

TEST_F(RecordedTestPage, GivesTheRecordedRunsTtffsAsFastAsPossibleAndAtFourTimesItsPace) {
  ASSERT_EQ(Cycles().size(), 3u);
  const struct {
    const char* query;
    double step;  // seconds of the window's clock a tick
  } plays[] = {{"?speed=max", 0.01}, {"?speed=4", 0.1}};
  for (const auto& play : plays) {
    SCOPED_TRACE(play.query);
    PlaybackWindow w;
    w.Open("file://" + Recorded() + play.query, "19200");
    ASSERT_EQ(w.Find<QPushButton>("btnOpenPort")->text(), "Close Port");
    w.window->Timer1Timer();  // some of the recording before the test: it starts from the beginning
    // The page's own choice of cycles gives way to the recording's.
    w.Find<QSpinBox>("spnCycles")->setValue(7);
    w.Find<QComboBox>("cboStartKind")->setCurrentText("hot");
    w.Find<QPushButton>("btnTestStart")->click();
    ASSERT_TRUE(w.page->Running()) << w.Progress();
    EXPECT_EQ(w.Find<QSpinBox>("spnCycles")->value(), 3);
    EXPECT_EQ(w.Find<QComboBox>("cboStartKind")->currentText().toStdString(), "cold");
    ASSERT_TRUE(w.RunTest(play.step)) << w.Progress();
    EXPECT_EQ(w.Progress(), "Done: 3 cycles");

    const auto* results = w.Find<QTreeWidget>("lstTestResults");
    ASSERT_EQ(results->topLevelItemCount(), 3);
    const auto& cycles = w.page->Session().cycles();
    ASSERT_EQ(cycles.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const json& c = Cycles().at(i);
      ASSERT_TRUE(c.at("fixed").get<bool>());
      // Exactly the figures of the recorded run, and so shown.
      EXPECT_EQ(cycles[i].seconds, c.at("seconds").get<double>());
      EXPECT_EQ(cycles[i].satsUsed, c.at("satsUsed").get<int>());
      EXPECT_EQ(cycles[i].cn0Top4, c.at("cn0Top4").get<double>());
      const QTreeWidgetItem* row = results->topLevelItem(i);
      EXPECT_EQ(row->text(1).toStdString(),
                QString::number(c.at("seconds").get<double>(), 'f', 1).toStdString() + " s");
      EXPECT_EQ(row->text(2).toStdString(), std::to_string(c.at("satsUsed").get<int>()));
    }
    // The pages show the receiver of the recording.
    EXPECT_FALSE(w.window->labLatTxt->text().isEmpty());
    EXPECT_TRUE(w.messages.isEmpty()) << w.messages.join('|').toStdString();
  }
}

TEST_F(RecordedTestPage, ARecordingWithoutResetsRunsNoCyclesAndSaysWhy) {
  testkit::TempDir dir;
  const std::string epoch = testkit::Sentence(
      "GPGGA,120000.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
  auto write = [&](const std::string& name, std::vector<std::string> events) {
    const std::string path = dir.File(name);
    source::Recorder rec;
    EXPECT_TRUE(rec.Start(path, "COM1"));
    double t = 10;
    for (const std::string& e : events) {
      rec.Add(reinterpret_cast<const uint8_t*>(epoch.data()), epoch.size(), t += 1, 0);
      if (!e.empty()) rec.Event(e, t + 0.5, 0);
    }
    return path;
  };
  // The bytes of the check run without their times file.
  const std::string untimed = dir.File("untimed.raw");
  {
    const std::string bytes = testkit::ReadFile(Recorded());
    FILE* f = std::fopen(untimed.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  const struct {
    std::string path;
    const char* says;
  } cases[] = {
      {untimed, "No cycles: the recording has no times file"},
      {write("still.raw", {"start", "", "", "end"}), "No cycles: the recording holds no resets"},
      {write("mixed.raw", {"reset cold", "reset warm"}),
       "No cycles: the recording's resets differ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    PlaybackWindow w;
    w.Open("file://" + c.path + "?speed=max", "19200");
    ASSERT_EQ(w.Find<QPushButton>("btnOpenPort")->text(), "Close Port");
    w.window->Timer1Timer();
    w.Find<QPushButton>("btnTestStart")->click();
    EXPECT_FALSE(w.page->Running());
    EXPECT_EQ(w.Progress(), c.says);
    EXPECT_EQ(w.Find<QPushButton>("btnTestStart")->text().toStdString(), "Start");
    w.window->Timer1Timer();
    EXPECT_EQ(w.Find<QTreeWidget>("lstTestResults")->topLevelItemCount(), 0);
    EXPECT_TRUE(w.page->Session().cycles().empty());
  }
}

}  // namespace
