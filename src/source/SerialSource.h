// A receiver on a serial port (a COM name resolved as the window resolves
// it, or a device path), opened for exclusive use at one line rate.
#pragma once
#include <string>

#include "source/ByteSource.h"

namespace source {

class SerialSource : public ByteSource {
 public:
  // path: the device; name: what the user gave ("COM3"), for messages.
  SerialSource(std::string path, int baud) : path_(std::move(path)), baud_(baud) {}
  ~SerialSource() override { Close(); }

  bool Open() override;
  void Close() override;
  bool IsOpen() const override { return fd_ >= 0; }
  std::size_t Read(uint8_t* buffer, std::size_t max) override;
  bool Write(const uint8_t* bytes, std::size_t count) override;
  bool Writable() const override { return true; }
  bool WaitSent(int timeoutMs) override;
  std::string Describe() const override { return path_; }
  int PollFd() const override { return fd_; }

  // The open descriptor, for the commands that drive the port themselves.
  int Handle() const { return fd_; }

 private:
  std::string path_;
  int baud_;
  int fd_ = -1;
};

// Why a device that the serial layer refused cannot be opened, in words.
std::string OpenRefusal(const std::string& path);

}  // namespace source
