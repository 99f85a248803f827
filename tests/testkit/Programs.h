// fixora-sim and fixora-check as child processes: simulated receivers on
// ptys linked as COM names, and a check run whose output lands in files.
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "TestKit.h"

namespace checktest {

using testkit::Spawn;

// A simulated receiver as COMn; its stderr (the fix notes) in a file.
class Sim : public testkit::SimProcess {
 public:
  Sim(const std::string& portsDir, int com, std::vector<std::string> args,
      const std::string& stderrFile)
      : testkit::SimProcess(FIXORA_SIM_PATH, portsDir, WithCom(com, std::move(args)), stderrFile),
        stderrFile_(stderrFile) {}

  // The seconds of every "fix after S s, KIND" line so far, of one kind.
  std::vector<double> FixTimes(const std::string& kind) const {
    std::vector<double> times;
    const std::string text = testkit::ReadFile(stderrFile_);
    std::size_t at = 0;
    while ((at = text.find("fix after ", at)) != std::string::npos) {
      const std::size_t end = text.find('\n', at);
      const std::string line = text.substr(at, end - at);
      at = end;
      double seconds = 0;
      char name[16] = {};
      if (std::sscanf(line.c_str(), "fix after %lf s, %15s", &seconds, name) == 2 && name == kind)
        times.push_back(seconds);
    }
    return times;
  }

 private:
  static std::vector<std::string> WithCom(int com, std::vector<std::string> args) {
    args.insert(args.begin(), {"--com", std::to_string(com)});
    return args;
  }
  std::string stderrFile_;
};

struct CheckResult {
  int status = -1;  // exit status; -1 killed after the time-out
  std::string out, err;
};

// Runs fixora-check to its end, at most timeoutS seconds; its standard
// output goes to a file, or to stdoutPath (a terminal, say) when given.
inline CheckResult RunCheck(const testkit::TempDir& dir, const std::vector<std::string>& args,
                            int timeoutS = 120, const std::string& stdoutPath = "") {
  const std::string outFile = stdoutPath.empty() ? dir.File("check.out") : stdoutPath;
  const std::string errFile = dir.File("check.err");
  const pid_t pid = Spawn(FIXORA_CHECK_PATH, args, nullptr, outFile, errFile);
  CheckResult r;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutS);
  while (pid > 0 && waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (pid > 0 && status != -1 && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  if (stdoutPath.empty()) r.out = testkit::ReadFile(outFile);
  r.err = testkit::ReadFile(errFile);
  return r;
}

}  // namespace checktest
