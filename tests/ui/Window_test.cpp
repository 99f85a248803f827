// The window's spine: start-up state, Open/Close Port, the poll tick.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QElapsedTimer>
#include <QCoreApplication>
#include <filesystem>

#include "TestKit.h"
#include "WindowTestKit.h"
#include "ui/MainGps.h"
#include "ui/Toolkit.h"

namespace {

// Uses EXPECT rather than ASSERT because gtest's fatal assertions need a void function; the caller
// still gets null then. findChild searches all descendants, not only direct children.
template <typename T>
T* Find(QWidget& w, const char* name) {
  T* found = w.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

// Each test gets its own pty, a port map with COM2 linked to that pty's slave, and a fresh shown
// window over the fixture's ports and record, which the tests read to see what the window did.
struct WindowFixture : ::testing::Test {
  testkit::PortMap map;
  testkit::PtyPair pty;
  COM_PORT ports;
  CSatellite record;
  QStringList messages;
  std::unique_ptr<TFrmTamsel> window;

  void SetUp() override {
    map.Link(2, pty.SlavePath());
    // Error messages are collected in messages so tests can compare their exact text.
    toolkit::SetErrorMessageHook([this](const QString& text) { messages << text; });
    window = std::make_unique<TFrmTamsel>(SirfEdition, ports, record);
    window->show();
  }
  // The window goes before the hook is cleared, so anything it reports while closing still lands
  // in messages.
  void TearDown() override {
    window.reset();
    toolkit::SetErrorMessageHook(nullptr);
  }
  QPushButton* Button(const char* name) { return Find<QPushButton>(*window, name); }
  // Index 1 is COM2, which SetUp linked to the pty; the window's Timer1 keeps running afterwards.
  void OpenCom2() {
    Find<QComboBox>(*window, "cboComPort")->setCurrentIndex(1);
    Button("btnOpenPort")->click();
  }
};

TEST_F(WindowFixture, StartUpState) {
  EXPECT_EQ(window->windowTitle(), "Seabrant Fixora " FIXORA_PROJECT_VERSION);
  EXPECT_EQ(Find<QLabel>(*window, "labGpsVer")->text(),
            "Seabrant Fixora " FIXORA_PROJECT_VERSION);
  EXPECT_EQ(Find<QTabWidget>(*window, "PageControl1")->currentWidget()->objectName(),
            "TabStGpsSet");
  EXPECT_FALSE(Button("btnSetBaudRate")->isVisibleTo(window.get()));
  EXPECT_FALSE(Button("btnABaudRate")->isVisibleTo(window.get()));
  EXPECT_FALSE(Find<QTimer>(*window, "Timer1")->isActive());
  EXPECT_EQ(Find<QTimer>(*window, "Timer1")->interval(), 1000);
  EXPECT_EQ(Button("btnOpenPort")->text(), "Open Port");
  auto* combo = Find<QComboBox>(*window, "cboComPort");
  // Twenty entries, COM1 to COM20, so a port's index is its number minus one.
  EXPECT_EQ(combo->count(), 20);
  EXPECT_EQ(combo->itemText(1), "COM2");
  combo->showPopup();  // the tool tips are worked out as the list opens
  combo->hidePopup();
  // A linked port's tool tip is its link's target; an unlinked one, such as COM5 at index 4, shows
  // the device from the window's own table.
  EXPECT_EQ(combo->itemData(1, Qt::ToolTipRole).toString().toStdString(), pty.SlavePath());
  EXPECT_EQ(combo->itemData(4, Qt::ToolTipRole).toString(), "/dev/ttyUSB0");
}

// Links made or removed while the window runs show in the tool tips the
// next time the list opens.
TEST_F(WindowFixture, PortToolTipsFollowLinksMadeAfterStartUp) {
  auto* combo = Find<QComboBox>(*window, "cboComPort");
  testkit::PtyPair later;
  map.Link(12, later.SlavePath());
  // A link to a path that does not exist still shows its target.
  map.Link(20, map.Dir() + "/absent");
  // With COM2's link removed, its tool tip falls back to the table's /dev/ttyS1.
  std::filesystem::remove(map.Dir() + "/com2");
  combo->showPopup();
  combo->hidePopup();
  EXPECT_EQ(combo->itemData(11, Qt::ToolTipRole).toString().toStdString(), later.SlavePath());
  EXPECT_EQ(combo->itemData(19, Qt::ToolTipRole).toString().toStdString(), map.Dir() + "/absent");
  EXPECT_EQ(combo->itemData(1, Qt::ToolTipRole).toString(), "/dev/ttyS1") << "back to the table";
  EXPECT_EQ(combo->itemData(4, Qt::ToolTipRole).toString(), "/dev/ttyUSB0");
}

TEST(WindowEditions, TitlesAndSetBaudRateButton) {
  struct Case {
    EditionFlags edition;
    const char* caption;
    const char* version;
    bool baudButton;
  } cases[] = {
      {BinaryEdition, "Tolvic Fixora " FIXORA_PROJECT_VERSION, "Fixora " FIXORA_PROJECT_VERSION,
       true},
      {NemerixEdition, "Tolvic Fixora " FIXORA_PROJECT_VERSION ".1 for NemeriX",
       "Fixora " FIXORA_PROJECT_VERSION ".1 for NemeriX", true},
      {SirfEdition, "Seabrant Fixora " FIXORA_PROJECT_VERSION,
       "Seabrant Fixora " FIXORA_PROJECT_VERSION, false},
      {EditionFlags{0, 0, 0}, "Tolvic Fixora " FIXORA_PROJECT_VERSION,
       "Fixora Ver " FIXORA_PROJECT_VERSION, true},
  };
  // Each edition gets its own window, destroyed at the end of the iteration; only SirfEdition
  // hides the baud-rate button, and the all-zero flags get the "Fixora Ver" label.
  for (const auto& c : cases) {
    COM_PORT ports;
    CSatellite record;
    TFrmTamsel w(c.edition, ports, record);
    w.show();
    EXPECT_EQ(w.windowTitle(), c.caption);
    EXPECT_EQ(w.labGpsVer->text(), c.version);
    EXPECT_EQ(w.btnSetBaudRate->isVisibleTo(&w), c.baudButton) << c.caption;
    // The baud-rate button stays disabled until a port opens, whether it is shown or not.
    EXPECT_FALSE(w.btnSetBaudRate->isEnabled());
    EXPECT_FALSE(w.btnABaudRate->isVisibleTo(&w));
  }
}

TEST_F(WindowFixture, OpenTickCloseListsSentences) {
  OpenCom2();
  EXPECT_TRUE(messages.isEmpty()) << messages.join(",").toStdString();
  EXPECT_EQ(Button("btnOpenPort")->text(), "Close Port");
  EXPECT_TRUE(Find<QTimer>(*window, "Timer1")->isActive());
  EXPECT_FALSE(Find<QComboBox>(*window, "cboComPort")->isEnabled());
  EXPECT_FALSE(Button("btnScanPrt")->isEnabled());
  EXPECT_TRUE(Button("btnSetBaudRate")->isEnabled());
  // PortOpenResult is 1 while the port is open and 0 after it closes.
  EXPECT_EQ(window->PortOpenResult, 1);
  ASSERT_TRUE(ports.IsOpen(1));

  // Text before the first $ is dropped, and the GLL sentence without its CR LF is held back until
  // the next read completes it.
  pty.Send("noise$GPGGA,1*5A\r\n$GPGLL,4807.03");
  window->Timer1Timer();
  EXPECT_EQ(ListLines(*window), QStringList{"$GPGGA,1*5A"});
  pty.Send("8,N*00\r\n");
  window->Timer1Timer();
  EXPECT_EQ(ListLines(*window), (QStringList{"$GPGGA,1*5A", "$GPGLL,4807.038,N*00"}));
  // The current row follows the newest line without selecting it.
  EXPECT_EQ(window->lstShowNematxt->currentRow(), 1);
  EXPECT_TRUE(window->lstShowNematxt->selectedItems().isEmpty());

  Button("btnOpenPort")->click();
  EXPECT_EQ(Button("btnOpenPort")->text(), "Open Port");
  EXPECT_FALSE(ports.IsOpen(1));
  EXPECT_FALSE(Find<QTimer>(*window, "Timer1")->isActive());
  EXPECT_TRUE(Find<QComboBox>(*window, "cboComPort")->isEnabled());
  EXPECT_FALSE(Button("btnSetBaudRate")->isEnabled());
  EXPECT_EQ(window->PortOpenResult, 0);
}

TEST_F(WindowFixture, TimerDeliversLinesWithinTwoTicks) {
  OpenCom2();
  pty.Send("$GPRMC,1,A\r\n");
  QElapsedTimer clock;
  clock.start();
  // Timer1 ticks every 1000 ms, so 2500 ms leaves room for two real ticks; here the window's own
  // timer does the reading, not a direct Timer1Timer call.
  while (window->lstShowNematxt->count() == 0 && clock.elapsed() < 2500)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(ListLines(*window), QStringList{"$GPRMC,1,A"});
}

TEST_F(WindowFixture, FailedOpenAndMissingChoices) {
  Find<QComboBox>(*window, "cboComPort")->setCurrentIndex(19);  // COM20: no device here
  // The link is made after the choice, so the path is looked up when Open Port is clicked; the
  // open fails and the button still reads Open Port.
  map.Link(20, "/nonexistent/tty");
  Button("btnOpenPort")->click();
  EXPECT_EQ(messages, QStringList{"ComPort Close"});
  EXPECT_EQ(Button("btnOpenPort")->text(), "Open Port");
  EXPECT_TRUE(Button("btnSetBaudRate")->isEnabled());

  struct Case {
    int port;
    int baud;
    const char* message;
  } cases[] = {{-1, -1, "Com Port && BandRate Error!"},
               {1, -1, "BandRate Error!"},
               {-1, 0, "Com Port Error!"}};
  // Index -1 leaves no port chosen, and the added None entry is no baud rate; each bad choice
  // gives its own message, and selectedPort becomes 0xFFFF when no port is chosen, otherwise the
  // index.
  for (const auto& c : cases) {
    messages.clear();
    window->cboComPort->setCurrentIndex(c.port);
    if (c.baud < 0) {
      window->cboBaudRate->addItem("None");
      window->cboBaudRate->setCurrentText("None");
    } else {
      window->cboBaudRate->setCurrentIndex(c.baud);
    }
    Button("btnOpenPort")->click();
    EXPECT_EQ(messages, QStringList{c.message});
    EXPECT_EQ(window->Record().selectedPort, c.port < 0 ? 0xFFFF : c.port);
  }
}

// The box stays as it was; the list says which device and why.
TEST_F(WindowFixture, FailedOpenListsDeviceAndReason) {
  map.Link(20, "/nonexistent/tty");
  COM_PORT other;
  // A second COM_PORT holds COM2 open at 4800 baud, so the window's own open of COM2 is refused as
  // in use.
  ASSERT_EQ(other.Open(1, 4800), 1);
  const struct {
    int port;
    std::string line;
  } cases[] = {
      {19, "COM20 → /nonexistent/tty: No such file or directory"},
      {1, "COM2 → " + pty.SlavePath() + ": in use by another program"},
  };
  for (const auto& c : cases) {
    messages.clear();
    window->cboComPort->setCurrentIndex(c.port);
    Button("btnOpenPort")->click();
    EXPECT_EQ(messages, QStringList{"ComPort Close"});
    // Whatever the reason, the message is ComPort Close, while the list's last line names the
    // port, its device and why.
    EXPECT_EQ(ListLines(*window).last().toStdString(), c.line);
  }
  other.Close(1);
}

TEST_F(WindowFixture, UnpluggedReceiverReturnsWindowToClosedState) {
  OpenCom2();
  // One tick after the pty is unplugged, the window closes the port, logs ComPort Close and frees
  // the port controls.
  pty.Unplug();
  window->Timer1Timer();
  EXPECT_EQ(Button("btnOpenPort")->text(), "Open Port");
  EXPECT_FALSE(Find<QTimer>(*window, "Timer1")->isActive());
  EXPECT_TRUE(Find<QComboBox>(*window, "cboComPort")->isEnabled());
  EXPECT_TRUE(Button("btnScanPrt")->isEnabled());
  EXPECT_EQ(ListLines(*window).last(), "ComPort Close");
  EXPECT_FALSE(ports.IsOpen(1));
}

TEST_F(WindowFixture, ListNeverHoldsMoreThanSixtyLines) {
  OpenCom2();
  std::string burst;
  // 150 lines arrive in one read and only the newest ListCapacity stay: with 60, the first kept is
  // $L90 (150 − 60) and the last is $L149.
  for (int i = 0; i < 150; ++i) burst += "$L" + std::to_string(i) + "\r\n";
  pty.Send(burst);
  window->Timer1Timer();
  const QStringList lines = ListLines(*window);
  ASSERT_EQ(lines.size(), TFrmTamsel::ListCapacity);
  EXPECT_EQ(lines.first(), "$L90");
  EXPECT_EQ(lines.last(), "$L149");
}

}  // namespace
