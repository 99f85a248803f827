#include "sim/SimReplay.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "nmea/Primitives.h"

namespace sim {
namespace {

// The sentences that carry the epoch's UTC time of day, and its field
// (NMEA 0183).
constexpr struct {
  std::string_view type;
  int field;
} kTimed[] = {{"GGA", 1}, {"GNS", 1}, {"GST", 1}, {"ZDA", 1},
              {"RMC", 1}, {"GLL", 5}, {"GBS", 1}, {"GRS", 1}};

// The time field of a timed sentence; nullopt for any other line.
std::optional<std::string_view> TimeField(std::string_view line) {
  const std::string_view address = nmea::Field(line, 0);  // "$GNGGA"
  if (address.size() != 6 || address[0] != '$') return std::nullopt;
  for (const auto& t : kTimed)
    if (address.substr(3) == t.type) return nmea::Field(line, t.field);
  return std::nullopt;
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

bool ReplayReader::OpensGroup(const std::string& line) {
  const std::optional<std::string_view> field = TimeField(line);
  if (!field) return false;
  // The same timed sentence again is the next epoch, with or without a time
  // (a cold receiver sends none).
  const std::string address(nmea::Field(line, 0));
  const bool repeated =
      std::find(timedAddresses_.begin(), timedAddresses_.end(), address) != timedAddresses_.end();
  if (!repeated) timedAddresses_.push_back(address);
  const int32_t time = nmea::TimeOfDayMs(*field);
  if (time < 0) return repeated;
  const bool next = repeated || (groupTime_ >= 0 && time != groupTime_);
  groupTime_ = time;
  return next;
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
  if (!group.empty()) {
    // A new epoch; a group cut at kMaxGroup goes on with its epoch's.
    groupTime_ = -1;
    timedAddresses_.clear();
    OpensGroup(group);  // the opening line sets the group's time
  }
  std::string line;
  while (group.size() < kMaxGroup && NextLine(line)) {
    if (line.empty() || line[0] == '#') continue;
    if (OpensGroup(line) && !group.empty()) {
      pending_ = line + "\r\n";
      return true;
    }
    group += line + "\r\n";
  }
  return !group.empty();
}

bool ReplayReader::Rewind() {
  pending_.clear();
  groupTime_ = -1;
  timedAddresses_.clear();
  held_ = false;
  in_.clear();
  in_.seekg(0);
  return !in_.fail();
}

}  // namespace sim
