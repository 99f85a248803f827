// fixora-check reading simulated receivers over the network, through real
// peers on the loopback: socat serving the simulator's pty over TCP (resets
// go back the same way) and as UDP datagrams, and gpsd reading the pty.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <termios.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "Programs.h"
#include "TestKit.h"
#include "source/Recording.h"

namespace {

using checktest::RunCheck;
using checktest::Sim;
using nlohmann::json;

// A port of the given type that nobody uses at the moment.
int FreePort(int type) {
  const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t size = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  close(fd);
  return ntohs(a.sin_port);
}

// A peer program (socat, gpsd), ended with SIGTERM when this goes.
class Peer {
 public:
  Peer(const std::string& program, const std::vector<std::string>& args, const std::string& log)
      : log_(log), pid_(testkit::Spawn(program, args, nullptr, "/dev/null", log)) {}
  ~Peer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  bool Running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
  // Waits (10 s at most) until the peer's log holds text.
  bool Logged(const std::string& text) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (testkit::ReadFile(log_).find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > until || !Running()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

 private:
  std::string log_;
  pid_t pid_;
};

// Waits (10 s at most) until a TCP peer on the loopback accepts connections.
bool Accepting(int port) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    if (ok) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Sends what a pty's master side writes as UDP datagrams to the loopback,
// as a marine gateway would (at 115200 bit/s): one datagram a read, none kept when nobody
// listens yet.
class UdpSender {
 public:
  UdpSender(const std::string& pty, int port)
      : in_(open(pty.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC)),
        out_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    termios raw{};
    if (in_ >= 0 && tcgetattr(in_, &raw) == 0) {
      cfmakeraw(&raw);
      cfsetspeed(&raw, B115200);  // the serial side of the gateway: the receiver's rate
      tcsetattr(in_, TCSANOW, &raw);
    }
    to_.sin_family = AF_INET;
    to_.sin_port = htons(static_cast<uint16_t>(port));
    to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    thread_ = std::thread([this] { Run(); });
  }
  ~UdpSender() {
    stop_ = true;
    thread_.join();
    if (in_ >= 0) close(in_);
    close(out_);
  }
  bool Opened() const { return in_ >= 0; }

 private:
  void Run() {
    char buffer[512];
    while (!stop_ && in_ >= 0) {
      if (!testkit::WaitReadable(in_, 50)) continue;
      const ssize_t n = read(in_, buffer, sizeof buffer);
      if (n <= 0) break;
      sendto(out_, buffer, static_cast<std::size_t>(n), 0, reinterpret_cast<const sockaddr*>(&to_),
             sizeof to_);  // refused while nobody listens: lost, as on a network
    }
  }
  int in_, out_;
  sockaddr_in to_{};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

std::string PtyOf(const Sim& sim) { return sim.Banner().substr(sim.Banner().find(' ') + 1); }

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
