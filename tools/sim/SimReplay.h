// A recorded capture sent back by the simulated receiver, one group per
// second, read as it is sent so that memory does not depend on its size.
#pragma once
#include <istream>
#include <string>

namespace sim {

class ReplayReader {
 public:
  // Lines longer than this are not NMEA and are left out whole; a group
  // stops growing at kMaxGroup bytes even without the next RMC sentence.
  static constexpr std::size_t kMaxLine = 4096;
  static constexpr std::size_t kMaxGroup = 16384;

  explicit ReplayReader(std::istream& in) : in_(in) {}

  // Reads ahead to the first group, which Next then returns: false when the
  // capture holds no sentence. Works on pipes too.
  bool Start();
  // The next group: a group starts at each RMC sentence. Lines starting with
  // '#' and empty lines are left out; each line ends CR LF. False at the end.
  bool Next(std::string& group);
  // Back to the first group; false when the stream cannot go back (a pipe).
  bool Rewind();

 private:
  bool NextLine(std::string& line);

  std::istream& in_;
  std::string pending_;  // the RMC line that opens the next group
  std::string first_;    // the group Start read ahead
  bool held_ = false;    // first_ is still to be returned
};

}  // namespace sim
