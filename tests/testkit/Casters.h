// NTRIP casters for the tests, on 127.0.0.1 only: a listening socket that a
// test plays the caster with, and RTKLIB's str2str (Debian package rtklib)
// as a real caster serving the RTCM 3 frames of a real receiver (on a port
// from NetPeers.h's FreePort).
#pragma once
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace testkit {

// A listening socket on a free loopback port and the caster's side of one
// connection at a time.
class Listener {
 public:
  Listener();
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  uint16_t Port() const { return port_; }
  // A client waits to be accepted (waiting up to timeoutMs).
  bool Pending(int timeoutMs = 0);
  // Takes the waiting client, hanging up on the one before.
  void Accept();
  bool Connected() const { return peer_ >= 0; }
  // What the client has sent so far; accepts a waiting client first when
  // none is connected.
  std::string Heard();
  void Say(const std::string& bytes);
  // Closes the connection (what was heard goes with it).
  void Hang();

 private:
  int listen_ = -1;
  int peer_ = -1;
  uint16_t port_ = 0;
  std::string heard_;
};

// The RTCM 3 frames of a file, each whole (preamble, length, body, CRC).
std::vector<std::string> RtcmFrames(const std::string& path);

bool HaveStr2str();

// The seconds of every "rtk fixed after X s" that fixora-sim wrote.
std::vector<double> SimRtkFixTimes(const std::string& simStderr);

// str2str as an NTRIP caster of mount point MNT for user:password on port,
// fed the frames of rtcmPath, eight every quarter second, through its
// standard input while it runs. Start waits until it listens.
class Str2strCaster {
 public:
  Str2strCaster(uint16_t port, std::string user, std::string password, std::string rtcmPath);
  ~Str2strCaster() { Stop(); }
  Str2strCaster(const Str2strCaster&) = delete;
  Str2strCaster& operator=(const Str2strCaster&) = delete;

  void Start();
  // The caster goes away: every client's connection drops.
  void Stop();
  uint16_t Port() const { return port_; }
  std::string Url(const std::string& mount = "MNT") const;

 private:
  uint16_t port_;
  std::string user_, password_, rtcmPath_;
  pid_t pid_ = -1;
  int feed_ = -1;
  std::atomic<bool> running_{false};
  std::thread feeder_;
};

}  // namespace testkit
