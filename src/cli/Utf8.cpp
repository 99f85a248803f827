/*
 * Decodes one UTF-8 sequence at a time, encodes code points back into UTF-8, and builds both
 * cleaning functions on one loop that walks the text sequence by sequence. That loop copies each
 * accepted sequence's own bytes and writes U+FFFD for each invalid byte or refused point. A failed
 * decode always advances by one byte, so the bytes after a bad lead byte are each tried again.
 */
#include "cli/Utf8.h"

namespace cli {
namespace {

bool Continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Of C0, only tab, line feed and carriage return pass; DEL and C1 (0x7F to 0x9F) and U+FFFE and
// U+FFFF are refused, and every other decoded point is kept.
bool MarkupCarries(char32_t p) {
  if (p < 0x20) return p == '\t' || p == '\n' || p == '\r';
  if (p >= 0x7F && p <= 0x9F) return false;
  return p != 0xFFFE && p != 0xFFFF;
}

}  // namespace

Decoded DecodeUtf8(std::string_view text) {
  if (text.empty()) return {kInvalidUtf8, 0};
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {lead, 1};
  std::size_t length;
  char32_t point, least;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, point = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, point = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, point = lead & 0x07, least = 0x10000;
  } else {
    return {kInvalidUtf8, 1};
  }
  // A sequence cut short by the end of text counts as one invalid lead byte; the bytes after it
  // are decoded on their own.
  if (text.size() < length) return {kInvalidUtf8, 1};
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (!Continuation(b)) return {kInvalidUtf8, 1};
    point = point << 6 | (b & 0x3F);
  }
  // The minimum per length rejects overlong forms: C0 80 decodes to 0, below 0x80, so it is
  // invalid, as are surrogates and points above U+10FFFF.
  if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
    return {kInvalidUtf8, 1};
  return {point, length};
}

void AppendUtf8(std::string& out, char32_t p) {
  if (p < 0x80) {
    out += static_cast<char>(p);
  } else if (p < 0x800) {
    out += static_cast<char>(0xC0 | p >> 6);
    out += static_cast<char>(0x80 | (p & 0x3F));
  } else if (p < 0x10000) {
    out += static_cast<char>(0xE0 | p >> 12);
    out += static_cast<char>(0x80 | (p >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (p & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | p >> 18);
    out += static_cast<char>(0x80 | (p >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (p >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (p & 0x3F));
  }
}

namespace {

// text with every invalid byte, and every code point keep refuses, as U+FFFD.
template <typename Keep>
std::string Replacing(std::string_view text, Keep keep) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const Decoded d = DecodeUtf8(text);
    // An accepted sequence is copied as it arrived rather than re-encoded.
    if (d.point == kInvalidUtf8 || !keep(d.point)) AppendUtf8(out, kReplacement);
    else out.append(text.substr(0, d.length));
    text.remove_prefix(d.length);
  }
  return out;
}

}  // namespace

std::string ValidUtf8(std::string_view text) {
  return Replacing(text, [](char32_t) { return true; });
}

std::string MarkupText(std::string_view text) { return Replacing(text, MarkupCarries); }

}  // namespace cli
