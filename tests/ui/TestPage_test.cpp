// The Test page against a receiver on a pty that the test plays: resets
// sent per cycle, fixes timed, figures shown, the Set page's commands held
// while a test runs, the report saved.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "TestKit.h"
#include "WindowTestKit.h"
#include "ui/MainGps.h"
#include "ui/TestPage.h"
#include "ui/Toolkit.h"

namespace {

using testkit::Sentence;

// One epoch of a receiver with a 3D fix at the given UTC seconds.
std::string FixEpoch(int second) {
  const std::string utc = "1200" + std::string(second < 10 ? "0" : "") + std::to_string(second) + ".00";
  return Sentence("GPGSV,1,1,04,04,40,083,46,05,17,308,41,09,07,344,39,12,22,228,45") +
         Sentence("GPGSA,A,3,04,05,09,12,,,,,,,,,2.5,1.3,2.1") +
         Sentence("GPGGA," + utc + ",4807.038,N,01131.000,E,1,04,0.9,545.4,M,46.9,M,,") +
         Sentence("GPRMC," + utc + ",A,4807.038,N,01131.000,E,0.0,0.0,151226,,");
}

// One epoch of a receiver starting again: no fix yet.
std::string NoFixEpoch(int second) {
  const std::string utc = "1200" + std::string(second < 10 ? "0" : "") + std::to_string(second) + ".00";
  return Sentence("GPGGA," + utc + ",,,,,0,00,,,M,,M,,") +
         Sentence("GPRMC," + utc + ",V,,,,,,,151226,,");
}

struct TestPageFixture : ::testing::Test {
  testkit::PortMap map;
  testkit::PtyPair pty;
  COM_PORT ports;
  CSatellite record;
  testkit::TempDir dir;
  QStringList messages;
  std::unique_ptr<TFrmTamsel> window;
  TestPage* page = nullptr;

  void SetUp() override {
    map.Link(2, pty.SlavePath());
    toolkit::SetErrorMessageHook([this](const QString& text) { messages << text; });
    toolkit::SetWaitHook([](int) {});
    window = std::make_unique<TFrmTamsel>(SirfEdition, ports, record);
    window->show();
    page = window->findChild<TestPage*>("TabTest");
    ASSERT_NE(page, nullptr);
  }
  void TearDown() override {
    window.reset();
    toolkit::SetWaitHook(nullptr);
    toolkit::SetErrorMessageHook(nullptr);
  }
  template <typename T>
  T* Control(const char* name) {
    auto* control = page->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  void OpenCom2() {
    window->cboComPort->setCurrentIndex(1);
    window->btnOpenPort->click();
    ASSERT_TRUE(ports.IsOpen(1));
    window->Timer1->stop();  // the page's fast reads and the test drive the port
    pty.Receive(300, 50);    // the version query
  }
  // Save... with base + ".json" typed in; the report as saved.
  nlohmann::json SaveReport(const std::string& base) {
    QFileDialog* dialog = page->TestSaveDlg;
    QTimer::singleShot(0, dialog, [dialog, base] {
      auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
      if (!edit) return dialog->reject();
      edit->setText(QString::fromStdString(base + ".json"));
      static_cast<QDialog*>(dialog)->accept();
      if (dialog->isVisible()) dialog->reject();
    });
    page->btnTestSave->click();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    return nlohmann::json::parse(testkit::ReadFile(base + ".json"));
  }
  // Waits for the page's next reset on the line.
  bool ResetArrives() {
    std::string reset;
    return RunUntil([&] {
      reset += pty.Receive(20, 10);
      return reset.find("$PSRF104") != std::string::npos;
    });
  }
  // Lets the message loop run (the page's fast reads) until done() or 5 s.
  bool RunUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
  }
};

TEST_F(TestPageFixture, PageStandsBeforeAboutAndStartNeedsAnOpenPort) {
  auto* pages = window->PageControl1;
  EXPECT_EQ(pages->tabText(pages->indexOf(page)), "Test");
  EXPECT_EQ(pages->indexOf(page) + 1, pages->indexOf(window->TabAbout));
  EXPECT_EQ(Control<QComboBox>("cboStartKind")->currentText(), "cold");
  EXPECT_EQ(Control<QComboBox>("cboFixKind")->currentText(), "3D");
  EXPECT_GE(Control<QSpinBox>("spnCycles")->value(), 1);
  for (QWidget* w : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (w->isWindow()) continue;  // the save dialog
    EXPECT_TRUE(page->rect().contains(w->geometry())) << w->objectName().toStdString();
  }

  Control<QPushButton>("btnTestStart")->click();
  EXPECT_FALSE(page->Running());
  EXPECT_EQ(Control<QLabel>("labTestProgress")->text(), "Open the port first");
  EXPECT_EQ(pty.Receive(100, 20), "");
}

TEST_F(TestPageFixture, TwoColdCyclesAreTimedWhileTheListAndTheSetPageBehave) {
  OpenCom2();
  Control<QSpinBox>("spnCycles")->setValue(2);
  auto* start = Control<QPushButton>("btnTestStart");
  start->click();
  ASSERT_TRUE(page->Running());
  EXPECT_EQ(start->text(), "Stop");
  EXPECT_TRUE(page->FastRead->isActive());
  for (QWidget* held : {static_cast<QWidget*>(window->btnSet), static_cast<QWidget*>(window->btnColdStart),
                        static_cast<QWidget*>(window->btnOpenPort),
                        static_cast<QWidget*>(page->btnFindReceiver)})
    EXPECT_FALSE(held->isEnabled()) << held->objectName().toStdString();

  auto* results = Control<QTreeWidget>("lstTestResults");
  for (int cycle = 1; cycle <= 2; ++cycle) {
    SCOPED_TRACE(cycle);
    // The cold start of SiRF's command set reaches the receiver.
    std::string reset;
    ASSERT_TRUE(RunUntil([&] {
      reset += pty.Receive(20, 10);
      return reset.find("$PSRF104") != std::string::npos;
    })) << reset;
    EXPECT_NE(reset.find(",4*"), std::string::npos) << reset;  // reset configuration 4: cold
    // The receiver starts again: an epoch without a fix, then its first fix.
    pty.Send(NoFixEpoch(2 * cycle - 1) + FixEpoch(2 * cycle));
    ASSERT_TRUE(RunUntil([&] { return results->topLevelItemCount() == cycle; }));
    const QTreeWidgetItem* row = results->topLevelItem(cycle - 1);
    EXPECT_EQ(row->text(0), QString::number(cycle));
    EXPECT_TRUE(row->text(1).endsWith(" s")) << row->text(1).toStdString();
    EXPECT_EQ(row->text(2), "4");
    EXPECT_EQ(row->text(3), "42.8");  // (46 + 45 + 41 + 39) / 4
  }
  EXPECT_FALSE(page->Running());
  EXPECT_EQ(start->text(), "Start");
  EXPECT_FALSE(page->FastRead->isActive());
  EXPECT_EQ(Control<QLabel>("labTestProgress")->text(), "Done: 2 cycles");
  EXPECT_TRUE(Control<QLabel>("labTestSummary")->text().startsWith("TTFF min"));
  EXPECT_TRUE(Control<QLabel>("labLinkHealth")->text().startsWith("Link: 12 lines, 0 rejected"))
      << Control<QLabel>("labLinkHealth")->text().toStdString();
  for (QWidget* freed : {static_cast<QWidget*>(window->btnSet), static_cast<QWidget*>(window->btnColdStart),
                         static_cast<QWidget*>(window->btnOpenPort),
                         static_cast<QWidget*>(page->btnFindReceiver)})
    EXPECT_TRUE(freed->isEnabled()) << freed->objectName().toStdString();
  // The list went on showing the receiver's sentences meanwhile.
  EXPECT_TRUE(ListLines(*window).last().startsWith("$GPRMC,120004.00")) << ListLines(*window).last().toStdString();

  window->PageControl1->setCurrentWidget(page);
  page->grab().save(QStringLiteral(FIXORA_SNAPSHOT_DIR "/TabTest-two-cycles.png"));

  // Save... writes the session's report as JSON and HTML beside each other.
  const std::string base = dir.File("receiver");
  const auto json = SaveReport(base);
  EXPECT_EQ(json["version"], FIXORA_PROJECT_VERSION) << "the one version, from CMakeLists.txt";
  EXPECT_EQ(json["receivers"][0]["name"], "COM2");
  EXPECT_TRUE(json["receivers"][0]["passed"].get<bool>());
  EXPECT_EQ(json["receivers"][0]["ttff"]["cycles"].size(), 2u) << json.dump().substr(0, 400);
  EXPECT_NE(testkit::ReadFile(base + ".html").find("<svg"), std::string::npos);
}

TEST_F(TestPageFixture, TheResetsGoOutInTheCommandSetChosenOnThePage) {
  OpenCom2();
  auto* sets = Control<QComboBox>("cboCommandSet");
  auto* kinds = Control<QComboBox>("cboStartKind");
  QStringList names;
  for (int i = 0; i < sets->count(); ++i) names << sets->itemText(i);
  EXPECT_EQ(names.join(' '), "binary nemerix sirf ubx mtk casic");
  EXPECT_EQ(sets->currentText(), "sirf") << "the edition's set first";
  Control<QSpinBox>("spnCycles")->setValue(1);
  // A kind the set lacks: refused before anything is sent.
  kinds->setCurrentText("full-cold");
  page->btnTestStart->click();
  EXPECT_FALSE(page->Running());
  EXPECT_EQ(Control<QLabel>("labTestProgress")->text(), "the sirf command set has no full-cold start");
  EXPECT_EQ(pty.Receive(100, 20), "");

  const struct {
    const char* set;
    const char* kind;
    std::string reset;
  } cases[] = {
      {"mtk", "full-cold", "$PMTK104*37\r\n"},
      {"casic", "warm", "$PCAS10,1*1D\r\n"},
      {"ubx", "hot", std::string("\xB5\x62\x06\x04\x04\x00\x00\x00\x02\x00\x10\x68", 12)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    sets->setCurrentText(c.set);
    kinds->setCurrentText(c.kind);
    page->btnTestStart->click();
    ASSERT_TRUE(page->Running()) << Control<QLabel>("labTestProgress")->text().toStdString();
    std::string sent;
    EXPECT_TRUE(RunUntil([&] {
      sent += pty.Receive(20, 10);
      return sent.size() >= c.reset.size();
    }));
    EXPECT_EQ(sent, c.reset);
    page->btnTestStart->click();  // Stop
    EXPECT_FALSE(page->Running());
  }
  // The report names the set of the last run.
  EXPECT_EQ(SaveReport(dir.File("report"))["receivers"][0]["commandSet"], "ubx");
}

TEST_F(TestPageFixture, StopEndsTheRunAndClosingThePortStopsIt) {
  OpenCom2();
  auto* start = Control<QPushButton>("btnTestStart");
  start->click();
  ASSERT_TRUE(page->Running());
  start->click();
  EXPECT_FALSE(page->Running());
  EXPECT_EQ(Control<QLabel>("labTestProgress")->text(), "Stopped");
  EXPECT_TRUE(window->btnOpenPort->isEnabled());

  start->click();
  ASSERT_TRUE(page->Running());
  pty.Unplug();
  window->Timer1Timer();
  EXPECT_FALSE(page->Running());
  EXPECT_EQ(window->btnOpenPort->text(), "Open Port");
  EXPECT_TRUE(window->cboComPort->isEnabled());
  EXPECT_EQ(Control<QLabel>("labTestProgress")->text(), "Stopped: the port closed");

  // Saved afterwards, the run is a failure with its reason, port and device.
  const auto json = SaveReport(dir.File("stopped"));
  const auto& receiver = json.at("receivers").at(0);
  EXPECT_FALSE(json.at("passed").get<bool>());
  EXPECT_FALSE(receiver.at("passed").get<bool>());
  EXPECT_EQ(receiver.at("stopped"), "Stopped: the port closed");
  EXPECT_EQ(receiver.at("name"), "COM2");
  EXPECT_NE(receiver.at("device").get<std::string>().find(pty.SlavePath()), std::string::npos)
      << receiver.at("device");
}

TEST_F(TestPageFixture, AResetTheReceiverIgnoresShowsInTheTableAndFailsTheReport) {
  OpenCom2();
  Control<QSpinBox>("spnCycles")->setValue(1);
  Control<QPushButton>("btnTestStart")->click();
  ASSERT_TRUE(ResetArrives());
  // The receiver keeps its fix through every epoch after the reset.
  for (int second = 1; second <= 7; ++second) pty.Send(FixEpoch(second));
  auto* results = Control<QTreeWidget>("lstTestResults");
  ASSERT_TRUE(RunUntil([&] { return results->topLevelItemCount() == 1; }));
  EXPECT_EQ(results->topLevelItem(0)->text(1), "reset ignored");
  EXPECT_FALSE(page->Running());
  EXPECT_NE(Control<QLabel>("labTestSummary")->text().indexOf("1 reset ignored"), -1)
      << Control<QLabel>("labTestSummary")->text().toStdString();

  const auto json = SaveReport(dir.File("ignored"));
  const auto& receiver = json.at("receivers").at(0);
  EXPECT_FALSE(receiver.at("passed").get<bool>());
  EXPECT_TRUE(receiver.at("ttff").at("cycles").at(0).at("resetIgnored").get<bool>());
  ASSERT_FALSE(receiver.at("criteria").empty());
  EXPECT_EQ(receiver.at("criteria").at(0).at("name"), "reset-effect");
  EXPECT_NE(testkit::ReadFile(dir.File("ignored.html")).find("reset ignored"), std::string::npos);
}

TEST_F(TestPageFixture, WithAReferenceAndAThresholdOnlyAFixCloseEnoughEndsTheCycle) {
  OpenCom2();
  Control<QSpinBox>("spnCycles")->setValue(1);
  auto* reference = Control<QLineEdit>("edtReference");
  auto* within = Control<QDoubleSpinBox>("spnTtffAccuracy");
  within->setValue(10);
  Control<QPushButton>("btnTestStart")->click();
  EXPECT_FALSE(page->Running());
  EXPECT_EQ(Control<QLabel>("labTestProgress")->text(), "Within needs a reference");
  reference->setText(QStringLiteral("48.1170,11.516667,545.4"));  // 33 m south of the fixes
  Control<QPushButton>("btnTestStart")->click();
  ASSERT_TRUE(page->Running());
  ASSERT_TRUE(ResetArrives());
  pty.Send(NoFixEpoch(1) + FixEpoch(2) + FixEpoch(3));
  auto* results = Control<QTreeWidget>("lstTestResults");
  RunUntil([&] { return results->topLevelItemCount() == 1; });
  EXPECT_EQ(results->topLevelItemCount(), 0) << "33 m away is not within 10 m";
  within->setValue(50);  // the run keeps the threshold it started with
  page->btnTestStart->click();
  EXPECT_FALSE(page->Running());
  // No statistics while a cycle runs; after the stop they go on, against
  // the run's reference.
  pty.Send(FixEpoch(4) + FixEpoch(5) + FixEpoch(6));
  RunUntil([&] {
    window->Timer1Timer();  // the window's own tick reads once the page's fast reads stop
    return page->Session().statistics().Result().epochs >= 1;
  });

  const auto json = SaveReport(dir.File("threshold"));
  EXPECT_EQ(json["receivers"][0]["ttff"]["definition"], "first real 3D fix within 10 m of the reference");
  EXPECT_EQ(json["receivers"][0]["statistics"]["position"]["against"], "reference");
}

// Save... with the name "r" stands for r.json and r.html: with either there
// it asks first, and a link at a name is replaced, its target untouched.
TEST_F(TestPageFixture, SaveAsksBeforeReplacingAndNeverWritesThroughALink) {
  const std::string base = dir.File("r");
  std::ofstream(base + ".json") << "an earlier report";
  testkit::TempDir elsewhere;
  std::ofstream(elsewhere.File("victim")) << "keep me";
  ASSERT_EQ(symlink(elsewhere.File("victim").c_str(), (base + ".html").c_str()), 0);

  QFileDialog* dialog = page->TestSaveDlg;
  for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
    QString asked;
    QTimer::singleShot(0, dialog, [&, dialog] {
      auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
      if (!edit) return dialog->reject();
      edit->setText(QString::fromStdString(base));
      // The question comes once the dialog has gone.
      QTimer::singleShot(0, page, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box->objectName() != "ReplaceReportBox") return;
        asked = box->text();
        box->button(answer)->click();
      });
      static_cast<QDialog*>(dialog)->accept();
    });
    Control<QPushButton>("btnTestSave")->click();
    EXPECT_EQ(asked, "r.json and r.html already exist. Replace them?");
    if (answer == QMessageBox::No) {
      EXPECT_EQ(testkit::ReadFile(base + ".json"), "an earlier report");
      EXPECT_NE(Control<QLabel>("labTestProgress")->text(), "Report saved");
    }
  }
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
  EXPECT_EQ(Control<QLabel>("labTestProgress")->text(), "Report saved");
  EXPECT_NO_THROW(nlohmann::json::parse(testkit::ReadFile(base + ".json")));
  struct stat st {};
  ASSERT_EQ(lstat((base + ".html").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(testkit::ReadFile(elsewhere.File("victim")), "keep me");
}

// The run's end is the runner's, not the Start/Stop caption's: a caption
// changed by a translation still ends the run and frees the Set page.
TEST_F(TestPageFixture, ARunEndsWhateverTheStartButtonSays) {
  OpenCom2();
  Control<QSpinBox>("spnCycles")->setValue(1);
  auto* start = Control<QPushButton>("btnTestStart");
  start->click();
  ASSERT_TRUE(page->Running());
  start->setText(QStringLiteral("&Halt"));
  std::string reset;
  ASSERT_TRUE(RunUntil([&] {
    reset += pty.Receive(20, 10);
    return reset.find("$PSRF104") != std::string::npos;
  })) << reset;
  pty.Send(NoFixEpoch(1) + FixEpoch(2));  // the receiver starts again, then fixes
  ASSERT_TRUE(RunUntil([&] { return !page->FastRead->isActive(); }));
  EXPECT_FALSE(page->Running());
  EXPECT_EQ(start->text(), "Start");
  EXPECT_EQ(Control<QLabel>("labTestProgress")->text(), "Done: 1 cycles");
  EXPECT_TRUE(window->btnOpenPort->isEnabled());
  EXPECT_TRUE(window->btnSet->isEnabled());
}

}  // namespace
