// RTK corrections from a real NTRIP caster: RTKLIB's str2str on 127.0.0.1
// serves the RTCM 3 frames of a real receiver (fed into it by the test) to
// fixora-check, which forwards them to a simulated receiver. The time to
// RTK fixed is checked against the simulator's own "rtk fixed after X s".
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <thread>

#include "Programs.h"

namespace {

using checktest::RunCheck;
using checktest::Sim;
using nlohmann::json;

constexpr const char* kUser = "rover7";
constexpr const char* kPassword = "Pw-9f2c-secret";

bool HaveStr2str() { return access("/usr/bin/str2str", X_OK) == 0; }

uint16_t FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

bool Listening(uint16_t port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

std::vector<std::string> RtcmFrames() {
  std::ifstream in(std::string(FIXORA_TEST_DATA) + "/rtcm/zed-f9r.rtcm3", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  std::vector<std::string> frames;
  for (std::size_t i = 0; i + 3 <= bytes.size();) {
    const std::size_t n = 6 + ((static_cast<uint8_t>(bytes[i + 1]) & 3) << 8 | static_cast<uint8_t>(bytes[i + 2]));
    frames.push_back(bytes.substr(i, n));
    i += n;
  }
  return frames;
}

// str2str as an NTRIP caster of mount point MNT with user and password,
// fed the real frames, eight every quarter second, through its standard
// input while it runs.
class Caster {
 public:
  explicit Caster(uint16_t port) : port_(port) { Start(); }
  ~Caster() { Stop(); }

  void Start() {
    int in[2];
    if (pipe(in) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], STDIN_FILENO);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      close(in[0]);
      close(in[1]);
      const std::string out = "ntripc://" + std::string(kUser) + ":" + kPassword + "@:" +
                              std::to_string(port_) + "/MNT";
      execl("/usr/bin/str2str", "str2str", "-out", out.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    feed_ = in[1];
    running_ = true;
    feeder_ = std::thread([this] {
      const std::vector<std::string> frames = RtcmFrames();
      for (std::size_t k = 0; running_; ) {
        for (int i = 0; i < 8; ++i, ++k) {
          const std::string& f = frames[k % frames.size()];
          if (write(feed_, f.data(), f.size()) < 0) return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
      }
    });
    for (int i = 0; i < 250 && !Listening(port_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  // The caster goes away: every client's connection drops.
  void Stop() {
    running_ = false;
    if (feeder_.joinable()) feeder_.join();
    if (feed_ >= 0) close(feed_);
    feed_ = -1;
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

  std::string Url(const std::string& mount = "MNT") const {
    return "ntrip://127.0.0.1:" + std::to_string(port_) + "/" + mount;
  }

 private:
  uint16_t port_;
  pid_t pid_ = -1;
  int feed_ = -1;
  std::atomic<bool> running_{false};
  std::thread feeder_;
};

// The credentials for one check run, in its environment only.
struct CredentialsInEnvironment {
  CredentialsInEnvironment(const char* user, const char* password) {
    setenv("FIXORA_NTRIP_USER", user, 1);
    setenv("FIXORA_NTRIP_PASSWORD", password, 1);
  }
  ~CredentialsInEnvironment() {
    unsetenv("FIXORA_NTRIP_USER");
    unsetenv("FIXORA_NTRIP_PASSWORD");
  }
};

std::vector<double> RtkFixTimes(const std::string& stderrText) {
  std::vector<double> times;
  for (std::size_t at = 0; (at = stderrText.find("rtk fixed after ", at)) != std::string::npos; ++at)
    times.push_back(std::atof(stderrText.c_str() + at + 16));
  return times;
}

std::vector<std::string> SimArgs() {
  return {"--baud", "115200", "--acquire", "0", "--static", "48.1,11.5,500", "--noise", "0.5",
          "--rtk", "0.5"};
}

TEST(FixoraCheckNtrip, TimeToRtkFixedAgreesWithTheSimulator) {
  if (!HaveStr2str()) GTEST_SKIP() << "str2str (Debian package rtklib) is not installed";
  testkit::TempDir dir;
  testkit::PortMap ports;
  Caster caster(FreePort());
  Sim sim(ports.Dir(), 3, SimArgs(), dir.File("sim.err"));
  ASSERT_TRUE(sim.Started());
  const CredentialsInEnvironment credentials(kUser, kPassword);
  const auto r = RunCheck(dir, {"--baud", "115200", "--ttff", "cold:0", "--duration", "14", "--ntrip",
                                caster.Url(), "--max-rtk-fix-time", "30", "--min-rtk-fixed", "10",
                                "--report", dir.File("out"), "COM3"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(caster.Url() + ": streaming"), std::string::npos) << r.out;
  const json report = json::parse(testkit::ReadFile(dir.File("out/report.json")));
  const json& rtk = report["receivers"][0]["rtk"];
  EXPECT_EQ(rtk["source"], caster.Url());
  EXPECT_GT(rtk["correctionBytes"].get<double>(), 1000);
  EXPECT_GT(rtk["fixedEpochs"].get<int>(), 0);
  EXPECT_LE(rtk["timeToFloat"].get<double>(), rtk["timeToFixed"].get<double>());
  // The simulator timed the same run with its own clock, from the first
  // frame it took to the GGA that said fixed.
  const std::vector<double> simTimes = RtkFixTimes(testkit::ReadFile(dir.File("sim.err")));
  ASSERT_EQ(simTimes.size(), 1u) << testkit::ReadFile(dir.File("sim.err"));
  EXPECT_NEAR(rtk["timeToFixed"].get<double>(), simTimes[0], 0.1);
  // The password is nowhere the run wrote.
  for (const std::string& text : {r.out, r.err, testkit::ReadFile(dir.File("out/report.json")),
                                  testkit::ReadFile(dir.File("out/junit.xml")),
                                  testkit::ReadFile(dir.File("out/report.html"))})
    EXPECT_EQ(text.find(kPassword), std::string::npos);
  EXPECT_NE(testkit::ReadFile(dir.File("out/report.html")).find("Time to RTK fixed"), std::string::npos);
  EXPECT_NE(testkit::ReadFile(dir.File("out/junit.xml")).find("max-rtk-fix-time"), std::string::npos);
}

TEST(FixoraCheckNtrip, RefusedCredentialsAndUnknownMountPointAreNamed) {
  if (!HaveStr2str()) GTEST_SKIP() << "str2str (Debian package rtklib) is not installed";
  testkit::TempDir dir;
  testkit::PortMap ports;
  Caster caster(FreePort());
  Sim sim(ports.Dir(), 3, SimArgs(), dir.File("sim.err"));
  ASSERT_TRUE(sim.Started());
  struct Case {
    std::string mount, auth;
    const char* says;
  } cases[] = {
      {"MNT", std::string(kUser) + ":wrong-Pw-1\n",
       "failed (refused: HTTP/1.0 401 Unauthorized (wrong user or password))"},
      {"NOPE", std::string(kUser) + ":" + kPassword + "\n",
       "failed (no mount point NOPE at the caster; it lists 1 stream: MNT)"},
  };
  for (const Case& c : cases) {
    const std::string authFile = dir.File("auth");
    std::ofstream(authFile) << c.auth;
    const auto r = RunCheck(dir, {"--baud", "115200", "--ttff", "cold:0", "--duration", "3", "--ntrip",
                                  caster.Url(c.mount), "--ntrip-auth", authFile, "--max-rtk-fix-time",
                                  "30", "--report", dir.File("out"), "COM3"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(caster.Url(c.mount) + ": " + c.says), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("FAIL max-rtk-fix-time: no time to RTK fixed measured"), std::string::npos) << r.out;
    const json report = json::parse(testkit::ReadFile(dir.File("out/report.json")));
    EXPECT_EQ(report["receivers"][0]["rtk"]["correctionBytes"], 0);
    EXPECT_TRUE(report["receivers"][0]["rtk"]["timeToFixed"].is_null());
    EXPECT_EQ(r.out.find("wrong-Pw-1"), std::string::npos);
    EXPECT_EQ(r.out.find(kPassword), std::string::npos);
  }
}

TEST(FixoraCheckNtrip, ADroppedCasterIsRetriedAndTheCredentialsStayOutOfTheProcess) {
  if (!HaveStr2str()) GTEST_SKIP() << "str2str (Debian package rtklib) is not installed";
  testkit::TempDir dir;
  testkit::PortMap ports;
  const uint16_t port = FreePort();
  Caster caster(port);
  Sim sim(ports.Dir(), 3, SimArgs(), dir.File("sim.err"));
  ASSERT_TRUE(sim.Started());
  const CredentialsInEnvironment credentials(kUser, kPassword);
  const std::string outFile = dir.File("check.out");
  const pid_t check = testkit::Spawn(
      FIXORA_CHECK_PATH, {"--baud", "115200", "--ttff", "cold:0", "--duration", "8", "--ntrip", caster.Url(), "COM3"},
      nullptr, outFile, dir.File("check.err"));
  ASSERT_GT(check, 0);
  // Streaming: then the caster goes away under the client.
  for (int i = 0; i < 250 && testkit::ReadFile(outFile).find(": streaming") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_NE(testkit::ReadFile(outFile).find(": streaming"), std::string::npos) << testkit::ReadFile(outFile);
  // Neither its command line nor its environment holds the password.
  const std::string proc = "/proc/" + std::to_string(check);
  EXPECT_EQ(testkit::ReadFile(proc + "/cmdline").find(kPassword), std::string::npos);
  EXPECT_EQ(testkit::ReadFile(proc + "/environ").find(kPassword), std::string::npos);
  caster.Stop();
  int status = 0;
  waitpid(check, &status, 0);
  const std::string out = testkit::ReadFile(outFile);
  EXPECT_NE(out.find(caster.Url() + ": retrying (the caster closed the connection)"), std::string::npos) << out;
  // With nothing listening any more, the retries are refused.
  EXPECT_NE(out.find(caster.Url() + ": retrying (connection refused)"), std::string::npos) << out;
  EXPECT_NE(out.find("RTK (" + caster.Url() + ")"), std::string::npos) << out;
}

TEST(FixoraCheckNtrip, CredentialsInTheAddressAreRefused) {
  testkit::TempDir dir;
  const auto r = RunCheck(dir, {"--duration", "1", "--ntrip", "ntrip://rover:Pw-in-url@127.0.0.1:2101/MNT", "COM3"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--ntrip: a user or password in the address is refused"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("FIXORA_NTRIP_USER and FIXORA_NTRIP_PASSWORD"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Pw-in-url"), std::string::npos) << r.err;
  const auto needs = RunCheck(dir, {"--duration", "1", "--max-rtk-fix-time", "10", "COM3"});
  EXPECT_EQ(needs.status, 2);
  EXPECT_NE(needs.err.find("the RTK options need --ntrip"), std::string::npos) << needs.err;
}

}  // namespace
