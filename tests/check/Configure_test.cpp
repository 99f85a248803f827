// fixora-check --configure and --firmware against simulated u-blox receivers
// on ptys: a file applied and acknowledged (the receiver then answers at its
// new rate), a command refused by name, and a file refused before anything
// is sent.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Programs.h"
#include "TestKit.h"

namespace {

using checktest::RunCheck;
using checktest::Sim;

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

const std::string kMonVer =
    "MON-VER: UBX-SIM 1.00, hardware 00190000, FWVER=SIM 1.00, PROTVER=27.31, MOD=SIM-M9, "
    "GPS;GLO;GAL;BDS (key/value configuration)";

TEST(FixoraCheckConfigure, AFileAppliedAndAcknowledgedThenTheReceiverAnswersAtItsNewRate) {
  testkit::PortMap map;
  testkit::TempDir dir;
  Sim sim(map.Dir(), 7, {"--set", "ubx", "--protocol", "both", "--baud", "9600"},
          dir.File("sim.err"));
  ASSERT_TRUE(sim.Started()) << sim.Banner();
  WriteFile(dir.File("bench.cfg"),
                     "# the bench's receiver\nrate = 5\nglonass = off\nuart1.GSV = off\n"
                     "usb.NAV-SAT = on\nbaud = 38400\nsave = yes\n");
  auto r = RunCheck(dir, {"--baud", "9600", "--configure", dir.File("bench.cfg"), "COM7"}, 60);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out,
            "COM7: " + kMonVer + "\n" +
                "COM7: CFG-VALSET (RAM, BBR, flash): rate 5 Hz, glonass off, uart1 GSV off, usb "
                "NAV-SAT on: acknowledged\n"
                "COM7: CFG-VALGET (RAM): rate 5 Hz, glonass off, uart1 GSV off, usb NAV-SAT on: "
                "read back as set\n"
                "COM7: CFG-VALSET (RAM, BBR, flash): uart1 38400 bit/s: acknowledged\n"
                "COM7: done: 3 of 3 commands acknowledged\n");
  // The firmware query at the new rate.
  r = RunCheck(dir, {"--baud", "38400", "--firmware", "COM7"}, 60);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "COM7: " + kMonVer + "\n");
}

TEST(FixoraCheckConfigure, ARefusedCommandIsNamedAndFailsTheRun) {
  testkit::PortMap map;
  testkit::TempDir dir;
  // An older receiver (protocol 18) gets the legacy commands; 230400 bit/s
  // is beyond it.
  Sim sim(map.Dir(), 7, {"--set", "ubx", "--ubx-protocol", "18", "--baud", "19200"},
          dir.File("sim.err"));
  ASSERT_TRUE(sim.Started()) << sim.Banner();
  WriteFile(dir.File("fast.cfg"), "rate = 10\nbaud = 230400\n");
  const auto r = RunCheck(dir, {"--baud", "19200", "--configure", dir.File("fast.cfg"), "COM7"}, 60);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("PROTVER=18.00, MOD=SIM-M9, GPS;GLO;GAL;BDS (legacy configuration)\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("COM7: CFG-RATE: rate 10 Hz: acknowledged\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("COM7: CFG-PRT: uart1 230400 bit/s: refused (ACK-NAK)\n"), std::string::npos)
      << r.out;
  EXPECT_TRUE(r.out.ends_with("COM7: FAIL: 1 of 2 commands failed\n")) << r.out;
}

TEST(FixoraCheckConfigure, ABadFileIsRefusedBeforeAnythingIsSent) {
  testkit::PortMap map;
  testkit::TempDir dir;
  Sim sim(map.Dir(), 7, {"--set", "ubx", "--capture", dir.File("sent.bin")}, dir.File("sim.err"));
  ASSERT_TRUE(sim.Started()) << sim.Banner();
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"rate = 5\nrat = 1\n", "line 2: unknown key \"rat\""},
      {"rate = 4\n", "line 1: rate is 1, 5 or 10 (Hz), not \"4\""},
  };
  for (const auto& c : cases) {
    WriteFile(dir.File("bad.cfg"), c.text);
    const auto r = RunCheck(dir, {"--configure", dir.File("bad.cfg"), "COM7"}, 60);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_EQ(r.err, "fixora-check: " + dir.File("bad.cfg") + ": " + c.why + "\n");
    EXPECT_EQ(r.out, "");
  }
  const auto missing = RunCheck(dir, {"--configure", dir.File("none.cfg"), "COM7"}, 60);
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("none.cfg: No such file or directory"), std::string::npos) << missing.err;
  EXPECT_EQ(testkit::ReadFile(dir.File("sent.bin")), "") << "not a byte went to the receiver";
}

}  // namespace
