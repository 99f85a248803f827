// A recorded capture sent back by the simulated receiver, one group per
// second, read as it is sent so that memory does not depend on its size.
#pragma once
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace sim {

class ReplayReader {
 public:
  // Lines longer than this are not NMEA and are left out whole; a group
  // stops growing at kMaxGroup bytes even without the next epoch's start.
  static constexpr std::size_t kMaxLine = 4096;
  static constexpr std::size_t kMaxGroup = 16384;

  explicit ReplayReader(std::istream& in) : in_(in) {}

  // Reads ahead to the first group, which Next then returns: false when the
  // capture holds no sentence. Works on pipes too.
  bool Start();
  // The next group, one epoch: a group starts at the first sentence whose
  // time of day differs from the group's (any sentence that carries one:
  // GGA, GNS, GST, ZDA, RMC, GLL, GBS, GRS), or at a timed sentence whose
  // address the group already holds (a receiver without time yet). Lines
  // starting with '#' and empty lines are left out; each line ends CR LF.
  // False at the end.
  bool Next(std::string& group);
  // Back to the first group; false when the stream cannot go back (a pipe).
  bool Rewind();

 private:
  bool NextLine(std::string& line);

  std::istream& in_;
  // Whether line opens a new group after what the group holds so far.
  bool OpensGroup(const std::string& line);

  std::string pending_;  // the line that opens the next group
  int32_t groupTime_ = -1;                   // ms of day of the group being read; -1 none yet
  std::vector<std::string> timedAddresses_;  // of the timed sentences in the group
  std::string first_;    // the group Start read ahead
  bool held_ = false;    // first_ is still to be returned
};

}  // namespace sim
