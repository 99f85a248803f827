// Hostile byte streams through the real window and a real pty: noise,
// NUL bytes, endless lines and a flood at the full 4096 bytes per tick.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QComboBox>
#include <QLabel>
#include <QTimer>
#include <random>

#include "TestKit.h"
#include "WindowTestKit.h"
#include "ui/MainGps.h"
#include "ui/Toolkit.h"

namespace {

// Fixture for the hostile-stream tests. COM1 is linked to the pty's slave, and the window opens it
// in SetUp. Tick writes bytes into the pty and then runs one poll tick by hand, so each test paces
// the window itself rather than waiting on the timer.
struct HostileStream : ::testing::Test {
  testkit::PortMap map;
  testkit::PtyPair pty;
  COM_PORT ports;
  CSatellite record;
  std::unique_ptr<TFrmTamsel> window;

  void SetUp() override {
    map.Link(1, pty.SlavePath());
    // Error messages go to an empty hook, so nothing the hostile streams provoke reaches a message
    // box.
    toolkit::SetErrorMessageHook([](const QString&) {});
    window = std::make_unique<TFrmTamsel>(BuildEdition, ports, record);
    window->show();
    window->btnOpenPort->click();
    ASSERT_TRUE(ports.IsOpen(0));
  }
  void TearDown() override {
    // The window is destroyed before the hook is cleared, so anything it reports while closing
    // still goes to the empty hook.
    window.reset();
    toolkit::SetErrorMessageHook(nullptr);
  }
  void Tick(const std::string& bytes) {
    pty.Send(bytes);
    window->Timer1Timer();
  }
};

TEST_F(HostileStream, NoiseWithoutDollarOrLineFeedListsNothing) {
  // The fixed seed gives the same noise on every run.
  std::mt19937 rng(7);
  for (int tick = 0; tick < 20; ++tick) {
    std::string noise(4096, '\0');
    for (auto& c : noise) {
      // Any byte that comes out as '$' or '\n' is drawn again, so no sentence can start or end.
      // NUL and every other byte stays possible.
      do c = static_cast<char>(rng()); while (c == '$' || c == '\n');
    }
    Tick(noise);
  }
  // After 20 full ticks the list holds only the advice line, and the port stays open.
  EXPECT_EQ(ListLines(*window),
            QStringList{"No sentences at 4800 bit/s: only noise. Try another baud rate."});
  EXPECT_EQ(window->btnOpenPort->text(), "Close Port");
}

// A receiver in SiRF binary mode at the right rate sends frames whose
// checksums hold: they are listed, and no tick calls them noise.
TEST_F(HostileStream, BinaryFramesAreNotNoise) {
  const std::string capture = testkit::ReadFile(std::string(FIXORA_CORPUS_DIR) + "/bu303b-nofix.log");
  // The capture has to fit in one tick's 4096 bytes so that each Tick delivers it whole.
  ASSERT_LT(capture.size(), 4096u);
  // Twice the ticks a noise hint needs, so a wrongly given hint would have had time to show.
  for (int tick = 0; tick < 2 * link_advice::TickHints::TicksBeforeHint; ++tick) Tick(capture);
  const QStringList lines = ListLines(*window);
  ASSERT_FALSE(lines.isEmpty());
  for (const QString& line : lines) EXPECT_TRUE(line.startsWith("[SiRF ")) << line.toStdString();
  EXPECT_TRUE(lines.contains("[SiRF 41 91 bytes]"));
}

TEST_F(HostileStream, NulBytesAndEndlessLinesDoNotDisturbTheNextSentence) {
  // Listed whole, each NUL as a visible mark; the checksum cannot vouch for it.
  Tick(std::string("$GPRMC,\0\0\0,A,\0*00\r\n", 20));
  EXPECT_EQ(ListLines(*window), QStringList{QString::fromUtf8("$GPRMC,␀␀␀,A,␀*00")});
  // The sentence is listed but never counted as an RMC in the record.
  EXPECT_EQ(record.rmcSeen, 0);
  std::string endless = "$GPGGA,";
  // A line of 100 KiB with no line feed, sent in 25 ticks of at most 4096 bytes.
  endless += std::string(100 * 1024, '7');
  for (std::size_t at = 0; at < endless.size(); at += 4096) Tick(endless.substr(at, 4096));
  // CR LF ends the endless line, and a second sentence follows in the same tick. The list then
  // reads: the NUL sentence, the noise advice, and GLL.
  Tick("\r\n$GPGLL,1*00\r\n");
  EXPECT_EQ(ListLines(*window).last(), "$GPGLL,1*00");
  EXPECT_EQ(ListLines(*window).size(), 3);
  EXPECT_EQ(ListLines(*window)[1], "No sentences at 4800 bit/s: only noise. Try another baud rate.")
      << "a line that never ends is noise too";
}

TEST_F(HostileStream, FloodOfFullTicksKeepsTheListBoundedAndTheRecordSane) {
  std::mt19937 rng(11);
  // The mix holds good sentences, an RMC at extreme values with a zero checksum, an empty GGA, and
  // garbage with stray '$' and '\n'.
  const std::string pieces[] = {"$GPGSV,3,1,12,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45*75\r\n",
                                "$GPGSA,A,3,01,02,12,14,,,,,,,,,2.5,1.3,2.1*3F\r\n",
                                "$GPRMC,235959,A,8959.9999,S,17959.9999,W,999.9,359.9,311299,,*00\r\n",
                                "$GPGGA,,,,,,,,,,,,,,*56\r\n", ",,,,**$$\r\r\n", "$", "\n"};
  for (int tick = 0; tick < 300; ++tick) {
    std::string chunk;
    while (chunk.size() < 4096) {
      // About one append in five is a single random byte.
      if (rng() % 5 == 0)
        chunk += static_cast<char>(rng());
      else
        chunk += pieces[rng() % std::size(pieces)];
    }
    // The last piece can run past 4096 bytes. The cut splits it, so sentences straddle ticks.
    chunk.resize(4096);
    Tick(chunk);
  }
  EXPECT_LE(window->lstShowNematxt->count(), TFrmTamsel::ListCapacity);
  EXPECT_GT(window->lstShowNematxt->count(), 0);
  // Whatever the flood, no slot's satStatus goes above 3.
  for (int i = 0; i < CSatellite::Slots; ++i) EXPECT_LE(record.satStatus[i], 3);
  EXPECT_EQ(window->btnOpenPort->text(), "Close Port");
}

}  // namespace

namespace {

// The receiver is pulled out while an action waits in one of its pauses.
struct UnpluggedDuringPause : ::testing::Test {
  testkit::PortMap map;
  testkit::PtyPair pty;
  COM_PORT ports;
  CSatellite record;
  QStringList messages;
  std::unique_ptr<TFrmTamsel> window;

  void SetUp() override {
    // COM1 to COM20 all point at paths that do not exist, except COM2, which is relinked to the
    // pty. Only that one port can open.
    for (int com = 1; com <= 20; ++com) map.Link(com, "/nonexistent/tty" + std::to_string(com));
    map.Link(2, pty.SlavePath());
    toolkit::SetErrorMessageHook([this](const QString& text) { messages << text; });
    // Any pause the window takes unplugs the pty.
    toolkit::SetWaitHook([this](int) { pty.Unplug(); });
  }
  void TearDown() override {
    window.reset();
    toolkit::SetWaitHook(nullptr);
    toolkit::SetErrorMessageHook(nullptr);
  }
  void Show(EditionFlags edition) {
    window = std::make_unique<TFrmTamsel>(edition, ports, record);
    window->show();
    // Index 1 selects COM2, which is port 1 in the zero-based count used by ports.IsOpen.
    window->cboComPort->setCurrentIndex(1);
  }
  void ExpectAllPortsClosed() const {
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(ports.IsOpen(i)) << "COM" << i + 1;
  }
};

TEST_F(UnpluggedDuringPause, SetCommandThenTheNextTickShowsThePortClosed) {
  Show(SirfEdition);
  // The hook is off while the port opens, so the open's own pause leaves the pty plugged. It is
  // turned back on just before Set.
  toolkit::SetWaitHook(nullptr);
  window->btnOpenPort->click();
  ASSERT_TRUE(ports.IsOpen(1));
  toolkit::SetWaitHook([this](int) { pty.Unplug(); });
  window->btnSet->click();
  EXPECT_FALSE(ports.IsOpen(1)) << "the failed write closes the port";
  // The write failed inside btnSet; this tick must notice the closed port, stop the timer and list
  // "ComPort Close" without raising a message.
  window->Timer1Timer();
  EXPECT_EQ(window->btnOpenPort->text(), "Open Port");
  EXPECT_FALSE(window->Timer1->isActive());
  EXPECT_EQ(ListLines(*window).last(), "ComPort Close");
  EXPECT_TRUE(messages.isEmpty());
}

TEST_F(UnpluggedDuringPause, ScanListsNothingAndClosesEverything) {
  Show(SirfEdition);
  window->btnScanPrt->click();
  EXPECT_EQ(ListLines(*window), (QStringList{"Search GPS.....", "4800bps:", "NO GPS Available", "Search Done"}));
  ExpectAllPortsClosed();
  EXPECT_TRUE(window->btnScanPrt->isEnabled());
  EXPECT_TRUE(window->btnOpenPort->isEnabled());
}

TEST_F(UnpluggedDuringPause, BaudCheckReportsSilenceThenAPortThatWillNotOpen) {
  Show(BinaryEdition);
  // The button is enabled by hand because its handler is called directly.
  window->btnABaudRate->setEnabled(true);
  window->btnABaudRateClick();
  EXPECT_EQ(ListLines(*window), (QStringList{"Wait..........", "No DUDIVO", "Com Port Close"}));
  ExpectAllPortsClosed();
  EXPECT_TRUE(window->btnOpenPort->isEnabled());
  EXPECT_FALSE(window->btnSetBaudRate->isEnabled()) << "restore set A";
  EXPECT_FALSE(window->Timer1->isActive());
}

TEST_F(UnpluggedDuringPause, FirmwareQueryLeavesTheWindowToFindTheDeadPort) {
  Show(BinaryEdition);
  window->btnOpenPort->click();  // the version query's pause pulls the plug
  EXPECT_EQ(window->labFirewarmVer->text(), "Firmware Version :");
  // The version query left the dead port for this tick to find.
  window->Timer1Timer();
  EXPECT_EQ(window->btnOpenPort->text(), "Open Port");
  ExpectAllPortsClosed();
}

}  // namespace
