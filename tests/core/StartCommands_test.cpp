// The reset commands that begin a TTFF cycle, byte for byte, per command
// set and start kind.
#include "receiver/StartCommands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Builds two-digit uppercase hex per byte, joined by single spaces with none before the first, so
// bytes 0xB5, 0x62 give "B5 62", the same form as the expected column; a zero length gives an
// empty string.
std::string Hex(const StartCommand& c) {
  std::string out;
  char byte[4];
  for (int i = 0; i < c.length; ++i) {
    // The first byte uses the format without a leading space; " %02X" writes three characters plus
    // the terminator, which fits the four-char buffer.
    std::snprintf(byte, sizeof byte, i ? " %02X" : "%02X", c.bytes[i]);
    out += byte;
  }
  return out;
}

// Takes exactly length bytes as characters, so the trailing "\r\n" of the text command sets is
// compared along with everything else.
std::string Text(const StartCommand& c) {
  return std::string(reinterpret_cast<const char*>(c.bytes), static_cast<std::size_t>(c.length));
}

TEST(StartCommands, EveryStartKindOfEverySet) {
  struct Case {
    CommandSet set;
    StartKind kind;
    const char* expected;  // hex for the binary and ubx sets, text for the others
  };
  // One row per supported pair; FullCold rows appear only for Mtk and Casic, matching the four
  // sets that the next test expects to refuse it.
  const Case cases[] = {
      {CommandSet::Binary, StartKind::Cold,
       "10 02 12 85 03 01 03 03 03 04 01 D4 07 28 00 08 07 64 00 0D 10 03"},
      {CommandSet::Binary, StartKind::Warm,
       "10 02 12 85 02 01 02 02 02 03 01 D4 07 28 00 08 07 64 00 08 10 03"},
      {CommandSet::Binary, StartKind::Hot,
       "10 02 12 85 01 01 01 01 01 02 01 D4 07 28 00 08 07 64 00 03 10 03"},
      {CommandSet::Nemerix, StartKind::Cold, "$PNMRX111,COLD*40\r\n"},
      {CommandSet::Nemerix, StartKind::Warm, "$PNMRX111,WARM*4D\r\n"},
      {CommandSet::Nemerix, StartKind::Hot, "$PNMRX111,HOT*17\r\n"},
      {CommandSet::Sirf, StartKind::Cold, "$PSRF104,0,0,0,96000,237759,922,12,4*2E\r\n"},
      {CommandSet::Sirf, StartKind::Warm, "$PSRF104,0,0,0,96000,237759,922,12,2*28\r\n"},
      {CommandSet::Sirf, StartKind::Hot, "$PSRF104,0,0,0,96000,237759,922,12,1*2B\r\n"},
      // CFG-RST: navBbrMask (little-endian), resetMode 0x02 (GNSS only), reserved.
      {CommandSet::Ubx, StartKind::Cold, "B5 62 06 04 04 00 FF FF 02 00 0E 61"},
      {CommandSet::Ubx, StartKind::Warm, "B5 62 06 04 04 00 01 00 02 00 11 6C"},
      {CommandSet::Ubx, StartKind::Hot, "B5 62 06 04 04 00 00 00 02 00 10 68"},
      {CommandSet::Mtk, StartKind::Cold, "$PMTK103*30\r\n"},
      {CommandSet::Mtk, StartKind::Warm, "$PMTK102*31\r\n"},
      {CommandSet::Mtk, StartKind::Hot, "$PMTK101*32\r\n"},
      {CommandSet::Mtk, StartKind::FullCold, "$PMTK104*37\r\n"},
      {CommandSet::Casic, StartKind::Cold, "$PCAS10,2*1E\r\n"},
      {CommandSet::Casic, StartKind::Warm, "$PCAS10,1*1D\r\n"},
      {CommandSet::Casic, StartKind::Hot, "$PCAS10,0*1C\r\n"},
      {CommandSet::Casic, StartKind::FullCold, "$PCAS10,3*1F\r\n"},
  };
  for (const Case& c : cases) {
    // Tags any failure inside this iteration with the set and kind names, since every row shares
    // the same assertions.
    SCOPED_TRACE(std::string(CommandSetName(c.set)) + " " + StartKindName(c.kind));
    StartCommand command;
    std::string why;
    // ASSERT rather than EXPECT: a failed build leaves nothing worth comparing, and the reason in
    // why is printed.
    ASSERT_TRUE(BuildStartCommand(c.set, c.kind, command, why)) << why;
    // Must agree with the expected column: hex for Binary and Ubx, raw text for every other set.
    const bool binary = c.set == CommandSet::Binary || c.set == CommandSet::Ubx;
    EXPECT_EQ(binary ? Hex(command) : Text(command), c.expected);
  }
}

// A refused build must report false, clear the output length and name the set in a fixed sentence
// built from CommandSetName.
TEST(StartCommands, ASetWithoutAFullColdStartRefusesItByName) {
  for (CommandSet set : {CommandSet::Binary, CommandSet::Nemerix, CommandSet::Sirf, CommandSet::Ubx}) {
    StartCommand command;
    // A nonzero starting length makes the later check prove the builder clears it rather than
    // leaving it untouched.
    command.length = 5;
    std::string why;
    EXPECT_FALSE(BuildStartCommand(set, StartKind::FullCold, command, why));
    EXPECT_EQ(command.length, 0);
    EXPECT_EQ(why, std::string("the ") + CommandSetName(set) + " command set has no full-cold start");
  }
}

// Every name the name functions produce must parse back to the same value, while close variants
// such as "SiRF", "UBX" and "full cold", the empty string and "factory" are refused.
TEST(StartCommands, NamesParseBackAndUnknownNamesAreRefused) {
  for (CommandSet set : kAllCommandSets) {
    CommandSet parsed{};
    ASSERT_TRUE(ParseCommandSet(CommandSetName(set), parsed));
    EXPECT_EQ(parsed, set);
  }
  for (StartKind kind : kAllStartKinds) {
    StartKind parsed{};
    ASSERT_TRUE(ParseStartKind(StartKindName(kind), parsed));
    EXPECT_EQ(parsed, kind);
  }
  CommandSet set{};
  StartKind kind{};
  EXPECT_FALSE(ParseCommandSet("SiRF", set));
  EXPECT_FALSE(ParseCommandSet("", set));
  EXPECT_FALSE(ParseCommandSet("UBX", set));
  EXPECT_FALSE(ParseStartKind("full cold", kind));
  EXPECT_FALSE(ParseStartKind("factory", kind));
}

}  // namespace
