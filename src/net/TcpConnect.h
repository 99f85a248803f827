// A TCP connection begun without waiting, shared by the NTRIP client and the
// network sources: the host looked up on a thread of its own (so that a
// caller's loop, the window's, never waits for the name service), then a
// non-blocking socket with connect() started. Reasons come as one line each
// ("unknown host", "connection refused", ...).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace tcp {

// The one-line reason for a connect() error number.
std::string ConnectError(int err);

// A host's look-up: a numeric address at once, a name on a thread of its
// own. Dropping it before the end leaves the thread to finish alone.
class Lookup {
 public:
  Lookup(const std::string& host, uint16_t port);
  ~Lookup();
  Lookup(const Lookup&) = delete;
  Lookup& operator=(const Lookup&) = delete;

  bool Done() const;
  // For poll(): readable once the look-up is done; -1 when it was done at
  // once.
  int Fd() const;
  // Once done: the socket with a connection started to what was found
  // (under way or made; wait for POLLOUT, then read SO_ERROR), or -1 with
  // why.
  int Connect(std::string& why);

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace tcp
