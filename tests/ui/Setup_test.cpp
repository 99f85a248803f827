// Set Command, ColdStart and Set BaudRate against a receiver on a pty: the
// bytes it gets, the poll timer, the pauses, the list lines, the controls.
#include <gtest/gtest.h>
#include <termios.h>

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "TestKit.h"
#include "WindowTestKit.h"
#include "ui/MainGps.h"
#include "ui/Toolkit.h"

namespace {

// "10 02 06" -> the bytes.
std::string FromHex(const char* hex) {
  std::string bytes;
  for (const char* p = hex; *p;) {
    char* end;
    bytes.push_back(static_cast<char>(std::strtoul(p, &end, 16)));
    p = end;
    while (*p == ' ') ++p;
  }
  return bytes;
}

struct SetupActions : ::testing::Test {
  testkit::PortMap map;
  testkit::PtyPair pty;
  COM_PORT ports;
  CSatellite record;
  std::unique_ptr<TFrmTamsel> window;
  QStringList messages;
  // What each pause saw: its length, the poll timer, the controls.
  std::vector<int> waits;
  std::vector<bool> timerDuringWait;
  std::vector<QStringList> controlsDuringWait;
  std::string feedDuringWait;  // what the receiver sends while the window waits

  void SetUp() override {
    map.Link(2, pty.SlavePath());
    toolkit::SetErrorMessageHook([this](const QString& text) { messages << text; });
    toolkit::SetWaitHook([this](int ms) {
      waits.push_back(ms);
      timerDuringWait.push_back(window->Timer1->isActive());
      controlsDuringWait.push_back(EnabledStates(*window));
      if (!feedDuringWait.empty()) pty.Send(feedDuringWait);
      feedDuringWait.clear();
    });
  }
  void TearDown() override {
    window.reset();
    toolkit::SetWaitHook(nullptr);
    toolkit::SetErrorMessageHook(nullptr);
  }

  void Show(EditionFlags edition) {
    window = std::make_unique<TFrmTamsel>(edition, ports, record);
    window->show();
  }
  // Opens COM2 at 4800 through Open Port and forgets what that exchanged.
  void OpenCom2() {
    window->cboComPort->setCurrentIndex(1);
    window->cboBaudRate->setCurrentIndex(0);
    window->btnOpenPort->click();
    ASSERT_TRUE(ports.IsOpen(1));
    pty.Receive(100, 20);
    waits.clear();
    timerDuringWait.clear();
    controlsDuringWait.clear();
  }
  void Tick(std::initializer_list<QCheckBox*> boxes) {
    for (QCheckBox* box : {window->chkGGA, window->chkGLL, window->chkGSA, window->chkGSV,
                           window->chkRMC, window->chkVTG})
      box->setChecked(false);
    for (QCheckBox* box : boxes) box->setChecked(true);
  }
  std::string Received() { return pty.Receive(200, 20); }
};

TEST_F(SetupActions, SetCommandSendsTheTickedSentencesInEveryEdition) {
  struct Case {
    const char* what;
    EditionFlags edition;
    bool tickGllVtg;  // else nothing ticked
    std::string bytes;
  } cases[] = {
      {"SiRF", SirfEdition, true,
       "$PSRF103,00,00,00,01*24\r\n$PSRF103,01,00,01,01*24\r\n$PSRF103,02,00,00,01*26\r\n"
       "$PSRF103,03,00,00,01*27\r\n$PSRF103,04,00,00,01*20\r\n$PSRF103,05,00,01,01*20\r\n"},
      {"NemeriX", NemerixEdition, true, "$PNMRX108,GLL,VTG*62\r\n$PNMRX103,GLL,1,VTG,1*69\r\n"},
      {"NemeriX, nothing ticked", NemerixEdition, false, "$PNMRX108*60\r\n$PNMRX103*6B\r\n"},
      {"binary", BinaryEdition, true,
       FromHex("10 02 12 8E 22 01 00 01 00 00 00 01 01 00 00 00 00 00 00 B4 10 03")},
      {"binary, nothing ticked", BinaryEdition, false,
       FromHex("10 02 12 8E 00 01 00 00 00 00 00 00 01 00 00 00 00 00 00 90 10 03")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Show(c.edition);
    OpenCom2();
    if (c.tickGllVtg)
      Tick({window->chkGLL, window->chkVTG});
    else
      Tick({});
    window->btnSet->click();
    EXPECT_EQ(Received(), c.bytes);
    EXPECT_EQ(waits, std::vector<int>{1000});
    EXPECT_EQ(timerDuringWait, std::vector<bool>{false});
    EXPECT_TRUE(window->Timer1->isActive());
    const MessageFlags& m = window->Messages;
    const int on = c.tickGllVtg ? 1 : 0;
    EXPECT_EQ((std::vector<int>{m.GGA, m.GLL, m.GSA, m.GSV, m.RMC, m.VTG}),
              (std::vector<int>{0, on, 0, 0, 0, on}));
    EXPECT_TRUE(messages.isEmpty());
    window.reset();
    ports.Close(1);
  }
}

TEST_F(SetupActions, ColdStartSendsTheColdResetOfEveryActiveSet) {
  const std::string frame =
      FromHex("10 02 12 85 03 01 03 03 03 04 01 D4 07 28 00 08 07 64 00 0D 10 03");
  const std::string nemerix = "$PNMRX111,COLD*40\r\n";
  const std::string sirf = "$PSRF104,0,0,0,96000,237759,922,12,4*2E\r\n";
  struct Case {
    EditionFlags edition;
    std::string bytes;
  } cases[] = {
      {BinaryEdition, frame},
      {NemerixEdition, nemerix},
      {SirfEdition, sirf},
      {EditionFlags{1, 1, 1}, frame + nemerix + sirf},
  };
  for (const auto& c : cases) {
    Show(c.edition);
    OpenCom2();
    const QStringList before = EnabledStates(*window);
    window->btnColdStart->click();
    EXPECT_EQ(Received(), c.bytes);
    EXPECT_EQ(waits, std::vector<int>{1000});
    EXPECT_EQ(timerDuringWait, std::vector<bool>{false});
    EXPECT_TRUE(window->Timer1->isActive());
    EXPECT_EQ(EnabledStates(*window), before);
    window.reset();
    ports.Close(1);
  }
}

// A failed write closes the port under the window; the actions then refuse.
TEST_F(SetupActions, PortNotOpenShowsComPortDisableAndSendsNothing) {
  Show(EditionFlags{1, 1, 1});
  OpenCom2();
  ASSERT_TRUE(window->Timer1->isActive());
  ports.Close(1);
  for (QPushButton* button : {window->btnSet, window->btnColdStart}) {
    messages.clear();
    window->Timer1->start();
    button->click();
    EXPECT_EQ(messages, QStringList{"Com Port Disable"}) << button->objectName().toStdString();
    EXPECT_FALSE(window->Timer1->isActive());
    EXPECT_TRUE(waits.empty());
    EXPECT_EQ(pty.Receive(60, 10), "");
  }
}

TEST_F(SetupActions, SetBaudRateReopensAtTheNewRate) {
  const QStringList afterwards = {"-cboComPort", "cboBaudRate",  "-btnABaudRate", "btnSetBaudRate",
                                  "btnColdStart", "btnOpenPort", "chkGGA",        "chkGLL",
                                  "chkGSA",       "chkGSV",      "chkRMC",        "chkVTG",
                                  "btnSet",       "btnSaveLog",  "chkLocalTime",  "-btnScanPrt"};
  const QStringList meanwhile = {"-cboComPort",    "-cboBaudRate", "-btnABaudRate", "btnSetBaudRate",
                                 "-btnColdStart",  "-btnOpenPort", "-chkGGA",       "-chkGLL",
                                 "-chkGSA",        "-chkGSV",      "-chkRMC",       "-chkVTG",
                                 "-btnSet",        "-btnSaveLog",  "-chkLocalTime", "-btnScanPrt"};
  struct Case {
    const char* what;
    EditionFlags edition;
    int rateIndex;
    speed_t speed;
    std::string feed;
    std::string bytes;
    const char* line;
  } cases[] = {
      {"binary, sentences arrive", BinaryEdition, 1, B9600, "$GPGGA,1*5A\r\n",
       FromHex("10 02 06 89 01 01 00 8B 10 03"), "9600"},
      {"binary, silence", BinaryEdition, 2, B19200, "",
       FromHex("10 02 06 89 01 02 00 8C 10 03"), "Set BaudRate Error"},
      {"NemeriX, sentences arrive", NemerixEdition, 2, B19200, "$GPRMC,1\r\n",
       "$PNMRX100,0,19200,0*7E\r\n", "19200"},
      {"NemeriX, a $ but no line end", NemerixEdition, 1, B9600, "\n$GPRMC,1",
       "$PNMRX100,0,9600,0*4B\r\n", "Set BaudRate Error"},
      {"binary and NemeriX: each set its own argument", EditionFlags{1, 1, 0}, 1, B9600,
       "$GPRMC,1\n", FromHex("10 02 06 89 01 01 00 8B 10 03") + "$PNMRX100,0,9600,0*4B\r\n",
       "9600"},
      {"NemeriX at 115200", NemerixEdition, 5, B115200, "$GPRMC,1\r\n",
       "$PNMRX100,0,115200,0*43\r\n", "115200"},
      {"binary and NemeriX at 38400: the text set alone", EditionFlags{1, 1, 0}, 3, B38400,
       "$GPRMC,1\n", "$PNMRX100,0,38400,0*7B\r\n", "38400"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Show(c.edition);
    OpenCom2();
    window->cboBaudRate->setCurrentIndex(c.rateIndex);
    feedDuringWait = c.feed;
    window->btnSetBaudRate->click();

    EXPECT_EQ(Received(), c.bytes);
    EXPECT_EQ(window->lstShowNematxt->item(window->lstShowNematxt->count() - 1)->text(), c.line);
    EXPECT_EQ(waits, std::vector<int>{1000});
    EXPECT_EQ(timerDuringWait, std::vector<bool>{false});
    ASSERT_EQ(controlsDuringWait.size(), 1u);
    EXPECT_EQ(controlsDuringWait[0], meanwhile);
    EXPECT_EQ(EnabledStates(*window), afterwards);
    EXPECT_TRUE(window->Timer1->isActive());
    ASSERT_TRUE(ports.IsOpen(1));
    termios t{};
    ASSERT_EQ(tcgetattr(pty.Master(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    window.reset();
    ports.Close(1);
  }
}

// The binary set has no index for the rates above 19200: the receiver is
// told nothing, the list says why, and the port stays at its rate.
TEST_F(SetupActions, SetBaudRateBeyondTheBinaryIndexSendsNothing) {
  Show(BinaryEdition);
  OpenCom2();
  for (const char* rate : {"38400", "57600", "115200"}) {
    window->cboBaudRate->setCurrentText(QLatin1String(rate));
    window->btnSetBaudRate->click();
    EXPECT_EQ(Received(), "");
    EXPECT_EQ(ListLines(*window).last(),
              QStringLiteral("The binary command set cannot set %1 bit/s").arg(rate));
    EXPECT_TRUE(waits.empty());
    EXPECT_TRUE(window->Timer1->isActive());
    ASSERT_TRUE(ports.IsOpen(1));
    termios t{};
    ASSERT_EQ(tcgetattr(pty.Master(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), B4800);
    EXPECT_TRUE(window->btnSetBaudRate->isEnabled());
    EXPECT_TRUE(window->cboBaudRate->isEnabled());
  }
}

// Open Port failed (receiver not there yet); Set BaudRate must not open
// the port behind the window, or Open Port could never open it again, and
// must leave the window as Close Port leaves it: port choice free, no poll.
TEST_F(SetupActions, SetBaudRateAfterAFailedOpenEndsInTheClosedState) {
  struct State {
    QStringList controls;
    bool polling;
    QString openCaption;
    int portOpenResult;
  };
  const auto state = [this] {
    return State{EnabledStates(*window), window->Timer1->isActive(), window->btnOpenPort->text(),
                 window->PortOpenResult};
  };
  for (EditionFlags edition : {BinaryEdition, NemerixEdition}) {
    map.Link(2, pty.SlavePath());
    Show(edition);
    OpenCom2();
    window->btnOpenPort->click();  // Close Port
    const State closed = state();
    ASSERT_FALSE(closed.polling);

    map.Link(2, "/nonexistent/tty");
    messages.clear();
    window->btnOpenPort->click();
    ASSERT_EQ(messages, QStringList{"ComPort Close"});
    map.Link(2, pty.SlavePath());
    window->btnSetBaudRate->click();
    EXPECT_EQ(window->lstShowNematxt->item(window->lstShowNematxt->count() - 1)->text(),
              "Set BaudRate Error");
    EXPECT_FALSE(ports.IsOpen(1));
    EXPECT_EQ(pty.Receive(60, 10), "");
    const State after = state();
    EXPECT_EQ(after.controls, closed.controls);
    EXPECT_EQ(after.polling, closed.polling);
    EXPECT_EQ(after.openCaption, closed.openCaption);
    EXPECT_EQ(after.portOpenResult, closed.portOpenResult);

    window->btnOpenPort->click();
    EXPECT_TRUE(ports.IsOpen(1));
    EXPECT_EQ(window->btnOpenPort->text(), "Close Port");
    window->btnOpenPort->click();
  }
}

}  // namespace
