// fixora-check reading simulated receivers over the network, through real
// peers on the loopback: socat serving the simulator's pty over TCP (resets
// go back the same way) and as UDP datagrams, and gpsd reading the pty.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <thread>

#include "NetPeers.h"
#include "Programs.h"
#include "TestKit.h"
#include "source/Recording.h"

namespace {

using checktest::RunCheck;
using checktest::Sim;
using nlohmann::json;

using testkit::Accepting;
using testkit::FreePort;
using testkit::Peer;
using testkit::UdpSender;

std::string PtyOf(const Sim& sim) { return testkit::PtyOfBanner(sim.Banner()); }

json Receiver(const testkit::TempDir& dir, const std::string& report) {
  return json::parse(testkit::ReadFile(dir.File(report + "/report.json"))).at("receivers").at(0);
}

// Waits (10 s at most) for the simulator's count-th fix note of a cold start.
std::size_t ColdFixes(const Sim& sim, std::size_t count) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (sim.FixTimes("cold").size() < count && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return sim.FixTimes("cold").size();
}

TEST(FixoraCheckNetwork, AReceiverServedOverTcpIsTestedAndResetOverTcp) {
  testkit::PortMap map;
  testkit::TempDir dir;
  Sim sim(map.Dir(), 11, {"--acquire", "0.05", "--baud", "19200", "--seed", "8"}, dir.File("sim.err"));
  ASSERT_TRUE(sim.Started()) << sim.Banner();
  const std::string port = std::to_string(FreePort(SOCK_STREAM));
  Peer socat("/usr/bin/socat",
             {"-d", "-d", "TCP-LISTEN:" + port + ",bind=127.0.0.1,reuseaddr",
              "FILE:" + PtyOf(sim) + ",raw,echo=0,b19200"},
             dir.File("socat.err"));
  ASSERT_TRUE(socat.Logged("listening on")) << testkit::ReadFile(dir.File("socat.err"));

  const std::string url = "tcp://127.0.0.1:" + port;
  const auto r = RunCheck(dir, {"--baud", "19200", "--set", "sirf", "--ttff", "cold:3", "--timeout",
                                "20", "--duration", "2", "--report", dir.File("out"), url});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(url + ": PASS"), std::string::npos) << r.out;
  const json receiver = Receiver(dir, "out");
  ASSERT_EQ(receiver.at("ttff").at("cycles").size(), 3u);
  for (const json& cycle : receiver["ttff"]["cycles"]) EXPECT_TRUE(cycle.at("fixed").get<bool>());
  EXPECT_GT(receiver.at("statistics").at("epochs").get<int>(), 0) << receiver.dump(1);
  EXPECT_EQ(receiver.at("health").at("rejected").get<int>(), 0);
  // The resets reached the simulator through socat: it started again at
  // least twice (the note of its first start may come after the first reset).
  const std::size_t starts = ColdFixes(sim, 3);
  EXPECT_GE(starts, 3u) << testkit::ReadFile(dir.File("sim.err"));
  EXPECT_LE(starts, 4u) << testkit::ReadFile(dir.File("sim.err"));
}

TEST(FixoraCheckNetwork, APeerThatCannotBeReachedStopsTheRunWithItsReason) {
  testkit::TempDir dir;
  const std::string port = std::to_string(FreePort(SOCK_STREAM));
  auto r = RunCheck(dir, {"--ttff", "cold:0", "--duration", "1", "tcp://127.0.0.1:" + port});
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_NE(r.err.find("connection refused"), std::string::npos) << r.err;
  r = RunCheck(dir, {"--ttff", "cold:0", "--duration", "1", "gpsd://127.0.0.1:" + port});
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_NE(r.err.find("connection refused"), std::string::npos) << r.err;
  // A name is looked up before the run: one that leads nowhere stops it too.
  r = RunCheck(dir, {"--ttff", "cold:0", "--duration", "1", "tcp://nonexistent.invalid:" + port});
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_TRUE(r.err.find(": unknown host\n") != std::string::npos ||
              r.err.find(": cannot look up the host: ") != std::string::npos)
      << r.err;
  // Resets need a source that can be written to.
  const std::string udp = std::to_string(FreePort(SOCK_DGRAM));
  r = RunCheck(dir, {"--ttff", "cold:1", "--timeout", "5", "udp://127.0.0.1:" + udp});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("cannot be written to"), std::string::npos) << r.out;
}

TEST(FixoraCheckNetwork, NmeaDatagramsAreReadAsAReceiver) {
  testkit::PortMap map;
  testkit::TempDir dir;
  Sim sim(map.Dir(), 12, {"--acquire", "0.05", "--baud", "115200", "--seed", "9"}, dir.File("sim.err"));
  ASSERT_TRUE(sim.Started()) << sim.Banner();
  const int port = FreePort(SOCK_DGRAM);
  UdpSender sender(PtyOf(sim), port);
  ASSERT_TRUE(sender.Opened());
  ASSERT_EQ(ColdFixes(sim, 1), 1u);  // standing still, with a fix
  const auto r = RunCheck(dir, {"--baud", "115200", "--ttff", "cold:0", "--duration", "4",
                                "--report", dir.File("out"), "udp://127.0.0.1:" + std::to_string(port)});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const json receiver = Receiver(dir, "out");
  EXPECT_GT(receiver.at("statistics").at("epochs").get<int>(), 0) << receiver.dump(1);
  EXPECT_EQ(receiver.at("health").at("rejected").get<int>(), 0);
}

TEST(FixoraCheckNetwork, AReceiverThatGpsdOwnsIsWatchedThroughItsRawStream) {
  testkit::PortMap map;
  testkit::TempDir dir;
  Sim sim(map.Dir(), 13, {"--acquire", "0.05", "--baud", "19200", "--seed", "10"}, dir.File("sim.err"));
  ASSERT_TRUE(sim.Started()) << sim.Banner();
  const int tcpPort = FreePort(SOCK_STREAM);
  const std::string port = std::to_string(tcpPort);
  // -b: gpsd writes nothing to the receiver; -n: it reads before anyone asks.
  Peer gpsd("/usr/sbin/gpsd",
            {"-N", "-n", "-b", "-S", port, "-F", dir.File("gpsd.sock"), PtyOf(sim)},
            dir.File("gpsd.err"));
  ASSERT_TRUE(Accepting(tcpPort)) << testkit::ReadFile(dir.File("gpsd.err"));

  ASSERT_EQ(ColdFixes(sim, 1), 1u);
  const std::string url = "gpsd://127.0.0.1:" + port;
  const auto r = RunCheck(dir, {"--baud", "19200", "--ttff", "cold:0", "--duration", "4", "--record",
                                dir.File("rec"), "--report", dir.File("out"), url});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const json receiver = Receiver(dir, "out");
  EXPECT_GT(receiver.at("statistics").at("epochs").get<int>(), 0) << receiver.dump(1);
  EXPECT_EQ(receiver.at("health").at("rejected").get<int>(), 0);
  // What reached the decoders is the receiver's stream, gpsd's replies taken out.
  const std::string raw = testkit::ReadFile(dir.File("rec/" + source::RecordingNameFor(url)));
  EXPECT_NE(raw.find("$GNGGA,"), std::string::npos) << raw.substr(0, 300);
  EXPECT_EQ(raw.find("\"class\""), std::string::npos) << raw.substr(0, 300);
}

}  // namespace
