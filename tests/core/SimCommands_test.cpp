// What the simulated receiver makes of the bytes it receives: text lines
// and binary frames, and the commands of its three command sets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestKit.h"
#include "sim/SimBinary.h"
#include "sim/SimCommands.h"

namespace {

using sim::Command;

using testkit::SentenceLine;

TEST(SimCommands, SirfSentences) {
  Command c = sim::ParseSirf(SentenceLine("PSRF103,03,00,00,01"));
  EXPECT_EQ(c.kind, Command::SetRates);
  EXPECT_EQ(c.rates, (std::array<int, 6>{-1, -1, -1, 0, -1, -1}));
  EXPECT_EQ(c.checksum, 1);

  c = sim::ParseSirf(SentenceLine("PSRF103,05,00,02,00"));
  EXPECT_EQ(c.rates[sim::kVTG], 2);
  EXPECT_EQ(c.checksum, 0);
  EXPECT_EQ(c.message, sim::kVTG);

  c = sim::ParseSirf(SentenceLine("PSRF103,04,01,00,01"));
  EXPECT_EQ(c.kind, Command::PollOnce);
  EXPECT_EQ(c.message, sim::kRMC);

  struct Reset {
    std::string body;
    sim::ResetKind kind;
  } resets[] = {
      {"PSRF104,0,0,0,96000,237759,922,12,1", sim::ResetKind::Hot},
      {"PSRF104,0,0,0,96000,237759,922,12,2", sim::ResetKind::Warm},
      {"PSRF104,0,0,0,96000,237759,922,12,4", sim::ResetKind::Cold},
      {"PSRF104,0,0,0,96000,237759,922,12,8", sim::ResetKind::Factory},
      {"PSRF101,-2686700,-4304200,3851624,96000,4972060,921,12,3", sim::ResetKind::Warm},
      {"PSRF101,0,0,0,96000,4972060,921,12,4", sim::ResetKind::Cold},
  };
  for (const auto& r : resets) {
    c = sim::ParseSirf(SentenceLine(r.body));
    EXPECT_EQ(c.kind, Command::Reset) << r.body;
    EXPECT_EQ(c.reset, r.kind) << r.body;
  }

  for (int baud : sim::kBaudRates) {
    c = sim::ParseSirf(SentenceLine("PSRF100,1," + std::to_string(baud) + ",8,1,0"));
    EXPECT_EQ(c.kind, Command::SetBaud);
    EXPECT_EQ(c.baud, baud);
  }
  EXPECT_EQ(sim::ParseSirf(SentenceLine("PSRF102,9600,8,1,0")).kind, Command::OtherPort);
}

TEST(SimCommands, NemerixSentences) {
  Command c = sim::ParseNemerix(SentenceLine("PNMRX108,GGA,GSA,RMC"));
  EXPECT_EQ(c.kind, Command::SetRates);
  EXPECT_EQ(c.rates, (std::array<int, 6>{1, 0, 1, 0, 1, 0}));
  c = sim::ParseNemerix(SentenceLine("PNMRX103,GSV,0,VTG,5"));
  EXPECT_EQ(c.rates, (std::array<int, 6>{-1, -1, -1, 0, -1, 5}));
  c = sim::ParseNemerix(SentenceLine("PNMRX108"));
  EXPECT_EQ(c.rates, (std::array<int, 6>{0, 0, 0, 0, 0, 0}));

  const std::pair<const char*, sim::ResetKind> resets[] = {{"COLD", sim::ResetKind::Cold},
                                                           {"WARM", sim::ResetKind::Warm},
                                                           {"HOT", sim::ResetKind::Hot},
                                                           {"FACTORY", sim::ResetKind::Factory}};
  for (const auto& [word, kind] : resets) {
    c = sim::ParseNemerix(SentenceLine(std::string("PNMRX111,") + word));
    EXPECT_EQ(c.kind, Command::Reset) << word;
    EXPECT_EQ(c.reset, kind) << word;
  }
  c = sim::ParseNemerix(SentenceLine("PNMRX100,0,115200,0"));
  EXPECT_EQ(c.kind, Command::SetBaud);
  EXPECT_EQ(c.baud, 115200);
}

TEST(SimCommands, RefusedTextCommands) {
  const std::string refused[] = {
      "$PSRF103,03,00,00,01*20",          // wrong checksum
      "$PNMRX111,COLD*00",                // wrong checksum
      "$PSRF103,03,00,00,01",             // no checksum
      SentenceLine("PSRF103,09,00,01,01"),      // a message we do not have
      SentenceLine("PSRF103,03,00,300,01"),     // rate beyond a byte
      SentenceLine("PSRF103,03,00,01"),         // a field short
      SentenceLine("PSRF100,1,14400,8,1,0"),    // a rate this receiver lacks
      SentenceLine("PSRF100,0,9600,8,1,0"),     // a protocol switch it does not speak
      SentenceLine("PSRF104,0,0,0,96000,237759,922,12,x"),
      SentenceLine("PNMRX111,LUKEWARM"),
      SentenceLine("PNMRX103,GSV"),             // rate missing
      SentenceLine("GPGGA,1"),
      "", "$", "$*", "$PSRF103*",
  };
  for (const auto& line : refused) {
    EXPECT_EQ(sim::ParseSirf(line).kind, Command::None) << line;
    EXPECT_EQ(sim::ParseNemerix(line).kind, Command::None) << line;
  }
  // Each set obeys its own sentences only.
  EXPECT_EQ(sim::ParseSirf(SentenceLine("PNMRX111,COLD")).kind, Command::None);
  EXPECT_EQ(sim::ParseNemerix(SentenceLine("PSRF103,03,00,00,01")).kind, Command::None);
}

TEST(SimCommands, BinaryPayloads) {
  const uint8_t cold[16] = {0x85, 3, 1, 3, 3, 3, 4, 1, 0xD4, 7, 0x28, 0, 8, 7, 0x64, 0};
  Command c = sim::ParseBinary(cold, sizeof cold);
  EXPECT_EQ(c.kind, Command::Reset);
  EXPECT_EQ(c.reset, sim::ResetKind::Cold);

  const uint8_t rate[4] = {0x89, 1, 2, 0};
  c = sim::ParseBinary(rate, sizeof rate);
  EXPECT_EQ(c.kind, Command::SetBaud);
  EXPECT_EQ(c.baud, 19200);

  const uint8_t select[16] = {0x8E, 0x17, 1, 1, 1, 1, 0, 1, 0, 1};  // GGA GLL GSA RMC
  c = sim::ParseBinary(select, sizeof select);
  EXPECT_EQ(c.kind, Command::SetRates);
  EXPECT_EQ(c.rates, (std::array<int, 6>{1, 1, 1, 0, 1, 0}));

  const uint8_t query[4] = {0xB3, 0, 0, 0};
  EXPECT_EQ(sim::ParseBinary(query, 4).kind, Command::QueryVersion);

  const uint8_t badRate[4] = {0x89, 1, 3, 0};
  const uint8_t badType[16] = {0x85, 5};
  EXPECT_EQ(sim::ParseBinary(badRate, 4).kind, Command::None);
  EXPECT_EQ(sim::ParseBinary(badType, 16).kind, Command::None);
  EXPECT_EQ(sim::ParseBinary(query, 3).kind, Command::None);
}

TEST(SimCommands, MtkAndCasicResets) {
  struct Case {
    Command (*parse)(std::string_view);
    std::string line;
    Command::Kind kind;
    sim::ResetKind reset;
  } cases[] = {
      {sim::ParseMtk, SentenceLine("PMTK101"), Command::Reset, sim::ResetKind::Hot},
      {sim::ParseMtk, SentenceLine("PMTK102"), Command::Reset, sim::ResetKind::Warm},
      {sim::ParseMtk, SentenceLine("PMTK103"), Command::Reset, sim::ResetKind::Cold},
      {sim::ParseMtk, SentenceLine("PMTK104"), Command::Reset, sim::ResetKind::Factory},
      {sim::ParseMtk, "$PMTK103*31", Command::None, {}},  // wrong checksum
      {sim::ParseMtk, SentenceLine("PMTK103,1"), Command::None, {}},
      {sim::ParseMtk, SentenceLine("PMTK105"), Command::None, {}},
      {sim::ParseMtk, SentenceLine("PCAS10,2"), Command::None, {}},
      {sim::ParseCasic, SentenceLine("PCAS10,0"), Command::Reset, sim::ResetKind::Hot},
      {sim::ParseCasic, SentenceLine("PCAS10,1"), Command::Reset, sim::ResetKind::Warm},
      {sim::ParseCasic, SentenceLine("PCAS10,2"), Command::Reset, sim::ResetKind::Cold},
      {sim::ParseCasic, SentenceLine("PCAS10,3"), Command::Reset, sim::ResetKind::Factory},
      {sim::ParseCasic, SentenceLine("PCAS10,4"), Command::None, {}},
      {sim::ParseCasic, SentenceLine("PCAS10,-1"), Command::None, {}},
      {sim::ParseCasic, SentenceLine("PCAS10"), Command::None, {}},
      {sim::ParseCasic, "$PCAS10,2*1F", Command::None, {}},  // wrong checksum
      {sim::ParseCasic, SentenceLine("PMTK103"), Command::None, {}},
  };
  for (const Case& c : cases) {
    const Command got = c.parse(c.line);
    EXPECT_EQ(got.kind, c.kind) << c.line;
    if (c.kind == Command::Reset) {
      EXPECT_EQ(got.reset, c.reset) << c.line;
    }
  }
}

TEST(SimCommands, UbxConfigurationReset) {
  struct Case {
    std::vector<uint8_t> payload;
    Command::Kind kind;
    sim::ResetKind reset;
  } cases[] = {
      {{0xFF, 0xFF, 0x02, 0}, Command::Reset, sim::ResetKind::Cold},
      {{0x01, 0x00, 0x02, 0}, Command::Reset, sim::ResetKind::Warm},
      {{0x00, 0x00, 0x02, 0}, Command::Reset, sim::ResetKind::Hot},
      {{0x00, 0x00, 0x01, 0}, Command::Reset, sim::ResetKind::Hot},   // whole software reset
      {{0x1F, 0x00, 0x00, 0}, Command::Reset, sim::ResetKind::Warm},  // hardware reset, some data
      {{0xFF, 0xFF, 0x08, 0}, Command::None, {}},                     // GNSS stop
      {{0xFF, 0xFF, 0x09, 0}, Command::None, {}},                     // GNSS start
      {{0xFF, 0xFF, 0x02}, Command::None, {}},                        // a byte short
  };
  for (const Case& c : cases) {
    const Command got = sim::ParseUbx(0x06, 0x04, c.payload.data(), c.payload.size());
    EXPECT_EQ(got.kind, c.kind) << testing::PrintToString(c.payload);
    if (c.kind == Command::Reset) {
      EXPECT_EQ(got.reset, c.reset);
    }
  }
  const uint8_t cold[4] = {0xFF, 0xFF, 0x02, 0};
  EXPECT_EQ(sim::ParseUbx(0x06, 0x05, cold, 4).kind, Command::None);
}

struct Collected : sim::InputSplitter::Sink {
  std::vector<std::string> lines;
  std::vector<std::vector<uint8_t>> frames;
  std::vector<std::vector<uint8_t>> ubx;  // class, id, payload
  void TextLine(std::string_view line) override { lines.emplace_back(line); }
  void Frame(const uint8_t* p, std::size_t n) override { frames.emplace_back(p, p + n); }
  void UbxFrame(uint8_t cls, uint8_t id, const uint8_t* p, std::size_t n) override {
    std::vector<uint8_t> f{cls, id};
    f.insert(f.end(), p, p + n);
    ubx.push_back(std::move(f));
  }
};

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

TEST(SimInputSplitter, TextLinesAndFramesInOneStream) {
  // The RMC-only message set of the binary set: its mask 0x10 is doubled.
  const std::string rmcOnly = Bytes({0x10, 0x02, 0x12, 0x8E, 0x10, 0x10, 0x01, 0x00, 0x00, 0x00,
                                     0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                     0xA1, 0x10, 0x03});
  const std::string badSum = Bytes({0x10, 0x02, 0x06, 0xB3, 0, 0, 0, 0xB4, 0x10, 0x03});
  const std::string badLength = Bytes({0x10, 0x02, 0x07, 0xB3, 0, 0, 0, 0xB3, 0x10, 0x03});
  const std::string stream = "junk$PSRF103,03,00,00,01*27\r\n" + rmcOnly + "$cut off $B,2\n" +
                             badSum + badLength + sim::BinaryFrame(std::string("\xB3\0\0\0", 4)) +
                             "\n$C\r\n";
  // Byte by byte and all at once give the same.
  for (std::size_t chunk : {std::size_t{1}, stream.size()}) {
    sim::InputSplitter splitter;
    Collected got;
    for (std::size_t i = 0; i < stream.size(); i += chunk)
      splitter.Feed(reinterpret_cast<const uint8_t*>(stream.data()) + i,
                    std::min(chunk, stream.size() - i), got);
    EXPECT_EQ(got.lines, (std::vector<std::string>{"$PSRF103,03,00,00,01*27", "$B,2", "$C"}));
    ASSERT_EQ(got.frames.size(), 2u);
    EXPECT_EQ(got.frames[0].size(), 16u);
    EXPECT_EQ(got.frames[0][1], 0x10);
    EXPECT_EQ(got.frames[1], (std::vector<uint8_t>{0xB3, 0, 0, 0}));
  }
}

TEST(SimInputSplitter, UbxFramesAmongLines) {
  const std::string reset = sim::UbxFrame(0x06, 0x04, Bytes({0xFF, 0xFF, 0x02, 0x00}));
  std::string badSum = reset;
  badSum.back() = static_cast<char>(badSum.back() ^ 1);
  // A payload longer than the splitter holds, then a line: the frame is
  // dropped whole, the line after it still read.
  const std::string huge = sim::UbxFrame(0x06, 0x8A, std::string(3000, '$'));
  const std::string empty = sim::UbxFrame(0x0A, 0x04, "");
  const std::string stream = "$A*00\r\n\xB5" + reset + badSum + "\xB5\x61$B\r\n" + huge +
                             "$C\r\n" + empty + "$PART" + reset;
  for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, stream.size()}) {
    SCOPED_TRACE(chunk);
    sim::InputSplitter splitter;
    Collected got;
    for (std::size_t i = 0; i < stream.size(); i += chunk)
      splitter.Feed(reinterpret_cast<const uint8_t*>(stream.data()) + i,
                    std::min(chunk, stream.size() - i), got);
    EXPECT_EQ(got.lines, (std::vector<std::string>{"$A*00", "$B", "$C"}));
    EXPECT_EQ(got.ubx, (std::vector<std::vector<uint8_t>>{{0x06, 0x04, 0xFF, 0xFF, 0x02, 0x00},
                                                          {0x0A, 0x04},
                                                          {0x06, 0x04, 0xFF, 0xFF, 0x02, 0x00}}));
    EXPECT_TRUE(got.frames.empty());
  }
}

TEST(SimInputSplitter, OverlongInputIsDroppedAndResetForgetsHalfALine) {
  sim::InputSplitter splitter;
  Collected got;
  const std::string longLine = "$" + std::string(400, 'A') + "\r\n$OK\r\n";
  splitter.Feed(reinterpret_cast<const uint8_t*>(longLine.data()), longLine.size(), got);
  EXPECT_EQ(got.lines, std::vector<std::string>{"$OK"});

  const std::string half = "$HALF";
  splitter.Feed(reinterpret_cast<const uint8_t*>(half.data()), half.size(), got);
  splitter.Reset();
  const std::string rest = ",1\r\n";
  splitter.Feed(reinterpret_cast<const uint8_t*>(rest.data()), rest.size(), got);
  EXPECT_EQ(got.lines, std::vector<std::string>{"$OK"});
}

TEST(SimBinaryReplies, AcknowledgementAndVersionReply) {
  EXPECT_EQ(sim::BinaryAcknowledgement(), Bytes({0x10, 0x02, 0x04, 0x38, 0xB3, 0xEB, 0x10, 0x03}));
  const std::string reply = sim::BinaryVersionReply("BIN-SIM 1.0.2");
  ASSERT_GE(reply.size(), 21u);
  EXPECT_EQ(reply.substr(0, 4), Bytes({0x10, 0x02, 0x15, 0x40}));
  EXPECT_EQ(reply[7], '\0');
  EXPECT_EQ(reply.substr(8, 13), "BIN-SIM 1.0.2");
  EXPECT_EQ(reply.substr(reply.size() - 2), Bytes({0x10, 0x03}));
  // The receiver's own splitter reads it back whole.
  sim::InputSplitter splitter;
  Collected got;
  splitter.Feed(reinterpret_cast<const uint8_t*>(reply.data()), reply.size(), got);
  ASSERT_EQ(got.frames.size(), 1u);
  EXPECT_EQ(got.frames[0].size(), 19u);
}

}  // namespace
