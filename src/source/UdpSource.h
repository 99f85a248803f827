// NMEA sentences sent as UDP datagrams (a marine network, a phone app,
// port 10110 by custom): the datagrams' bytes one after another. Read only.
// Opens without waiting: a local address given by name is looked up on a
// thread of its own, within a time-out, and bound while Read is called.
#pragma once
#include <memory>
#include <string>

#include "source/ByteSource.h"

namespace tcp {
class Lookup;
}

namespace source {

class UdpSource : public ByteSource {
 public:
  // host: the local address to listen on; empty for every address.
  // lookupTimeout: how long a name's look-up may take, in seconds.
  UdpSource(std::string host, int port, double lookupTimeout = 5.0);
  ~UdpSource() override;

  // Begins: false only when the failure is known at once (a numeric address
  // that cannot be bound); otherwise Opening() until Read has bound it.
  bool Open() override;
  void Close() override;
  bool IsOpen() const override { return fd_ >= 0 || lookup_ != nullptr; }
  bool Opening() const override { return lookup_ != nullptr; }
  std::size_t Read(uint8_t* buffer, std::size_t max) override;
  std::string Describe() const override;
  int PollFd() const override { return fd_; }
  double WakeAt(double now) const override;

 private:
  // Binds to what the look-up found, or closes with why.
  void Bind();

  std::string host_;
  int port_;
  double lookupTimeout_;
  std::unique_ptr<tcp::Lookup> lookup_;  // while the local host is looked up
  double deadline_ = 0;                  // when the look-up has taken too long
  int fd_ = -1;
  std::string pending_;  // the rest of a datagram longer than a read
};

}  // namespace source
