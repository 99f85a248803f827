#include "measure/HealthJson.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "cli/JsonNumber.h"

namespace measure {
namespace {

void AppendRaw(std::string& out, const char* text) { out.append(text, std::strlen(text)); }

void AppendNumber(std::string& out, uint64_t value) {
  char buf[24];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

// The shortest text that reads back as the same double, with ".0" when it
// would read as an integer; null when it is not finite.
void AppendNumber(std::string& out, double value) {
  const std::size_t start = out.size();
  cli::AppendJsonNumber(out, value);
  if (std::isfinite(value) && out.find_first_of(".e", start) == std::string::npos) AppendRaw(out, ".0");
}

// Length of the well-formed UTF-8 sequence at text[0], or 0 when the bytes
// there are not one; *prefix is then how many of them could start one (at
// least 1): one U+FFFD stands for them, Unicode's recommended practice and
// what the report's JSON library writes (cli::DecodeUtf8 replaces each byte).
std::size_t Utf8Length(std::string_view text, std::size_t* prefix) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = b(0);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  if (lead == 0xE0) low = 0xA0;        // no overlong forms
  else if (lead == 0xED) high = 0x9F;  // no surrogates
  else if (lead == 0xF0) low = 0x90;
  else if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  *prefix = 1;
  if (length == 0) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= text.size()) return 0;
    const unsigned char lo = i == 1 ? low : 0x80, hi = i == 1 ? high : 0xBF;
    if (b(i) < lo || b(i) > hi) return 0;
    *prefix = i + 1;
  }
  return length;
}

void AppendString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x80) {
      std::size_t prefix = 0;
      const std::size_t length = Utf8Length(text.substr(at), &prefix);
      if (length > 0) out.append(text.data() + at, length);
      else AppendRaw(out, "\xEF\xBF\xBD");
      at += length > 0 ? length : prefix;
      continue;
    }
    ++at;
    switch (c) {
      case '"': AppendRaw(out, "\\\""); break;
      case '\\': AppendRaw(out, "\\\\"); break;
      case '\b': AppendRaw(out, "\\b"); break;
      case '\f': AppendRaw(out, "\\f"); break;
      case '\n': AppendRaw(out, "\\n"); break;
      case '\r': AppendRaw(out, "\\r"); break;
      case '\t': AppendRaw(out, "\\t"); break;
      default:
        if (c < 0x20) {
          const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
          out.append(escape, sizeof escape);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

template <typename T>
void AppendMember(std::string& out, const char* key, T value) {
  out += '"';
  AppendRaw(out, key);
  AppendRaw(out, "\":");
  AppendNumber(out, value);
  out += ',';
}

}  // namespace

void AppendHealthJson(std::string& out, const LinkHealthSnapshot& h) {
  out += '{';
  AppendMember(out, "lines", h.lines);
  AppendMember(out, "rejected", h.rejected);
  AppendMember(out, "noChecksum", h.noChecksum);
  AppendMember(out, "noiseBytes", h.noiseBytes);
  AppendMember(out, "tooLong", h.tooLong);
  AppendMember(out, "cutLines", h.cutLines);
  AppendMember(out, "trailingText", h.trailingText);
  AppendMember(out, "binaryFrames", h.binaryFrames);
  AppendMember(out, "epochs", h.epochs);
  AppendMember(out, "epochsMissed", h.epochsMissed);
  AppendMember(out, "epochsSkipped", h.epochsSkipped);
  AppendMember(out, "epochsLost", h.epochsLost);
  // 0 until two epochs, unknown load below 0: both null.
  AppendMember(out, "epochRateHz", h.epochRateHz > 0 ? h.epochRateHz : NAN);
  AppendMember(out, "bytes", h.bytes);
  AppendMember(out, "seconds", h.seconds);
  AppendMember(out, "bytesPerSecond", h.bytesPerSecond);
  AppendMember(out, "loadPercent", h.loadPercent >= 0 ? h.loadPercent : NAN);
  // Null with the load unknown; true when no serial line at the rate carries it.
  AppendRaw(out, !(h.loadPercent >= 0) ? "\"fasterThanLine\":null,"
                 : h.fasterThanLine    ? "\"fasterThanLine\":true,"
                                       : "\"fasterThanLine\":false,");
  AppendRaw(out, "\"kinds\":[");
  for (const SentenceKindHealth& k : h.kinds) {
    AppendRaw(out, "{\"name\":");
    AppendString(out, k.name);
    out += ',';
    AppendMember(out, "count", k.count);
    AppendMember(out, "rejected", k.rejected);
    AppendRaw(out, "\"rateHz\":");
    AppendNumber(out, k.rateHz);
    AppendRaw(out, "},");
  }
  if (out.back() == ',') out.back() = ']';
  else out += ']';
  out += '}';
}

}  // namespace measure
