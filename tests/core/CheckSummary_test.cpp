// fixora-check's summary as printed on a terminal: counts in the singular
// where there is one, no empty figure line, and every line within 110
// columns without losing a word.
#include "check/CheckSummary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

// PrintSummary writes to a FILE*, so the summary goes to an anonymous temporary file that is
// rewound and read back byte by byte. Only text ended by '\n' becomes a line, and the newline is
// dropped, so a summary that starts with a newline gives an empty first line.
std::vector<std::string> Printed(const measure::Report& report) {
  std::FILE* f = std::tmpfile();
  check::PrintSummary(report, f);
  std::rewind(f);
  std::vector<std::string> lines;
  std::string line;
  for (int c; (c = std::fgetc(f)) != EOF;) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    lines.push_back(line);
    line.clear();
  }
  std::fclose(f);
  return lines;
}

// Joins the lines and splits them again on whitespace, so line breaks and indentation vanish and
// each word is followed by one space: {"a  b", "  c"} gives "a b c ". Because every word ends in a
// space, a test can search for a phrase that ends on a whole word.
std::string Words(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += " " + l;
  std::istringstream in(all);
  std::string words, w;
  while (in >> w) words += w + " ";
  return words;
}

// Builds a cold-start report with cycles numbered from 1. The first `fixed` cycles get a fix after
// 30 + number seconds, and the rest stay at 120 s without a fix. For example, Tested(3, 2) gives
// 31 s, 32 s and an unfixed 120 s.
measure::ReceiverReport Tested(int cycles, int fixed) {
  measure::ReceiverReport r;
  r.name = "COM3";
  r.ttffRun = true;
  r.ttff.start = StartKind::Cold;
  for (int i = 1; i <= cycles; ++i) {
    measure::TtffCycle c;
    c.number = i;
    c.fixed = i <= fixed;
    c.seconds = c.fixed ? 30.0 + i : 120.0;
    r.cycles.push_back(c);
  }
  return r;
}

TEST(CheckSummary, TtffLineSaysWhatWasMeasured) {
  const struct {
    int cycles, fixed;
    const char* line;
  } cases[] = {
      {1, 1, "  TTFF (cold, 1 cycle, 0 without fix): min 31.00  median 31.00  mean 31.00  p95 31.00  max 31.00 s"},
      {2, 0, "  TTFF (cold, 2 cycles, 2 without fix): no fix in any cycle"},
      {3, 2, "  TTFF (cold, 3 cycles, 1 without fix): min 31.00  median 31.50  mean 31.50  p95 31.95  max 32.00 s"},
  };
  // The third case shows that only fixed cycles enter the figures. 31 and 32 give a median and
  // mean of 31.50 and a p95 of 31.95, which is 95 % of the way from 31 to 32. The unfixed 120 s is
  // only counted in "1 without fix".
  for (const auto& c : cases) {
    measure::Report report;
    report.receivers = {Tested(c.cycles, c.fixed)};
    const std::vector<std::string> lines = Printed(report);
    // Exactly three lines are expected: a blank one, the verdict, then the TTFF line, so no empty
    // figure line may appear.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "COM3: PASS");
    EXPECT_EQ(lines[2], c.line);
  }
}

TEST(CheckSummary, LongLinesWrapWithin110ColumnsAndKeepEveryWord) {
  measure::ReceiverReport r = Tested(100000, 99999);
  r.error = "cannot open /dev/serial/by-id/usb-Some_Maker_With_A_Long_Name_GNSS_Receiver_0123456789-if00-port0: "
            "Permission denied (add your user to the group dialout)";
  r.staticSeconds = 86400;
  r.statistics.epochs = 86400;
  r.statistics.availabilityPercent = 99.9;
  r.statistics.position.fixes = 86000;
  r.statistics.position.cep50 = 1234.56;
  r.statistics.position.cep95 = 2345.67;
  r.statistics.position.vertical95 = 3456.78;
  r.statistics.cn0Top4 = {86000, 30, 43.5, 43, 48, 50};
  r.criteria = {{"min-cn0", true, true, 43.5, 30,
                 "C/N0 (median of the strongest four) 43.50 dB-Hz >= 30 dB-Hz"}};
  measure::Report report;
  report.receivers = {r};
  const std::vector<std::string> lines = Printed(report);
  for (const std::string& l : lines) EXPECT_LE(l.size(), 110u) << l;
  EXPECT_GT(lines.size(), 6u) << "the error and the static line need two lines each";

  // Words removes the wrapping, so each expected phrase must come through whole across the line
  // breaks, with no word cut or lost.
  const std::string words = Words(lines);
  for (const char* part :
       {"FAIL ", "Permission denied (add your user to the group dialout) ",
        "static: 86400 epochs, availability 99.9 %, CEP50 1234.56 m, CEP95 2345.67 m, vertical 95 % "
        "3456.78 m, C/N0 median 43.5 dB-Hz ",
        "pass min-cn0: C/N0 (median of the strongest four) 43.50 dB-Hz >= 30 dB-Hz "})
    EXPECT_NE(words.find(part), std::string::npos) << part << "\nin: " << words;
  // The static line goes on after a comma, indented under its start.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i)
    if (lines[i].rfind("  static:", 0) == 0) {
      // A wrapped static line must end right after a comma, and the next line must start with
      // exactly four spaces. The check on index 4 rules out a deeper indent.
      EXPECT_EQ(lines[i].back(), ',') << lines[i];
      EXPECT_EQ(lines[i + 1].rfind("    ", 0), 0u) << lines[i + 1];
      EXPECT_NE(lines[i + 1][4], ' ') << lines[i + 1];
    }
}

TEST(CheckSummary, RtkLineGivesTheTimeToFixedOrWhyThereIsNone) {
  measure::RtkResult fixed;
  fixed.corrections = true;
  fixed.bytes = 5000;
  fixed.timeToFixed = 6.25;
  // Each case is copied from the one before and changes one field: before has no time to fixed but
  // does have a reason, and never has neither.
  measure::RtkResult before = fixed;
  before.timeToFixed = -1;
  before.timesAbsent = "already RTK fixed when the corrections started";
  measure::RtkResult never = before;
  never.timesAbsent.clear();
  const struct {
    measure::RtkResult rtk;
    const char* line;
  } cases[] = {
      {fixed, "  RTK (ntrip://127.0.0.1:2101/MNT): 5000 bytes of corrections, fixed after 6.25 s"},
      {before, "  RTK (ntrip://127.0.0.1:2101/MNT): 5000 bytes of corrections, no time to fixed: already RTK "
               "fixed when the corrections started"},
      {never, "  RTK (ntrip://127.0.0.1:2101/MNT): 5000 bytes of corrections, never fixed"},
  };
  for (const auto& c : cases) {
    measure::ReceiverReport r;
    r.name = "COM3";
    r.corrections = "ntrip://127.0.0.1:2101/MNT";
    r.rtk = c.rtk;
    measure::Report report;
    report.receivers = {r};
    // Comparing words on both sides ignores the blank first line and any wrapping, so only the
    // verdict and the RTK text must match.
    EXPECT_EQ(Words(Printed(report)), Words({"COM3: PASS", c.line}));
  }
}

}  // namespace
