// The sentence log: Save Log / Stop Log, records, append, failures.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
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
  std::ofstream(file) << "kept\r\n";
  ClickSaveLog(dir.File("gps"));
  EXPECT_EQ(Caption(), "Stop Log");
  EXPECT_TRUE(window->LogFile.IsOpen());

  // CR LF framing, LF alone (drops the last character), "$" then LF (an
  // empty record), raw high and NUL bytes, and a line split over two ticks.
  Tick("$GPGGA,1*5A\r\n$GPGSV,3\n$\n$PX,\xE9\0\xFF\r\n$GPRMC,"s);
  EXPECT_EQ(testkit::ReadFile(file), "kept\r\n$GPGGA,1*5A\r\n$GPGSV,\r\n\r\n$PX,\xE9\0\xFF\r\n"s);
  Tick("12\r\n");
  EXPECT_EQ(testkit::ReadFile(file),
            "kept\r\n$GPGGA,1*5A\r\n$GPGSV,\r\n\r\n$PX,\xE9\0\xFF\r\n$GPRMC,12\r\n"s);
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

// The first frame in a capture of tests/data/corpus that starts with head,
// length bytes long.
std::string RealFrame(const char* capture, const std::string& head, std::size_t length) {
  const std::string bytes = testkit::ReadFile(std::string(FIXORA_CORPUS_DIR) + "/" + capture);
  const std::size_t at = bytes.find(head);
  EXPECT_NE(at, std::string::npos) << capture;
  return at == std::string::npos ? std::string() : bytes.substr(at, length);
}

// Binary frames between the sentences show as one readable line each, in
// the order they came, whatever the ticks cut; the log holds the sentences
// only, as it always did.
TEST_F(LogFixture, BinaryFramesAreListedAsOneLineAndNotLogged) {
  const std::string pvt = RealFrame("ublox-zed-f9r.log", "\xB5\x62\x01\x07\x5C\x00"s, 6 + 92 + 2);
  const std::string rtcm = RealFrame("ublox-zed-f9r.log", "\xD3\x01\x2F\x43\x30"s, 3 + 303 + 3);
  const std::string sirf = RealFrame("bu303b-nofix.log", "\xA0\xA2\x00\x5B\x29"s, 4 + 91 + 4);
  const std::string gga = testkit::Sentence("GPGGA,030719.000,3747.0873,S,17518.8938,E,1,08,1.1,59.9,M,23.7,M,,0000");
  const std::string gsa = testkit::Sentence("GPGSA,A,3,17,28,06,01,30,20,26,13,,,,,1.8,1.1,1.5");
  const std::string rmc = testkit::Sentence("GPRMC,030719.000,A,3747.0873,S,17518.8938,E,0.69,181.39,311214,,,A");
  const std::string stream = gga + pvt + gsa + rtcm + sirf + rmc;
  const std::string file = dir.File("mixed.txt");
  ClickSaveLog(file);
  auto* list = window->findChild<QListWidget*>("lstShowNematxt");
  ASSERT_NE(list, nullptr);
  list->clear();
  // Cut inside the NAV-PVT's header, inside the RTCM 3 frame's CRC and
  // between the SiRF frame's end bytes.
  const std::size_t cuts[] = {gga.size() + 3, gga.size() + pvt.size() + gsa.size() + rtcm.size() - 2,
                              stream.size() - rmc.size() - 1, stream.size()};
  std::size_t at = 0;
  for (std::size_t cut : cuts) {
    Tick(stream.substr(at, cut - at));
    at = cut;
  }
  QStringList shown;
  for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
  const auto line = [](const std::string& s) { return QString::fromStdString(s.substr(0, s.size() - 2)); };
  EXPECT_EQ(shown, (QStringList{line(gga), "[UBX NAV-PVT 92 bytes]", line(gsa), "[RTCM3 1075 303 bytes]",
                                "[SiRF 41 91 bytes]", line(rmc)}));
  EXPECT_EQ(testkit::ReadFile(file), gga + gsa + rmc);
  EXPECT_EQ(record.rmcValid, 1);
  EXPECT_EQ(record.usedCount, 8);
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(LogFixture, OnlyLinesBetweenSaveLogAndStopLogAreWritten) {
  const std::string file = dir.File("run.txt");
  Tick("$BEFORE\r\n");
  ClickSaveLog("");  // cancelled: nothing changes
  EXPECT_EQ(Caption(), "Save Log");
  EXPECT_FALSE(window->LogFile.IsOpen());
  Tick("$CANCELLED\r\n");

  ClickSaveLog(file);  // already ends in .txt: nothing added
  Tick("$DURING\r\n");
  window->findChild<QPushButton*>("btnSaveLog")->click();
  EXPECT_EQ(Caption(), "Save Log");
    EXPECT_EQ(DescriptorsOpenOn(file), 0);
  Tick("$AFTER\r\n");
  window->close();  // a stopped log is not closed again

  EXPECT_EQ(testkit::ReadFile(file), "$DURING\r\n");
  EXPECT_FALSE(std::filesystem::exists(file + ".txt"));

  // A new log asks again and appends to the chosen file.
  ClickSaveLog(file);
  Tick("$AGAIN\r\n");
  window->close();
  EXPECT_FALSE(window->LogFile.IsOpen());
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
  EXPECT_FALSE(window->LogFile.IsOpen());
  Tick("$GPGGA,1*5A\r\n");
  EXPECT_EQ(messages.size(), 1);
}

TEST_F(LogFixture, RecordsStartOnANewLineWhateverTheFileEndedWith) {
  struct Case {
    const char* before;
    const char* after;
  } cases[] = {
      {"", "$GPGGA,1*5A\r\n"},
      {"kept\r\n", "kept\r\n$GPGGA,1*5A\r\n"},
      {"kept\n", "kept\n\r\n$GPGGA,1*5A\r\n"},
      {"$GPTXT,000000606,FLOOD", "$GPTXT,000000606,FLOOD\r\n$GPGGA,1*5A\r\n"},
      {"\r", "\r\r\n$GPGGA,1*5A\r\n"},
  };
  for (const auto& c : cases) {
    const std::string file = dir.File("ends.txt");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.before;
    ClickSaveLog(file);
    Tick("$GPGGA,1*5A\r\n");
    window->findChild<QPushButton*>("btnSaveLog")->click();
    EXPECT_EQ(testkit::ReadFile(file), c.after) << testing::PrintToString(c.before);
  }
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

// Anything but a regular file is refused at once: a FIFO (with or without a
// reader, where an open for writing would wait) and devices.
TEST_F(LogFixture, NamesOtherThanARegularFileAreRefused) {
  const std::string lonelyFifo = dir.File("lonely.txt");
  const std::string readFifo = dir.File("read.txt");
  ASSERT_EQ(mkfifo(lonelyFifo.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(readFifo.c_str(), 0600), 0);
  const int reader = open(readFifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const std::string fullLink = dir.File("full.txt");
  std::filesystem::create_symlink("/dev/full", fullLink);
  const std::string nullLink = dir.File("null.txt");
  std::filesystem::create_symlink("/dev/null", nullLink);
  alarm(120);  // a blocking open ends the test instead of hanging it
  for (const std::string& name : {lonelyFifo, readFifo, fullLink, nullLink}) {
    messages.clear();
    ClickSaveLog(name);
    EXPECT_EQ(Caption(), "Save Log") << name;
    EXPECT_FALSE(window->LogFile.IsOpen()) << name;
    ASSERT_EQ(messages.size(), 1) << name;
    EXPECT_EQ(messages[0], QString::fromStdString("The log file \"" + name + "\" is not a regular file"));
  }
  alarm(0);
  Tick("$GPGGA,1*5A\r\n");
  char buf[16];
  EXPECT_LE(read(reader, buf, sizeof buf), 0) << "nothing reached the FIFO";
  close(reader);
}

// A full disk, as the kernel gives it when a file reaches the process's
// file size limit: writes stop part-way and then fail.
TEST_F(LogFixture, FullDiskStopsTheLogOnTheLastWholeTick) {
  const std::string file = dir.File("full.txt");
  ClickSaveLog(file);
  ASSERT_EQ(Caption(), "Stop Log");
  Tick("$GPGGA,1*5A\r\n");
  const std::string whole = "$GPGGA,1*5A\r\n";
  ASSERT_EQ(testkit::ReadFile(file), whole);

  std::string flood;
  for (int i = 0; i < 50; ++i) flood += "$GPTXT,000000606,FLOOD,PADDING,PADDING*3C\r\n";
  {
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);  // as the program entry does
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit small{static_cast<rlim_t>(whole.size() + 100), limit.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Tick(flood);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previous);
  }
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains(QString::fromStdString(file))) << messages[0].toStdString();
  EXPECT_TRUE(messages[0].contains(std::strerror(EFBIG))) << messages[0].toStdString();
  EXPECT_EQ(Caption(), "Save Log");
  EXPECT_FALSE(window->LogFile.IsOpen());
  EXPECT_EQ(testkit::ReadFile(file), whole) << "the failed tick leaves nothing behind";

  // Logging stays off: later lines write nothing and report nothing.
  Tick("$GPGSA,3\r\n");
  EXPECT_EQ(messages.size(), 1);
  // A new log on the same file goes on after the last whole record.
  ClickSaveLog(file);
  Tick("$GPRMC,2\r\n");
  window->findChild<QPushButton*>("btnSaveLog")->click();
  EXPECT_EQ(testkit::ReadFile(file), whole + "$GPRMC,2\r\n");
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
  EXPECT_FALSE(window->LogFile.IsOpen());
  EXPECT_FALSE(std::filesystem::exists(file)) << "nothing recreates it";
}

}  // namespace
