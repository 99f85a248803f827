/*
 * Keeps what a receiver sends as numbered entries in a bounded deque, each line or frame tagged
 * with a source and type that Filter::Matches compares without regard to case. Pause copies the
 * deque; Shown and Find then read that copy while Add keeps filling the live one until Resume.
 * HexDump formats a frame's bytes for display.
 */
#include "log/Console.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>

namespace console {
namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool SameText(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }

bool Contains(const std::string& text, const std::string& part) {
  return Upper(text).find(Upper(part)) != std::string::npos;
}

// A sentence's type ends at its first field; at most 8 characters are kept.
std::string TypeFrom(const char* line, std::size_t from, std::size_t length) {
  std::string type;
  for (std::size_t i = from; i < length && type.size() < 8; ++i) {
    const char c = line[i];
    if (c == ',' || c == '*' || c == '\r' || c == '\n') break;
    type += c;
  }
  return type;
}

// RTCM3's message number is the first 12 payload bits after the three header bytes: payload 0x43
// 0x50 gives 0x430 | 0x5 = 1077, which is why two payload bytes are needed. SiRF's message ID is
// the byte after the two sync and two length bytes.
std::string TypeOf(const frame::BinaryFrame& f) {
  const std::size_t payload = frame::PayloadLength(f);
  switch (f.protocol) {
    case frame::Protocol::Ubx: return frame::UbxName(f.bytes[2], f.bytes[3]).substr(4);
    case frame::Protocol::Rtcm3:
      return payload >= 2 ? std::to_string(f.bytes[3] << 4 | f.bytes[4] >> 4) : std::string();
    case frame::Protocol::SirfBinary: return std::to_string(f.bytes[4]);
  }
  return {};
}

const char* SourceOf(frame::Protocol protocol) {
  switch (protocol) {
    case frame::Protocol::Ubx: return "UBX";
    case frame::Protocol::Rtcm3: return "RTCM3";
    case frame::Protocol::SirfBinary: return "SiRF";
  }
  return "";
}

}  // namespace

// A leading '$' is stripped so that "$GN" matches the source GN.
bool Filter::Matches(const Entry& entry) const {
  std::string wanted = source;
  if (!wanted.empty() && wanted[0] == '$') wanted.erase(0, 1);
  if (!wanted.empty() && !SameText(wanted, entry.source)) return false;
  if (!type.empty() && !SameText(type, entry.type)) return false;
  return search.empty() || Contains(entry.text, search);
}

// A "$P" line is proprietary, with its type right after the P ("$PUBX,00" gives UBX); otherwise
// two talker characters are followed by the type from index 3. Both outputs are cleared first, so
// a short line or one without '$' leaves them empty.
void Classify(const char* line, std::size_t length, std::string& source, std::string& type) {
  source.clear();
  type.clear();
  if (length < 2 || line[0] != '$') return;
  if (line[1] == 'P') {
    source = "P";
    type = TypeFrom(line, 2, length);
    return;
  }
  if (length < 3) return;
  source.assign(line + 1, 2);
  type = TypeFrom(line, 3, length);
}

void Console::AddLine(const char* line, std::size_t length) {
  Entry e;
  e.text.assign(line, length);
  Classify(line, length, e.source, e.type);
  Add(std::move(e));
}

void Console::AddFrame(const frame::BinaryFrame& f) {
  Entry e;
  e.frame = true;
  e.text = frame::Describe(f);
  e.source = SourceOf(f.protocol);
  e.type = TypeOf(f);
  e.bytes.assign(f.bytes, f.bytes + f.length);
  Add(std::move(e));
}

// Numbers keep rising even as the oldest entry is dropped at Capacity, so the deque stays ordered
// by number for Shown and Find.
void Console::Add(Entry&& entry) {
  entry.number = ++received_;
  if (entries_.size() >= Capacity) entries_.pop_front();
  entries_.push_back(std::move(entry));
}

void Console::Pause() {
  if (paused_) return;
  paused_ = true;
  pausedAt_ = received_;
  frozen_ = entries_;
}

void Console::Resume() {
  paused_ = false;
  frozen_.clear();
}

// Numbering continues after a clear. A clear while paused also empties the frozen view until
// Resume.
void Console::Clear() {
  entries_.clear();
  frozen_.clear();
}

// The walk back from the newest entry stops at the first one not above after, so polling with the
// last seen number costs only the new entries.
std::vector<const Entry*> Console::Shown(const Filter& filter, uint64_t after) const {
  const std::deque<Entry>& from = paused_ ? frozen_ : entries_;
  auto first = from.end();
  while (first != from.begin() && std::prev(first)->number > after) --first;
  std::vector<const Entry*> shown;
  for (auto it = first; it != from.end(); ++it)
    if (filter.Matches(*it)) shown.push_back(&*it);
  return shown;
}

const Entry* Console::Find(uint64_t number) const {
  const std::deque<Entry>& from = paused_ ? frozen_ : entries_;
  if (from.empty() || number < from.front().number || number > from.back().number) return nullptr;
  // Numbers rise by one from the front, unless a clear cut them.
  const auto it = std::lower_bound(from.begin(), from.end(), number,
                                   [](const Entry& e, uint64_t n) { return e.number < n; });
  return it != from.end() && it->number == number ? &*it : nullptr;
}

std::string HexDump(const uint8_t* bytes, std::size_t n) {
  std::string out;
  char cell[24];
  // A short last row is padded with three spaces per missing byte, so its ASCII column lines up
  // with the full rows.
  for (std::size_t at = 0; at < n; at += 16) {
    std::snprintf(cell, sizeof cell, "%04zX ", at);
    out += cell;
    std::string ascii;
    for (std::size_t i = at; i < at + 16; ++i) {
      if (i < n) {
        std::snprintf(cell, sizeof cell, " %02X", bytes[i]);
        out += cell;
        ascii += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.';
      } else {
        out += "   ";
      }
    }
    out += "  |" + ascii + "|\n";
  }
  return out;
}

}  // namespace console
