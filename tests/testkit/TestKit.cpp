#include "TestKit.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testkit {

PtyPair::PtyPair() {
  char name[256] = {};
  termios raw{};
  cfmakeraw(&raw);
  cfsetispeed(&raw, B4800);
  cfsetospeed(&raw, B4800);
  if (openpty(&master_, &slaveKeep_, name, &raw, nullptr) != 0)
    throw std::runtime_error("openpty failed");
  slavePath_ = name;
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slaveKeep_, F_SETFD, FD_CLOEXEC);
}

PtyPair::~PtyPair() {
  if (master_ >= 0) close(master_);
  if (slaveKeep_ >= 0) close(slaveKeep_);
}

void PtyPair::Send(const std::string& bytes) {
  Send(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void PtyPair::Send(const uint8_t* bytes, std::size_t count) {
  // The slave's line discipline holds at most 4095 bytes; more waits in the
  // pty until the reader makes room.
  constexpr std::size_t kSlaveQueueLimit = 4095;
  int before = 0;
  ioctl(slaveKeep_, FIONREAD, &before);
  const std::size_t target =
      std::min(kSlaveQueueLimit, static_cast<std::size_t>(before > 0 ? before : 0) + count);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t w = write(master_, bytes + done, count - done);
    if (w > 0) {
      done += static_cast<std::size_t>(w);
    } else {
      pollfd p{master_, POLLOUT, 0};
      poll(&p, 1, 100);
    }
  }
  // Wait until the slave's input queue holds what was sent.
  for (int i = 0; i < 200; ++i) {
    int waiting = 0;
    if (ioctl(slaveKeep_, FIONREAD, &waiting) == 0 && static_cast<std::size_t>(waiting) >= target)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::string PtyPair::Receive(int timeoutMs, int quietMs) {
  std::string out;
  int wait = timeoutMs;
  while (WaitReadable(master_, wait)) {
    char buf[4096];
    const ssize_t r = read(master_, buf, sizeof buf);
    if (r <= 0) break;
    out.append(buf, static_cast<std::size_t>(r));
    wait = quietMs;
  }
  return out;
}

void PtyPair::Unplug() {
  if (master_ >= 0) close(master_);
  master_ = -1;
  if (slaveKeep_ >= 0) close(slaveKeep_);
  slaveKeep_ = -1;
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "fixora-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

PortMap::PortMap() {
  if (const char* prev = std::getenv("FIXORA_PORTS_DIR")) {
    hadPrevious_ = true;
    previous_ = prev;
  }
  setenv("FIXORA_PORTS_DIR", dir_.Path().c_str(), 1);
}

PortMap::~PortMap() {
  if (hadPrevious_)
    setenv("FIXORA_PORTS_DIR", previous_.c_str(), 1);
  else
    unsetenv("FIXORA_PORTS_DIR");
}

void PortMap::Link(int comNumber, const std::string& target) const {
  const std::string link = dir_.Path() + "/com" + std::to_string(comNumber);
  std::filesystem::remove(link);
  std::filesystem::create_symlink(target, link);
}

bool WaitReadable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, timeoutMs) > 0 && (p.revents & POLLIN);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string SentenceLine(const std::string& body) {
  unsigned x = 0;
  for (char c : body) x ^= static_cast<unsigned char>(c);
  char tail[4];
  std::snprintf(tail, sizeof tail, "*%02X", x);
  return "$" + body + tail;
}

std::string Sentence(const std::string& body) { return SentenceLine(body) + "\r\n"; }

pid_t Spawn(const std::string& program, std::vector<std::string> args, int* out,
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
  if (!stderrFile.empty())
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

SimProcess::SimProcess(const std::string& simPath, const std::string& portsDir,
                       std::vector<std::string> args, const std::string& stderrFile) {
  args.insert(args.begin(), {"--ports-dir", portsDir});
  int out = -1;
  pid_ = Spawn(simPath, std::move(args), &out, "", stderrFile);
  char c;
  while (out >= 0 && WaitReadable(out, 10000) && read(out, &c, 1) == 1 && c != '\n') banner_ += c;
  if (out >= 0) close(out);
}

SimProcess::~SimProcess() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

}  // namespace testkit
