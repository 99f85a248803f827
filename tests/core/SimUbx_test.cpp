// The simulated u-blox receiver: its UBX output per protocol, the MON-VER
// answer, and what it obeys (ACK-ACK) or refuses (ACK-NAK) of the
// configuration messages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/SimBinary.h"
#include "sim/SimCommands.h"
#include "sim/SimReceiver.h"
#include "ubx/UbxKeys.h"

namespace {

// Start second shared by every receiver here: the receiver is built at it, UbxReceiver's clock
// begins at it, and the fix note's time is counted from it.
constexpr int64_t kStart = 1152532800;

// One UBX frame as heard, with its payload copied out, so it outlives the output buffer it came
// from.
struct Ubx {
  uint8_t cls, id;
  std::vector<uint8_t> payload;
};

// What the receiver sent, split by its own splitter (which checks every
// UBX checksum).
struct Heard : sim::InputSplitter::Sink {
  // Text lines in arrival order. Only their presence and their talker and type letters are checked
  // here.
  std::vector<std::string> lines;
  // UBX frames in arrival order. The poll test relies on this order to tell an answer (first) from
  // its acknowledgement (second).
  std::vector<Ubx> frames;
  void TextLine(std::string_view line) override { lines.emplace_back(line); }
  // Other binary frames are dropped: only text lines and UBX frames are checked here.
  void Frame(const uint8_t*, std::size_t) override {}
  void UbxFrame(uint8_t cls, uint8_t id, const uint8_t* p, std::size_t n) override {
    // Copies the bytes. Take clears the receiver's output right after feeding the splitter, so
    // pointers into it would not last.
    frames.push_back({cls, id, {p, p + n}});
  }
  // Keeps order and duplicates, so a comparison with an expected list checks which messages came,
  // how many, and in what order.
  std::vector<uint8_t> Ids(uint8_t cls) const {
    std::vector<uint8_t> ids;
    for (const Ubx& f : frames)
      if (f.cls == cls) ids.push_back(f.id);
    return ids;
  }
  // First match only, or nullptr. The pointer stays valid only while frames is not changed.
  const Ubx* Find(uint8_t cls, uint8_t id) const {
    for (const Ubx& f : frames)
      if (f.cls == cls && f.id == id) return &f;
    return nullptr;
  }
};

// Little-endian read of up to 8 bytes, e.g. {0xE8, 0x03} at 0 with 2 bytes gives 1000. p.at()
// throws on a short payload, so a truncated frame fails the test instead of reading past it.
// Callers cast to int32_t for signed fields.
uint64_t Little(const std::vector<uint8_t>& p, std::size_t at, std::size_t bytes) {
  uint64_t v = 0;
  for (std::size_t i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(p.at(at + i)) << (8 * i);
  return v;
}

// Low byte first, the inverse of Little: Le(300, 2) gives 0x2C then 0x01.
std::string Le(uint64_t value, std::size_t bytes) {
  std::string s;
  for (std::size_t i = 0; i < bytes; ++i) s += static_cast<char>(value >> (8 * i) & 0xFF);
  return s;
}

// CFG-VALSET on the given layers with key/value pairs.
std::string ValSet(uint8_t layers, const std::vector<std::pair<uint32_t, uint64_t>>& values) {
  // CFG-VALSET header: version 0, the layer bits, and two reserved zero bytes. Each key then takes
  // 4 bytes, followed by a value as wide as ubx::ValueBytes says for that key.
  std::string p{'\0', static_cast<char>(layers), '\0', '\0'};
  for (const auto& [key, value] : values) p += Le(key, 4) + Le(value, ubx::ValueBytes(key));
  return p;
}

// Wraps sim::Receiver with a whole-second clock. Every test builds a fresh one, so no setting
// carries over between cases.
struct UbxReceiver {
  sim::Receiver rx;
  // Current epoch second. Epoch increments it before running, so the first epoch is kStart + 1.
  // Send stamps its bytes 0.3 s after it, between two epochs.
  int64_t second = kStart;
  explicit UbxReceiver(sim::Protocol protocol, double version = 27.31,
                       sim::CommandSet set = sim::CommandSet::Ubx)
      : rx(Config(protocol, version, set), kStart) {
    // Drops anything emitted while constructing, so each Take holds only what the test itself
    // caused.
    rx.Output().clear();
  }
  // Baud 9600 is the rate the poll and serial-rate tests expect to read back.
  static sim::ReceiverConfig Config(sim::Protocol protocol, double version, sim::CommandSet set) {
    sim::ReceiverConfig c;
    c.set = set;
    c.baud = 9600;
    c.seed = 4;
    c.acquireFactor = 0.05;
    c.protocol = protocol;
    c.ubxProtocol = version;
    return c;
  }
  // What one message from Fixora brings back at once.
  Heard Send(uint8_t cls, uint8_t id, const std::string& payload) {
    const std::string frame = sim::UbxFrame(cls, id, payload);
    // Arrival time is the current second plus 0.3, so the message lands after the last epoch and
    // before the next.
    rx.Receive(reinterpret_cast<const uint8_t*>(frame.data()), frame.size(),
               static_cast<double>(second) + 0.3);
    return Take();
  }
  // Ticks the second first, then runs the epoch with the same value as both its second and its
  // time.
  Heard Epoch() {
    ++second;
    rx.Epoch(second, static_cast<double>(second));
    return Take();
  }
  // A new splitter per call, so no half-read frame can carry over between calls. The output is
  // cleared afterwards, so the next Take hears only new bytes.
  Heard Take() {
    Heard heard;
    sim::InputSplitter splitter;
    splitter.Feed(reinterpret_cast<const uint8_t*>(rx.Output().data()), rx.Output().size(), heard);
    rx.Output().clear();
    return heard;
  }
};

// The one acknowledgement a command brought: 1 ACK-ACK, 0 ACK-NAK, -1 none
// or one for another message.
int Acknowledgement(const Heard& h, uint8_t cls, uint8_t id) {
  // Looks at class 0x05 frames whose payload is exactly the acknowledged class and id, and takes
  // the frame's id (1 or 0). A second match returns -1, so a doubled acknowledgement fails like a
  // missing one.
  int answer = -1;
  for (const Ubx& f : h.frames)
    if (f.cls == 0x05 && f.payload == std::vector<uint8_t>{cls, id}) {
      if (answer != -1) return -1;
      answer = f.id;
    }
  return answer;
}

// Each case lists whether sentences come and the exact NAV ids, in order, every epoch. Nmea
// expects no NAV frame at all, and UbxMixed expects only 0x07.
TEST(SimUbx, EachProtocolSendsItsMessagesEveryEpoch) {
  const struct {
    sim::Protocol protocol;
    bool sentences;
    std::vector<uint8_t> nav;
  } cases[] = {
      {sim::Protocol::Nmea, true, {}},
      {sim::Protocol::Ubx, false, {0x07, 0x35, 0x43, 0x04, 0x03}},
      {sim::Protocol::Both, true, {0x07, 0x35, 0x43, 0x04, 0x03}},
      {sim::Protocol::UbxMixed, true, {0x07}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.protocol));
    UbxReceiver r(c.protocol);
    // Three epochs show the set repeats, not just that the first epoch has it.
    for (int i = 0; i < 3; ++i) {
      const Heard h = r.Epoch();
      EXPECT_EQ(!h.lines.empty(), c.sentences);
      EXPECT_EQ(h.Ids(0x01), c.nav);
    }
  }
}

TEST(SimUbx, NavigationMessagesTellTheSameEpochAsTheSentences) {
  UbxReceiver r(sim::Protocol::Both);
  Heard h;
  // Only the last epoch's output is kept in h. Eight one-second epochs also make the msss checked
  // below 8000 ms.
  for (int i = 0; i < 8; ++i) h = r.Epoch();  // a cold start of 1.3 to 2 s is over
  const Ubx* pvt = h.Find(0x01, 0x07);
  const Ubx* sat = h.Find(0x01, 0x35);
  const Ubx* sig = h.Find(0x01, 0x43);
  const Ubx* status = h.Find(0x01, 0x03);
  ASSERT_TRUE(pvt && sat && sig && status && h.Find(0x01, 0x04));
  // NAV-PVT is 92 bytes: byte 20 is the fix type, bit 0 of byte 21 is fix OK, byte 23 is the
  // satellites used, then longitude, latitude, ellipsoid height and mean-sea-level height at 24,
  // 28, 32 and 36.
  ASSERT_EQ(pvt->payload.size(), 92u);
  EXPECT_EQ(pvt->payload[20], 3) << "3D fix";
  EXPECT_EQ(pvt->payload[21] & 1, 1) << "fix OK";
  // GGA's position and height above mean sea level, in NAV-PVT's units.
  std::string gga;
  for (const auto& l : h.lines)
    if (l.rfind("$GNGGA", 0) == 0) gga = l;
  ASSERT_FALSE(gga.empty());
  // The simulated truth for the same second the messages were built from.
  const sim::EpochState e = r.rx.World().At(r.second);
  // Degrees in units of 1e-7, so the tolerance is one unit.
  EXPECT_NEAR(static_cast<int32_t>(Little(pvt->payload, 28, 4)) * 1e-7, e.latDeg, 1e-7);
  EXPECT_NEAR(static_cast<int32_t>(Little(pvt->payload, 24, 4)) * 1e-7, e.lonDeg, 1e-7);
  // Height in millimetres, rounded with lround as the receiver is expected to.
  EXPECT_EQ(static_cast<int32_t>(Little(pvt->payload, 36, 4)), std::lround(e.altitudeM * 1000));
  // Ellipsoid height minus mean-sea-level height is 47300 mm, that is 47.3 m.
  EXPECT_EQ(static_cast<int32_t>(Little(pvt->payload, 32, 4)) -
                static_cast<int32_t>(Little(pvt->payload, 36, 4)),
            47300)
      << "height above the ellipsoid: GGA's geoid separation above mean sea level";
  // The sky: every satellite once in NAV-SAT; NAV-SIG has each satellite's
  // first signal and some second ones.
  const std::size_t sats = sat->payload.at(5);
  // NAV-SAT: an 8-byte header with the count at byte 5, then 12 bytes per satellite. 10 satellites
  // would make 128 bytes.
  ASSERT_EQ(sat->payload.size(), 8 + 12 * sats);
  EXPECT_EQ(sats, e.sky.size());
  int used = 0;
  // Bit 0x08 of each block's flags byte (offset 8) marks a satellite used in the fix. Their count
  // must equal NAV-PVT's byte 23.
  for (std::size_t i = 0; i < sats; ++i) used += (sat->payload[8 + 12 * i + 8] & 0x08) ? 1 : 0;
  EXPECT_EQ(used, pvt->payload[23]);
  const std::size_t signals = sig->payload.at(5);
  // NAV-SIG: the same 8-byte header with the count at byte 5, then 16 bytes per signal.
  ASSERT_EQ(sig->payload.size(), 8 + 16 * signals);
  // More signals than satellites, since some satellites carry a second signal.
  EXPECT_GT(signals, sats);
  // NAV-STATUS: the receiver's own time to first fix and time since start.
  const auto ttff = Little(status->payload, 8, 4), msss = Little(status->payload, 12, 4);
  // Time to first fix in ms, bounded around the cold start. msss is exactly eight epochs of 1000
  // ms.
  EXPECT_GE(ttff, 1300u);
  EXPECT_LE(ttff, 3000u);
  EXPECT_EQ(msss, 8000u);
  // One iTOW for the epoch's messages.
  for (const Ubx* f : {sat, sig, status}) EXPECT_EQ(Little(f->payload, 0, 4), Little(pvt->payload, 0, 4));
}

// Feeds the splitter by hand instead of using Take, because Sent must be given the output size
// before the output is cleared.
TEST(SimUbx, WithoutSentencesTheFixNoteComesWithNavPvt) {
  UbxReceiver r(sim::Protocol::Ubx);
  std::string note;
  int64_t fixSecond = 0;
  // Stops at the first epoch whose Sent returns a note, or after six epochs.
  for (int i = 0; i < 6 && note.empty(); ++i) {
    ++r.second;
    r.rx.Epoch(r.second, static_cast<double>(r.second));
    Heard h;
    sim::InputSplitter splitter;
    splitter.Feed(reinterpret_cast<const uint8_t*>(r.rx.Output().data()), r.rx.Output().size(), h);
    // The bytes are reported as sent 0.25 s after the epoch. That same 0.25 appears in the
    // expected note.
    note = r.rx.Sent(r.rx.Output().size(), static_cast<double>(r.second) + 0.25);
    if (!note.empty()) {
      fixSecond = r.second;
      ASSERT_NE(h.Find(0x01, 0x07), nullptr);
      EXPECT_EQ(h.Find(0x01, 0x07)->payload[20], 3);
    }
  }
  // If no note came, fixSecond stays 0 and note stays empty, so the comparison fails.
  EXPECT_EQ(note, sim::FixNote(static_cast<double>(fixSecond - kStart) + 0.25, sim::StartKind::Cold));
}

TEST(SimUbx, MonVerAnswersWithTheProtocolVersion) {
  for (const double version : {27.31, 18.0}) {
    UbxReceiver r(sim::Protocol::Ubx, version);
    const Heard h = r.Send(0x0A, 0x04, "");
    const Ubx* ver = h.Find(0x0A, 0x04);
    ASSERT_NE(ver, nullptr);
    // MON-VER: 30 bytes of software and 10 of hardware version, then four 30-byte extensions: 40 +
    // 120 = 160 bytes.
    ASSERT_EQ(ver->payload.size(), 40u + 4 * 30);
    const std::string text(ver->payload.begin(), ver->payload.end());
    // c_str() stops at the first NUL, leaving only the zero-padded software field.
    EXPECT_EQ(std::string(text.c_str()), sim::FirmwareVersion(sim::CommandSet::Ubx));
    char protver[32];
    std::snprintf(protver, sizeof protver, "PROTVER=%.2f", version);
    // Offset 70 = 40 + 30, the second extension. "%.2f" makes 18.0 read "PROTVER=18.00".
    EXPECT_EQ(std::string(text.c_str() + 70), protver);
  }
}

TEST(SimUbx, ConfigurationObeyedOrRefused) {
  using ubx::key::kRateMeas;
  const uint32_t ggaUart1 = ubx::MessageOutKey(ubx::kOutputMessages[5], ubx::Port::Uart1);
  const uint32_t satUart1 = ubx::MessageOutKey(ubx::kOutputMessages[1], ubx::Port::Uart1);
  const uint32_t satUsb = ubx::MessageOutKey(ubx::kOutputMessages[1], ubx::Port::Usb);
  // The key the "GLONASS off" cases write 0 to; they expect SystemOn(Glonass) to turn false.
  const uint32_t gloEna = 0x10310025;
  // after is checked even on a NAK, proving a refused message changed nothing. Measurement rates:
  // 200 ms gives 5 and 100 ms gives 10 epochs a second. A message with one unknown key refuses its
  // valid key too. substr(0, 9) leaves the header, the key and one value byte. CFG-RATE holds
  // three 2-byte fields. In the 8-byte CFG-MSG form, UART1 (the second rate) is 2 and the fourth
  // is 5, yet UbxRate(0) reads 2. The CFG-GNSS block has its enable bit 0 clear.
  struct Case {
    const char* what;
    uint8_t id;
    std::string payload;
    bool ack;
    // What the receiver does afterwards; checked whether or not it obeyed.
    bool (*after)(const sim::Receiver&);
  } cases[] = {
      {"measurement rate 5 Hz", 0x8A, ValSet(ubx::kLayerRam, {{kRateMeas, 200}}), true,
       [](const sim::Receiver& rx) { return rx.EpochsPerSecond() == 5; }},
      {"a rate it cannot keep", 0x8A, ValSet(ubx::kLayerRam, {{kRateMeas, 300}}), false,
       [](const sim::Receiver& rx) { return rx.EpochsPerSecond() == 1; }},
      {"one unknown key refuses the whole message", 0x8A,
       ValSet(ubx::kLayerRam, {{kRateMeas, 100}, {0x10FF0001, 1}}), false,
       [](const sim::Receiver& rx) { return rx.EpochsPerSecond() == 1; }},
      {"GGA off, NAV-SAT every second solution", 0x8A,
       ValSet(ubx::kLayerRam | ubx::kLayerBbr, {{ggaUart1, 0}, {satUart1, 2}}), true,
       [](const sim::Receiver& rx) { return rx.Rate(sim::kGGA) == 0 && rx.UbxRate(1) == 2; }},
      {"another port's rate changes nothing here", 0x8A, ValSet(ubx::kLayerRam, {{satUsb, 0}}),
       true, [](const sim::Receiver& rx) { return rx.UbxRate(1) == 1; }},
      {"flash only: saved, not applied", 0x8A, ValSet(ubx::kLayerFlash, {{kRateMeas, 100}}), true,
       [](const sim::Receiver& rx) { return rx.EpochsPerSecond() == 1; }},
      {"GLONASS off", 0x8A, ValSet(ubx::kLayerRam, {{gloEna, 0}}), true,
       [](const sim::Receiver& rx) { return !rx.SystemOn(sim::System::Glonass); }},
      {"a value cut short", 0x8A, ValSet(ubx::kLayerRam, {{kRateMeas, 200}}).substr(0, 9), false,
       [](const sim::Receiver& rx) { return rx.EpochsPerSecond() == 1; }},
      {"no layer", 0x8A, ValSet(0, {{kRateMeas, 200}}), false,
       [](const sim::Receiver& rx) { return rx.EpochsPerSecond() == 1; }},
      {"CFG-RATE 10 Hz", 0x08, Le(100, 2) + Le(1, 2) + Le(1, 2), true,
       [](const sim::Receiver& rx) { return rx.EpochsPerSecond() == 10; }},
      {"CFG-RATE every 300 ms", 0x08, Le(300, 2) + Le(1, 2) + Le(1, 2), false,
       [](const sim::Receiver& rx) { return rx.EpochsPerSecond() == 1; }},
      {"CFG-MSG GSV off on this port", 0x01, std::string("\xF0\x03\x00", 3), true,
       [](const sim::Receiver& rx) { return rx.Rate(sim::kGSV) == 0; }},
      {"CFG-MSG NAV-PVT every 2nd on UART1 of six ports", 0x01,
       std::string("\x01\x07\x00\x02\x00\x05\x00\x00", 8), true,
       [](const sim::Receiver& rx) { return rx.UbxRate(0) == 2; }},
      {"CFG-MSG of a message it lacks", 0x01, std::string("\x01\x99\x01", 3), false,
       [](const sim::Receiver& rx) { return rx.UbxRate(0) == 1; }},
      {"CFG-GNSS BeiDou off", 0x3E,
       std::string("\x00\x20\x20\x01\x03\x04\x10\x00", 8) + Le(0x01010000, 4), true,
       [](const sim::Receiver& rx) { return !rx.SystemOn(sim::System::Beidou); }},
      {"CFG-CFG save", 0x09, Le(0, 4) + Le(0x1F1F, 4) + Le(0, 4) + "\x01", true,
       [](const sim::Receiver&) { return true; }},
      {"a CFG message it does not know", 0x99, "", false,
       [](const sim::Receiver&) { return true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UbxReceiver r(sim::Protocol::Ubx);
    // Exactly one acknowledgement of class 0x06 and this id, either ACK or NAK as the case
    // expects.
    EXPECT_EQ(Acknowledgement(r.Send(0x06, c.id, c.payload), 0x06, c.id), c.ack ? 1 : 0);
    EXPECT_TRUE(c.after(r.rx));
  }
}

TEST(SimUbx, WhatIsSetShowsInTheOutput) {
  UbxReceiver r(sim::Protocol::Both);
  // Six epochs first, so the settings land on a running receiver.
  for (int i = 0; i < 6; ++i) r.Epoch();
  const uint32_t gloEna = 0x10310025;
  const uint32_t ggaUart1 = ubx::MessageOutKey(ubx::kOutputMessages[5], ubx::Port::Uart1);
  // Layer byte 1, carrying two keys at once; one ACK must apply both.
  ASSERT_EQ(Acknowledgement(r.Send(0x06, 0x8A, ValSet(1, {{gloEna, 0}, {ggaUart1, 0}})), 0x06, 0x8A), 1);
  const Heard h = r.Epoch();
  const Ubx* sat = h.Find(0x01, 0x35);
  ASSERT_NE(sat, nullptr);
  // Byte 0 of each 12-byte NAV-SAT block is the system id, and 6 stands for GLONASS.
  for (std::size_t i = 0; i < sat->payload[5]; ++i)
    EXPECT_NE(sat->payload[8 + 12 * i], 6) << "no GLONASS satellite";
  // Characters 1–2 are the talker and 3–5 the sentence type. The check assumes every line has at
  // least six characters.
  for (const auto& line : h.lines) {
    EXPECT_NE(line.substr(3, 3), "GGA") << line;
    EXPECT_NE(line.substr(1, 2), "GL") << line;
  }
}

TEST(SimUbx, PollsAreAnsweredBeforeTheirAcknowledgement) {
  UbxReceiver r(sim::Protocol::Ubx);
  // A CFG-VALGET header of four zero bytes, then the keys in the order their values should come
  // back.
  const std::string keys = std::string(4, '\0') + Le(ubx::key::kRateMeas, 4) +
                           Le(ubx::key::kUart1Baudrate, 4);
  Heard h = r.Send(0x06, 0x8B, keys);
  // The answer comes before the ACK. After the 4-byte header and 4-byte key, the 2-byte rate sits
  // at 8, and the baud rate at 14 = 10 + 4.
  ASSERT_EQ(h.frames.size(), 2u);
  EXPECT_EQ(h.frames[0].id, 0x8B);
  EXPECT_EQ(h.frames[0].payload[0], 1) << "the answer's version";
  EXPECT_EQ(Little(h.frames[0].payload, 8, 2), 1000u);
  EXPECT_EQ(Little(h.frames[0].payload, 14, 4), 9600u);
  EXPECT_EQ(Acknowledgement(h, 0x06, 0x8B), 1);
  // A key it does not have: no answer, a NAK.
  h = r.Send(0x06, 0x8B, std::string(4, '\0') + Le(0x10FF0001, 4));
  // An unknown key brings only the NAK, with no partial answer.
  EXPECT_EQ(h.frames.size(), 1u);
  EXPECT_EQ(Acknowledgement(h, 0x06, 0x8B), 0);

  h = r.Send(0x06, 0x08, "");  // CFG-RATE poll
  ASSERT_EQ(h.frames.size(), 2u);
  EXPECT_EQ(Little(h.frames[0].payload, 0, 2), 1000u);
  // A CFG-PRT poll for port 1. Baud rate is at offset 8 and the output-protocol mask at 14, where
  // 1 means UBX only.
  h = r.Send(0x06, 0x00, "\x01");  // CFG-PRT poll of UART1
  ASSERT_EQ(h.frames.size(), 2u);
  EXPECT_EQ(Little(h.frames[0].payload, 8, 4), 9600u);
  EXPECT_EQ(Little(h.frames[0].payload, 14, 2), 1u) << "UBX out only";
}

TEST(SimUbx, SerialRateChangesAfterTheAcknowledgement) {
  const struct {
    const char* what;
    uint8_t id;
    std::string payload;
  } cases[] = {
      {"CFG-VALSET", 0x8A, ValSet(1, {{ubx::key::kUart1Baudrate, 115200}})},
      {"CFG-PRT", 0x00,
       std::string("\x01\x00\x00\x00", 4) + Le(0x08C0, 4) + Le(115200, 4) + Le(3, 2) + Le(3, 2) +
           std::string(4, '\0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UbxReceiver r(sim::Protocol::Ubx);
    EXPECT_EQ(Acknowledgement(r.Send(0x06, c.id, c.payload), 0x06, c.id), 1);
    // Right after the ACK the rate is still 9600. Two epochs later it has switched.
    EXPECT_EQ(r.rx.Baud(), 9600) << "the acknowledgement goes out at the old rate";
    r.Epoch();
    r.Epoch();
    EXPECT_EQ(r.rx.Baud(), 115200);
  }
  // 14400 is refused with a NAK.
  UbxReceiver r(sim::Protocol::Ubx);
  EXPECT_EQ(Acknowledgement(r.Send(0x06, 0x8A, ValSet(1, {{ubx::key::kUart1Baudrate, 14400}})),
                            0x06, 0x8A),
            0);
}

// At protocol 18 the key-value messages are refused, but CFG-RATE's 200 ms still gives 5 epochs a
// second.
TEST(SimUbx, OlderGenerationsAndOtherSets) {
  // Protocol 18: the legacy messages only.
  UbxReceiver legacy(sim::Protocol::Ubx, 18.0);
  EXPECT_EQ(Acknowledgement(legacy.Send(0x06, 0x8A, ValSet(1, {{ubx::key::kRateMeas, 200}})), 0x06, 0x8A), 0);
  EXPECT_EQ(Acknowledgement(legacy.Send(0x06, 0x8B, std::string(4, '\0') + Le(ubx::key::kRateMeas, 4)), 0x06, 0x8B), 0);
  EXPECT_EQ(Acknowledgement(legacy.Send(0x06, 0x08, Le(200, 2) + Le(1, 2) + Le(1, 2)), 0x06, 0x08), 1);
  EXPECT_EQ(legacy.rx.EpochsPerSecond(), 5);
  // A receiver of another set hears UBX as noise: no answer at all.
  UbxReceiver sirf(sim::Protocol::Ubx, 27.31, sim::CommandSet::Sirf);
  EXPECT_TRUE(sirf.Send(0x0A, 0x04, "").frames.empty());
  EXPECT_TRUE(sirf.Send(0x06, 0x08, Le(200, 2) + Le(1, 2) + Le(1, 2)).frames.empty());
  EXPECT_EQ(sirf.rx.EpochsPerSecond(), 1);
}

}  // namespace
