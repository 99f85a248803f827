// Fuzz target: the UBX decoders and what reads them (the GNSS view through
// the receiver session). The input is a grammar of the real layouts: each
// message is a selector byte (which layout, and with bit 7 a length off by
// the next byte's low bits), a count byte for the lists (NAV-SAT, NAV-SIG,
// NAV-SVINFO, MON-RF, MON-VER's extensions), then the payload's bytes taken
// from the input (zeros once it runs out). Selector 0xFF is raw: class, id,
// a length byte and that many bytes. Each payload is decoded from storage of
// exactly its size (a read past its end is a fault), then framed and fed to
// the session; the view's invariants must hold after each.
#include <cmath>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "frame/Frames.h"
#include "session/ReceiverSession.h"
#include "ubx/UbxDecode.h"
#include "ubx/UbxWrite.h"

namespace {

// A broken promise: which one, then the fault libFuzzer records.
#define FUZZ_CHECK(condition)                                   \
  do {                                                          \
    if (!(condition)) {                                         \
      std::fprintf(stderr, "broken: %s\n", #condition);         \
      __builtin_trap();                                         \
    }                                                           \
  } while (false)

struct Layout {
  uint8_t cls, id;
  std::size_t fixed;  // bytes before the list (or the whole payload)
  std::size_t block;  // list entry size, 0: no list
  std::size_t countAt;  // the count byte's place (lists), ignored for MON-VER
};

constexpr Layout kLayouts[] = {
    {0x01, 0x07, 92, 0, 0},  {0x01, 0x07, 84, 0, 0},  {0x01, 0x35, 8, 12, 5}, {0x01, 0x43, 8, 16, 5},
    {0x01, 0x04, 18, 0, 0},  {0x01, 0x03, 16, 0, 0},  {0x01, 0x21, 20, 0, 0}, {0x01, 0x06, 52, 0, 0},
    {0x01, 0x02, 28, 0, 0},  {0x01, 0x12, 36, 0, 0},  {0x01, 0x20, 16, 0, 0}, {0x01, 0x30, 8, 12, 4},
    {0x01, 0x61, 4, 0, 0},   {0x0A, 0x04, 40, 30, 0}, {0x0A, 0x38, 4, 24, 1}, {0x0A, 0x38, 4, 20, 1},
    {0x0A, 0x09, 60, 0, 0},  {0x0A, 0x09, 68, 0, 0},  {0x05, 0x01, 2, 0, 0},  {0x05, 0x00, 2, 0, 0},
};

class Input {
 public:
  Input(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Done() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

std::string NextPayload(Input& in, uint8_t& cls, uint8_t& id) {
  const uint8_t selector = in.Byte();
  std::string payload;
  if (selector == 0xFF) {
    cls = in.Byte();
    id = in.Byte();
    const std::size_t n = in.Byte();
    for (std::size_t i = 0; i < n; ++i) payload += static_cast<char>(in.Byte());
    return payload;
  }
  const Layout& l = kLayouts[(selector & 0x7F) % std::size(kLayouts)];
  cls = l.cls;
  id = l.id;
  const std::size_t count = l.block ? in.Byte() % 80 : 0;
  std::size_t length = l.fixed + count * l.block;
  if (selector & 0x80) {  // a length the layout does not allow
    const int off = (in.Byte() & 7) - 4;
    length = static_cast<std::size_t>(std::max<long>(0, static_cast<long>(length) + (off >= 0 ? off + 1 : off)));
  }
  for (std::size_t i = 0; i < length; ++i) payload += static_cast<char>(in.Byte());
  if (l.block && l.countAt < payload.size() && !(l.cls == 0x0A && l.id == 0x04)) payload[l.countAt] = static_cast<char>(count);
  if (l.cls == 0x0A && l.id == 0x38 && !payload.empty()) payload[0] = 0;  // MON-RF version 0
  return payload;
}

void CheckMessage(const ubx::Message& m, std::size_t length) {
  switch (m.kind) {
    case ubx::Kind::NavSat:
      FUZZ_CHECK(8 + 12u * m.sat.numSvs == length);
      for (int i = 0; i < m.sat.numSvs; ++i) FUZZ_CHECK(static_cast<int>(m.sat.At(i).gnssId) <= 7);
      break;
    case ubx::Kind::NavSig:
      FUZZ_CHECK(8 + 16u * m.sig.numSigs == length);
      break;
    case ubx::Kind::NavSvInfo:
      FUZZ_CHECK(8 + 12u * m.svInfo.numCh == length);
      for (int i = 0; i < m.svInfo.numCh; ++i) (void)m.svInfo.At(i);
      break;
    case ubx::Kind::MonRf:
      FUZZ_CHECK(4u + std::size_t{m.rf.blockSize} * m.rf.nBlocks == length);
      for (int i = 0; i < m.rf.nBlocks; ++i) (void)m.rf.At(i);
      break;
    case ubx::Kind::MonVer:
      FUZZ_CHECK(40 + 30u * m.ver.extensionCount == length);
      FUZZ_CHECK(m.ver.software.size() <= 30 && m.ver.hardware.size() <= 10);
      for (int i = 0; i < m.ver.extensionCount; ++i) FUZZ_CHECK(m.ver.Extension(i).size() <= 30);
      break;
    case ubx::Kind::NavPvt:
      FUZZ_CHECK(m.pvt.fixType <= 5 && m.pvt.month <= 12);
      break;
    default:
      break;
  }
}

void CheckView(const gnss::GnssView& view) {
  const gnss::Fix& fix = view.CurrentFix();
  FUZZ_CHECK(!fix.valid || (std::fabs(fix.lat) <= 90 && std::fabs(fix.lon) <= 180));
  FUZZ_CHECK(fix.valid || std::isnan(fix.lat));
  FUZZ_CHECK(!fix.time.HasTime() ||
             (fix.time.hour <= 23 && fix.time.minute <= 59 && fix.time.second <= 60 && fix.time.millis <= 999));
  FUZZ_CHECK(view.InView() <= gnss::GnssView::kMaxSatellites);
  const gnss::Satellite* previous = nullptr;
  for (const gnss::Satellite& s : view.Satellites()) {
    FUZZ_CHECK(s.id.Valid() && s.signalCount > 0 && s.signalCount <= gnss::Satellite::kMaxSignals);
    FUZZ_CHECK(!previous || previous->id.system < s.id.system ||
               (previous->id.system == s.id.system && previous->id.svid < s.id.svid));
    previous = &s;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static session::ReceiverSession session;  // large: one for every run
  session.NewSession();
  Input in(data, size);
  double now = 0;
  for (int k = 0; k < 64 && !in.Done(); ++k) {
    uint8_t cls = 0, id = 0;
    const std::string payload = NextPayload(in, cls, id);
    std::unique_ptr<uint8_t[]> exact(new uint8_t[payload.size() + (payload.empty() ? 1 : 0)]);
    std::memcpy(exact.get(), payload.data(), payload.size());
    ubx::Message m;
    const bool ok = ubx::DecodePayload(cls, id, exact.get(), payload.size(), m);
    FUZZ_CHECK(ok == (m.kind != ubx::Kind::None));
    if (ok) CheckMessage(m, payload.size());
    if (payload.size() > frame::kUbxMaxPayload) continue;
    const std::string f = ubx::FrameOf({cls, id}, payload);
    now += 0.25;
    session.Feed(reinterpret_cast<const uint8_t*>(f.data()), f.size(), now);
    session.Tick(now);
    CheckView(session.view());
  }
  return 0;
}
