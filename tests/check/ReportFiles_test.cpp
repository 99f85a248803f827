// fixora-check's report files and output against what a hostile or broken
// world does to them: links and FIFOs planted at the report's names, the
// file size limit, a reader that goes away, and the terminal closing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "Programs.h"
#include "TestKit.h"

namespace {

using checktest::RunCheck;
using checktest::Sim;

constexpr int kWriteError = 3;

// The exit status of pid, -1 when a signal ended it or it outlived timeoutS.
int WaitExit(pid_t pid, int timeoutS) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutS);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool IsRegular(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// One quick hot start on a simulated COM1.
struct QuickRun {
  testkit::PortMap map;
  testkit::TempDir dir;
  Sim sim{map.Dir(), 1, {"--acquire", "0.05", "--baud", "19200"}, dir.File("sim.err")};
  std::vector<std::string> Args() const {
    return {"--baud", "19200", "--ttff", "hot:1", "--timeout", "20", "--report", dir.File("out"),
            "COM1"};
  }
};

TEST(ReportFiles, PlantedLinksAreReplacedNotFollowed) {
  QuickRun run;
  ASSERT_TRUE(run.sim.Started()) << run.sim.Banner();
  testkit::TempDir elsewhere;
  const std::string victim = elsewhere.File("victim");
  std::ofstream(victim) << "keep me";
  ASSERT_EQ(mkdir(run.dir.File("out").c_str(), 0777), 0);
  ASSERT_EQ(symlink(victim.c_str(), run.dir.File("out/report.json").c_str()), 0);
  ASSERT_EQ(symlink(elsewhere.File("made").c_str(), run.dir.File("out/junit.xml").c_str()), 0);

  const auto r = RunCheck(run.dir, run.Args());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(testkit::ReadFile(victim), "keep me");
  EXPECT_EQ(access(elsewhere.File("made").c_str(), F_OK), -1) << "a file made through the link";
  for (const char* name : {"report.json", "junit.xml", "report.html"})
    EXPECT_TRUE(IsRegular(run.dir.File("out/") + name)) << name;
  EXPECT_EQ(nlohmann::json::parse(testkit::ReadFile(run.dir.File("out/report.json")))["receivers"]
                .size(),
            1u);
}

// Refused at once, before any port is opened: nothing is measured for a
// report that cannot be written, and nothing blocks on the FIFO.
TEST(ReportFiles, AFifoAtAReportNameIsRefusedBeforeMeasuring) {
  testkit::PortMap map;  // no COM1 at all: the refusal comes first
  testkit::TempDir dir;
  ASSERT_EQ(mkdir(dir.File("out").c_str(), 0777), 0);
  ASSERT_EQ(mkfifo(dir.File("out/report.json").c_str(), 0666), 0);
  const auto r = RunCheck(dir, {"--ttff", "cold:1", "--report", dir.File("out"), "COM1"}, 20);
  EXPECT_EQ(r.status, kWriteError) << r.err;
  EXPECT_NE(r.err.find("cannot write " + dir.File("out/report.json") + ": not a regular file"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("cannot open"), std::string::npos) << "no port should have been tried";
}

// ulimit -f: the report fails with its own exit status and a message, the
// previous run's report stays whole, and no signal ends the program.
TEST(ReportFiles, TheFileSizeLimitFailsTheWholeReportWithItsOwnStatus) {
  QuickRun run;
  ASSERT_TRUE(run.sim.Started()) << run.sim.Banner();
  ASSERT_EQ(mkdir(run.dir.File("out").c_str(), 0777), 0);
  const char* names[] = {"report.json", "junit.xml", "report.html"};
  for (const char* n : names) std::ofstream(run.dir.File("out/") + n) << "previous " << n;

  std::vector<std::string> args = {"-c", "ulimit -f 4 && exec \"$0\" \"$@\"", FIXORA_CHECK_PATH};
  for (const std::string& a : run.Args()) args.push_back(a);
  const pid_t pid = testkit::Spawn("/bin/sh", args, nullptr, run.dir.File("check.out"),
                                   run.dir.File("check.err"));
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitExit(pid, 120), kWriteError) << testkit::ReadFile(run.dir.File("check.err"));
  EXPECT_NE(testkit::ReadFile(run.dir.File("check.err")).find("File too large"), std::string::npos)
      << testkit::ReadFile(run.dir.File("check.err"));
  for (const char* n : names)
    EXPECT_EQ(testkit::ReadFile(run.dir.File("out/") + n), std::string("previous ") + n);
}

// fixora-check … | head -1: the reader goes before the first line; the
// report is written all the same and the lost output is said.
TEST(ReportFiles, AClosedPipeOnStandardOutputLosesNoReport) {
  QuickRun run;
  ASSERT_TRUE(run.sim.Started()) << run.sim.Banner();
  int out = -1;
  const pid_t pid =
      testkit::Spawn(FIXORA_CHECK_PATH, run.Args(), &out, "", run.dir.File("check.err"));
  ASSERT_GT(pid, 0);
  close(out);
  const std::string err = [&] {
    const int status = WaitExit(pid, 120);
    EXPECT_EQ(status, kWriteError) << "a signal ended it when -1";
    return testkit::ReadFile(run.dir.File("check.err"));
  }();
  EXPECT_NE(err.find("fixora-check: cannot write to standard output: Broken pipe"),
            std::string::npos)
      << err;
  const auto report = nlohmann::json::parse(testkit::ReadFile(run.dir.File("out/report.json")));
  EXPECT_TRUE(report.at("passed").get<bool>());
  EXPECT_TRUE(IsRegular(run.dir.File("out/report.html")));
}

// SIGHUP (the terminal closed) ends the run as SIGTERM does: the report
// holds what was measured and says the receiver was interrupted.
TEST(ReportFiles, SighupEndsTheRunWithItsReport) {
  testkit::PortMap map;
  testkit::TempDir dir;
  // A cold start of 26 s at least: the cycle is still waiting when the signal comes.
  Sim sim(map.Dir(), 1, {"--acquire", "1", "--baud", "19200", "--capture", dir.File("sent")},
          dir.File("sim.err"));
  ASSERT_TRUE(sim.Started()) << sim.Banner();
  const pid_t pid = testkit::Spawn(FIXORA_CHECK_PATH,
                                   {"--baud", "19200", "--ttff", "cold:1", "--timeout", "100",
                                    "--report", dir.File("out"), "COM1"},
                                   nullptr, dir.File("check.out"), dir.File("check.err"));
  ASSERT_GT(pid, 0);
  // The reset has reached the receiver: the run is under way.
  for (int i = 0; i < 1500 && testkit::ReadFile(dir.File("sent")).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_FALSE(testkit::ReadFile(dir.File("sent")).empty());
  kill(pid, SIGHUP);
  EXPECT_EQ(WaitExit(pid, 60), 1) << testkit::ReadFile(dir.File("check.err"));
  const auto report = nlohmann::json::parse(testkit::ReadFile(dir.File("out/report.json")));
  EXPECT_EQ(report["receivers"][0]["error"], "interrupted");
  EXPECT_FALSE(report["passed"].get<bool>());
}

}  // namespace
