// The receive path as the window and the tools run it, for tests of the
// record: a receiver session over the test's record, fed without a clock,
// with every completed line, its dispatch and every binary frame recorded.
// Records in zeroed storage for comparing two of them.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "frame/Frames.h"
#include "nmea/Dispatch.h"
#include "session/ReceiverSession.h"

namespace testkit {

// A record in zeroed storage (padding included), so that two records
// compare byte for byte.
struct ZeroedRecord {
  std::unique_ptr<unsigned char[]> storage{new unsigned char[sizeof(CSatellite)]()};
  CSatellite& sat = *new (storage.get()) CSatellite;
  bool operator==(const ZeroedRecord& other) const {
    return std::memcmp(storage.get(), other.storage.get(), sizeof(CSatellite)) == 0;
  }
};

class ReceivePath : public session::SessionObserver {
 public:
  explicit ReceivePath(CSatellite& record) : session_(std::make_unique<session::ReceiverSession>(record)) {
    session_->SetObserver(this);
  }

  // The bytes in reads of chunk bytes each.
  void Feed(std::string_view bytes, std::size_t chunk = SIZE_MAX) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    for (std::size_t at = 0; at < bytes.size(); at += chunk)
      session_->Feed(data + at, std::min(chunk, bytes.size() - at), -1);
  }
  // The end of the input.
  void Finish() { session_->Finish(); }

  session::ReceiverSession& session() { return *session_; }

  std::vector<std::string> lines;  // as completed, NULs included
  std::vector<nmea::Dispatch> dispatched;
  std::vector<std::string> frames;  // each binary frame's bytes

 protected:
  void LineCompleted(const char* line, std::size_t length) override { lines.emplace_back(line, length); }
  void LineDispatched(nmea::Dispatch d) override { dispatched.push_back(d); }
  void BinaryFrame(const frame::BinaryFrame& f) override {
    frames.emplace_back(reinterpret_cast<const char*>(f.bytes), f.length);
  }

 private:
  std::unique_ptr<session::ReceiverSession> session_;
};

}  // namespace testkit
