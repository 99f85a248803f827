/*
 * Loopback NTRIP plumbing for the tests. Listener binds port 0 so the kernel picks a free port,
 * reads the number back, and keeps one accepted client at a time, gathering its bytes until Hang.
 * RtcmFrames cuts a file into RTCM 3 frames using each frame's length field. Str2strCaster forks
 * str2str with its standard input on a pipe, and a feeder thread writes those frames into the
 * pipe. Stop joins the feeder before closing the pipe, then ends the child.
 */
#include "Casters.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string_view>
#include <fstream>
#include <iterator>

#include "NetPeers.h"

namespace testkit {
namespace {

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

}  // namespace

// Binding port 0 lets the kernel choose a free port, which getsockname then reports; the backlog
// of 4 lets a few clients wait for Accept.
Listener::Listener() {
  listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = Loopback(0);
  bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(listen_, 4);
  socklen_t len = sizeof a;
  getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
}

Listener::~Listener() {
  Hang();
  close(listen_);
}

// With the default timeout of 0, poll answers at once and never blocks the test.
bool Listener::Pending(int timeoutMs) {
  pollfd p{listen_, POLLIN, 0};
  return poll(&p, 1, timeoutMs) > 0;
}

void Listener::Accept() {
  Hang();
  peer_ = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
}

// Drains without blocking: each poll has a zero timeout, and the loop stops when no data is
// waiting or the peer closes or fails. heard_ only grows, so each call returns everything since
// the connection began.
std::string Listener::Heard() {
  if (peer_ < 0 && Pending()) Accept();
  char buf[4096];
  pollfd p{peer_, POLLIN, 0};
  while (peer_ >= 0 && poll(&p, 1, 0) > 0) {
    const ssize_t n = recv(peer_, buf, sizeof buf, 0);
    if (n <= 0) break;
    heard_.append(buf, static_cast<std::size_t>(n));
  }
  return heard_;
}

void Listener::Say(const std::string& bytes) {
  // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE in
  // the test process.
  if (peer_ >= 0) send(peer_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

// Clearing heard_ here means the next client's Heard starts empty.
void Listener::Hang() {
  if (peer_ >= 0) close(peer_);
  peer_ = -1;
  heard_.clear();
}

std::vector<std::string> RtcmFrames(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  std::vector<std::string> frames;
  for (std::size_t i = 0; i + 3 <= bytes.size();) {
    // The low 2 bits of byte 1 and all of byte 2 form the 10-bit body length; 6 adds the 3 header
    // bytes and the 3 CRC bytes. With byte 1 = 0x00 and byte 2 = 0x13 the body is 19 bytes and the
    // frame is 25. The loop needs 3 bytes left to read a length.
    const std::size_t n = 6 + ((static_cast<uint8_t>(bytes[i + 1]) & 3) << 8 | static_cast<uint8_t>(bytes[i + 2]));
    frames.push_back(bytes.substr(i, n));
    i += n;
  }
  return frames;
}

// Only /usr/bin/str2str counts, and it must be executable by this process.
bool HaveStr2str() { return access("/usr/bin/str2str", X_OK) == 0; }

std::vector<double> SimRtkFixTimes(const std::string& simStderr) {
  static constexpr std::string_view kNote = "rtk fixed after ";
  std::vector<double> times;
  // After each note, strtod reads the number that follows: "rtk fixed after 12.4 s" gives 12.4.
  // The search then resumes past that note.
  for (std::size_t at = 0; (at = simStderr.find(kNote, at)) != std::string::npos; at += kNote.size())
    times.push_back(std::strtod(simStderr.c_str() + at + kNote.size(), nullptr));
  return times;
}

Str2strCaster::Str2strCaster(uint16_t port, std::string user, std::string password, std::string rtcmPath)
    : port_(port), user_(std::move(user)), password_(std::move(password)), rtcmPath_(std::move(rtcmPath)) {
  Start();
}

void Str2strCaster::Start() {
  int in[2];
  // dup2 clears close-on-exec on the child's stdin copy, so only that copy of the pipe survives
  // exec.
  if (pipe2(in, O_CLOEXEC) != 0) return;
  // The output is str2str's caster stream on port_, with the credentials and the mount point MNT
  // that the tests connect to.
  const std::string out = "ntripc://" + user_ + ":" + password_ + "@:" + std::to_string(port_) + "/MNT";
  pid_ = fork();
  if (pid_ == 0) {
    // Signals as a shell would start it, whatever the test process blocked.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGTERM, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    dup2(in[0], STDIN_FILENO);
    // stdout and stderr go to /dev/null, so str2str's messages do not mix with the test output.
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execl("/usr/bin/str2str", "str2str", "-out", out.c_str(), static_cast<char*>(nullptr));
    // If execl fails, _exit leaves the child without running the test process's exit handlers.
    _exit(127);
  }
  // The parent keeps only the write end; feed_ owns it until Stop closes it.
  close(in[0]);
  feed_ = in[1];
  running_ = true;
  // Frames are written in batches of 8, with a 250 ms pause after each. k wraps with the modulo,
  // so the file repeats: with 20 frames the batches are 0–7, 8–15, then 16–19 and 0–3. The thread
  // ends when running_ drops or a write fails.
  feeder_ = std::thread([this] {
    const std::vector<std::string> frames = RtcmFrames(rtcmPath_);
    if (frames.empty()) return;
    for (std::size_t k = 0; running_;) {
      for (int i = 0; i < 8; ++i, ++k) {
        const std::string& f = frames[k % frames.size()];
        if (write(feed_, f.data(), f.size()) < 0) return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
  });
  // Start returns once the port accepts connections, or after Accepting's 10 s limit.
  Accepting(port_);
}

void Str2strCaster::Stop() {
  // The feeder is stopped and joined before feed_ is closed, so it never writes to a closed
  // descriptor.
  running_ = false;
  if (feeder_.joinable()) feeder_.join();
  if (feed_ >= 0) close(feed_);
  feed_ = -1;
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // str2str may take a while over its own ending: at most 2 s, then for good.
    pid_t ended = 0;
    // The loop polls up to 100 times at 20 ms each, about 2 s, before SIGKILL.
    for (int i = 0; i < 100 && (ended = waitpid(pid_, nullptr, WNOHANG)) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (ended == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Resetting pid_ makes a later Stop, such as the destructor's, skip the kill and wait.
  pid_ = -1;
}

// The default mount is MNT, the only mount Start serves.
std::string Str2strCaster::Url(const std::string& mount) const {
  return "ntrip://127.0.0.1:" + std::to_string(port_) + "/" + mount;
}

}  // namespace testkit
