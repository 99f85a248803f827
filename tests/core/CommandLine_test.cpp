// The shared option parser: what each kind of argument does, the messages of
// a bad command line, and the help text made from the table.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandLine.h"

namespace {

// Records what the option and operand callbacks received, so a test can check what parsing did.
struct Seen {
  int count = 0;
  bool flag = false;
  std::vector<std::string> operands;
};

// Each option is a name, a value name (empty for a switch), a help line and a callback that
// returns false to reject the value. The lambdas capture seen by reference, so seen must outlive
// the Program. --count accepts only a number from 1 to 9, so "0" and "3x" are bad values. The
// --flag callback returns the assigned true.
cli::Program Sample(Seen& seen) {
  cli::Program p;
  p.name = "sample";
  p.operands = "[FILE]...";
  p.summary = "Does a sample thing.";
  p.options = {
      {"--count", "N", "how many, 1 to 9", [&](const std::string& v) {
         return cli::Number(v, seen.count) && seen.count >= 1 && seen.count <= 9;
       }},
      {"--flag", "", "a switch", [&](const std::string&) { return seen.flag = true; }},
  };
  p.operand = [&](const std::string& v) {
    seen.operands.push_back(v);
    return true;
  };
  return p;
}

TEST(CommandLine, ParsesOptionsOperandsAndTheEndOfOptions) {
  Seen seen;
  std::string error;
  // A lone "-" is an operand. After "--", every argument is an operand, including "--count=x" and
  // "-h". The second parse shows the "--count=7" form.
  ASSERT_EQ(cli::Parse(Sample(seen), {"a", "--count", "3", "-", "--flag", "--", "--count=x", "-h"},
                       error),
            cli::Parsed::Run)
      << error;
  EXPECT_EQ(seen.count, 3);
  EXPECT_TRUE(seen.flag);
  EXPECT_EQ(seen.operands, (std::vector<std::string>{"a", "-", "--count=x", "-h"}));

  Seen other;
  ASSERT_EQ(cli::Parse(Sample(other), {"--count=7"}, error), cli::Parsed::Run);
  EXPECT_EQ(other.count, 7);
}

TEST(CommandLine, HelpAndVersionWinOverTheRest) {
  Seen seen;
  std::string error;
  // --help wins even after a switch and before an unknown option, and -h is its short form.
  EXPECT_EQ(cli::Parse(Sample(seen), {"--flag", "--help", "--bogus"}, error), cli::Parsed::Help);
  EXPECT_EQ(cli::Parse(Sample(seen), {"-h"}, error), cli::Parsed::Help);
  EXPECT_EQ(cli::Parse(Sample(seen), {"--version"}, error), cli::Parsed::Version);
  EXPECT_EQ(cli::VersionText(Sample(seen)), std::string("sample ") + cli::Version() + "\n");
  EXPECT_NE(std::string(cli::Version()), "");
}

TEST(CommandLine, NamesWhatIsWrongOnOneLine) {
  // Option names must match in full, so "--cou" is unknown. An empty "--count=" value still
  // reaches the callback and is rejected. A newline in a value or name is shown as \n, so each
  // message stays on one line.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"--bogus=1"}, "unknown option --bogus"},
      {{"-x"}, "unknown option -x"},
      {{"--cou", "3"}, "unknown option --cou"},
      {{"--count", "0"}, "bad value for --count: 0"},
      {{"--count=3x"}, "bad value for --count: 3x"},
      {{"--count="}, "bad value for --count: "},
      {{"--count", "a\nb"}, "bad value for --count: a\\nb"},
      {{"--count"}, "--count needs a value (N)"},
      {{"--flag=yes"}, "--flag takes no value"},
      {{"--x\ny"}, "unknown option --x\\ny"},
  };
  for (const auto& [args, message] : cases) {
    Seen seen;
    std::string error;
    EXPECT_EQ(cli::Parse(Sample(seen), args, error), cli::Parsed::Error) << args[0];
    EXPECT_EQ(error, message);
  }

  Seen seen;
  cli::Program none = Sample(seen);
  // Without an operand callback, any operand is an error.
  none.operand = nullptr;
  std::string error;
  EXPECT_EQ(cli::Parse(none, {"file"}, error), cli::Parsed::Error);
  EXPECT_EQ(error, "unexpected argument file");
}

TEST(CommandLine, PrintableEscapesWhatWouldBreakALine) {
  // Printable writes \n, \r and \t as escapes, and other control bytes, DEL and backslash as \xNN
  // or a doubled backslash. Valid UTF-8 is kept, except C1 controls such as C2 9B. Stray,
  // cut-short and overlong sequences are escaped one byte at a time.
  const std::pair<std::string, std::string> cases[] = {
      {"plain name.nmea", "plain name.nmea"},
      {"two\nlines", "two\\nlines"},
      {"cr\r\ttab", "cr\\r\\ttab"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"\x1b[2J\x7f", "\\x1b[2J\\x7f"},
      {"back\\n", "back\\\\n"},  // a real backslash stays distinguishable
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"\xe2\x86\x92 \xe2\x80\x94", "\xe2\x86\x92 \xe2\x80\x94"},  // the arrows and dashes of our own lines
      {"csi\xc2\x9b" "2J", "csi\\xc2\\x9b2J"},  // C1 control: some terminals obey it
      {"raw\x9b" "2J\xff", "raw\\x9b2J\\xff"},    // bytes that are not UTF-8
      {"cut\xe2\x86", "cut\\xe2\\x86"},          // a sequence cut short
      {"\xc0\xaf", "\\xc0\\xaf"},                  // an overlong '/'
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(cli::Printable(in), out);
}

TEST(CommandLine, HelpDescribesEveryOptionWithinTheWidth) {
  Seen seen;
  cli::Program p = Sample(seen);
  // A name too long to share a line with its description gets a line of its own, and its
  // description wraps beneath it.
  p.options.push_back({"--a-very-long-option-name", "VALUE",
                       "a description long enough that it has to be wrapped onto a second line of "
                       "the help text to stay within seventy-nine columns",
                       [](const std::string&) { return true; }});
  const std::string help = cli::HelpText(p);
  EXPECT_EQ(help.rfind("Usage: sample [OPTION]... [FILE]...\nDoes a sample thing.\n", 0), 0u)
      << help;
  for (const char* expected :
       {"\n  --count N ", "how many, 1 to 9\n", "\n  --flag ", "a switch\n",
        "\n  --a-very-long-option-name VALUE\n", "\n  -h, --help ", "\n  --version "})
    EXPECT_NE(help.find(expected), std::string::npos) << expected << "\n" << help;
  // Every help line must fit in 79 columns and must not end in a space.
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 79u) << line;
    EXPECT_TRUE(line.empty() || line.back() != ' ') << line;
  }
}

}  // namespace
