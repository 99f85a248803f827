// The window's RTK corrections: the NTRIP panel of the Test page connects
// to a caster played by the test on 127.0.0.1, forwards what it sends to the
// receiver's port (a pty), shows state, bytes and age, and the Test page and
// its report give the time to RTK fixed. The password shows nowhere.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <sys/prctl.h>

#include <thread>
#include <nlohmann/json.hpp>

#include "Casters.h"
#include "NetPeers.h"
#include "TestKit.h"
#include "ui/MainGps.h"
#include "ui/NtripPanel.h"
#include "ui/TestPage.h"
#include "ui/Toolkit.h"

namespace {

// Distinctive credentials, so a search of every output for them finds any leak.
constexpr const char* kPassword = "Pw-window-77";
constexpr const char* kUser = "usr-rtk-5150";

using Caster = testkit::Listener;

// Pumps the Qt event loop in 20 ms slices until done is true or 5 seconds pass; the final call
// decides, so a condition met at the deadline still counts.
bool RunUntil(const std::function<bool()>& done) {
  QDeadlineTimer deadline(5000);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// Builds a GGA at 12:00:ss with the given fix quality, the second zero-padded: Gga(4, 4) carries
// time 120004.00 and quality 4, RTK fixed in NMEA, while 5 is float and 1 a plain fix.
std::string Gga(int second, int quality) {
  return testkit::Sentence("GPGGA,1200" + std::string(second < 10 ? "0" : "") + std::to_string(second) +
                           ".00,4807.038,N,01131.000,E," + std::to_string(quality) +
                           ",12,0.9,545.4,M,46.9,M,,");
}

// The window on a pty with its port open and the NTRIP panel filled in for
// the caster, not yet connected.
struct RtkWindow {
  // map and pty are declared before window, so they outlive it.
  testkit::PortMap map;
  testkit::PtyPair pty;
  COM_PORT ports;
  CSatellite record;
  std::unique_ptr<TFrmTamsel> window;
  TestPage* page = nullptr;
  NtripPanel* panel = nullptr;
  QPushButton* connectButton = nullptr;
  QLabel* state = nullptr;
  QLabel* statistics = nullptr;

  // Port 2 is linked to the pty; OpenPort later picks list index 1, which is COM2.
  RtkWindow() {
    map.Link(2, pty.SlavePath());
    toolkit::SetWaitHook([](int) {});
    window = std::make_unique<TFrmTamsel>(SirfEdition, ports, record);
    window->show();
    page = window->findChild<TestPage*>("TabTest");
    panel = page->findChild<NtripPanel*>("NtripPanel");
    connectButton = panel->findChild<QPushButton*>("btnNtripConnect");
    state = panel->findChild<QLabel*>("labNtripState");
    statistics = page->findChild<QLabel*>("labFixStatistics");
  }
  // The window goes first, then the wait hook is cleared.
  ~RtkWindow() {
    window.reset();
    toolkit::SetWaitHook(nullptr);
  }
  // Reads and discards what the window sends on opening, then shortens Timer1 so the port is
  // polled within RunUntil's slices.
  void OpenPort() {
    window->cboComPort->setCurrentIndex(1);
    window->btnOpenPort->click();
    pty.Receive(300, 50);  // the version query
    window->Timer1->setInterval(20);
  }
  // Points the panel at the caster on the loopback address with mount MNT and user rover.
  void Fill(int casterPort) {
    panel->findChild<QLineEdit*>("edtNtripCaster")->setText("127.0.0.1");
    panel->findChild<QSpinBox*>("spnNtripPort")->setValue(casterPort);
    panel->findChild<QLineEdit*>("edtNtripMount")->setText("MNT");
    panel->findChild<QLineEdit*>("edtNtripUser")->setText("rover");
    panel->findChild<QLineEdit*>("edtNtripPassword")->setText(kPassword);
  }
  // Starts the sentence log in path (Save Log and its dialog).
  void StartLog(const std::string& path) {
    // The single-shot fires inside the modal dialog's own event loop after the click; if accept
    // leaves the dialog open, reject ends it so the test fails instead of hanging.
    QFileDialog* dialog = window->findChild<QFileDialog*>("SaveDlg");
    QTimer::singleShot(0, dialog, [dialog, path] {
      auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
      if (!edit) return dialog->reject();
      edit->setText(QString::fromStdString(path));
      static_cast<QDialog*>(dialog)->accept();
      if (dialog->isVisible()) dialog->reject();
    });
    window->findChild<QPushButton*>("btnSaveLog")->click();
  }
  // Every line of the window's list.
  std::string Listed() const {
    // One line per list item, each ended with a newline.
    std::string all;
    for (int i = 0; i < window->lstShowNematxt->count(); ++i)
      all += window->lstShowNematxt->item(i)->text().toStdString() + "\n";
    return all;
  }
  // Saves the Test page's report as base.json and base.html; the JSON.
  std::string SaveReport(const std::string& base) {
    // The dialog gets base.json; the JSON file's text is returned, and base.html is read
    // separately.
    QFileDialog* dialog = page->TestSaveDlg;
    QTimer::singleShot(0, dialog, [dialog, base] {
      auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
      if (!edit) return dialog->reject();
      edit->setText(QString::fromStdString(base + ".json"));
      static_cast<QDialog*>(dialog)->accept();
      if (dialog->isVisible()) dialog->reject();
    });
    page->btnTestSave->click();
    return testkit::ReadFile(base + ".json");
  }
};

// Built with an explicit length of 18 because the bytes contain NULs, which would cut a C-string
// short; 18 is the byte count the state text and the report must show.
const std::string kFrames("\xD3\x00\x04\x3E\xD0\x00\x01\x02\x03\x04\xD3\x00\x02\x44\x60\x05\x06\x07", 18);

TEST(NtripPanel, CorrectionsGoToThePortAndTheTimeToRtkFixedIsShown) {
  RtkWindow w;
  testkit::TempDir dir;
  ASSERT_NE(w.panel, nullptr);
  TestPage* page = w.page;
  NtripPanel* panel = w.panel;
  testkit::PtyPair& pty = w.pty;

  // Without an open port there is nothing to feed.
  page->findChild<QPushButton*>("btnNtrip")->click();
  // The btnNtrip button shows the panel.
  EXPECT_TRUE(panel->isVisible());
  auto* connectButton = w.connectButton;
  auto* state = w.state;
  // Connecting with no port open only sets this message.
  connectButton->click();
  EXPECT_EQ(state->text(), "Open the receiver's port first.");

  w.OpenPort();
  ASSERT_TRUE(w.ports.IsOpen(1));
  // The log is running, so the log file can be searched for credentials later.
  w.StartLog(dir.File("gps.txt"));
  ASSERT_EQ(w.window->findChild<QPushButton*>("btnSaveLog")->text(), "Stop Log");

  Caster caster;
  w.Fill(caster.Port());
  // The distinctive user replaces rover so that a leak of it can be found.
  panel->findChild<QLineEdit*>("edtNtripUser")->setText(kUser);
  auto* password = panel->findChild<QLineEdit*>("edtNtripPassword");
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  connectButton->click();
  EXPECT_EQ(connectButton->text(), "Disconnect");
  EXPECT_FALSE(password->isEnabled());
  // Waits until the request head has ended with its blank line.
  ASSERT_TRUE(RunUntil([&] { return caster.Heard().find("\r\n\r\n") != std::string::npos; }));
  EXPECT_NE(caster.Heard().find("Authorization: Basic "), std::string::npos);
  // A window that holds a password leaves no core file.
  EXPECT_EQ(prctl(PR_GET_DUMPABLE), 0);

  const std::string& frames = kFrames;
  // After the status line the frames follow in the same stream, and the pty must receive them
  // unchanged and in order.
  caster.Say("ICY 200 OK\r\n" + frames);
  std::string atReceiver;
  ASSERT_TRUE(RunUntil([&] {
    atReceiver += pty.Receive(20, 5);
    return atReceiver.find(frames) != std::string::npos;
  })) << atReceiver.size();
  ASSERT_TRUE(RunUntil([&] { return state->text().contains(": streaming, 18 bytes, age "); }))
      << state->text().toStdString();
  EXPECT_TRUE(state->text().startsWith(QStringLiteral("ntrip://127.0.0.1:%1/MNT").arg(caster.Port())));

  // The receiver reports float, then fixed.
  pty.Send(Gga(1, 1) + Gga(2, 5) + Gga(3, 4) + Gga(4, 4));
  auto* statistics = w.statistics;
  ASSERT_TRUE(RunUntil([&] { return statistics->text().contains("RTK fixed after"); }))
      << statistics->text().toStdString();

  // The saved report holds the RTK figures and no password.
  const std::string base = dir.File("rtk");
  const std::string json = w.SaveReport(base);
  ASSERT_FALSE(json.empty());
  const nlohmann::json report = nlohmann::json::parse(json);
  const nlohmann::json& rtk = report["receivers"][0]["rtk"];
  EXPECT_EQ(rtk["source"], "ntrip://127.0.0.1:" + std::to_string(caster.Port()) + "/MNT");
  EXPECT_GE(rtk["timeToFixed"].get<double>(), 0);
  // timesAbsent stays null when a time to fixed exists.
  EXPECT_TRUE(rtk["timesAbsent"].is_null());
  EXPECT_EQ(rtk["correctionBytes"], 18);
  // Nor does anything the window shows or writes hold the credentials.
  for (const std::string& text : {json, testkit::ReadFile(base + ".html"), state->text().toStdString(),
                                  statistics->text().toStdString(), w.Listed(),
                                  testkit::ReadFile(dir.File("gps.txt")), testkit::ReadFile("/proc/self/cmdline")}) {
    EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
    EXPECT_EQ(text.find(kUser), std::string::npos) << text;
  }
  // These show the list and the log really hold data, so the absence checks above searched
  // non-empty text.
  EXPECT_NE(w.Listed().find("$GPGGA,120004.00"), std::string::npos) << "the list was read";
  EXPECT_NE(testkit::ReadFile(dir.File("gps.txt")).find("$GPGGA,120004.00"), std::string::npos) << "and logged";

  // Disconnecting enables the password field again.
  connectButton->click();
  EXPECT_EQ(connectButton->text(), "Connect");
  EXPECT_TRUE(password->isEnabled());
}

TEST(NtripPanel, AReceiverFixedBeforeTheCorrectionsHasNoTimeAndThePageSaysWhy) {
  RtkWindow w;
  testkit::TempDir dir;
  w.OpenPort();
  ASSERT_TRUE(w.ports.IsOpen(1));
  // Quality 4 arrives before any correction, so the receiver is already fixed.
  w.pty.Send(Gga(1, 4));
  ASSERT_TRUE(RunUntil([&] { return w.window->Session().rtk().LastMode() == measure::RtkMode::Fixed; }));

  Caster caster;
  w.Fill(caster.Port());
  w.connectButton->click();
  ASSERT_TRUE(RunUntil([&] { return caster.Heard().find("\r\n\r\n") != std::string::npos; }));
  caster.Say("ICY 200 OK\r\n" + kFrames);
  ASSERT_TRUE(RunUntil([&] { return w.state->text().contains(": streaming, 18 bytes"); }));
  // Further fixed reports bring no change from float to fixed, so no time can be given.
  w.pty.Send(Gga(2, 4) + Gga(3, 4));
  const QString why = QStringLiteral("already RTK fixed when the corrections started");
  ASSERT_TRUE(RunUntil([&] { return w.statistics->text().contains("RTK fixed (no time: " + why + ")"); }))
      << w.statistics->text().toStdString();
  EXPECT_FALSE(w.statistics->text().contains("RTK fixed after"));

  const std::string json = w.SaveReport(dir.File("rtk"));
  ASSERT_FALSE(json.empty());
  const nlohmann::json report = nlohmann::json::parse(json);
  const nlohmann::json& rtk = report["receivers"][0]["rtk"];
  EXPECT_TRUE(rtk["timeToFixed"].is_null());
  EXPECT_EQ(rtk["timesAbsent"], why.toStdString());
  // The HTML shows a dash with the reason in place of a time.
  EXPECT_NE(testkit::ReadFile(dir.File("rtk.html")).find("– (" + why.toStdString() + ")"), std::string::npos);
}

TEST(NtripPanel, TheCastersMountPointsAreListedAndChoosingOneFillsTheField) {
  if (!testkit::HaveStr2str()) GTEST_SKIP() << "str2str (Debian package rtklib) is not installed";
  // The caster is given a free TCP port and serves the recorded RTCM 3 file.
  testkit::Str2strCaster caster(static_cast<uint16_t>(testkit::FreePort(SOCK_STREAM)), "rover", kPassword,
                                std::string(FIXORA_TEST_DATA) + "/rtcm/zed-f9r.rtcm3");
  // Listing mount points needs no open port.
  RtkWindow w;  // no port open: listing needs none
  w.Fill(caster.Port());
  auto* mount = w.panel->findChild<QLineEdit*>("edtNtripMount");
  // Cleared so that only choosing the list entry can fill it.
  mount->clear();
  auto* list = w.panel->findChild<QPushButton*>("btnNtripList");
  auto* mounts = w.panel->findChild<QTreeWidget*>("lstNtripMounts");
  list->click();
  // The List button stays disabled until the listing ends.
  EXPECT_FALSE(list->isEnabled());
  const QString url = QStringLiteral("ntrip://127.0.0.1:%1/").arg(caster.Port());
  ASSERT_TRUE(RunUntil([&] { return w.state->text() == url + " lists 1 mount point."; }))
      << w.state->text().toStdString();
  EXPECT_TRUE(list->isEnabled());
  ASSERT_EQ(mounts->topLevelItemCount(), 1);
  EXPECT_EQ(mounts->headerItem()->text(0), "Mount point");
  EXPECT_EQ(mounts->topLevelItem(0)->text(0), "MNT");
  mounts->setCurrentItem(mounts->topLevelItem(0));
  EXPECT_EQ(mount->text(), "MNT");
}

TEST(NtripPanel, AHostileOrAbsentCasterCannotStallTheListing) {
  RtkWindow w;
  auto* list = w.panel->findChild<QPushButton*>("btnNtripList");
  auto* mounts = w.panel->findChild<QTreeWidget*>("lstNtripMounts");
  // More than the client keeps, without an end; one name far too long to show.
  std::string huge = "SOURCETABLE 200 OK\r\n\r\nSTR;" + std::string(5000, 'L') + ";id;RTCM 3.3;;2;GPS;NET;DEU;48.1;11.5;1;0;x;none;N;N;0;\r\n";
  // Pads past 1 MiB plus 4096 bytes with short entries; the listing is expected to keep 20000 of
  // them.
  for (int i = 0; huge.size() < (1u << 20) + 4096; ++i) huge += "STR;M" + std::to_string(i) + ";\r\n";
  const struct {
    const char* name;
    std::string answer;  // empty: nothing listens
    std::string said;    // after the caster's address
    int listed;
  } cases[] = {
      {"not a caster", "SSH-2.0-OpenSSH_9.2\r\n", ": the caster's answer is not NTRIP.", 0},
      {"endless and huge", huge, " lists 20000 mount points.", 20000},
      {"nothing listens", "", ": connection refused.", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mounts->clear();
    auto caster = std::make_unique<Caster>();
    const uint16_t port = caster->Port();
    // With the listener destroyed before the click, its port refuses the connection.
    if (c.answer.empty()) caster.reset();
    w.Fill(port);
    list->click();
    std::thread writer;
    if (caster) {
      ASSERT_TRUE(RunUntil([&] { return caster->Heard().find("\r\n\r\n") != std::string::npos; }));
      // The listing request carries no Authorization header.
      EXPECT_EQ(caster->Heard().find("Authorization"), std::string::npos);  // a table is public
      // Sent from another thread so the main thread keeps running the event loop that reads the
      // answer.
      writer = std::thread([&] { caster->Say(c.answer); });
    }
    const QString url = QStringLiteral("ntrip://127.0.0.1:%1/").arg(port);
    const bool ended = RunUntil([&] { return list->isEnabled(); });
    // Joined before the assertion, because an early return would destroy a joinable std::thread
    // and call std::terminate.
    if (writer.joinable()) writer.join();
    ASSERT_TRUE(ended) << w.state->text().toStdString();
    EXPECT_EQ(w.state->text().toStdString(),
              (c.listed > 0 ? "" : "Cannot list the mount points of ") + url.toStdString() + c.said);
    EXPECT_EQ(mounts->topLevelItemCount(), c.listed);
    if (c.listed > 0) {
      // The 5000-character first name is cut to 61 characters, and the next entry M0 follows it.
      EXPECT_EQ(mounts->topLevelItem(0)->text(0).size(), 61);  // 60 and an ellipsis
      EXPECT_EQ(mounts->topLevelItem(1)->text(0), "M0");
    }
  }
}

}  // namespace
