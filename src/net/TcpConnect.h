// A connection made without waiting, shared by the NTRIP client and the
// network sources: the host looked up on a thread of its own (so that a
// caller's loop, the window's, never waits for the name service), then a
// non-blocking connect, each step within its time-out. Reasons come as one
// line each ("unknown host", "connection refused", "timed out connecting",
// "timed out looking up the host", ...).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

struct addrinfo;

namespace tcp {

// A host's look-up: a numeric address (or, to listen, no host) at once, a
// name on a thread of its own. The thread holds only a share of what it
// fills in and copies of its arguments, never its owner: dropping the look-up
// before the end leaves the thread to finish alone, touching nothing freed,
// and whichever of the two ends last frees the result.
class Lookup {
 public:
  enum class For { Connecting, Listening };
  // socketType: SOCK_STREAM or SOCK_DGRAM.
  Lookup(const std::string& host, uint16_t port, int socketType, For use);
  ~Lookup();
  Lookup(const Lookup&) = delete;
  Lookup& operator=(const Lookup&) = delete;

  bool Done() const;
  // For poll(): readable once the look-up is done; -1 when it was done at
  // once.
  int Fd() const;
  // Once done: the addresses found, kept as long as the look-up; nullptr with
  // why when there are none (or the look-up is still going).
  const addrinfo* Found(std::string& why) const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

// A TCP connection under way: the look-up, then the connect. Advance moves it
// on as far as it goes without waiting.
class Connection {
 public:
  enum class Step { Pending, Made, Failed };
  // Begins at `now` (seconds on the caller's clock); timeout is how long the
  // look-up, and then the connect, may each take. A numeric address has its
  // connect started here, or has failed already (step() says which).
  Connection(const std::string& host, uint16_t port, double timeout, double now);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Step Advance(double now);
  Step step() const { return step_; }
  bool LookingUp() const { return lookup_ != nullptr; }
  // Failed: why, in one line.
  const std::string& Why() const { return why_; }
  // For poll(): the look-up's descriptor while it runs (POLLIN), then the
  // socket (POLLOUT); -1 when there is none.
  int Fd() const;
  short Events() const;
  // When the step under way times out.
  double Deadline() const { return deadline_; }
  // Made: the connected socket, from now on the caller's to close.
  int Release();

 private:
  void StartConnect(double now);
  Step Fail(std::string why);

  double timeout_;
  double deadline_;
  std::unique_ptr<Lookup> lookup_;  // while the host is looked up
  int fd_ = -1;
  Step step_ = Step::Pending;
  std::string why_;
};

}  // namespace tcp
