// The epoch clock's one rule: which lines start an epoch, and when the
// receiver's sequence goes on or restarts.
#include "nmea/EpochClock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "TestKit.h"
#include "nmea/Primitives.h"

namespace {

int32_t TimeOf(const std::string& line) {
  nmea::LineScan scan;
  nmea::ScanLine(line.data(), line.size(), scan, line.size());
  return nmea::EpochTimeMs(line.data(), scan);
}

TEST(EpochClock, WhichLinesGiveTheirEpochsTime) {
  std::string wrongChecksum = testkit::SentenceLine("GPGGA,120000.00,,,,,0,00,,,M,,M,,");
  wrongChecksum.back() = wrongChecksum.back() == '0' ? '1' : '0';
  const struct {
    std::string line;
    int32_t ms;
  } cases[] = {
      {testkit::SentenceLine("GPGGA,120000.00,,,,,0,00,,,M,,M,,"), 43'200'000},
      {testkit::SentenceLine("GNRMC,235959.50,V,,,,,,,150305,,"), 86'399'500},
      {testkit::SentenceLine("GLGNS,000001,,,,,NN,00,,,,,"), 1'000},
      {"$GPGGA,120000.00,,,,,0,00,,,M,,M,,", 43'200'000},  // no checksum: not a wrong one
      {wrongChecksum, -1},
      {testkit::SentenceLine("PGRMC,120000.00,A"), -1},  // a maker's own sentence, not RMC
      {testkit::SentenceLine("PXGGA,120000.00,A"), -1},
      {testkit::SentenceLine("GPZDA,120000.00,15,12,2026,,"), -1},
      {testkit::SentenceLine("GPGLL,4807.038,N,01131.000,E,120000.00,A"), -1},
      {testkit::SentenceLine("GPGGA,,,,,,0,00,,,M,,M,,"), -1},
      {testkit::SentenceLine("GPGGA,126000.00,,,,,0,00,,,M,,M,,"), -1},  // no such minute
      {testkit::SentenceLine("GPGGAX,120000.00,,,,,0,00,,,M,,M,,"), -1},
  };
  for (const auto& c : cases) EXPECT_EQ(TimeOf(c.line), c.ms) << c.line;
}

// The time a fix sentence gives its epoch is its field 1 read by the one
// time-of-day rule, whatever the field holds: every hour, minute and second
// around the valid ranges with any decimals, and damaged times.
TEST(EpochClock, EpochTimeIsTheTimeOfDayRule) {
  const auto agree = [](const std::string& field) {
    const std::string line = "$GPRMC," + field + ",A,4807.038,N";
    return TimeOf(line) == nmea::TimeOfDayMs(field);
  };
  for (int h = 0; h <= 25; ++h)
    for (int m = 0; m <= 61; ++m)
      for (int s = 0; s <= 61; ++s)
        for (const char* decimals : {"", ".", ".5", ".57", ".578", ".5789", ".57891"}) {
          char field[32];
          std::snprintf(field, sizeof field, "%02d%02d%02d%s", h, m, s, decimals);
          ASSERT_TRUE(agree(field)) << field;
        }
  std::mt19937 rng(31);
  const std::string bytes = "0123456789.:/ a\x7f";
  for (int i = 0; i < 200000; ++i) {
    std::string field = "235960.999";
    for (int changes = static_cast<int>(rng() % 3); changes > 0; --changes)
      field[rng() % field.size()] = bytes[rng() % bytes.size()];
    field += std::string(rng() % 4, "0123456789"[rng() % 10]);
    field.resize(rng() % (field.size() + 1));
    ASSERT_TRUE(agree(field)) << field;
  }
}

TEST(EpochClock, StepsContinueTheSequenceOrRestartIt) {
  const struct {
    int32_t from, to;
    int64_t step;  // -1: the sequence restarts
  } cases[] = {
      {43'200'000, 43'201'000, 1'000},
      {86'399'500, 500, 1'000},                  // past midnight
      {43'200'000, 43'260'000, 60'000},          // the longest step
      {43'200'000, 43'260'001, -1},              // longer: time set or restart
      {43'201'000, 43'200'000, -1},              // back
      {86'399'000, 60'000, -1},                 // 61 s across midnight
  };
  for (const auto& c : cases) {
    nmea::EpochClock clock;
    ASSERT_TRUE(clock.Time(c.from, 1.0));
    EXPECT_FALSE(clock.Time(c.from, 1.5)) << "the same time is the same epoch";
    ASSERT_TRUE(clock.Time(c.to, 2.0));
    EXPECT_EQ(clock.Current().stepMs, c.step) << c.from << " -> " << c.to;
    EXPECT_EQ(clock.Current().number, 2u);
    EXPECT_EQ(clock.Previous().utcMs, c.from);
    EXPECT_DOUBLE_EQ(clock.Current().startedAt, 2.0);
  }
}

}  // namespace
