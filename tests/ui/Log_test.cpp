// The sentence log: Save Log / Stop Log, records, append, failures.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <fstream>

#include "TestKit.h"
#include "ui/MainGps.h"
#include "ui/Toolkit.h"

namespace {

using namespace std::string_literals;

// Descriptors of this process open on path (resolved through links).
int DescriptorsOpenOn(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path target = fs::weakly_canonical(path, ec);
  int n = 0;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd", ec)) {
    std::error_code e;
    if (fs::read_symlink(fd.path(), e) == target) ++n;
  }
  return n;
}

struct LogFixture : ::testing::Test {
  testkit::PortMap map;
  testkit::PtyPair pty;
  testkit::TempDir dir;
  COM_PORT ports;
  CSatellite record;
  QStringList messages;
  std::unique_ptr<TFrmTamsel> window;

  void SetUp() override {
    map.Link(2, pty.SlavePath());
    toolkit::SetErrorMessageHook([this](const QString& text) { messages << text; });
    toolkit::SetWaitHook([](int) {});
    window = std::make_unique<TFrmTamsel>(SirfEdition, ports, record);
    window->show();
    window->cboComPort->setCurrentIndex(1);
    window->btnOpenPort->click();
    ASSERT_TRUE(ports.IsOpen(1));
    window->Timer1->stop();  // the test runs the ticks
  }
  void TearDown() override {
    window->close();
    window.reset();
    toolkit::SetErrorMessageHook(nullptr);
    toolkit::SetWaitHook(nullptr);
  }

  // Clicks Save Log and confirms the dialog with the given file name
  // (or cancels it when name is empty).
  void ClickSaveLog(const std::string& name) {
    QFileDialog* dialog = window->findChild<QFileDialog*>("SaveDlg");
    ASSERT_NE(dialog, nullptr);
    QTimer::singleShot(0, dialog, [dialog, name] {
      if (name.empty()) {
        dialog->reject();
        return;
      }
      // As if typed into the dialog's file name box.
      auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
      if (!edit) return dialog->reject();
      edit->setText(QString::fromStdString(name));
      static_cast<QDialog*>(dialog)->accept();  // runs the file dialog's own accept
      if (dialog->isVisible()) dialog->reject();  // refused: fail, do not hang
    });
    window->findChild<QPushButton*>("btnSaveLog")->click();
  }
  void Tick(const std::string& bytes) {
    pty.Send(bytes);
    window->Timer1Timer();
  }
  QString Caption() { return window->findChild<QPushButton*>("btnSaveLog")->text(); }
};

TEST_F(LogFixture, RecordsEndInCrLfAreAppendedAndReachTheFileEveryTick) {
  const std::string file = dir.File("gps.txt");
  std::ofstream(file) << "kept\n";
  ClickSaveLog(dir.File("gps"));
  EXPECT_EQ(Caption(), "Stop Log");
  EXPECT_EQ(window->LogActive, 1);

  // CR LF framing, LF alone (drops the last character), "$" then LF (an
  // empty record), raw high and NUL bytes, and a line split over two ticks.
  Tick("$GPGGA,1*5A\r\n$GPGSV,3\n$\n$PX,\xE9\0\xFF\r\n$GPRMC,"s);
  EXPECT_EQ(testkit::ReadFile(file), "kept\n$GPGGA,1*5A\r\n$GPGSV,\r\n\r\n$PX,\xE9\0\xFF\r\n"s);
  Tick("12\r\n");
  EXPECT_EQ(testkit::ReadFile(file),
            "kept\n$GPGGA,1*5A\r\n$GPGSV,\r\n\r\n$PX,\xE9\0\xFF\r\n$GPRMC,12\r\n"s);
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(LogFixture, OnlyLinesBetweenSaveLogAndStopLogAreWritten) {
  const std::string file = dir.File("run.txt");
  Tick("$BEFORE\r\n");
  ClickSaveLog("");  // cancelled: nothing changes
  EXPECT_EQ(Caption(), "Save Log");
  EXPECT_EQ(window->LogFile, nullptr);
  Tick("$CANCELLED\r\n");

  ClickSaveLog(file);  // already ends in .txt: nothing added
  Tick("$DURING\r\n");
  window->findChild<QPushButton*>("btnSaveLog")->click();
  EXPECT_EQ(Caption(), "Save Log");
  EXPECT_EQ(window->LogActive, 0);
  EXPECT_EQ(DescriptorsOpenOn(file), 0);
  Tick("$AFTER\r\n");
  window->close();  // a stopped log is not closed again

  EXPECT_EQ(testkit::ReadFile(file), "$DURING\r\n");
  EXPECT_FALSE(std::filesystem::exists(file + ".txt"));

  // A new log asks again and appends to the chosen file.
  ClickSaveLog(file);
  Tick("$AGAIN\r\n");
  window->close();
  EXPECT_EQ(window->LogFile, nullptr);
  EXPECT_EQ(DescriptorsOpenOn(file), 0);
  EXPECT_EQ(testkit::ReadFile(file), "$DURING\r\n$AGAIN\r\n");
}

TEST_F(LogFixture, FileThatCannotBeOpenedIsReportedAndNotLogged) {
  const std::string missing = dir.File("no-such-folder/log");
  ClickSaveLog(missing);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains(QString::fromStdString(missing + ".txt"))) << messages[0].toStdString();
  EXPECT_TRUE(messages[0].contains("No such file or directory")) << messages[0].toStdString();
  EXPECT_EQ(Caption(), "Save Log");
  EXPECT_EQ(window->LogActive, 0);
  EXPECT_EQ(window->LogFile, nullptr);
  Tick("$GPGGA,1*5A\r\n");
  EXPECT_EQ(messages.size(), 1);
}

TEST_F(LogFixture, FullDiskStopsTheLogWithAMessage) {
  const std::string full = dir.File("full.txt");
  std::filesystem::create_symlink("/dev/full", full);
  ClickSaveLog(full);
  ASSERT_EQ(Caption(), "Stop Log");

  Tick("$GPGGA,1*5A\r\n$GPRMC,2\r\n");
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains(QString::fromStdString(full))) << messages[0].toStdString();
  EXPECT_TRUE(messages[0].contains("No space left on device")) << messages[0].toStdString();
  EXPECT_EQ(Caption(), "Save Log");
  EXPECT_EQ(window->LogActive, 0);
  EXPECT_EQ(window->LogFile, nullptr);
  EXPECT_EQ(DescriptorsOpenOn("/dev/full"), 0);

  // Logging stays off: later lines write nothing and report nothing.
  Tick("$GPGSA,3\r\n");
  EXPECT_EQ(messages.size(), 1);
}

TEST_F(LogFixture, FileRemovedWhileLoggingStopsTheLogWithAMessage) {
  const std::string file = dir.File("vanishing.txt");
  ClickSaveLog(file);
  ASSERT_EQ(Caption(), "Stop Log");
  Tick("$GPGGA,1*5A\r\n");
  std::filesystem::remove(file);

  Tick("$GPRMC,2\r\n");
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains(QString::fromStdString(file))) << messages[0].toStdString();
  EXPECT_EQ(Caption(), "Save Log");
  EXPECT_EQ(window->LogFile, nullptr);
  EXPECT_FALSE(std::filesystem::exists(file)) << "nothing recreates it";
}

}  // namespace
