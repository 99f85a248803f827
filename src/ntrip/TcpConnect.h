// A TCP connection begun without waiting: the host looked up, a
// non-blocking socket, connect() started. Lookup does the look-up of a host
// name on a thread of its own, so that a caller's loop (the window's) never
// waits for the name service. Reasons come as one line each ("unknown
// host", "connection refused", ...).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace tcp {

// The socket (connect under way or done; wait for POLLOUT, then read
// SO_ERROR), or -1 with why. Looks the host up on the caller's thread.
int StartConnect(const std::string& host, uint16_t port, std::string& why);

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
  // Once done: the connection started to what was found (as StartConnect).
  int Connect(std::string& why);

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace tcp
