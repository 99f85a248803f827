#include "frame/Framer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "ReceivePath.h"
#include "TestKit.h"
#include "nmea/Dispatch.h"

namespace {

using namespace std::string_literals;
using frame::BinaryFrame;
using frame::Protocol;

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

const uint8_t* U8(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Frames built with the checksums under test; KnownFrames pins those to
// frames from real receivers and published check values.
std::string Ubx(uint8_t cls, uint8_t id, const std::string& payload) {
  std::string f = Bytes({0xB5, 0x62, cls, id, static_cast<int>(payload.size() & 0xFF),
                         static_cast<int>(payload.size() >> 8)}) +
                  payload;
  const uint16_t ck = frame::Fletcher8(U8(f) + 2, f.size() - 2);
  return f + Bytes({ck & 0xFF, ck >> 8});
}

std::string Rtcm3(int number, std::size_t payloadLength) {
  std::string payload(payloadLength, '\x11');
  payload[0] = static_cast<char>(number >> 4);
  payload[1] = static_cast<char>((number & 0x0F) << 4);
  std::string f = Bytes({0xD3, static_cast<int>(payloadLength >> 8),
                         static_cast<int>(payloadLength & 0xFF)}) +
                  payload;
  const uint32_t crc = frame::Crc24q(U8(f), f.size());
  return f + Bytes({static_cast<int>(crc >> 16), static_cast<int>((crc >> 8) & 0xFF),
                    static_cast<int>(crc & 0xFF)});
}

std::string Sirf(uint8_t mid, const std::string& rest) {
  const std::string payload = static_cast<char>(mid) + rest;
  unsigned sum = 0;
  for (unsigned char c : payload) sum += c;
  sum &= 0x7FFF;
  return Bytes({0xA0, 0xA2, static_cast<int>(payload.size() >> 8),
                static_cast<int>(payload.size() & 0xFF)}) +
         payload + Bytes({static_cast<int>(sum >> 8), static_cast<int>(sum & 0xFF), 0xB0, 0xB3});
}

// Every event as text; neighbouring noise counts merge, so that the record
// of a stream does not depend on where the framer happened to cut a run.
struct Recorder : frame::FrameSink {
  std::vector<std::string> events;
  std::vector<std::string> frames;  // the frames' bytes
  uint64_t noise = 0, cut = 0, tooLong = 0;

  void Line(const char* line, std::size_t length) override {
    events.push_back("line " + std::string(line, length));
  }
  void Binary(const BinaryFrame& f) override {
    events.push_back(frame::Describe(f));
    frames.emplace_back(reinterpret_cast<const char*>(f.bytes), f.length);
  }
  void Noise(std::size_t count) override {
    noise += count;
    if (!events.empty() && events.back().rfind("noise ", 0) == 0)
      events.back() = "noise " + std::to_string(std::stoull(events.back().substr(6)) + count);
    else
      events.push_back("noise " + std::to_string(count));
  }
  void LineTooLong() override {
    ++tooLong;
    events.push_back("too long");
  }
  void LineCut(std::size_t length) override {
    ++cut;
    events.push_back("cut " + std::to_string(length));
  }
};

// A line buffer of the record's size, as the framer's owner lends it.
struct LineBuffer {
  uint8_t active = 0;
  uint16_t length = 0;
  char buffer[CSatellite::LineCapacity] = {};
  frame::LineState State() { return {active, length, buffer, sizeof buffer}; }
};

// Feeds the stream cut at the given offsets (ascending), then ends it.
std::vector<std::string> FrameAt(const std::string& stream, const std::vector<std::size_t>& cuts,
                                 Recorder* out = nullptr) {
  LineBuffer line;
  frame::Framer framer(line.State());
  Recorder sink;
  std::size_t at = 0;
  for (std::size_t cut : cuts) {
    framer.Feed(U8(stream) + at, cut - at, sink);
    at = cut;
  }
  framer.Feed(U8(stream) + at, stream.size() - at, sink);
  framer.Finish(sink);
  if (out) *out = sink;
  return sink.events;
}

TEST(Frames, KnownFrames) {
  // MON-VER poll and NAV-EOE (ublox-zed-f9r.log), a software-version poll
  // in SiRF binary, an RTCM 3 message 1230 (ublox-zed-f9r.log).
  const std::string monVer = Bytes({0xB5, 0x62, 0x0A, 0x04, 0x00, 0x00, 0x0E, 0x34});
  const std::string eoe = Bytes({0xB5, 0x62, 0x01, 0x61, 0x04, 0x00, 0x50, 0x70, 0xBC, 0x1E, 0x00, 0xED});
  const std::string sirf = Bytes({0xA0, 0xA2, 0x00, 0x02, 0x84, 0x00, 0x00, 0x84, 0xB0, 0xB3});
  const std::string rtcm = Bytes({0xD3, 0x00, 0x0C, 0x4C, 0xE0, 0x29, 0x0F, 0xF1, 0xF3, 0xF1, 0xF3,
                                  0xF1, 0xF3, 0xF1, 0xF3, 0x9C, 0x78, 0x21});
  EXPECT_EQ(FrameAt(monVer + eoe + sirf + rtcm, {}),
            (std::vector<std::string>{"[UBX MON-VER 0 bytes]", "[UBX NAV-EOE 4 bytes]",
                                      "[SiRF 132 2 bytes]", "[RTCM3 1230 12 bytes]"}));
  // The builders above agree with them.
  EXPECT_EQ(Ubx(0x0A, 0x04, ""), monVer);
  EXPECT_EQ(Sirf(0x84, std::string(1, '\0')), sirf);
  // CRC-24Q's published check value.
  const std::string check = "123456789";
  EXPECT_EQ(frame::Crc24q(U8(check), check.size()), 0xCDE703u);
}

TEST(Frames, Describe) {
  struct Case {
    std::string frame;
    const char* text;
  } cases[] = {
      {Ubx(0x01, 0x07, std::string(92, '\x01')), "[UBX NAV-PVT 92 bytes]"},
      {Ubx(0x01, 0x35, std::string(20, '\x01')), "[UBX NAV-SAT 20 bytes]"},
      {Ubx(0x01, 0x03, std::string(16, '\x01')), "[UBX NAV-STATUS 16 bytes]"},
      {Ubx(0x05, 0x01, "\x06\x8A"), "[UBX ACK-ACK 2 bytes]"},
      {Ubx(0x05, 0x00, "\x06\x8A"), "[UBX ACK-NAK 2 bytes]"},
      {Ubx(0x06, 0x8A, "\x00\x01\x00\x00"s), "[UBX CFG-VALSET 4 bytes]"},
      {Ubx(0x28, 0x02, ""), "[UBX HNR-INS 0 bytes]"},  // the table's last entry
      {Ubx(0x01, 0x99, "\x01"), "[UBX 0x01 0x99 1 bytes]"},
      {Ubx(0xFF, 0x00, ""), "[UBX 0xFF 0x00 0 bytes]"},
      {Rtcm3(1077, 230), "[RTCM3 1077 230 bytes]"},
      {Rtcm3(4095, 1023), "[RTCM3 4095 1023 bytes]"},
      {Rtcm3(0, 0), "[RTCM3 0 bytes]"},
      {Sirf(41, std::string(90, '\x01')), "[SiRF 41 91 bytes]"},
  };
  for (const auto& c : cases) EXPECT_EQ(FrameAt(c.frame, {}), std::vector<std::string>{c.text}) << c.text;
}

const std::string& Gga() {
  static const std::string s = testkit::Sentence("GPGGA,030719.000,3747.0873,S,17518.8938,E,1,08,1.1,59.9,M,23.7,M,,0000");
  return s;
}
const std::string& Rmc() {
  static const std::string s = testkit::Sentence("GPRMC,030719.000,A,3747.0873,S,17518.8938,E,0.69,181.39,311214,,,A");
  return s;
}
std::string LineOf(const std::string& sentence) { return "line " + sentence.substr(0, sentence.size() - 2); }

// A UBX frame whose payload reads like NMEA: the frame, not a line.
const std::string& UbxWithText() {
  static const std::string s = Ubx(0x02, 0x13, "\n$GPTXT,not a line\r\n");
  return s;
}

struct Stream {
  const char* name;
  std::string bytes;
  std::vector<std::string> events;
};

std::vector<Stream> MixedStreams() {
  const std::string pvt = Ubx(0x01, 0x07, std::string(92, '\x07'));
  const std::string rtcm = Rtcm3(1077, 230);
  const std::string sirf = Sirf(41, std::string(90, '\x05'));
  return {
      {"NMEA, UBX, RTCM 3, SiRF binary and noise",
       "\xB5\x01junk"s + Gga() + pvt + Rmc() + rtcm + sirf + "\r\n" + UbxWithText() + Gga(),
       {"noise 6", LineOf(Gga()), "[UBX NAV-PVT 92 bytes]", LineOf(Rmc()), "[RTCM3 1077 230 bytes]",
        "[SiRF 41 91 bytes]", "noise 2", "[UBX RXM-SFRBX 20 bytes]", LineOf(Gga())}},
      {"frames back to back", pvt + rtcm + sirf + pvt,
       {"[UBX NAV-PVT 92 bytes]", "[RTCM3 1077 230 bytes]", "[SiRF 41 91 bytes]",
        "[UBX NAV-PVT 92 bytes]"}},
      {"sync bytes inside a line are line data",
       "$GPTXT,\xB5\x62\xD3\x00\xA0\xA2\r\n"s + rtcm,
       {"line $GPTXT,\xB5\x62\xD3\x00\xA0\xA2"s, "[RTCM3 1077 230 bytes]"}},
      {"sync bytes that start nothing",
       "\xB5\xB5\x62\x01\x07\xFF\xFF\xD3\xFF\xA0\xA0\xA2\xFF" + Gga(),
       {"noise 13", LineOf(Gga())}},
      {"a line cut by the next '$'", "$GPGGA,12" + Rmc(),
       {"cut 9", LineOf(Rmc())}},
      {"the stream ends inside a frame", Gga() + pvt.substr(0, 50),
       {LineOf(Gga()), "noise 50"}},
      {"the stream ends inside a frame that holds a line's start",
       Gga() + UbxWithText().substr(0, 12),
       {LineOf(Gga()), "noise 7"}},  // "$GPTX" stays the line in progress
  };
}

// Every stream gives its events whole, byte by byte, and cut at each single
// point.
TEST(Framer, MixedStreamsAtEverySplitPoint) {
  for (const Stream& s : MixedStreams()) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(FrameAt(s.bytes, {}), s.events);
    std::vector<std::size_t> everyByte;
    for (std::size_t k = 1; k < s.bytes.size(); ++k) everyByte.push_back(k);
    EXPECT_EQ(FrameAt(s.bytes, everyByte), s.events);
    for (std::size_t k = 1; k < s.bytes.size(); ++k) ASSERT_EQ(FrameAt(s.bytes, {k}), s.events) << "cut at " << k;
  }
}

TEST(Framer, MixedStreamsAtEveryPairOfSplitPoints) {
  const Stream s = MixedStreams()[0];
  for (std::size_t a = 1; a < s.bytes.size(); a += 3)
    for (std::size_t b = a + 1; b < s.bytes.size(); b += 5)
      ASSERT_EQ(FrameAt(s.bytes, {a, b}), s.events) << "cut at " << a << " and " << b;
}

// A damaged frame is noise and whatever followed it is kept, even when the
// damage made the frame claim the bytes that follow.
TEST(Framer, DamagedFramesResynchronise) {
  const std::string pvt = Ubx(0x01, 0x07, std::string(92, '\x07'));
  const std::string rtcm = Rtcm3(1005, 19);
  const std::string sirf = Sirf(2, std::string(40, '\x03'));
  const std::string after = Gga() + rtcm + Ubx(0x05, 0x01, "\x06\x8A");
  const std::vector<std::string> afterEvents = {LineOf(Gga()), "[RTCM3 1005 19 bytes]", "[UBX ACK-ACK 2 bytes]"};
  struct Case {
    const char* name;
    std::string damaged;
  } cases[] = {
      {"UBX CK_A", [&] { auto f = pvt; f[f.size() - 2] ^= 1; return f; }()},
      {"UBX CK_B", [&] { auto f = pvt; f[f.size() - 1] ^= 0x40; return f; }()},
      {"UBX payload", [&] { auto f = pvt; f[50] = 0x08; return f; }()},
      {"UBX length longer, swallowing what follows", [&] { auto f = pvt; f[4] = static_cast<char>(92 + 60); return f; }()},
      {"UBX length shorter", [&] { auto f = pvt; f[4] = 20; return f; }()},
      {"UBX claiming 65,535 bytes", [&] { auto f = pvt; f[4] = f[5] = '\xFF'; return f; }()},
      {"UBX class changed", [&] { auto f = pvt; f[2] = 0x02; return f; }()},
      {"RTCM 3 CRC", [&] { auto f = rtcm; f.back() ^= 0x80; return f; }()},
      {"RTCM 3 reserved bits", [&] { auto f = rtcm; f[1] = 0x04; return f; }()},
      {"RTCM 3 length longer", [&] { auto f = rtcm; f[2] = 40; return f; }()},
      {"RTCM 3 length at its cap", [&] { auto f = rtcm; f[1] = 0x03; f[2] = '\xFF'; return f; }()},
      {"SiRF checksum", [&] { auto f = sirf; f[f.size() - 3] ^= 1; return f; }()},
      {"SiRF end bytes", [&] { auto f = sirf; f[f.size() - 1] = '\xB4'; return f; }()},
      {"SiRF length longer", [&] { auto f = sirf; f[3] = 60; return f; }()},
      {"SiRF claiming 32,767 bytes", [&] { auto f = sirf; f[2] = 0x7F; f[3] = '\xFF'; return f; }()},
      {"SiRF length's top bit", [&] { auto f = sirf; f[2] = '\x80'; return f; }()},
      {"truncated UBX", pvt.substr(0, 40)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> expected = {"noise " + std::to_string(c.damaged.size())};
    expected.insert(expected.end(), afterEvents.begin(), afterEvents.end());
    const std::string stream = c.damaged + after;
    EXPECT_EQ(FrameAt(stream, {}), expected);
    for (std::size_t k = 1; k < stream.size(); k += 7) ASSERT_EQ(FrameAt(stream, {k}), expected) << "cut at " << k;
  }
}

TEST(Framer, AFrameInsideADamagedOneIsKept) {
  // The outer frame claims the inner one and fails its checksum.
  const std::string inner = Ubx(0x01, 0x03, std::string(16, '\x02'));
  std::string outer = Ubx(0x01, 0x07, std::string(10, '\x01') + inner + std::string(10, '\x01'));
  outer[outer.size() - 1] ^= 1;
  EXPECT_EQ(FrameAt(outer + Gga(), {}),
            (std::vector<std::string>{"noise 16", "[UBX NAV-STATUS 16 bytes]", "noise 12", LineOf(Gga())}));
}

TEST(Framer, AnAbsurdLengthHoldsNothing) {
  LineBuffer line;
  frame::Framer framer(line.State());
  Recorder sink;
  const std::string claim = Bytes({0xB5, 0x62, 0x01, 0x07, 0xFF, 0xFF});
  framer.Feed(U8(claim), claim.size(), sink);
  EXPECT_EQ(framer.Pending(), 0u);
  EXPECT_EQ(sink.noise, 6u);
  // A length within the cap is held until its checksum, and no longer.
  const std::string pvt = Ubx(0x01, 0x07, std::string(92, '\x07'));
  framer.Feed(U8(pvt), 50, sink);
  EXPECT_EQ(framer.Pending(), 50u);
  framer.Feed(U8(pvt) + 50, pvt.size() - 50, sink);
  EXPECT_EQ(framer.Pending(), 0u);
  EXPECT_EQ(sink.frames, std::vector<std::string>{pvt});
}

// The largest frames each protocol allows pass; one byte more is noise.
TEST(Framer, LengthCaps) {
  const std::string ubx = Ubx(0x02, 0x15, std::string(frame::kUbxMaxPayload, '\x01'));
  const std::string ubxOver = Ubx(0x02, 0x15, std::string(frame::kUbxMaxPayload + 1, '\x01'));
  const std::string sirf = Sirf(4, std::string(frame::kSirfMaxPayload - 1, '\x01'));
  const std::string sirfOver = Sirf(4, std::string(frame::kSirfMaxPayload, '\x01'));
  EXPECT_EQ(FrameAt(ubx + sirf, {}),
            (std::vector<std::string>{"[UBX RXM-RAWX 8192 bytes]", "[SiRF 4 1023 bytes]"}));
  EXPECT_EQ(FrameAt(ubxOver + Gga(), {}),
            (std::vector<std::string>{"noise " + std::to_string(ubxOver.size()), LineOf(Gga())}));
  EXPECT_EQ(FrameAt(sirfOver + Gga(), {}),
            (std::vector<std::string>{"noise " + std::to_string(sirfOver.size()), LineOf(Gga())}));
}

// A line that lies whole in one read is handed over where it lies, one cut
// by a read's end is gathered in the line buffer: both give the same line,
// with the same line state during the call and a zero buffer after it, up
// to the buffer's size and one byte past it.
TEST(Framer, LinesInPlaceAndGatheredAlike) {
  struct StateSink : Recorder {
    const LineBuffer* line = nullptr;
    void Line(const char* text, std::size_t length) override {
      Recorder::Line(text, length);
      events.back() += " | active " + std::to_string(line->active) + " length " + std::to_string(line->length);
    }
    void LineDone() override {
      const bool zero = std::all_of(std::begin(line->buffer), std::end(line->buffer), [](char c) { return c == 0; });
      events.push_back(line->active == 0 && line->length == 0 && zero ? "reset" : "not reset");
    }
  };
  const auto run = [](const std::string& stream, std::size_t chunk) {
    LineBuffer line;
    frame::Framer framer(line.State());
    StateSink sink;
    sink.line = &line;
    for (std::size_t at = 0; at < stream.size(); at += chunk)
      framer.Feed(U8(stream) + at, std::min(chunk, stream.size() - at), sink);
    framer.Finish(sink);
    return sink.events;
  };
  const std::size_t capacity = CSatellite::LineCapacity;
  // Bytes stored from '$' to the line feed (the line feed not counted).
  const struct {
    std::size_t stored;
    bool kept;
  } cases[] = {{1, true}, {2, true}, {capacity - 1, true}, {capacity, true}, {capacity + 1, false}};
  for (const auto& c : cases) {
    const std::string line = "$" + std::string(c.stored - 1, 'x');
    const std::string stream = "$GPGGA,12" + line + "\n" + Gga();
    const auto whole = run(stream, stream.size());
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(whole.at(0), "cut 9");
    if (c.kept) {
      EXPECT_EQ(whole.at(1), "line " + line.substr(0, c.stored - 1) + " | active 1 length " +
                                 std::to_string(c.stored - 1));
      EXPECT_EQ(whole.at(2), "reset");
    } else {
      EXPECT_EQ(whole.at(1), "noise " + std::to_string(capacity + 1));
      EXPECT_EQ(whole.at(2), "too long");
    }
    for (const std::size_t chunk : {1, 7, 100}) EXPECT_EQ(run(stream, chunk), whole) << "read size " << chunk;
  }
}

// The searches for a line's end and for what may start a line or frame
// look at blocks of bytes at once, but a read of one byte at a time only
// ever sees one: every byte that matters, at every place in a block, inside
// and outside a line, gives the same events both ways.
TEST(Framer, BlockSearchesFindEveryByteAtEveryPlace) {
  const std::string markers[] = {"\n", "$", Ubx(0x01, 0x20, "abcdefghijklmnop"), Rtcm3(1005, 19),
                                 Sirf(4, "abc")};
  const std::string openings[] = {"", "$GPTXT,"};  // outside a line, inside one
  for (const std::string& opening : openings) {
    for (const std::string& marker : markers) {
      for (std::size_t at = 0; at < 40; ++at) {
        const std::string stream =
            opening + std::string(at, 'x') + marker + std::string(40 - at, 'y') + "\r\n" + Gga();
        std::vector<std::size_t> everyByte;
        for (std::size_t k = 1; k < stream.size(); ++k) everyByte.push_back(k);
        EXPECT_EQ(FrameAt(stream, {}), FrameAt(stream, everyByte))
            << "opening \"" << opening << "\", byte " << int(uint8_t(marker[0])) << " at " << at;
      }
    }
  }
}

// Noise, cut lines and lines too long are counted the same whatever the
// read size: every byte of a line too long is noise.
TEST(Framer, CountsDoNotDependOnReadSize) {
  const std::string longLine = "$GPGGA," + std::string(3000, 'x') + "\xB5\x62" + std::string(100, 'y') + "\r\n";
  const std::string stream = "ab" + longLine + "$GPGSV,1,1" + Gga() + "\n\n" + longLine.substr(0, 1500) + Rmc();
  const std::vector<std::string> expected = {
      "noise 1027", "too long", "noise " + std::to_string(longLine.size() - 1025), "cut 10",
      LineOf(Gga()), "noise 1027", "too long", "noise 475", LineOf(Rmc())};
  for (std::size_t chunk : {1, 7, 100, 1000, 4096}) {
    std::vector<std::size_t> cuts;
    for (std::size_t k = chunk; k < stream.size(); k += chunk) cuts.push_back(k);
    Recorder r;
    const auto events = FrameAt(stream, cuts, &r);
    EXPECT_EQ(r.noise, 2 + longLine.size() + 2 + 1500) << chunk;
    EXPECT_EQ(r.tooLong, 2u) << chunk;
    EXPECT_EQ(r.cut, 1u) << chunk;
    EXPECT_EQ(events, expected) << chunk;
  }
}

// At the end of the input, the bytes a frame held are read again: a line
// they start stays in progress, as the record's line assembly leaves it.
TEST(Framer, FinishReadsTheHeldBytesAgain) {
  LineBuffer line;
  frame::Framer framer(line.State());
  Recorder sink;
  const std::string held = UbxWithText().substr(0, 12);
  framer.Feed(U8(held), held.size(), sink);
  EXPECT_EQ(framer.Pending(), 12u);
  EXPECT_EQ(line.active, 0);
  framer.Finish(sink);
  EXPECT_EQ(framer.Pending(), 0u);
  EXPECT_EQ(line.active, 1);
  EXPECT_EQ(std::string(line.buffer, line.length), "$GPTX");
  framer.Feed(U8(Rmc()) + 6, Rmc().size() - 6, sink);
  EXPECT_EQ(sink.events.back(), "line $GPTX" + Rmc().substr(6, Rmc().size() - 8));
}

// ---- The record's line assembly, unchanged --------------------------------

using testkit::ZeroedRecord;

// The record's NMEA line assembly as it always was, one byte at a time:
// from '$' to line feed, the character before the line feed dropped, a
// line overflowing the buffer dropped, a new '$' starting over. Each line
// with its dispatch, as "line -> dispatch"; starts (if given) gets the
// offset of each line's '$'.
std::vector<std::string> ReferenceAssembly(CSatellite& sat, const std::string& bytes,
                                           std::vector<std::size_t>* starts = nullptr) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  const auto reset = [&] {
    sat.lineActive = 0;
    sat.lineLength = 0;
    std::memset(sat.lineBuf, 0, sizeof sat.lineBuf);
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '$') {
      reset();
      sat.lineActive = 1;
      start = i;
    }
    if (sat.lineActive == 0) continue;
    if (c == '\n') {
      sat.lineBuf[--sat.lineLength] = 0;
      lines.emplace_back(sat.lineBuf, sat.lineLength);
      if (starts) starts->push_back(start);
      const nmea::Dispatch d = nmea::DispatchLine(sat, sat.lineBuf, sat.lineLength);
      lines.back() += " -> " + std::to_string(static_cast<int>(d));
      reset();
    } else if (sat.lineLength == CSatellite::LineCapacity) {
      reset();
    } else {
      sat.lineBuf[sat.lineLength++] = c;
    }
  }
  return lines;
}

// The session's lines with their dispatch, as ReferenceAssembly gives them;
// the record's line state must be reset before LineDispatched.
struct SessionLines : testkit::ReceivePath {
  explicit SessionLines(CSatellite& sat) : ReceivePath(sat), sat_(sat) {}
  void LineDispatched(nmea::Dispatch d) override {
    lines.back() += " -> " + std::to_string(static_cast<int>(d));
    if (sat_.lineActive != 0 || sat_.lineLength != 0 || sat_.lineBuf[0] != 0) lines.back() += " not reset";
  }
  CSatellite& sat_;
};

std::vector<std::string> Captures() {
  std::vector<std::string> files = {std::string(FIXORA_TEST_DATA) + "/replay-epoch.nmea"};
  for (const auto& e : std::filesystem::directory_iterator(FIXORA_CORPUS_DIR))
    if (e.path().extension() == ".log") files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// The capture without the frames the framer found in it; spans (if given)
// gets where each frame began and ended.
std::string WithoutFrames(const std::string& capture, const std::vector<std::string>& frames,
                          std::vector<std::pair<std::size_t, std::size_t>>* spans = nullptr) {
  std::string rest;
  std::size_t at = 0;
  for (const std::string& f : frames) {
    const std::size_t found = capture.find(f, at);
    if (found == std::string::npos) ADD_FAILURE() << "a frame that is not in the capture";
    if (found == std::string::npos) break;
    rest.append(capture, at, found - at);
    at = found + f.size();
    if (spans) spans->emplace_back(found, at);
  }
  return rest.append(capture, at);
}

// On every capture and at every read size, the receive path's lines, their
// dispatch and the record are those of the record's own line assembly on
// the same bytes less the binary frames; only two captures hold frames.
TEST(Framer, RecordUnchangedOnEveryCapture) {
  const std::map<std::string, std::vector<int>> framesIn = {
      {"ublox-zed-f9r.log", {277, 224, 0}},  // UBX, RTCM 3, SiRF binary
      {"bu303b-nofix.log", {0, 0, 43}},
  };
  for (const std::string& file : Captures()) {
    SCOPED_TRACE(file);
    const std::string capture = testkit::ReadFile(file);
    ASSERT_FALSE(capture.empty());
    std::vector<std::string> firstFrames;
    for (std::size_t chunk : {1, 7, 100, 4096}) {
      SCOPED_TRACE(chunk);
      ZeroedRecord viaSession;
      SessionLines framed(viaSession.sat);
      framed.Feed(capture, chunk);
      framed.Finish();

      const std::string rest = WithoutFrames(capture, framed.frames);
      int perProtocol[3] = {};
      for (const std::string& f : framed.frames) ++perProtocol[f[0] == '\xB5' ? 0 : f[0] == '\xD3' ? 1 : 2];
      const std::string name = std::filesystem::path(file).filename().string();
      const auto known = framesIn.find(name);
      const std::vector<int> expected = known == framesIn.end() ? std::vector<int>{0, 0, 0} : known->second;
      EXPECT_EQ(std::vector<int>(perProtocol, perProtocol + 3), expected);

      ZeroedRecord viaAssembly;
      EXPECT_EQ(framed.lines, ReferenceAssembly(viaAssembly.sat, rest));
      EXPECT_TRUE(viaSession == viaAssembly);
      if (firstFrames.empty()) firstFrames = framed.frames;
      EXPECT_EQ(framed.frames, firstFrames);
    }
  }
}

// The old assembly on the whole stream took a '$' inside a binary frame for
// the start of a line: those lines, and only those, are gone.
TEST(Framer, LinesFromInsideFramesAreGone) {
  const std::string capture = testkit::ReadFile(std::string(FIXORA_CORPUS_DIR) + "/ublox-zed-f9r.log");
  ZeroedRecord viaSession;
  SessionLines framed(viaSession.sat);
  framed.Feed(capture, 4096);
  framed.Finish();
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  WithoutFrames(capture, framed.frames, &spans);

  ZeroedRecord viaAssembly;
  std::vector<std::size_t> starts;
  const std::vector<std::string> old = ReferenceAssembly(viaAssembly.sat, capture, &starts);
  std::vector<std::string> outsideFrames;
  std::size_t inside = 0;
  for (std::size_t k = 0; k < old.size(); ++k) {
    const bool inFrame = std::any_of(spans.begin(), spans.end(), [&](const auto& span) {
      return starts[k] >= span.first && starts[k] < span.second;
    });
    if (inFrame) {
      ++inside;
      const bool address = old[k].size() >= 6 && std::all_of(old[k].begin() + 1, old[k].begin() + 6, [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0;
      });
      EXPECT_FALSE(address) << "an NMEA address inside a frame: " << old[k];
    } else {
      outsideFrames.push_back(old[k]);
    }
  }
  EXPECT_EQ(old.size(), 1028u);  // fixora-replay's "lines" before the framer
  EXPECT_EQ(inside, 157u);
  EXPECT_EQ(framed.lines, outsideFrames);
  EXPECT_TRUE(viaSession == viaAssembly);
}

}  // namespace
