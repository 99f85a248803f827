// RTK corrections from a real NTRIP caster: RTKLIB's str2str on 127.0.0.1
// serves the RTCM 3 frames of a real receiver (fed into it by the test) to
// fixora-check, which forwards them to a simulated receiver. The time to
// RTK fixed is checked against the simulator's own "rtk fixed after X s".
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "Casters.h"
#include "NetPeers.h"
#include "Programs.h"

namespace {

using checktest::RunCheck;
using checktest::Sim;
using nlohmann::json;

constexpr const char* kUser = "rover7";
constexpr const char* kPassword = "Pw-9f2c-secret";

// str2str as the caster of mount point MNT for kUser:kPassword on a free
// port, serving the frames of a real receiver.
class Caster : public testkit::Str2strCaster {
 public:
  Caster()
      : Str2strCaster(static_cast<uint16_t>(testkit::FreePort(SOCK_STREAM)), kUser, kPassword,
                      std::string(FIXORA_TEST_DATA) + "/rtcm/zed-f9r.rtcm3") {}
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

std::vector<std::string> SimArgs() {
  return {"--baud", "115200", "--acquire", "0", "--static", "48.1,11.5,500", "--noise", "0.5",
          "--rtk", "0.5"};
}

// A caster and a simulated RTK receiver as COM3 for each test.
class FixoraCheckNtrip : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testkit::HaveStr2str()) GTEST_SKIP() << "str2str (Debian package rtklib) is not installed";
    caster = std::make_unique<Caster>();
    sim = std::make_unique<Sim>(ports.Dir(), 3, SimArgs(), dir.File("sim.err"));
    ASSERT_TRUE(sim->Started());
  }

  testkit::TempDir dir;
  testkit::PortMap ports;
  std::unique_ptr<Caster> caster;
  std::unique_ptr<Sim> sim;
};

void ExpectNoSecret(std::initializer_list<std::string> texts, const char* secret) {
  for (const std::string& text : texts) EXPECT_EQ(text.find(secret), std::string::npos) << text;
}

TEST_F(FixoraCheckNtrip, TimeToRtkFixedAgreesWithTheSimulator) {
  const CredentialsInEnvironment credentials(kUser, kPassword);
  const auto r = RunCheck(dir, {"--baud", "115200", "--ttff", "cold:0", "--duration", "14", "--ntrip",
                                caster->Url(), "--max-rtk-fix-time", "30", "--min-rtk-fixed", "10",
                                "--report", dir.File("out"), "COM3"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(caster->Url() + ": streaming"), std::string::npos) << r.out;
  const json report = json::parse(testkit::ReadFile(dir.File("out/report.json")));
  const json& rtk = report["receivers"][0]["rtk"];
  EXPECT_EQ(rtk["source"], caster->Url());
  EXPECT_GT(rtk["correctionBytes"].get<double>(), 1000);
  EXPECT_GT(rtk["fixedEpochs"].get<int>(), 0);
  EXPECT_LE(rtk["timeToFloat"].get<double>(), rtk["timeToFixed"].get<double>());
  // The simulator timed the same run with its own clock, from the first
  // frame it took to the GGA that said fixed.
  const std::vector<double> simTimes = testkit::SimRtkFixTimes(testkit::ReadFile(dir.File("sim.err")));
  ASSERT_EQ(simTimes.size(), 1u) << testkit::ReadFile(dir.File("sim.err"));
  EXPECT_NEAR(rtk["timeToFixed"].get<double>(), simTimes[0], 0.1);
  // The password is nowhere the run wrote.
  ExpectNoSecret({r.out, r.err, testkit::ReadFile(dir.File("out/report.json")),
                  testkit::ReadFile(dir.File("out/junit.xml")), testkit::ReadFile(dir.File("out/report.html"))},
                 kPassword);
  EXPECT_NE(testkit::ReadFile(dir.File("out/report.html")).find("Time to RTK fixed"), std::string::npos);
  EXPECT_NE(testkit::ReadFile(dir.File("out/junit.xml")).find("max-rtk-fix-time"), std::string::npos);
}

TEST_F(FixoraCheckNtrip, RefusedCredentialsAndUnknownMountPointAreNamed) {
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
                                  caster->Url(c.mount), "--ntrip-auth", authFile, "--max-rtk-fix-time",
                                  "30", "--report", dir.File("out"), "COM3"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(caster->Url(c.mount) + ": " + c.says), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("FAIL max-rtk-fix-time: no time to RTK fixed measured"), std::string::npos) << r.out;
    const json report = json::parse(testkit::ReadFile(dir.File("out/report.json")));
    EXPECT_EQ(report["receivers"][0]["rtk"]["correctionBytes"], 0);
    EXPECT_TRUE(report["receivers"][0]["rtk"]["timeToFixed"].is_null());
    ExpectNoSecret({r.out, r.err}, "wrong-Pw-1");
    ExpectNoSecret({r.out, r.err}, kPassword);
  }
}

TEST_F(FixoraCheckNtrip, ADroppedCasterIsRetriedAndTheCredentialsStayOutOfTheProcess) {
  const CredentialsInEnvironment credentials(kUser, kPassword);
  const std::string outFile = dir.File("check.out");
  const pid_t check = testkit::Spawn(
      FIXORA_CHECK_PATH, {"--baud", "115200", "--ttff", "cold:0", "--duration", "8", "--ntrip", caster->Url(), "COM3"},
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
  caster->Stop();
  int status = 0;
  waitpid(check, &status, 0);
  const std::string out = testkit::ReadFile(outFile);
  EXPECT_NE(out.find(caster->Url() + ": retrying (the caster closed the connection)"), std::string::npos) << out;
  // With nothing listening any more, the retries are refused.
  EXPECT_NE(out.find(caster->Url() + ": retrying (connection refused)"), std::string::npos) << out;
  EXPECT_NE(out.find("RTK (" + caster->Url() + ")"), std::string::npos) << out;
}

TEST(FixoraCheckNtripOptions, CredentialsInTheAddressAreRefused) {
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
