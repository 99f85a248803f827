// fixora-check --find and --list against simulated receivers on ptys.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <thread>

#include "Programs.h"
#include "serial/ComPort.h"

namespace {

std::string Device(const checktest::Sim& sim) {
  return sim.Banner().substr(sim.Banner().find(' ') + 1);
}

// --find sends nothing; --find --probe polls MON-VER on each receiver found
// and names what answers.
TEST(FindReceivers, ProbeAsksForTheVersionOnlyWhenTold) {
  testkit::TempDir dir;
  testkit::PortMap map;
  checktest::Sim ublox(map.Dir(), 1,
                       {"--set", "ubx", "--protocol", "both", "--gnss", "gps", "--baud", "38400",
                        "--capture", dir.File("sent1.bin")},
                       dir.File("1.err"));
  checktest::Sim sirf(map.Dir(), 2, {"--gnss", "gps", "--baud", "9600"}, dir.File("2.err"));
  ASSERT_TRUE(ublox.Started() && sirf.Started());
  const std::string found1 = "COM1 " + Device(ublox) + " 38400 NMEA 0183 GP 1 Hz + u-blox UBX";
  const std::string found2 = "COM2 " + Device(sirf) + " 9600 NMEA 0183 GP 1 Hz";

  auto r = checktest::RunCheck(dir, {"--find", "COM1", "COM2"}, 120);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, found1 + "\n" + found2 + "\n");
  EXPECT_EQ(testkit::ReadFile(dir.File("sent1.bin")), "") << "listening only";

  r = checktest::RunCheck(dir, {"--find", "--probe", "COM1", "COM2"}, 120);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, found1 + "; u-blox UBX-SIM 1.00, protocol 27.31\n" + found2 +
                       "; no answer to MON-VER\n");
  EXPECT_EQ(testkit::ReadFile(dir.File("sent1.bin")), std::string("\xB5\x62\x0A\x04\x00\x00\x0E\x34", 8));
}

// One receiver at 38400, one at 115200 speaking NMEA and UBX, one in SiRF
// binary, and a port where nothing talks: each found at its rate, in
// parallel, and nothing left open.
TEST(FindReceivers, EveryRateAndProtocolInOneSearch) {
  testkit::TempDir dir;
  testkit::PortMap map;
  checktest::Sim nmea(map.Dir(), 1, {"--gnss", "gps", "--baud", "38400"}, dir.File("1.err"));
  checktest::Sim ubx(map.Dir(), 2, {"--gnss", "gps", "--baud", "115200", "--protocol", "ubx-mixed"},
                     dir.File("2.err"));
  checktest::Sim sirf(map.Dir(), 3, {"--baud", "9600", "--protocol", "sirf-binary"},
                      dir.File("3.err"));
  ASSERT_TRUE(nmea.Started() && ubx.Started() && sirf.Started());
  testkit::PtyPair silent;
  map.Link(4, silent.SlavePath());

  const auto r = checktest::RunCheck(dir, {"--find", "COM1", "COM2", "COM3", "com4"}, 120);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "COM1 " + Device(nmea) + " 38400 NMEA 0183 GP 1 Hz\n" +
                       "COM2 " + Device(ubx) + " 115200 NMEA 0183 GP 1 Hz + u-blox UBX\n" +
                       "COM3 " + Device(sirf) + " 9600 SiRF binary\n");
  EXPECT_EQ(r.err, "fixora-check: COM4 " + silent.SlavePath() + ": no receiver heard at any rate\n");

  // Every port was closed again: the window could open each of them now.
  COM_PORT ports;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ports.Open(i, 4800), 1) << "COM" << i + 1;
  for (int i = 0; i < 4; ++i) ports.Close(i);

  const auto none = checktest::RunCheck(dir, {"--find", "COM4", map.Dir() + "/absent"}, 60);
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find(map.Dir() + "/absent: No such file or directory"), std::string::npos)
      << none.err;
}

// A receiver that writes its checksums in lower case ("*5a"), as NMEA 0183
// allows hex digits of either case: found like any other.
TEST(FindReceivers, LowerCaseChecksums) {
  testkit::TempDir dir;
  testkit::PortMap map;
  testkit::PtyPair receiver;
  map.Link(5, receiver.SlavePath());
  // Epochs a second apart in the receiver's own time, sent every 100 ms
  // until the search is over; every checksum has a letter.
  const auto epoch = [](int n) {
    std::string bytes;
    char time[16];
    std::snprintf(time, sizeof time, "1200%02d.00", n % 60);
    for (const std::string kind : {"GPGGA", "GPRMC"}) {
      std::string sentence;
      for (char pad = 'A'; pad <= 'Z'; ++pad) {
        sentence = testkit::Sentence(kind + "," + time + ",4807.038,N,01131.000,E,1,08," + pad);
        const std::size_t star = sentence.find('*');
        if (sentence[star + 1] > '9' || sentence[star + 2] > '9') break;
      }
      const std::size_t star = sentence.find('*');
      for (std::size_t i = star + 1; i < star + 3; ++i)
        sentence[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(sentence[i])));
      bytes += sentence;
    }
    return bytes;
  };
  std::atomic<bool> searching{true};
  std::thread talker([&] {
    for (int n = 0; searching; ++n) {
      const std::string bytes = epoch(n);
      // A full queue drops the epoch, as a serial line would.
      [[maybe_unused]] const ssize_t sent = write(receiver.Master(), bytes.data(), bytes.size());
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  const auto r = checktest::RunCheck(dir, {"--find", "COM5"}, 60);
  searching = false;
  talker.join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "COM5 " + receiver.SlavePath() + " 115200 NMEA 0183 GP 1 Hz\n") << r.err;
}

TEST(FindReceivers, ListNamesTheComNamesOfEachDevice) {
  testkit::TempDir dir;
  testkit::PortMap map;
  checktest::Sim sim(map.Dir(), 7, {"--gnss", "gps"}, dir.File("7.err"));
  ASSERT_TRUE(sim.Started());
  map.Link(9, Device(sim));

  const auto text = checktest::RunCheck(dir, {"--list"}, 30);
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("COM7, COM9 → " + Device(sim) + "\n"), std::string::npos) << text.out;

  const auto json = checktest::RunCheck(dir, {"--list", "--json"}, 30);
  ASSERT_EQ(json.status, 0) << json.err;
  const auto devices = nlohmann::json::parse(json.out);
  bool seen = false;
  for (const auto& d : devices)
    if (d["device"] == Device(sim)) {
      seen = true;
      EXPECT_EQ(d["com"], (nlohmann::json{"COM7", "COM9"}));
    }
  EXPECT_TRUE(seen) << json.out;
  EXPECT_EQ(checktest::RunCheck(dir, {"--list", "COM1"}, 30).status, 2);
}

}  // namespace
