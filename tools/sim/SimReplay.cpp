#include "sim/SimReplay.h"

#include <string_view>

namespace sim {
namespace {

bool IsRmc(std::string_view line) {
  return line.size() >= 6 && line[0] == '$' && line.substr(3, 3) == "RMC";
}

}  // namespace

bool ReplayReader::NextLine(std::string& line) {
  line.clear();
  std::streambuf* buffer = in_.rdbuf();
  bool any = false, tooLong = false;
  for (int c; (c = buffer->sbumpc()) != std::char_traits<char>::eof();) {
    any = true;
    if (c == '\n') break;
    if (line.size() < kMaxLine) line.push_back(static_cast<char>(c));
    else tooLong = true;
  }
  if (!any) in_.setstate(std::ios::eofbit);
  if (tooLong) line.clear();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

bool ReplayReader::Next(std::string& group) {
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
  in_.clear();
  return in_.rdbuf()->pubseekpos(0, std::ios::in) == std::streampos(0);
}

}  // namespace sim
