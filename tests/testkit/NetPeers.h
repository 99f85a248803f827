// Network peers for the tests, on 127.0.0.1 only, started and ended by the
// test: free ports, a peer program (socat, ser2net, gpsd) ended with SIGTERM,
// and a UDP sender that sends what a pty's other side writes as datagrams.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "TestKit.h"

namespace testkit {

// A loopback port of the given type (SOCK_STREAM, SOCK_DGRAM) that nobody
// uses at the moment.
inline int FreePort(int type) {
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

// A peer program (socat, ser2net, gpsd), ended with SIGTERM when this goes;
// its standard error in log.
class Peer {
 public:
  Peer(const std::string& program, const std::vector<std::string>& args, const std::string& log)
      : log_(log), pid_(Spawn(program, args, nullptr, "/dev/null", log)) {}
  ~Peer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  bool Running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
  // Waits (10 s at most) until the peer's log holds text.
  bool Logged(const std::string& text) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ReadFile(log_).find(text) == std::string::npos) {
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
inline bool Accepting(int port) {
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

// Sends what a pty's other side writes as UDP datagrams to the loopback, as
// a marine gateway would (at 115200 bit/s): one datagram a read, none kept
// when nobody listens yet.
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
  UdpSender(const UdpSender&) = delete;
  UdpSender& operator=(const UdpSender&) = delete;
  bool Opened() const { return in_ >= 0; }

 private:
  void Run() {
    char buffer[512];
    while (!stop_ && in_ >= 0) {
      if (!WaitReadable(in_, 50)) continue;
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

// The pty of a simulator's banner "COMn /dev/pts/N".
inline std::string PtyOfBanner(const std::string& banner) { return banner.substr(banner.find(' ') + 1); }

}  // namespace testkit
