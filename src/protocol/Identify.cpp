#include "protocol/Identify.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "nmea/LineScan.h"
#include "nmea/Primitives.h"

namespace protocol {
namespace {

// What a frame check says about the bytes at hand.
constexpr long kNotAFrame = -1;
constexpr long kNeedMore = 0;

constexpr std::size_t kLongestSentence = 120;  // 82 by the standard; some go beyond

// The line end at p[i]: CR LF or LF alone. Its length, 0 when more bytes
// are needed, -1 when none.
long LineEnd(const uint8_t* p, std::size_t n, std::size_t i) {
  if (i >= n) return kNeedMore;
  if (p[i] == '\n') return 1;
  if (p[i] != '\r') return kNotAFrame;
  if (i + 1 >= n) return kNeedMore;
  return p[i + 1] == '\n' ? 2 : kNotAFrame;
}

// '$' ... '*' hh and a line end with a matching checksum, or '$' ... and a
// line end without one when the address is five capitals or digits;
// printable throughout.
long NmeaFrame(const uint8_t* p, std::size_t n) {
  uint8_t sum = 0;
  for (std::size_t i = 1; i < n && i < kLongestSentence; ++i) {
    const uint8_t c = p[i];
    if (c == '*') {
      if (n < i + 3) return kNeedMore;
      if (nmea::HexPair(reinterpret_cast<const char*>(p + i + 1)) != sum) return kNotAFrame;
      const long end = LineEnd(p, n, i + 3);
      return end > 0 ? static_cast<long>(i + 3) + end : end;
    }
    if (c == '\r' || c == '\n') {
      const long end = LineEnd(p, n, i);
      if (end <= 0) return end;
      if (i < 7 || p[6] != ',') return kNotAFrame;
      for (std::size_t k = 1; k <= 5; ++k)
        if (!nmea::IsAddressChar(static_cast<char>(p[k]))) return kNotAFrame;
      return static_cast<long>(i) + end;
    }
    if (c < 0x20 || c > 0x7E || c == '$') return kNotAFrame;
    sum ^= c;
  }
  return n >= kLongestSentence ? kNotAFrame : kNeedMore;
}

// A0 A2, 15-bit length, payload, 15-bit sum of the payload, B0 B3.
long SirfFrame(const uint8_t* p, std::size_t n) {
  if (n < 4) return kNeedMore;
  const std::size_t length = static_cast<std::size_t>((p[2] & 0x7F) << 8 | p[3]);
  if (length == 0 || length > 2047) return kNotAFrame;
  if (n < length + 8) return kNeedMore;
  unsigned sum = 0;
  for (std::size_t i = 0; i < length; ++i) sum += p[4 + i];
  const unsigned sent = static_cast<unsigned>(p[4 + length] << 8 | p[5 + length]);
  if ((sum & 0x7FFF) != sent || p[6 + length] != 0xB0 || p[7 + length] != 0xB3)
    return kNotAFrame;
  return static_cast<long>(length + 8);
}

// B5 62, class, id, 16-bit little-endian length, payload, two-byte
// Fletcher sum over class to payload.
long UbxFrame(const uint8_t* p, std::size_t n) {
  if (n < 6) return kNeedMore;
  const std::size_t length = static_cast<std::size_t>(p[4] | p[5] << 8);
  if (length > 8192) return kNotAFrame;
  if (n < length + 8) return kNeedMore;
  uint8_t a = 0, b = 0;
  for (std::size_t i = 2; i < length + 6; ++i) {
    a = static_cast<uint8_t>(a + p[i]);
    b = static_cast<uint8_t>(b + a);
  }
  return a == p[length + 6] && b == p[length + 7] ? static_cast<long>(length + 8) : kNotAFrame;
}

uint32_t Crc24q(const uint8_t* p, std::size_t n) {
  uint32_t crc = 0;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= static_cast<uint32_t>(p[i]) << 16;
    for (int bit = 0; bit < 8; ++bit) {
      crc <<= 1;
      if (crc & 0x1000000) crc ^= 0x1864CFB;
    }
  }
  return crc & 0xFFFFFF;
}

// D3, six zero bits and a 10-bit length, payload, CRC-24Q.
long Rtcm3Frame(const uint8_t* p, std::size_t n) {
  if (n < 3) return kNeedMore;
  if (p[1] & 0xFC) return kNotAFrame;
  const std::size_t length = static_cast<std::size_t>((p[1] & 0x03) << 8 | p[2]);
  if (length == 0) return kNotAFrame;
  if (n < length + 6) return kNeedMore;
  const uint32_t sent = static_cast<uint32_t>(p[3 + length] << 16 | p[4 + length] << 8 |
                                              p[5 + length]);
  return Crc24q(p, length + 3) == sent ? static_cast<long>(length + 6) : kNotAFrame;
}

// DLE STX, length (payload + 2), payload, 8-bit sum, DLE ETX, every DLE
// inside doubled.
long DleFrame(const uint8_t* p, std::size_t n) {
  constexpr uint8_t DLE = 0x10, ETX = 0x03;
  uint8_t body[260];
  std::size_t length = 0;
  for (std::size_t i = 2; i < n; ++i) {
    uint8_t c = p[i];
    if (c == DLE) {
      if (i + 1 >= n) return kNeedMore;
      if (p[i + 1] == ETX) {
        if (length < 3 || body[0] != length) return kNotAFrame;
        uint8_t sum = 0;
        for (std::size_t k = 1; k + 1 < length; ++k) sum = static_cast<uint8_t>(sum + body[k]);
        return sum == body[length - 1] ? static_cast<long>(i + 2) : kNotAFrame;
      }
      if (p[i + 1] != DLE) return kNotAFrame;
      ++i;
    }
    if (length == sizeof body) return kNotAFrame;
    body[length++] = c;
  }
  return kNeedMore;
}

struct Signature {
  Kind kind;
  const char* name;
  uint8_t lead[2];
  std::size_t leadLength;
  long (*frame)(const uint8_t*, std::size_t);
};

constexpr Signature kSignatures[] = {
    {Kind::Nmea, "NMEA 0183", {'$'}, 1, NmeaFrame},
    {Kind::SirfBinary, "SiRF binary", {0xA0, 0xA2}, 2, SirfFrame},
    {Kind::Ubx, "u-blox UBX", {0xB5, 0x62}, 2, UbxFrame},
    {Kind::Rtcm3, "RTCM 3", {0xD3}, 1, Rtcm3Frame},
    {Kind::DleBinary, "DLE binary", {0x10, 0x02}, 2, DleFrame},
};

// The lead of a signature at p: 1 matches, 0 too few bytes to tell, -1 not.
int LeadMatches(const Signature& s, const uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < s.leadLength; ++i) {
    if (i >= n) return 0;
    if (p[i] != s.lead[i]) return -1;
  }
  return 1;
}

std::string RateText(double hz) {
  char text[32];
  std::snprintf(text, sizeof text, hz >= 1 ? "%.0f Hz" : "%.1f Hz", hz);
  return text;
}

}  // namespace

const char* KindName(Kind kind) {
  for (const auto& s : kSignatures)
    if (s.kind == kind) return s.name;
  return "";
}

bool Identification::Found() const {
  return std::any_of(frames.begin(), frames.end(), [](std::size_t n) { return n > 0; });
}

std::string Identification::Describe() const {
  if (!Found()) return bytes == 0 ? "silence" : "noise";
  std::string text;
  for (const auto& s : kSignatures) {
    if (Frames(s.kind) == 0) continue;
    if (!text.empty()) text += " + ";
    text += s.name;
    if (s.kind != Kind::Nmea) continue;
    for (const auto& t : talkers) text += " " + t;
    if (rateHz > 0) text += " " + RateText(rateHz);
  }
  return text;
}

void Identifier::Feed(const uint8_t* bytes, std::size_t count) {
  result_.bytes += count;
  pending_.insert(pending_.end(), bytes, bytes + count);
  Scan();
}

void Identifier::Scan() {
  const uint8_t* p = pending_.data();
  const std::size_t n = pending_.size();
  std::size_t i = 0;
  while (i < n) {
    bool waiting = false;
    long length = kNotAFrame;
    const Signature* match = nullptr;
    for (const auto& s : kSignatures) {
      const int lead = LeadMatches(s, p + i, n - i);
      if (lead < 0) continue;
      const long r = lead == 0 ? kNeedMore : s.frame(p + i, n - i);
      if (r == kNeedMore) waiting = true;
      if (r > 0) {
        length = r;
        match = &s;
        break;
      }
    }
    if (match) {
      ++result_.frames[static_cast<std::size_t>(match->kind)];
      if (match->kind == Kind::Nmea) NoteSentence(p + i, static_cast<std::size_t>(length));
      i += static_cast<std::size_t>(length);
    } else if (waiting) {
      break;  // the rest may be a frame still on its way
    } else {
      ++result_.noise;
      ++i;
    }
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(i));
}

void Identifier::NoteSentence(const uint8_t* line, std::size_t length) {
  std::string_view text(reinterpret_cast<const char*>(line), length);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (text.size() < 7 || text[1] == 'P') return;  // proprietary: no talker
  const std::string talker(text.substr(1, 2));
  if (std::find(result_.talkers.begin(), result_.talkers.end(), talker) == result_.talkers.end())
    result_.talkers.push_back(talker);

  // The receiver's epochs as the epoch clock tells them; the rate from the
  // shortest step between two of them.
  nmea::LineScan scan;
  nmea::ScanLine(text.data(), text.size(), scan, text.size());
  if (!clock_.Line(text.data(), scan, 0) || clock_.Current().stepMs <= 0) return;
  const int64_t step = clock_.Current().stepMs;
  if (shortestStepMs_ == 0 || step < shortestStepMs_) shortestStepMs_ = step;
  result_.rateHz = 1000.0 / static_cast<double>(shortestStepMs_);
}

}  // namespace protocol
