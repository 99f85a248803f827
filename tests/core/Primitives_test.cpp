#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "nmea/Primitives.h"

namespace {

TEST(Primitives, DigitsAndHexDigits) {
  struct Case {
    char c;
    bool digit;
    int hex;
  };
  const Case cases[] = {
      {'0', true, 0},   {'9', true, 9},    {'a', false, 10}, {'f', false, 15}, {'A', false, 10},
      {'F', false, 15}, {'g', false, -1},  {'G', false, -1}, {'/', false, -1}, {':', false, -1},
      {'@', false, -1}, {'`', false, -1},  {' ', false, -1}, {'\0', false, -1}, {'*', false, -1},
      {static_cast<char>(0xB0), false, -1}, {static_cast<char>(0xE1), false, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nmea::IsDigit(c.c), c.digit) << int(c.c);
    EXPECT_EQ(nmea::HexValue(c.c), c.hex) << int(c.c);
  }
}

TEST(Primitives, HexPairsAndTwoDigits) {
  struct Case {
    const char* text;
    int hex;
    int decimal;
  };
  const Case cases[] = {
      {"00", 0, 0},    {"7F", 127, -1}, {"7f", 127, -1}, {"fF", 255, -1}, {"99", 153, 99},
      {"10", 16, 10},  {"0a", 10, -1},  {"a0", 160, -1}, {"G0", -1, -1},  {"0G", -1, -1},
      {"*1", -1, -1},  {" 1", -1, -1},  {"1\r", -1, -1}, {"\0\0", -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nmea::HexPair(c.text), c.hex) << c.text;
    EXPECT_EQ(nmea::TwoDigits(c.text), c.decimal) << c.text;
  }
}

TEST(Primitives, TimeOfDay) {
  struct Case {
    const char* field;
    int32_t ms;
  };
  const Case cases[] = {
      {"000000", 0},
      {"235959.99", 86'399'990},
      {"235960", 86'400'000},  // a leap second
      {"120000.5", 43'200'500},
      {"120000.1234", 43'200'123},  // decimals past the third add nothing
      {"120000.", 43'200'000},
      {"030721.000", 11'241'000},
      {"240000", -1},    {"126000", -1}, {"120061", -1},    {"12000", -1},
      {"", -1},          {"120000,", -1}, {"1200a0", -1},   {"120000.5x", -1},
      {"120000x", -1},   {" 120000", -1}, {"-12000", -1},   {"12:00:00", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nmea::TimeOfDayMs(c.field, std::strlen(c.field)), c.ms) << c.field;
    EXPECT_EQ(nmea::TimeOfDayMs(std::string_view(c.field)), c.ms) << c.field;
  }
  const char longer[] = "1200001";
  EXPECT_EQ(nmea::TimeOfDayMs(longer, 6), 43'200'000) << "reads only the field's length";
}

TEST(Primitives, CalendarDates) {
  struct Case {
    int year, month, day;
    bool date;
  };
  const Case cases[] = {
      {2024, 2, 29, true},  {2023, 2, 29, false}, {2000, 2, 29, true}, {1900, 2, 29, false},
      {2100, 2, 28, true},  {2026, 1, 31, true},  {2026, 4, 31, false}, {2026, 4, 30, true},
      {2026, 12, 31, true}, {2026, 13, 1, false}, {2026, 0, 1, false}, {2026, 6, 0, false},
      {99, 99, 99, false},  {2026, 11, 31, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(nmea::IsCalendarDate(c.year, c.month, c.day), c.date) << c.year << "/" << c.month << "/" << c.day;
  const int days2026[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(nmea::DaysInMonth(2026, m), days2026[m - 1]) << m;
  EXPECT_EQ(nmea::DaysInMonth(2028, 2), 29);
  EXPECT_FALSE(nmea::IsLeapYear(2100));
  EXPECT_TRUE(nmea::IsLeapYear(2400));
}

TEST(Primitives, Fields) {
  struct Case {
    const char* line;
    int k;
    const char* field;
  };
  const Case cases[] = {
      {"$GPGGA,123519,4807.038,N*47", 0, "$GPGGA"},
      {"$GPGGA,123519,4807.038,N*47", 1, "123519"},
      {"$GPGGA,123519,4807.038,N*47", 3, "N"},
      {"$GPGGA,123519,4807.038,N*47", 4, ""},  // nothing after the '*' is a field
      {"$GPZDA,,12,2026", 1, ""},
      {"$GPZDA,,12,2026", 3, "2026"},  // the last field runs to the end
      {"$GPZDA,,12,2026", 4, ""},
      {"$GPTXT*1,2", 1, ""},
      {"$GPGLL,a,b,c,d,hhmmss", 5, "hhmmss"},
      {"", 0, ""},
      {"", 2, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(nmea::Field(c.line, c.k), c.field) << c.line << " field " << c.k;
}

}  // namespace
