// UTF-8 as text from outside arrives: decoding one sequence at a time, with
// every byte that is not part of a valid sequence (RFC 3629: no overlong
// forms, no surrogates, nothing above U+10FFFF) reported as invalid; and the
// text made fit for a page declared UTF-8 (XML 1.0, HTML).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace cli {

constexpr char32_t kInvalidUtf8 = 0xFFFFFFFF;
constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
  char32_t point = kInvalidUtf8;  // kInvalidUtf8 for a byte that starts no valid sequence
  std::size_t length = 0;         // bytes taken: 1 for an invalid byte, 0 only for empty text
};

// The sequence at the start of text.
Decoded DecodeUtf8(std::string_view text);

void AppendUtf8(std::string& out, char32_t point);

// text with each invalid byte replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

// text that XML 1.0 and HTML character data can carry: valid UTF-8 in
// which the control characters (C0 but tab, line feed and carriage return;
// DEL; C1) and the noncharacters U+FFFE and U+FFFF are replaced by U+FFFD,
// as is every invalid byte.
std::string MarkupText(std::string_view text);

}  // namespace cli
