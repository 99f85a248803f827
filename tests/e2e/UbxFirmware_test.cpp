// The Set page's firmware version of a u-blox receiver: MON-VER is polled
// once the receiver is heard speaking UBX, and only then.
#include <QLabel>

#include "SimWindow.h"

namespace {

using UbxWindow = e2e::SimWindow;

TEST_F(UbxWindow, AReceiverSpeakingUbxIsAskedForMonVerAndItsVersionShows) {
  testkit::TempDir dir;
  Start(SirfEdition, {"--set", "ubx", "--protocol", "both", "--gnss", "gps", "--capture",
                      dir.File("sent.bin")});
  OpenCom1();
  const QString expected = "Firmware Version: UBX-SIM 1.00, protocol 27.31";
  EXPECT_TRUE(RunUntil([&] { return window->labFirewarmVer->text() == expected; }, 15000))
      << window->labFirewarmVer->text().toStdString();
  EXPECT_TRUE(listed.contains("[UBX MON-VER 160 bytes]")) << listed.join('|').toStdString();
  // One poll, B5 62 0A 04 with no payload, and nothing else.
  RunUntil([] { return false; }, 1500);
  EXPECT_EQ(testkit::ReadFile(dir.File("sent.bin")), std::string("\xB5\x62\x0A\x04\x00\x00\x0E\x34", 8));
}

TEST_F(UbxWindow, AReceiverSpeakingOnlyNmeaIsSentNothing) {
  testkit::TempDir dir;
  Start(SirfEdition, {"--set", "ubx", "--gnss", "gps", "--capture", dir.File("sent.bin")});
  OpenCom1();
  ASSERT_TRUE(NextTickListed());
  RunUntil([] { return false; }, 2500);
  EXPECT_EQ(testkit::ReadFile(dir.File("sent.bin")), "");
  EXPECT_FALSE(window->labFirewarmVer->text().contains("UBX")) << window->labFirewarmVer->text().toStdString();
}

}  // namespace
