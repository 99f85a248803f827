// fixora-sim and fixora-check as child processes: simulated receivers on
// ptys linked as COM names, and a check run whose output lands in files.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "TestKit.h"

extern char** environ;

namespace checktest {

// Starts program with args; stdout to a pipe (returned in out, or closed)
// or a file, stderr to a file.
inline pid_t Spawn(const std::string& program, std::vector<std::string> args, int* out,
                   const std::string& stdoutFile, const std::string& stderrFile) {
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int pipeFds[2] = {-1, -1};
  if (out && pipe(pipeFds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out) {
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (out) {
    close(pipeFds[1]);
    *out = pipeFds[0];
  }
  return pid;
}

// A simulated receiver as COMn; its stderr (the fix notes) in a file.
class Sim {
 public:
  Sim(const std::string& portsDir, int com, std::vector<std::string> args,
      const std::string& stderrFile)
      : stderrFile_(stderrFile) {
    args.insert(args.begin(), {"--ports-dir", portsDir, "--com", std::to_string(com)});
    int out = -1;
    pid_ = Spawn(FIXORA_SIM_PATH, args, &out, "", stderrFile);
    char c;
    while (out >= 0 && testkit::WaitReadable(out, 10000) && read(out, &c, 1) == 1 && c != '\n')
      banner_ += c;
    if (out >= 0) close(out);
  }
  ~Sim() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  Sim(const Sim&) = delete;
  Sim& operator=(const Sim&) = delete;

  bool Started() const { return banner_.rfind("COM", 0) == 0; }
  const std::string& Banner() const { return banner_; }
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
  pid_t pid_ = -1;
  std::string banner_;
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
