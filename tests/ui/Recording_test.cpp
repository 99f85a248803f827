// The window's recordings: Record / Stop beside the log buttons writes what
// the port sends, as sent, with its times; a recording typed in the Com
// Port box plays back like a receiver, with Pause / Play and Step; a name
// that cannot be read and a recording that cannot be written say why.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <unistd.h>

#include <memory>

#include "PlaybackWindow.h"
#include "TestKit.h"
#include "source/Recording.h"
#include "ui/MainGps.h"
#include "ui/Toolkit.h"

namespace {

std::string Epoch(const char* time, const char* lat) {
  return testkit::Sentence(std::string("GPGGA,") + time + "," + lat +
                           ",N,01131.000,E,1,05,1.0,545.4,M,46.9,M,,") +
         testkit::Sentence("GPGSA,A,3,05,12,29,31,02,,,,,,,,2.0,1.0,1.7") +
         testkit::Sentence(std::string("GPRMC,") + time + "," + "A," + lat +
                           ",N,01131.000,E,0.0,0.0,151226,,,A");
}

// A pty linked as COM2, before the window lists the ports.
struct PtyOnCom2 {
  testkit::PortMap map;
  testkit::PtyPair pty;
  testkit::TempDir dir;
  PtyOnCom2() { map.Link(2, pty.SlavePath()); }
};

struct RecordingWindow : ::testing::Test, PtyOnCom2, testkit::PlaybackWindow {
  RecordingWindow() : testkit::PlaybackWindow(5000) {}

  void ClickRecord(const std::string& name) {
    QFileDialog* dialog = Find<QFileDialog>("RecordDlg");
    dialog->setOption(QFileDialog::DontConfirmOverwrite);  // no question to answer
    QTimer::singleShot(0, dialog, [dialog, name] {
      auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
      if (!edit) return dialog->reject();
      edit->setText(QString::fromStdString(name));
      static_cast<QDialog*>(dialog)->accept();
      if (dialog->isVisible()) dialog->reject();
    });
    Find<QPushButton>("btnRecord")->click();
  }
  QString LastListLine() {
    auto* list = Find<QListWidget>("lstShowNematxt");
    return list->count() ? list->item(list->count() - 1)->text() : QString();
  }
};

TEST_F(RecordingWindow, RecordStopKeepsEveryByteAsSentWithItsTimes) {
  Open("COM2");
  ASSERT_TRUE(ports.IsOpen(1));
  ClickRecord(dir.File("field.raw"));
  EXPECT_EQ(Find<QPushButton>("btnRecord")->text(), "Stop");
  const std::string first = Epoch("120000.00", "4807.038") + std::string("\xB5\x62\x00\xFF", 4);
  const std::string second = Epoch("120001.00", "4807.040");
  pty.Send(first);
  window->Timer1Timer();
  clock += 1;
  pty.Send(second);
  window->Timer1Timer();
  Find<QPushButton>("btnRecord")->click();
  EXPECT_EQ(Find<QPushButton>("btnRecord")->text(), "Record");
  EXPECT_EQ(testkit::ReadFile(dir.File("field.raw")), first + second);
  const std::string times = testkit::ReadFile(dir.File("field.times"));
  EXPECT_NE(times.find("# source COM2"), std::string::npos) << times;
  EXPECT_NE(times.find("0 5000.000000000 "), std::string::npos) << times;
  EXPECT_NE(times.find(std::to_string(first.size()) + " 5001.000000000 "), std::string::npos) << times;
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(RecordingWindow, ARecordingPlaysBackWithPauseAndStepOneEpoch) {
  const std::string path = dir.File("walk.raw");
  {
    source::Recorder rec;
    ASSERT_TRUE(rec.Start(path, "COM7"));
    const char* lats[] = {"4807.100", "4807.200", "4807.300"};
    for (int i = 0; i < 3; ++i) {
      const std::string e = Epoch(("12000" + std::to_string(i) + ".00").c_str(), lats[i]);
      // Each epoch in two reads, 0.1 s apart.
      rec.Add(reinterpret_cast<const uint8_t*>(e.data()), 40, 100.0 + i, 0);
      rec.Add(reinterpret_cast<const uint8_t*>(e.data()) + 40, e.size() - 40, 100.1 + i, 0);
    }
  }
  Open("file://" + path);
  ASSERT_TRUE(ports.IsOpen(TFrmTamsel::SourceIndex)) << LastListLine().toStdString();
  EXPECT_EQ(Find<QPushButton>("btnOpenPort")->text(), "Close Port");
  EXPECT_TRUE(Find<QPushButton>("btnPlayPause")->isVisible());
  EXPECT_FALSE(Find<QPushButton>("btnScanPrt")->isVisible());

  // At the recorded pace: the first epoch by 0.1 s, not yet the second.
  clock += 0.5;
  window->Timer1Timer();
  EXPECT_EQ(record.ggaSeen, 1);
  const int ggaAfterFirst = window->Gnss().CurrentFix().valid ? 1 : 0;
  EXPECT_EQ(ggaAfterFirst, 1);

  // Paused, time passes and nothing comes; Step brings the next epoch only.
  Find<QPushButton>("btnPlayPause")->click();
  EXPECT_EQ(Find<QPushButton>("btnPlayPause")->text(), "Play");
  clock += 10;
  window->Timer1Timer();
  const QString latAfterFirst = window->labLatTxt->text();
  Find<QPushButton>("btnStepEpoch")->click();
  const QString latAfterStep = window->labLatTxt->text();
  EXPECT_NE(latAfterStep, latAfterFirst);
  window->Timer1Timer();
  EXPECT_EQ(window->labLatTxt->text(), latAfterStep) << "still paused";

  // Played on: the rest, then the end said once in the list.
  Find<QPushButton>("btnPlayPause")->click();
  EXPECT_EQ(Find<QPushButton>("btnPlayPause")->text(), "Pause");
  clock += 5;
  window->Timer1Timer();
  EXPECT_NE(window->labLatTxt->text(), latAfterStep);
  EXPECT_EQ(LastListLine(), "end of the recording");
  EXPECT_TRUE(ports.IsOpen(TFrmTamsel::SourceIndex));  // the last state stays on show

  Find<QPushButton>("btnOpenPort")->click();  // Close Port
  EXPECT_FALSE(ports.IsOpen(TFrmTamsel::SourceIndex));
  EXPECT_FALSE(Find<QPushButton>("btnPlayPause")->isVisible());
  EXPECT_TRUE(Find<QPushButton>("btnScanPrt")->isVisible());
}

TEST_F(RecordingWindow, NamesThatCannotBeReadSayWhyInTheList) {
  const struct {
    const char* text;
    const char* says;
  } cases[] = {
      {"file:///nowhere/x.raw", "file:///nowhere/x.raw: No such file or directory"},
      {"file:///nowhere/x.raw?speed=3", "file:///nowhere/x.raw (3x): No such file or directory"},
      {"file:///x.raw?speed=0", "file:///x.raw?speed=0: the speed must be"},
      {"ftp://x", "ftp://x: unknown kind of source"},
  };
  for (const auto& c : cases) {
    messages.clear();
    Open(c.text);
    EXPECT_EQ(Find<QPushButton>("btnOpenPort")->text(), "Open Port") << c.text;
    EXPECT_TRUE(LastListLine().startsWith(QString::fromLatin1(c.says)))
        << c.text << ": " << LastListLine().toStdString();
    EXPECT_FALSE(messages.isEmpty()) << c.text;
  }
  // A COM name typed rather than chosen opens as if chosen.
  Open("com2");
  EXPECT_TRUE(ports.IsOpen(1)) << LastListLine().toStdString();
  EXPECT_EQ(Find<QComboBox>("cboComPort")->currentIndex(), 1);
}

TEST_F(RecordingWindow, ARecordingThatCannotBeWrittenStopsWithAMessage) {
  ASSERT_EQ(symlink("/dev/full", dir.File("full.raw").c_str()), 0);
  Open("COM2");
  ClickRecord(dir.File("full.raw"));
  ASSERT_EQ(Find<QPushButton>("btnRecord")->text(), "Stop");
  pty.Send(Epoch("120000.00", "4807.038"));
  window->Timer1Timer();
  EXPECT_EQ(Find<QPushButton>("btnRecord")->text(), "Record");
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains("No space left on device")) << messages[0].toStdString();
  EXPECT_TRUE(LastListLine().startsWith("Recording stopped: cannot write")) << LastListLine().toStdString();
  EXPECT_EQ(record.ggaSeen, 1);  // the port reads on
}

}  // namespace
