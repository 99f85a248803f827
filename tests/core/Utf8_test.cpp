// UTF-8 from outside: one sequence decoded at a time, and text made fit for
// a page declared UTF-8.
#include "cli/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each case gives the input bytes, the code point expected and how many bytes are consumed. Every
// malformed sequence yields kInvalidUtf8 with length 1, so a caller skips a single byte and tries
// again; the cut-short "\xe2\x86" therefore reads as two invalid bytes, not one.
TEST(Utf8, DecodesValidSequencesAndRefusesEveryMalformedOne) {
  const struct {
    std::string text;
    char32_t point;
    std::size_t length;
  } cases[] = {
      {"A", 'A', 1},
      {std::string("\0", 1), 0, 1},
      {"\xc3\xa9", 0xE9, 2},
      {"\xe2\x86\x92", 0x2192, 3},
      {"\xf0\x9f\x9b\xb0", 0x1F6F0, 4},
      {"\xf4\x8f\xbf\xbf", 0x10FFFF, 4},
      {"\xc2\x9b", 0x9B, 2},               // C1 control: valid UTF-8 all the same
      {"\xff", cli::kInvalidUtf8, 1},      // never a lead byte
      {"\x9b", cli::kInvalidUtf8, 1},      // a continuation byte alone
      {"\xc0\xaf", cli::kInvalidUtf8, 1},  // overlong '/'
      {"\xe0\x80\xaf", cli::kInvalidUtf8, 1},
      {"\xed\xa0\x80", cli::kInvalidUtf8, 1},  // a surrogate
      {"\xf4\x90\x80\x80", cli::kInvalidUtf8, 1},  // beyond U+10FFFF
      {"\xe2\x86", cli::kInvalidUtf8, 1},          // cut short
      {"\xe2\x41\x92", cli::kInvalidUtf8, 1},      // broken by an ASCII byte
  };
  for (const auto& c : cases) {
    const cli::Decoded d = cli::DecodeUtf8(c.text);
    EXPECT_EQ(d.point, c.point) << testing::PrintToString(c.text);
    EXPECT_EQ(d.length, c.length) << testing::PrintToString(c.text);
  }
  // Empty input consumes nothing: length 0, and its point is not checked.
  EXPECT_EQ(cli::DecodeUtf8("").length, 0u);
}

// The points sit on the encoding's boundaries: 0x7FF is the last two-byte point, 0x800 the first
// three-byte one, 0x10000 the first four-byte one. Decoding must consume exactly the bytes that
// were appended.
TEST(Utf8, AppendWritesWhatDecodeReads) {
  for (const char32_t p : {char32_t{0x41}, char32_t{0x7FF}, char32_t{0x800}, char32_t{0xFFFD},
                           char32_t{0x10000}, char32_t{0x10FFFF}}) {
    std::string text;
    cli::AppendUtf8(text, p);
    const cli::Decoded d = cli::DecodeUtf8(text);
    EXPECT_EQ(d.point, p);
    EXPECT_EQ(d.length, text.size());
  }
}

// ValidUtf8 replaces only malformed bytes, one U+FFFD for each. MarkupText also replaces C0
// controls other than tab, LF and CR, along with DEL, C1 controls and U+FFFE.
TEST(Utf8, ValidAndMarkupTextReplaceWhatThePageCannotCarry) {
  const std::string r = "\xef\xbf\xbd";  // U+FFFD
  const struct {
    std::string in, valid, markup;
  } cases[] = {
      {"COM3 \xe2\x86\x92 /dev/ttyUSB0", "COM3 \xe2\x86\x92 /dev/ttyUSB0",
       "COM3 \xe2\x86\x92 /dev/ttyUSB0"},
      {"COM\x01", "COM\x01", "COM" + r},
      {std::string("a\0b", 3), std::string("a\0b", 3), "a" + r + "b"},
      {"tab\tlf\ncr\r", "tab\tlf\ncr\r", "tab\tlf\ncr\r"},
      {"del\x7f", "del\x7f", "del" + r},
      {"c1\xc2\x85", "c1\xc2\x85", "c1" + r},
      {"ff\xff", "ff" + r, "ff" + r},
      {"cut\xe2\x86", "cut" + r + r, "cut" + r + r},
      {"non\xef\xbf\xbe", "non\xef\xbf\xbe", "non" + r},  // U+FFFE
  };
  // PrintToString shows the input escaped, since it may hold control bytes.
  for (const auto& c : cases) {
    EXPECT_EQ(cli::ValidUtf8(c.in), c.valid) << testing::PrintToString(c.in);
    EXPECT_EQ(cli::MarkupText(c.in), c.markup) << testing::PrintToString(c.in);
  }
}

}  // namespace
