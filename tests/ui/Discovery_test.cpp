// Port scan, baud rate check, firmware version query and firmware text,
// against receivers on ptys linked into a temporary port map.
#include <gtest/gtest.h>
#include <termios.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TestKit.h"
#include "WindowTestKit.h"
#include "ui/MainGps.h"
#include "ui/Toolkit.h"

// Readable failure output for list lines and control states.
static void PrintTo(const QStringList& list, std::ostream* os) {
  *os << '{' << list.join(" | ").toStdString() << '}';
}

namespace {

const std::string kQuery("\x10\x02\x06\xB3\x00\x00\x00\xB3\x10\x03", 10);
const std::string kAck("\x10\x02\x04\x38\xB3\xEB\x10\x03", 8);

std::string VersionReply(const std::string& text13) {
  return std::string("\x10\x02\x15\x40\x01\x02\x03\x00", 8) + text13 + "\x5A\x10\x03";
}

QStringList AllDisabled(TFrmTamsel& w) {
  QStringList states = EnabledStates(w);
  for (QString& s : states)
    if (!s.startsWith('-')) s.prepend('-');
  return states;
}

// All enabled, except Set BaudRate when setBaudRate is false.
QStringList Restored(TFrmTamsel& w, bool setBaudRate) {
  QStringList states = EnabledStates(w);
  for (QString& s : states) {
    if (s.startsWith('-')) s.remove(0, 1);
    if (s == "btnSetBaudRate" && !setBaudRate) s.prepend('-');
  }
  return states;
}

// Descriptors of this process open on path.
int DescriptorsOpenOn(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  int n = 0;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd", ec)) {
    std::error_code e;
    if (fs::read_symlink(fd.path(), e) == path) ++n;
  }
  return n;
}

uint32_t RateOf(int master) {
  termios t{};
  if (tcgetattr(master, &t) != 0) return 0;
  switch (cfgetospeed(&t)) {
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    default: return 0;
  }
}

// Every COM name of the scan range goes to a receiver pty or to a path that
// does not exist, so no device of the machine is ever opened.
struct Discovery : ::testing::Test {
  testkit::PortMap map;
  std::map<int, std::unique_ptr<testkit::PtyPair>> receivers;  // by COM number
  COM_PORT ports;
  CSatellite record;
  std::unique_ptr<TFrmTamsel> window;
  QStringList messages;
  std::vector<int> waits;
  std::vector<QStringList> controlsDuringWait;
  std::function<void()> duringWait;  // the receivers' side of a pause

  void SetUp() override {
    for (int com = 1; com <= 20; ++com) map.Link(com, map.Dir() + "/absent" + std::to_string(com));
    toolkit::SetErrorMessageHook([this](const QString& text) { messages << text; });
    toolkit::SetWaitHook([this](int ms) {
      waits.push_back(ms);
      if (window) controlsDuringWait.push_back(EnabledStates(*window));
      if (duringWait) duringWait();
    });
  }
  void TearDown() override {
    window.reset();
    toolkit::SetWaitHook(nullptr);
    toolkit::SetErrorMessageHook(nullptr);
  }
  testkit::PtyPair& Receiver(int com) {
    auto& pty = receivers[com];
    pty = std::make_unique<testkit::PtyPair>();
    map.Link(com, pty->SlavePath());
    return *pty;
  }
  void Show(EditionFlags edition) {
    window = std::make_unique<TFrmTamsel>(edition, ports, record);
    window->show();
  }
  bool AnyPortOpen() const {
    for (int i = 0; i < COM_PORT::PortCount; ++i)
      if (ports.IsOpen(i)) return true;
    return false;
  }
};

// --- port scan ---------------------------------------------------------------

TEST_F(Discovery, ScanListsThePortsWhereASentenceArrivesAndClosesEveryPort) {
  Receiver(2).Send("noise\n$GPGGA,1*5A\r\n");
  Receiver(3);                              // silent
  Receiver(5).Send("$GPGGA,123456.00,48");  // no LF within the pause
  // LF without '$': a search state carried over from COM5 would list it.
  Receiver(6).Send("\r\n\r\n");
  Receiver(7).Send("$GPRMC,1\r\n");
  Show(SirfEdition);
  window->cboBaudRate->setCurrentIndex(1);
  std::vector<int> openDuringWait;
  std::vector<uint32_t> rateDuringWait;
  duringWait = [&] {
    std::vector<int> open;
    for (int i = 0; i < COM_PORT::PortCount; ++i)
      if (ports.IsOpen(i)) open.push_back(i + 1);
    ASSERT_EQ(open.size(), 1u);
    openDuringWait.push_back(open[0]);
    rateDuringWait.push_back(RateOf(receivers.at(open[0])->Master()));
  };
  std::map<int, int> heldBefore;
  for (auto& [com, pty] : receivers) heldBefore[com] = DescriptorsOpenOn(pty->SlavePath());

  window->btnScanPrt->click();

  EXPECT_EQ(ListLines(*window),
            (QStringList{"Search GPS.....", "9600bps:", "Scan Port : COM2  GPS Available",
                         "Scan Port : COM7  GPS Available", "Search Done"}));
  // One pause per opened port, one port open at a time, at the chosen rate.
  EXPECT_EQ(waits, std::vector<int>(5, 1500));
  EXPECT_EQ(openDuringWait, (std::vector<int>{2, 3, 5, 6, 7}));
  EXPECT_EQ(rateDuringWait, std::vector<uint32_t>(5, 9600));
  for (const auto& states : controlsDuringWait) EXPECT_EQ(states, AllDisabled(*window));
  EXPECT_EQ(EnabledStates(*window), Restored(*window, false));
  EXPECT_FALSE(AnyPortOpen());
  for (auto& [com, pty] : receivers)
    EXPECT_EQ(DescriptorsOpenOn(pty->SlavePath()), heldBefore[com]) << "COM" << com;
  EXPECT_EQ(window->Record().selectedPort, 0);
  EXPECT_EQ(window->cboBaudRate->currentIndex(), 1);
  EXPECT_TRUE(messages.isEmpty());
}

TEST_F(Discovery, ScanWithoutAnyPortSaysSo) {
  Show(SirfEdition);
  window->btnSetBaudRate->setEnabled(true);
  window->cboBaudRate->setCurrentIndex(0);
  window->btnScanPrt->click();
  EXPECT_EQ(ListLines(*window),
            (QStringList{"Search GPS.....", "4800bps:", "NO GPS Available", "Search Done"}));
  EXPECT_TRUE(waits.empty());
  EXPECT_EQ(EnabledStates(*window), Restored(*window, false));
  EXPECT_FALSE(AnyPortOpen());
}

// --- baud rate check ---------------------------------------------------------

TEST_F(Discovery, BaudRateCheckOutcomes) {
  const std::string nmea = "$GPGGA,1*5A\r\n";
  const char* kWait = "Wait..........";
  struct Case {
    const char* name;
    bool portExists;
    std::string at4800, at9600;  // the receiver's answer at each rate
    QStringList lines;           // after "Wait.........."
    int comboItem;               // 2 (19200) when left alone
    bool setBaudRateEnabled;     // restore set B
    std::vector<uint32_t> attempts;
  } cases[] = {
      {"acknowledged at 4800", true, kAck, kAck, {"BaudRate is 4800"}, 0, false, {4800}},
      {"text at 4800, acknowledged at 9600", true, nmea, nmea + kAck, {"BaudRate is 9600"}, 1,
       false, {4800, 9600}},
      {"silent at 4800, acknowledged at 9600", true, "", kAck,
       {"No DUDIVO", "BaudRate is 9600"}, 1, false, {4800, 9600}},
      {"silent at both", true, "", "", {"No DUDIVO", "No DUDIVO"}, 2, true, {4800, 9600}},
      {"text at 4800, silent at 9600", true, nmea, "", {"No DUDIVO"}, 2, true, {4800, 9600}},
      {"text at both", true, nmea, std::string("\x10\x02\x04\x10\x02\x04\x38\xB3\xEB\x10\x03", 11),
       {"BaudRate Out of Range 4800~9600", "Please Try 19200~38400", "Or incorrect HardWare"}, 2,
       false, {4800, 9600}},
      {"port does not open", false, "", "", {"Com Port Close", "Com Port Close"}, 2, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    map.Link(2, map.Dir() + "/absent2");
    receivers.clear();
    testkit::PtyPair* peer = c.portExists ? &Receiver(2) : nullptr;
    std::vector<uint32_t> attempts;
    std::vector<std::string> queries;
    duringWait = [&] {
      queries.push_back(peer->Receive(200, 20));
      const uint32_t rate = RateOf(peer->Master());
      attempts.push_back(rate);
      const std::string& answer = rate == 4800 ? c.at4800 : c.at9600;
      if (!answer.empty()) peer->Send(answer);
    };
    waits.clear();
    controlsDuringWait.clear();
    Show(SirfEdition);
    window->cboComPort->setCurrentIndex(1);
    window->cboComPortChange();
    window->cboBaudRate->setCurrentIndex(2);
    window->btnSetBaudRate->setEnabled(true);

    window->btnABaudRateClick();

    EXPECT_EQ(ListLines(*window), QStringList{kWait} + c.lines);
    EXPECT_EQ(attempts, c.attempts);
    EXPECT_EQ(queries, std::vector<std::string>(c.attempts.size(), kQuery));
    EXPECT_EQ(waits, std::vector<int>(c.attempts.size(), 2000));
    // A silent 4800 attempt restores the controls before the 9600 one.
    if (!controlsDuringWait.empty()) {
      EXPECT_EQ(controlsDuringWait[0], AllDisabled(*window));
    }
    if (controlsDuringWait.size() == 2) {
      EXPECT_EQ(controlsDuringWait[1],
                c.at4800.empty() ? Restored(*window, false) : AllDisabled(*window));
    }
    EXPECT_EQ(window->cboBaudRate->currentIndex(), c.comboItem);
    EXPECT_EQ(EnabledStates(*window), Restored(*window, c.setBaudRateEnabled));
    EXPECT_FALSE(window->Timer1->isActive());
    EXPECT_EQ(window->btnOpenPort->text(), "Open Port");
    EXPECT_FALSE(AnyPortOpen());
    EXPECT_TRUE(messages.isEmpty());
    window.reset();
  }
}

// --- firmware version query ----------------------------------------------------

TEST_F(Discovery, OpenPortInTheBinaryEditionShowsTheFirmwareVersion) {
  struct Case {
    const char* name;
    std::string answer;
    const char* caption;
  } cases[] = {
      {"one reply", "$GPGGA,1*5A\r\n" + VersionReply("GSU-7 V1.2.34"),
       "Firmware Version: GSU-7 V1.2.34"},
      {"two replies", VersionReply("GSU-7 V1.2.34") + VersionReply("BUILD 0815 XY"),
       "Firmware Version: GSU-7 V1.2.34BUILD 0815 XY"},
      {"zero byte ends the shown text", VersionReply(std::string("V2\0xxxxxxxxxx", 13)),
       "Firmware Version: V2"},
      {"no reply keeps the caption", "$GPGGA,1*5A\r\n", "Firmware Version :"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::PtyPair& peer = Receiver(2);
    std::string query;
    duringWait = [&] {
      query = peer.Receive(200, 20);
      peer.Send(c.answer);
    };
    waits.clear();
    Show(BinaryEdition);
    window->cboComPort->setCurrentIndex(1);
    window->btnOpenPort->click();
    window->Timer1->stop();
    EXPECT_EQ(query, kQuery);
    EXPECT_EQ(waits, std::vector<int>{2000});
    EXPECT_EQ(window->labFirewarmVer->text(), c.caption);
    EXPECT_TRUE(ports.IsOpen(1));
    EXPECT_EQ(window->btnOpenPort->text(), "Close Port");
    window.reset();
    ports.Close(1);
  }
}

TEST_F(Discovery, OpenPortInTheTextEditionsSendsNoQuery) {
  for (EditionFlags edition : {SirfEdition, NemerixEdition}) {
    testkit::PtyPair& peer = Receiver(2);
    waits.clear();
    Show(edition);
    window->cboComPort->setCurrentIndex(1);
    window->btnOpenPort->click();
    window->Timer1->stop();
    EXPECT_TRUE(ports.IsOpen(1));
    EXPECT_TRUE(waits.empty());
    EXPECT_EQ(peer.Receive(100, 20), "");
    EXPECT_EQ(window->labFirewarmVer->text(), "Firmware Version :");
    window.reset();
    ports.Close(1);
  }
}

// --- firmware text in the poll loop ------------------------------------------

struct FirmwareText : Discovery {
  testkit::PtyPair* peer = nullptr;
  void Open(EditionFlags edition) {
    peer = &Receiver(2);
    Show(edition);
    window->cboComPort->setCurrentIndex(1);
    window->btnOpenPort->click();
    window->Timer1->stop();  // the test runs the ticks
  }
  void Tick(const std::string& bytes) {
    peer->Send(bytes);
    window->Timer1Timer();
  }
  QString Caption() { return window->labFirewarmVer->text(); }
};

TEST_F(FirmwareText, SirfVersionSentenceSetsTheCaptionOnceInItsOwnFont) {
  Open(SirfEdition);
  const std::string line = "$PSRFTXTVersion 2.3.2-GSW2.1 *5C";
  Tick("$GPGGA,1*5A\r\n" + line + "\r\n");
  EXPECT_EQ(Caption(), "Firmware Version: 2.3.2-GSW2.1");
  EXPECT_EQ(window->labFirewarmVer->font().pointSize(), 10);  // readable, as the About page sets it
  EXPECT_EQ(window->Edit1->text().toStdString(), line);

  // Armed no more: a later version line only reaches Edit1.
  Tick("$PSRFTXTVersion 9.9 *00\r\n");
  EXPECT_EQ(Caption(), "Firmware Version: 2.3.2-GSW2.1");
  EXPECT_EQ(window->Edit1->text(), "$PSRFTXTVersion 9.9 *00");

  // NemeriX text is not looked at in the SiRF edition.
  Tick("$PNMRX603,Version 1 Clk\r\n");
  EXPECT_EQ(window->Edit1->text(), "$PSRFTXTVersion 9.9 *00");
}

TEST_F(FirmwareText, NemerixVersionTextLastsForOneTick) {
  Open(NemerixEdition);
  const int designSize = window->labFirewarmVer->font().pointSize();
  // A line without end marks shows the text of an earlier line of its tick.
  Tick("$PNMRX603,Version A, Welcome\r\n$PNMRX603,Version Z\r\n");
  EXPECT_EQ(Caption(), "Firewarm Version: A");
  // A short version keeps the detection armed; the next tick starts empty.
  Tick("$PNMRX603,Version Z\r\n");
  EXPECT_EQ(Caption(), "Firewarm Version: ");
  Tick("$PNMRX603,Version 1.2.3 Clk 16MHz\r\n");
  EXPECT_EQ(Caption(), "Firewarm Version: 1.2.3");
  Tick("$PNMRX603,Version 4.5.6 Clk 16MHz\r\n");
  EXPECT_EQ(Caption(), "Firewarm Version: 1.2.3");
  EXPECT_EQ(window->Edit1->text(), "$PNMRX603,Version 4.5.6 Clk 16MHz");
  EXPECT_EQ(window->labFirewarmVer->font().pointSize(), designSize);
}

}  // namespace
