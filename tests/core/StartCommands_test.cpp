// The reset commands that begin a TTFF cycle, byte for byte, per command
// set and start kind.
#include "receiver/StartCommands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string Hex(const StartCommand& c) {
  std::string out;
  char byte[4];
  for (int i = 0; i < c.length; ++i) {
    std::snprintf(byte, sizeof byte, i ? " %02X" : "%02X", c.bytes[i]);
    out += byte;
  }
  return out;
}

std::string Text(const StartCommand& c) {
  return std::string(reinterpret_cast<const char*>(c.bytes), static_cast<std::size_t>(c.length));
}

TEST(StartCommands, EveryStartKindOfEverySet) {
  struct Case {
    CommandSet set;
    StartKind kind;
    const char* expected;  // hex for the binary set, text for the others
  };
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(CommandSetName(c.set)) + " " + StartKindName(c.kind));
    StartCommand command;
    std::string why;
    ASSERT_TRUE(BuildStartCommand(c.set, c.kind, command, why)) << why;
    EXPECT_EQ(c.set == CommandSet::Binary ? Hex(command) : Text(command), c.expected);
  }
}

TEST(StartCommands, NamesParseBackAndUnknownNamesAreRefused) {
  for (CommandSet set : {CommandSet::Binary, CommandSet::Nemerix, CommandSet::Sirf}) {
    CommandSet parsed{};
    ASSERT_TRUE(ParseCommandSet(CommandSetName(set), parsed));
    EXPECT_EQ(parsed, set);
  }
  for (StartKind kind : {StartKind::Cold, StartKind::Warm, StartKind::Hot}) {
    StartKind parsed{};
    ASSERT_TRUE(ParseStartKind(StartKindName(kind), parsed));
    EXPECT_EQ(parsed, kind);
  }
  CommandSet set{};
  StartKind kind{};
  EXPECT_FALSE(ParseCommandSet("SiRF", set));
  EXPECT_FALSE(ParseCommandSet("", set));
  EXPECT_FALSE(ParseStartKind("factory", kind));
}

}  // namespace
