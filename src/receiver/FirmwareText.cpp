#include "receiver/FirmwareText.h"

#include <algorithm>
#include <cstring>

namespace firmware {
namespace {

void Store(std::string_view text, VersionText& version) {
  version.length = std::min(text.size(), VersionText::Capacity);
  if (version.length > 0) std::memcpy(version.text, text.data(), version.length);
}

// "... Version <text> Welcome ..." or "... Version <text> Clk ...": the
// text between the marks; with neither mark the text stays as it was.
void ExtractNemerix(std::string_view line, VersionText& version) {
  const long v = Pos(line, "Version");
  const long w = Pos(line, "Welcome");
  const long c = Pos(line, "Clk");
  if (w > 0) Store(Trim(Substring(line, v + 7, w - v - 9)), version);
  if (c > 0) Store(Trim(Substring(line, v + 7, c - v - 8)), version);
}

// "... Version <text>*hh": the text between "Version" and the '*'.
void ExtractSirf(std::string_view line, VersionText& version) {
  const long v = Pos(line, "Version");
  const long s = Pos(line, "*");
  Store(Trim(Substring(line, v + 7, s - v - 7)), version);
}

struct TextRule {
  uint8_t EditionFlags::*edition;
  char second;         // character at position 2 (position 1 is 'P')
  std::size_t markAt;  // position of the mark character
  char mark;
  void (*extract)(std::string_view, VersionText&);
  const char* prefix;
};

constexpr TextRule kRules[] = {
    {&EditionFlags::nemerix, 'N', 6, '6', ExtractNemerix, "Firewarm Version: "},
    {&EditionFlags::sirf, 'S', 8, 'V', ExtractSirf, "Firmware Version: "},
};

bool Matches(const TextRule& rule, std::string_view line, const EditionFlags& edition) {
  return edition.*rule.edition == 1 && line.size() > rule.markAt && line[1] == 'P' &&
         line[2] == rule.second && line[rule.markAt] == rule.mark;
}

}  // namespace

long Pos(std::string_view text, std::string_view what) {
  const auto at = text.find(what);
  return at == std::string_view::npos ? 0 : static_cast<long>(at) + 1;
}

std::string_view Substring(std::string_view text, long from, long count) {
  if (from < 1) from = 1;
  if (count <= 0 || from > static_cast<long>(text.size())) return {};
  return text.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(count));
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) < 33) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) < 33) text.remove_suffix(1);
  return text;
}

Detection Detect(std::string_view line, const EditionFlags& edition, int captionLength,
                 VersionText& version) {
  // The two rules differ at position 2, so at most one matches a line.
  for (const TextRule& rule : kRules) {
    if (!Matches(rule, line, edition)) continue;
    Detection d;
    d.matched = true;
    if (captionLength < CaptionArmedBelow) {
      rule.extract(line, version);
      d.setCaption = true;
      d.prefix = rule.prefix;
    }
    return d;
  }
  return {};
}

}  // namespace firmware
