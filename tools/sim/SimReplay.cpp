#include "sim/SimReplay.h"

#include <string_view>

namespace sim {
namespace {

bool IsRmc(std::string_view line) {
  return line.size() >= 6 && line[0] == '$' && line.substr(3, 3) == "RMC";
}

}  // namespace

// Through the stream, not its buffer: a read error (a directory, EIO) then
// ends the capture instead of throwing.
bool ReplayReader::NextLine(std::string& line) {
  line.clear();
  bool any = false, tooLong = false;
  for (char c; in_.get(c);) {
    any = true;
    if (c == '\n') break;
    if (line.size() < kMaxLine) line.push_back(c);
    else tooLong = true;
  }
  if (tooLong) line.clear();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

bool ReplayReader::Start() {
  held_ = Next(first_);
  return held_;
}

bool ReplayReader::Next(std::string& group) {
  if (held_) {
    held_ = false;
    group = std::move(first_);
    return true;
  }
  group = std::move(pending_);
  pending_.clear();
  std::string line;
  while (group.size() < kMaxGroup && NextLine(line)) {
    if (line.empty() || line[0] == '#') continue;
    line += "\r\n";
    if (IsRmc(line) && !group.empty()) {
      pending_ = std::move(line);
      return true;
    }
    group += line;
  }
  return !group.empty();
}

bool ReplayReader::Rewind() {
  pending_.clear();
  held_ = false;
  in_.clear();
  in_.seekg(0);
  return !in_.fail();
}

}  // namespace sim
