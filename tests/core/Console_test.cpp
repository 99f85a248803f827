// The console's model: sources and types of lines and frames, the filter,
// pause (frozen while counting), clear, its bound, and the hex view.
#include "log/Console.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Passes the string's bytes with an explicit length rather than as a C string, so the whole
// std::string reaches AddLine.
void Add(console::Console& c, const std::string& line) { c.AddLine(line.data(), line.size()); }

// A default-constructed Filter is what the other tests use to list every kept entry; the texts
// come back in the order Shown returns them.
std::vector<std::string> Texts(const console::Console& c, const console::Filter& f = {}) {
  std::vector<std::string> texts;
  for (const console::Entry* e : c.Shown(f)) texts.push_back(e->text);
  return texts;
}

// A UBX NAV-PVT-sized frame of class 01 id 07 with a zero payload.
std::vector<uint8_t> UbxFrame() {
  // Bytes 4 and 5 are a little-endian length of 4, matching the four payload bytes that follow;
  // the filter test expects this frame as "[UBX NAV-PVT 4 bytes]".
  std::vector<uint8_t> f = {0xB5, 0x62, 0x01, 0x07, 0x04, 0x00, 'a', 0x00, 0x7F, 'Z'};
  // The checksum covers everything after the two sync bytes; its low byte is appended first, then
  // the high byte.
  const uint16_t ck = frame::Fletcher8(f.data() + 2, f.size() - 2);
  f.push_back(static_cast<uint8_t>(ck & 0xFF));
  f.push_back(static_cast<uint8_t>(ck >> 8));
  return f;
}

TEST(ConsoleModel, SourceAndTypeOfEachKindOfLine) {
  struct Case {
    const char* line;
    const char* source;
    const char* type;
  };
  // A bare "$" or a line opening with '!' yields an empty source and type; lines starting "$P"
  // report source "P" and the rest of the tag as the type.
  const Case cases[] = {
      {"$GNGSV,3,1,10,01,40,083,46*7A", "GN", "GSV"}, {"$GPRMC,,V,,,,,,,,,,N*53", "GP", "RMC"},
      {"$PUBX,00,081350.00*5E", "P", "UBX"},          {"$PSRF103,00,01,00,01*25", "P", "SRF103"},
      {"$GPGGA*56", "GP", "GGA"},                      {"$GP", "GP", ""},
      {"$", "", ""},                                   {"!AIVDM,1,1", "", ""},
      {"$BDGSA,A,3", "BD", "GSA"},
  };
  for (const Case& c : cases) {
    std::string source, type;
    console::Classify(c.line, std::char_traits<char>::length(c.line), source, type);
    EXPECT_EQ(source, c.source) << c.line;
    EXPECT_EQ(type, c.type) << c.line;
  }
}

TEST(ConsoleModel, FilterBySourceTypeAndSearchWithoutRegardToCase) {
  console::Console c;
  for (const char* line : {"$GNGGA,1*00", "$GPGSV,1,1,04,01*00", "$GLGSV,1,1,03,70*00", "$GNRMC,A*00"}) Add(c, line);
  const auto f = UbxFrame();
  // The frame makes five entries in all, which the unfiltered count at the end checks.
  c.AddFrame({frame::Protocol::Ubx, f.data(), f.size()});
  struct Case {
    console::Filter filter;
    std::vector<std::string> shown;
  };
  // Filter fields are source, type and search text: "$GN" still selects GN lines, "70*" is matched
  // literally, and source GN with type GSV matches nothing.
  const Case cases[] = {
      {{"", "gsv", ""}, {"$GPGSV,1,1,04,01*00", "$GLGSV,1,1,03,70*00"}},
      {{"$GN", "", ""}, {"$GNGGA,1*00", "$GNRMC,A*00"}},
      {{"GN", "RMC", ""}, {"$GNRMC,A*00"}},
      {{"", "", "70*"}, {"$GLGSV,1,1,03,70*00"}},
      {{"ubx", "NAV-PVT", ""}, {"[UBX NAV-PVT 4 bytes]"}},
      {{"GN", "GSV", ""}, {}},
  };
  for (const Case& k : cases) EXPECT_EQ(Texts(c, k.filter), k.shown) << k.filter.source << "/" << k.filter.type;
  EXPECT_EQ(Texts(c).size(), 5u);
}

TEST(ConsoleModel, PauseFreezesWhatIsShownWhileEverythingIsCountedAndKept) {
  console::Console c;
  Add(c, "$GPGGA,1*00");
  Add(c, "$GPGGA,2*00");
  c.Pause();
  for (int i = 3; i <= 7; ++i) Add(c, "$GPGGA," + std::to_string(i) + "*00");
  EXPECT_TRUE(c.Paused());
  EXPECT_EQ(Texts(c), (std::vector<std::string>{"$GPGGA,1*00", "$GPGGA,2*00"}));
  EXPECT_EQ(c.Received(), 7u);
  EXPECT_EQ(c.ReceivedWhilePaused(), 5u);
  EXPECT_TRUE(c.Shown({}, 2).empty());  // nothing new to a paused view
  c.Resume();
  EXPECT_EQ(Texts(c).size(), 7u);
  EXPECT_EQ(c.ReceivedWhilePaused(), 0u);
  // Entries are numbered from 1 in arrival order, so after the fifth come the sixth and seventh.
  ASSERT_EQ(c.Shown({}, 5).size(), 2u);  // what came after the fifth
  EXPECT_EQ(c.Shown({}, 5).front()->text, "$GPGGA,6*00");
  ASSERT_NE(c.Find(4), nullptr);
  EXPECT_EQ(c.Find(4)->text, "$GPGGA,4*00");
  // Clear forgets the lines (a paused view too) but the count goes on.
  c.Pause();
  // Clearing while paused also empties the frozen view.
  c.Clear();
  EXPECT_TRUE(Texts(c).empty());
  EXPECT_EQ(c.Find(4), nullptr);
  Add(c, "$GPGGA,8*00");
  c.Resume();
  ASSERT_EQ(Texts(c).size(), 1u);
  // Numbering continues across Clear: the next line is 8, not 1.
  EXPECT_EQ(c.Shown({}).front()->number, 8u);
}

TEST(ConsoleModel, KeepsTheLastCapacityEntries) {
  console::Console c;
  // With 25 lines beyond Capacity, the oldest 25 are dropped and the first kept entry is number
  // 26.
  const std::size_t total = console::Console::Capacity + 25;
  for (std::size_t i = 1; i <= total; ++i) Add(c, "$GPGGA," + std::to_string(i) + "*00");
  const auto shown = c.Shown({});
  ASSERT_EQ(shown.size(), console::Console::Capacity);
  EXPECT_EQ(shown.front()->number, 26u);
  EXPECT_EQ(shown.back()->text, "$GPGGA," + std::to_string(total) + "*00");
  EXPECT_EQ(c.Find(25), nullptr);
  EXPECT_EQ(c.Find(26), shown.front());
}

TEST(ConsoleModel, HexViewOfAFrameSixteenBytesALine) {
  console::Console c;
  std::vector<uint8_t> f = UbxFrame();
  f.resize(6);  // the header alone for the first case
  // Six bytes fill six of the sixteen three-character columns; the other ten are padded with 30
  // spaces so the text column lines up, and unprintable bytes show as '.'.
  EXPECT_EQ(console::HexDump(f.data(), f.size()), "0000  B5 62 01 07 04 00" + std::string(30, ' ') + "  |.b....|\n");
  std::vector<uint8_t> bytes(20);
  // Bytes 0x30 to 0x43 are all printable; twenty of them split into 16 and 4, the second row at
  // offset 0010 with twelve missing columns padded by 36 spaces.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0x30 + i);
  EXPECT_EQ(console::HexDump(bytes.data(), bytes.size()),
            "0000  30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F  |0123456789:;<=>?|\n"
            "0010  40 41 42 43" + std::string(36, ' ') + "  |@ABC|\n");
  EXPECT_EQ(console::HexDump(nullptr, 0), "");
  const auto frame = UbxFrame();
  c.AddFrame({frame::Protocol::Ubx, frame.data(), frame.size()});
  const console::Entry* e = c.Shown({}).front();
  // A frame entry keeps its raw bytes and takes its protocol name as its source.
  EXPECT_TRUE(e->frame);
  EXPECT_EQ(e->bytes, frame);
  EXPECT_EQ(e->source, "UBX");
}

}  // namespace
