// A u-blox receiver in the window: the Set page's firmware version from
// MON-VER, polled once the receiver is heard speaking UBX and only then, and
// the configuration dialog applying settings command by command.
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "SimWindow.h"
#include "ui/TestPage.h"
#include "ui/UbxConfigDialog.h"

namespace {

using UbxWindow = e2e::SimWindow;

TEST_F(UbxWindow, AReceiverSpeakingUbxIsAskedForMonVerAndItsVersionShows) {
  testkit::TempDir dir;
  // --protocol both lets the receiver send UBX as well as NMEA. The capture file records every
  // byte the window sends.
  Start(SirfEdition, {"--set", "ubx", "--protocol", "both", "--gnss", "gps", "--capture",
                      dir.File("sent.bin")});
  OpenCom1();
  const QString expected = "Firmware Version: UBX-SIM 1.00, protocol 27.31";
  EXPECT_TRUE(RunUntil([&] { return window->labFirewarmVer->text() == expected; }, 15000))
      << window->labFirewarmVer->text().toStdString();
  // UBX frames appear in the list as bracketed summaries with their size.
  EXPECT_TRUE(listed.contains("[UBX MON-VER 160 bytes]")) << listed.join('|').toStdString();
  // One poll, B5 62 0A 04 with no payload, and nothing else.
  RunUntil([] { return false; }, 1500);
  // The length 8 is given explicitly so the embedded zero bytes stay in the expected string.
  EXPECT_EQ(testkit::ReadFile(dir.File("sent.bin")), std::string("\xB5\x62\x0A\x04\x00\x00\x0E\x34", 8));
}

TEST_F(UbxWindow, AReceiverSpeakingOnlyNmeaIsSentNothing) {
  testkit::TempDir dir;
  // Without --protocol, the capture must stay empty after the first listed tick plus 2.5 s.
  Start(SirfEdition, {"--set", "ubx", "--gnss", "gps", "--capture", dir.File("sent.bin")});
  OpenCom1();
  ASSERT_TRUE(NextTickListed());
  RunUntil([] { return false; }, 2500);
  EXPECT_EQ(testkit::ReadFile(dir.File("sent.bin")), "");
  EXPECT_FALSE(window->labFirewarmVer->text().contains("UBX")) << window->labFirewarmVer->text().toStdString();
}

TEST_F(UbxWindow, TheConfigurationDialogAppliesSettingsAndFollowsTheNewRate) {
  testkit::TempDir dir;
  Start(SirfEdition, {"--set", "ubx", "--protocol", "ubx", "--gnss", "gps", "--baud", "9600",
                      "--capture", dir.File("sent.bin")});
  // The window's rate is set to the receiver's 9600 before the port opens.
  window->cboBaudRate->setCurrentText("9600");
  OpenCom1();
  window->TabTest->btnUbxConfigure->click();
  auto* dialog = window->findChild<UbxConfigDialog*>("UbxConfigDlg");
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  auto* settings = dialog->findChild<QPlainTextEdit*>("edtUbxSettings");
  auto* apply = dialog->findChild<QPushButton*>("btnUbxApply");
  auto* state = dialog->findChild<QLabel*>("labUbxState");
  auto* outcomes = dialog->findChild<QListWidget*>("lstUbxOutcomes");
  ASSERT_TRUE(settings && apply && state && outcomes);

  // A file with a fault: said, and nothing sent.
  settings->setPlainText("rate = 5\nrat = 1\n");
  apply->click();
  EXPECT_FALSE(dialog->Running());
  EXPECT_EQ(state->text(), "line 2: unknown key \"rat\"");
  RunUntil([] { return false; }, 500);
  EXPECT_EQ(testkit::ReadFile(dir.File("sent.bin")), "");

  settings->setPlainText("rate = 5\nglonass = off\nbaud = 19200\n");
  apply->click();
  ASSERT_TRUE(dialog->Running()) << state->text().toStdString();
  ASSERT_TRUE(RunUntil([&] { return !dialog->Running(); }, 20000)) << state->text().toStdString();
  QStringList lines;
  for (int i = 0; i < outcomes->count(); ++i) lines << outcomes->item(i)->text();
  // The list shows one MON-VER line, then rate and glonass written together and read back, and
  // finally the baud change alone. The three commands counted in the state are the last three
  // lines.
  ASSERT_EQ(lines.size(), 4) << lines.join('|').toStdString();
  EXPECT_TRUE(lines[0].startsWith("MON-VER: UBX-SIM 1.00, hardware 00190000")) << lines[0].toStdString();
  EXPECT_EQ(lines[1], "CFG-VALSET (RAM): rate 5 Hz, glonass off: acknowledged");
  EXPECT_EQ(lines[2], "CFG-VALGET (RAM): rate 5 Hz, glonass off: read back as set");
  EXPECT_EQ(lines[3], "CFG-VALSET (RAM): uart1 19200 bit/s: acknowledged");
  EXPECT_EQ(state->text(), "Done: 3 of 3 commands acknowledged");
  // The window's port followed the receiver, and it is heard there.
  EXPECT_EQ(window->cboBaudRate->currentText(), "19200");
  EXPECT_TRUE(NextTickListed());
  EXPECT_TRUE(RunUntil([&] { return listed.contains("[UBX NAV-PVT 92 bytes]"); }, 5000))
      << listed.join('|').toStdString();
}

}  // namespace
