#include "receiver/FirmwareText.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>

namespace {

TEST(FirmwareTextHelpers, SubstringTrimPos) {
  EXPECT_EQ(firmware::Pos("abcVersion", "Version"), 4);
  EXPECT_EQ(firmware::Pos("abc", "Version"), 0);
  struct Case {
    long from, count;
    const char* expected;
  } cases[] = {
      {2, 3, "bcd"}, {0, 2, "ab"},  {-5, 1, "a"}, {5, 99, "ef"},
      {7, 1, ""},    {6, 1, "f"},   {3, 0, ""},   {3, -4, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(firmware::Substring("abcdef", c.from, c.count), c.expected)
        << c.from << "," << c.count;
  EXPECT_EQ(firmware::Trim(" \t\x01 v1.0 \r "), "v1.0");
  EXPECT_EQ(firmware::Trim("   "), "");
  EXPECT_EQ(firmware::Trim("\xE9v\xE9"), "\xE9v\xE9");  // high bytes are kept
}

struct DetectCase {
  const char* name;
  EditionFlags edition;
  std::string line;
  int captionLength;
  std::string before;  // version text from an earlier line of the tick
  bool matched;
  const char* prefix;  // nullptr: caption left alone
  std::string version;
};

TEST(FirmwareTextDetect, Table) {
  const EditionFlags both{0, 1, 1};
  const DetectCase cases[] = {
      {"SiRF: text between Version and '*'", SirfEdition, "$PSRFTXTVersion 2.3.2-GSW2.1 *5C", 18,
       "", true, "Firmware Version: ", "2.3.2-GSW2.1"},
      {"SiRF: '*' before Version gives empty text", SirfEdition, "$PSRFTXTV*Version 9", 18,
       "old", true, "Firmware Version: ", ""},
      {"SiRF: caption already long", SirfEdition, "$PSRFTXTVersion 2.3*5C", 20, "", true,
       nullptr, ""},
      {"SiRF: line needs V at position 8", SirfEdition, "$PSRFTXT,Version 2.3*5C", 18, "",
       false, nullptr, ""},
      {"SiRF line in the NemeriX edition", NemerixEdition, "$PSRFTXTVersion 2.3*5C", 18, "",
       false, nullptr, ""},
      {"NemeriX: Clk ends the text", NemerixEdition, "$PNMRX603,Version 1.2.3 Clk 16MHz", 18,
       "", true, "Firewarm Version: ", "1.2.3"},
      {"NemeriX: Welcome ends the text", NemerixEdition, "$PNMRX603,Version 1.2.3, Welcome", 18,
       "", true, "Firewarm Version: ", "1.2.3"},
      {"NemeriX: Clk wins over Welcome", NemerixEdition,
       "$PNMRX603,Version 4.5, Welcome Clk 16", 0, "", true, "Firewarm Version: ",
       "4.5, Welcome"},
      {"NemeriX: no marks keeps the earlier text", NemerixEdition, "$PNMRX603,Version 7.7", 18,
       "EARLIER", true, "Firewarm Version: ", "EARLIER"},
      {"NemeriX: needs '6' at position 6", NemerixEdition, "$PNMRX703,Version 1 Clk", 18, "",
       false, nullptr, ""},
      {"NemeriX line in the SiRF edition", SirfEdition, "$PNMRX603,Version 1 Clk", 18, "",
       false, nullptr, ""},
      {"both editions: the NemeriX line", both, "$PNMRX603,Version 3 Clk", 18, "", true,
       "Firewarm Version: ", "3"},
      {"binary edition matches nothing", BinaryEdition, "$PSRFTXTVersion 2.3*5C", 0, "", false,
       nullptr, ""},
      {"short lines", both, "$PS", 0, "", false, nullptr, ""},
      {"empty line", both, "", 0, "", false, nullptr, ""},
  };
  for (const auto& c : cases) {
    firmware::VersionText version;
    version.length = c.before.copy(version.text, sizeof version.text);
    const auto d = firmware::Detect(c.line, c.edition, c.captionLength, version);
    EXPECT_EQ(d.matched, c.matched) << c.name;
    EXPECT_EQ(d.setCaption, c.prefix != nullptr) << c.name;
    if (c.prefix) {
      EXPECT_STREQ(d.prefix, c.prefix) << c.name;
      EXPECT_EQ(version.View(), c.version) << c.name;
    } else {
      EXPECT_EQ(version.View(), c.before) << c.name;
    }
  }
}

TEST(FirmwareTextDetect, SirfExampleFromTextPositions) {
  // "Version" at text position 9, '*' at text position 30: the version is
  // positions 16 to 29, trimmed.
  std::string line = "$PSRFTXTVersion";
  line += "  GSW3.5.0   ";
  line += " *";
  ASSERT_EQ(line.find('*') + 1, 30u);
  firmware::VersionText version;
  firmware::Detect(line, SirfEdition, 18, version);
  EXPECT_EQ(version.View(), "GSW3.5.0");
}

// Random lines built from the marks the detection looks for, held in an
// allocation exactly as long as the line.
TEST(FirmwareTextDetect, RandomLinesStayWithinTheLine) {
  const char* tokens[] = {"$", "P", "S", "N", "6", "V", "Version", "Welcome", "Clk", "*", " ",
                          "1.0", ","};
  uint32_t seed = 777;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int round = 0; round < 3000; ++round) {
    std::string line = next() % 2 ? "$PSRFTXT" : "$PNMRX6";
    line.resize(next() % (line.size() + 1));
    for (uint32_t n = next() % 12; n > 0; --n) line += tokens[next() % std::size(tokens)];
    auto exact = std::make_unique<char[]>(line.size() + 1);
    line.copy(exact.get(), line.size());
    const std::string_view view(exact.get(), line.size());
    firmware::VersionText version;
    const auto d = firmware::Detect(view, EditionFlags{0, 1, 1}, 0, version);
    if (d.setCaption && version.length > 0) {
      EXPECT_NE(line.find(version.View()), std::string::npos) << line;
    }
  }
}

}  // namespace
