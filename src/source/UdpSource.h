// NMEA sentences sent as UDP datagrams (a marine network, a phone app,
// port 10110 by custom): the datagrams' bytes one after another. Read only.
#pragma once
#include <string>

#include "source/ByteSource.h"

namespace source {

class UdpSource : public ByteSource {
 public:
  // host: the local address to listen on; empty for every address.
  UdpSource(std::string host, int port) : host_(std::move(host)), port_(port) {}
  ~UdpSource() override { Close(); }

  bool Open() override;
  void Close() override;
  bool IsOpen() const override { return fd_ >= 0; }
  std::size_t Read(uint8_t* buffer, std::size_t max) override;
  std::string Describe() const override;
  int PollFd() const override { return fd_; }

 private:
  std::string host_;
  int port_;
  int fd_ = -1;
  std::string pending_;  // the rest of a datagram longer than a read
};

}  // namespace source
