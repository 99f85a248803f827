// Receiver commands as they reach the receiver's end of a pty: binary
// frames, NemeriX and SiRF sentences, and every combination of sets.
#include "receiver/Commands.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "TestKit.h"
#include "receiver/SentenceArrival.h"
#include "serial/ComPort.h"

namespace {

// Two-digit uppercase hex with single spaces between bytes: {0x10, 0x02} gives "10 02". A buffer
// of 4 holds " %02X" and its NUL.
std::string Hex(const uint8_t* bytes, std::size_t count) {
  std::string out;
  char byte[4];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(byte, sizeof byte, i ? " %02X" : "%02X", bytes[i]);
    out += byte;
  }
  return out;
}

std::string Hex(const std::string& bytes) {
  return Hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Splits what the receiver got into items: a binary frame as hex, a
// sentence as its text before "*" once its checksum and CR LF are checked.
std::vector<std::string> Items(const std::string& bytes) {
  std::vector<std::string> items;
  std::size_t i = 0;
  while (i < bytes.size()) {
    // A binary frame starts with 10 02 and ends at 10 03. A doubled 10 10 is skipped as one unit,
    // so an escaped 0x10 followed by 0x03 is not taken as the end. The min() keeps a cut-off frame
    // within the bytes.
    if (bytes.compare(i, 2, "\x10\x02") == 0) {
      std::size_t end = i + 2;
      while (end + 1 < bytes.size() && bytes.compare(end, 2, "\x10\x03") != 0)
        end += bytes.compare(end, 2, "\x10\x10") == 0 ? 2 : 1;
      end = std::min(end + 2, bytes.size());
      items.push_back(Hex(bytes.substr(i, end - i)));
      i = end;
      continue;
    }
    // A sentence must start with '$' and have '*' before its CR LF, otherwise the rest is reported
    // and scanning stops. The whole sentence up to CR LF must equal what testkit::Sentence builds
    // from the text after '$'.
    const std::size_t crlf = bytes.find("\r\n", i);
    const std::size_t star = bytes.find('*', i);
    if (bytes[i] != '$' || crlf == std::string::npos || star == std::string::npos ||
        star > crlf) {
      ADD_FAILURE() << "not a frame or a sentence at " << i << ": " << bytes.substr(i);
      break;
    }
    const std::string body = bytes.substr(i, star - i);
    // Our own checksum, so that the tests do not lean on the one they check.
    EXPECT_EQ(bytes.substr(i, crlf + 2 - i), testkit::Sentence(body.substr(1))) << body;
    items.push_back(body);
    i = crlf + 2;
  }
  return items;
}

// Opens COM3 on the pty at 4800 before each test. Port is the zero-based index 2.
struct CommandsOverPty : ::testing::Test {
  testkit::PortMap map;
  testkit::PtyPair pty;
  COM_PORT ports;
  static constexpr int Port = 2;  // COM3

  void SetUp() override {
    map.Link(3, pty.SlavePath());
    ASSERT_EQ(ports.Open(Port, 4800), 1);
  }
  // The writes are done when a command function returns.
  std::string Sent() { return pty.Receive(200, 20); }
};

TEST_F(CommandsOverPty, BinaryFramesAsWritten) {
  // Every case uses only the binary set. The expected frames are pinned byte for byte, including
  // doubled 0x10 bytes.
  const EditionFlags binary = BinaryEdition;
  auto messages = [&](MessageFlags f) { SendMessageSetCommand(ports, Port, f, binary); };
  auto reset = [&](unsigned type) { SendResetCommand(ports, Port, type, binary); };
  auto baud = [&](int n) { SendBaudRateCommand(ports, Port, n, binary); };
  struct Case {
    const char* command;
    std::function<void()> send;
    const char* frame;
  } cases[] = {
      {"version query", [&] { SendVersionQuery(ports, Port); }, "10 02 06 B3 00 00 00 B3 10 03"},
      {"baud 0", [&] { baud(0); }, "10 02 06 89 01 00 00 8A 10 03"},
      {"baud 1", [&] { baud(1); }, "10 02 06 89 01 01 00 8B 10 03"},
      {"baud 2", [&] { baud(2); }, "10 02 06 89 01 02 00 8C 10 03"},
      {"baud 9600: low byte", [&] { baud(9600); }, "10 02 06 89 01 80 00 0A 10 03"},
      {"baud 0x110: low byte doubled", [&] { baud(0x110); }, "10 02 06 89 01 10 10 00 9A 10 03"},
      {"messages all", [&] { messages({1, 1, 1, 1, 1, 1}); },
       "10 02 12 8E 3F 01 01 01 01 01 01 01 01 00 00 00 00 00 00 D5 10 03"},
      {"messages GGA GSA GSV RMC", [&] { messages({1, 0, 1, 1, 1, 0}); },
       "10 02 12 8E 1D 01 01 00 01 01 01 00 01 00 00 00 00 00 00 B1 10 03"},
      {"messages RMC only", [&] { messages({0, 0, 0, 0, 1, 0}); },
       "10 02 12 8E 10 10 01 00 00 00 00 01 00 01 00 00 00 00 00 00 A1 10 03"},
      {"messages none", [&] { messages({}); },
       "10 02 12 8E 00 01 00 00 00 00 00 00 01 00 00 00 00 00 00 90 10 03"},
      {"reset 0", [&] { reset(0); },
       "10 02 12 85 00 01 00 0C 0C 01 01 D4 07 28 00 08 07 64 00 16 10 03"},
      {"reset 1", [&] { reset(1); },
       "10 02 12 85 01 01 01 01 01 02 01 D4 07 28 00 08 07 64 00 03 10 03"},
      {"reset 2", [&] { reset(2); },
       "10 02 12 85 02 01 02 02 02 03 01 D4 07 28 00 08 07 64 00 08 10 03"},
      {"reset 3", [&] { reset(3); },
       "10 02 12 85 03 01 03 03 03 04 01 D4 07 28 00 08 07 64 00 0D 10 03"},
      {"reset 4", [&] { reset(4); },
       "10 02 12 85 04 01 04 04 04 05 01 D4 07 28 00 08 07 64 00 12 10 03"},
  };
  for (const auto& c : cases) {
    c.send();
    EXPECT_EQ(Hex(Sent()), c.frame) << c.command;
  }
}

// Each byte equal to 0x10 is written twice, whether it is the length, a payload byte or the
// checksum, but it is counted once in the length.
TEST(BinaryFrame, DoublesEveryDleButCountsItOnce) {
  std::vector<uint8_t> fourteenZeros(14, 0x00);
  std::vector<uint8_t> dleThenZeros(14, 0x00);
  dleThenZeros[0] = 0x10;
  struct Case {
    const char* what;
    std::vector<uint8_t> payload;
    const char* frame;
  } cases[] = {
      {"length byte 0x10", fourteenZeros,
       "10 02 10 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 10 03"},
      {"payload byte 0x10", {0x10, 0x01}, "10 02 04 10 10 01 11 10 03"},
      {"checksum 0x10", {0x08, 0x08}, "10 02 04 08 08 10 10 10 03"},
      {"length, payload and checksum 0x10", dleThenZeros,
       "10 02 10 10 10 10 00 00 00 00 00 00 00 00 00 00 00 00 00 10 10 10 03"},
      {"empty payload", {}, "10 02 02 00 10 03"},
  };
  for (const auto& c : cases) {
    const int n = static_cast<int>(c.payload.size());
    // With every byte doubled, n payload bytes need at most 2n + 8 bytes: two start bytes, two end
    // bytes, and length and checksum at up to two each. Four more 0xEE bytes catch any write past
    // the returned length.
    std::vector<uint8_t> out(2 * n + 8 + 4, 0xEE);
    const int length = BuildBinaryFrame(n, c.payload.data(), out.data());
    EXPECT_EQ(Hex(out.data(), static_cast<std::size_t>(length)), c.frame) << c.what;
    for (std::size_t i = static_cast<std::size_t>(length); i < out.size(); ++i)
      EXPECT_EQ(out[i], 0xEE) << c.what << ": byte " << i << " written past the frame";
  }
}

TEST_F(CommandsOverPty, ResetTypeAboveFourSendsNothingInAnySet) {
  // Reset types above 4, up to UINT_MAX, write nothing even with all three sets on, so the receive
  // comes back empty.
  for (unsigned type : {5u, 6u, 255u, UINT_MAX}) {
    SendResetCommand(ports, Port, type, EditionFlags{1, 1, 1});
    EXPECT_EQ(Hex(pty.Receive(60, 10)), "") << type;
  }
}

// In both sentence sets, types 3 and 4 produce the same cold reset sentence.
TEST_F(CommandsOverPty, ResetSentences) {
  struct Case {
    unsigned type;
    const char* nemerix;
    const char* sirf;
  } cases[] = {
      {0, "$PNMRX111,FACTORY", "$PSRF101,-2686700,-4304200,3851624,96000,4972060,921,12,3"},
      {1, "$PNMRX111,HOT", "$PSRF104,0,0,0,96000,237759,922,12,1"},
      {2, "$PNMRX111,WARM", "$PSRF104,0,0,0,96000,237759,922,12,2"},
      {3, "$PNMRX111,COLD", "$PSRF104,0,0,0,96000,237759,922,12,4"},
      {4, "$PNMRX111,COLD", "$PSRF104,0,0,0,96000,237759,922,12,4"},
  };
  for (const auto& c : cases) {
    SendResetCommand(ports, Port, c.type, NemerixEdition);
    EXPECT_EQ(Items(Sent()), std::vector<std::string>{c.nemerix}) << c.type;
    SendResetCommand(ports, Port, c.type, SirfEdition);
    EXPECT_EQ(Items(Sent()), std::vector<std::string>{c.sirf}) << c.type;
  }
}

TEST_F(CommandsOverPty, BaudRateSentences) {
  struct Case {
    int rate;
    const char* nemerix;
    const char* sirf;
  } cases[] = {
      {4800, "$PNMRX100,0,4800,0", "$PSRF102,4800,8,1,0"},
      {9600, "$PNMRX100,0,9600,0", "$PSRF102,9600,8,1,0"},
      {19200, "$PNMRX100,0,19200,0", "$PSRF102,19200,8,1,0"},
  };
  for (const auto& c : cases) {
    // The rate goes into both sentences exactly as given.
    SendBaudRateCommand(ports, Port, c.rate, NemerixEdition);
    EXPECT_EQ(Items(Sent()), std::vector<std::string>{c.nemerix}) << c.rate;
    SendBaudRateCommand(ports, Port, c.rate, SirfEdition);
    EXPECT_EQ(Items(Sent()), std::vector<std::string>{c.sirf}) << c.rate;
  }
}

TEST_F(CommandsOverPty, OutputSelectionSentences) {
  struct Case {
    const char* what;
    MessageFlags flags;
    const char* choose;
    const char* rates;
    // MessageFlags runs GGA, GLL, GSA, GSV, RMC, VTG. Only a flag equal to 1 counts as chosen, so
    // 2 and -1 are off.
    const char* sirfOn;  // the third field of the six $PSRF103, GGA to VTG
  } cases[] = {
      {"none", {}, "$PNMRX108", "$PNMRX103", "000000"},
      {"all", {1, 1, 1, 1, 1, 1}, "$PNMRX108,GGA,GLL,GSA,GSV,RMC,VTG",
       "$PNMRX103,GGA,1,GLL,1,GSA,1,GSV,1,RMC,1,VTG,1", "111111"},
      {"GGA GSA GSV RMC", {1, 0, 1, 1, 1, 0}, "$PNMRX108,GGA,GSA,GSV,RMC",
       "$PNMRX103,GGA,1,GSA,1,GSV,1,RMC,1", "101110"},
      {"VTG only", {0, 0, 0, 0, 0, 1}, "$PNMRX108,VTG", "$PNMRX103,VTG,1", "000001"},
      {"only 1 counts as chosen", {2, 1, 0, -1, 0, 0}, "$PNMRX108,GLL", "$PNMRX103,GLL,1",
       "010000"},
  };
  for (const auto& c : cases) {
    SendMessageSetCommand(ports, Port, c.flags, NemerixEdition);
    EXPECT_EQ(Items(Sent()), (std::vector<std::string>{c.choose, c.rates})) << c.what;

    std::vector<std::string> sirf;
    // "101110" gives $PSRF103,00,00,01,01 for GGA, then ...,01,00,00,01 for GLL, and so on. One
    // sentence is sent for each of the six messages, whether it is on or not.
    for (int i = 0; i < 6; ++i)
      sirf.push_back("$PSRF103,0" + std::to_string(i) + ",00,0" + c.sirfOn[i] + ",01");
    SendMessageSetCommand(ports, Port, c.flags, SirfEdition);
    EXPECT_EQ(Items(Sent()), sirf) << c.what;
  }
}

// Receivers that check the checksum of their input ignore a wrong one.
TEST_F(CommandsOverPty, SentencesCarryTheirOwnChecksum) {
  SendMessageSetCommand(ports, Port, MessageFlags{1, 0, 0, 0, 0, 0}, SirfEdition);
  // The first $PSRF103 sentence, checksum and CR LF included, is 25 bytes.
  EXPECT_EQ(Sent().substr(0, 25), "$PSRF103,00,00,01,01*25\r\n");
  SendResetCommand(ports, Port, 3, NemerixEdition);
  EXPECT_EQ(Sent(), "$PNMRX111,COLD*40\r\n");
}

// EditionFlags runs binary, NemeriX, SiRF, and the sets are sent in that order. A flag other than
// 1 turns its set off. With no set on, nothing is written.
TEST_F(CommandsOverPty, EveryActiveSetInOrderBinaryNemerixSirf) {
  const std::string coldFrame = "10 02 12 85 03 01 03 03 03 04 01 D4 07 28 00 08 07 64 00 0D 10 03";
  const std::string rmcFrame =
      "10 02 12 8E 10 10 01 00 00 00 00 01 00 01 00 00 00 00 00 00 A1 10 03";
  const MessageFlags rmc{0, 0, 0, 0, 1, 0};
  auto cold = [&](EditionFlags e) { SendResetCommand(ports, Port, 3, e); };
  auto selectRmc = [&](EditionFlags e) { SendMessageSetCommand(ports, Port, rmc, e); };
  auto baud = [&](EditionFlags e) { SendBaudRateCommand(ports, Port, 2, e); };
  std::vector<std::string> sirfRmc;
  // size() is read before each push_back, so the message indexes run 0 to 5.
  for (char on : std::string("000010"))
    sirfRmc.push_back("$PSRF103,0" + std::to_string(sirfRmc.size()) + ",00,0" + on + ",01");
  auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* what;
    std::function<void(EditionFlags)> send;
    EditionFlags edition;
    std::vector<std::string> items;
  } cases[] = {
      {"cold, all three sets", cold, {1, 1, 1},
       {coldFrame, "$PNMRX111,COLD", "$PSRF104,0,0,0,96000,237759,922,12,4"}},
      {"cold, binary and SiRF", cold, {1, 0, 1},
       {coldFrame, "$PSRF104,0,0,0,96000,237759,922,12,4"}},
      {"RMC, NemeriX and SiRF", selectRmc, {0, 1, 1},
       join({"$PNMRX108,RMC", "$PNMRX103,RMC,1"}, sirfRmc)},
      {"RMC, binary and NemeriX", selectRmc, {1, 1, 0},
       {rmcFrame, "$PNMRX108,RMC", "$PNMRX103,RMC,1"}},
      {"baud, all three sets", baud, {1, 1, 1},
       {"10 02 06 89 01 02 00 8C 10 03", "$PNMRX100,0,2,0", "$PSRF102,2,8,1,0"}},
      {"no set", cold, {0, 0, 0}, {}},
      {"a flag other than 1 is off", cold, {2, 0, 0}, {}},
  };
  for (const auto& c : cases) {
    c.send(c.edition);
    // Cases that expect nothing pass 60 as Receive's first argument instead of 200.
    EXPECT_EQ(Items(pty.Receive(c.items.empty() ? 60 : 200, 20)), c.items) << c.what;
  }
}

TEST(SentenceArrival, DollarThenLineFeed) {
  struct Case {
    std::string bytes;
    bool arrived;
  } cases[] = {
      {"", false},
      {"\n\n", false},
      {"$GPGGA,1", false},
      {"\n$GPGGA,1", false},
      {"$GPGGA,1\r\n", true},
      {"$GP\xff\r\n", true},
      {"$A*00$B\n", true},
      {std::string("\0$\0\n", 4), true},
  };
  // Arrival needs a '$' and a later '\n' anywhere in the bytes. A line feed before the '$' does
  // not count, and NUL or non-ASCII bytes between them do not matter.
  for (const auto& c : cases)
    EXPECT_EQ(SentenceArrived(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                              static_cast<uint32_t>(c.bytes.size())),
              c.arrived)
        << Hex(c.bytes);
}

}  // namespace
