// End to end with the simulated receiver: the port scan, the binary
// receiver's baud rate check and firmware version, and Set BaudRate.
#include "SimWindow.h"

namespace {

using e2e::SimWindow;

TEST_F(SimWindow, ScanListsTheReceiverAtItsRateOnly) {
  Start(SirfEdition, {"--gnss", "gps", "--baud", "4800"});
  // Every other COM name leads nowhere, so no device of this machine is opened.
  for (int com = 2; com <= 20; ++com) map.Link(com, map.Dir() + "/absent/tty" + std::to_string(com));

  SelectBaud("4800");
  window->btnScanPrt->click();
  EXPECT_EQ(ListLines(), (QStringList{"Search GPS.....", "4800bps:",
                                      "Scan Port : COM1  GPS Available", "Search Done"}));
  RunFor(200);
  SelectBaud("9600");
  window->btnScanPrt->click();
  EXPECT_EQ(ListLines(),
            (QStringList{"Search GPS.....", "9600bps:", "NO GPS Available", "Search Done"}));
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(ports.IsOpen(i)) << "COM" << i + 1;
}

TEST_F(SimWindow, BinaryReceiverRateFoundVersionShownAndRateChanged) {
  Start(BinaryEdition, {"--gnss", "gps", "--set", "binary", "--baud", "9600", "--acquire", "0"});
  SelectBaud("4800");
  window->btnABaudRate->click();
  EXPECT_EQ(ListLines(), (QStringList{"Wait..........", "BaudRate is 9600"}));
  EXPECT_EQ(window->cboBaudRate->currentText(), "9600");

  OpenCom1();
  EXPECT_EQ(window->labFirewarmVer->text(), "Firmware Version: BIN-SIM 1.0.2");
  ASSERT_TRUE(RunUntil([&] { return CountStarting(listed, "$GPGGA") > 0; }, 4000));

  SelectBaud("19200");
  window->btnSetBaudRate->click();
  EXPECT_EQ(ListLines().last(), "19200");
  listed.clear();
  EXPECT_TRUE(RunUntil([&] { return CountStarting(listed, "$GPGGA") >= 2; }, 6000))
      << "sentences keep arriving at 19200";
}

TEST_F(SimWindow, NemerixReceiverRateChangedAndFirmwareTextShown) {
  Start(NemerixEdition,
        {"--gnss", "gps", "--set", "nemerix", "--baud", "4800", "--acquire", "0"});
  SelectBaud("4800");
  OpenCom1();
  ASSERT_TRUE(RunUntil([&] { return CountStarting(listed, "$GPGGA") > 0; }, 4000));

  SelectBaud("9600");
  window->btnSetBaudRate->click();
  EXPECT_EQ(ListLines().last(), "9600");
  listed.clear();
  EXPECT_TRUE(RunUntil([&] { return CountStarting(listed, "$GPGGA") >= 2; }, 6000))
      << "sentences keep arriving at 9600";

  window->btnColdStart->click();
  EXPECT_TRUE(RunUntil(
      [&] { return window->labFirewarmVer->text() == "Firewarm Version: NMX-SIM 2.1.6"; }, 4000))
      << window->labFirewarmVer->text().toStdString();
}

}  // namespace
