// Telling from raw bytes what a receiver speaks: NMEA 0183 (with the
// talkers seen and the output rate), SiRF binary, u-blox UBX, RTCM 3 and
// the binary command set's DLE frames, each found by its signature and a
// whole frame whose check holds; whatever is left is noise.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "nmea/EpochClock.h"

namespace protocol {

enum class Kind : uint8_t { Nmea, SirfBinary, Ubx, Rtcm3, DleBinary, Count };
inline constexpr std::size_t KindCount = static_cast<std::size_t>(Kind::Count);

// "NMEA 0183", "SiRF binary", "u-blox UBX", "RTCM 3", "DLE binary".
const char* KindName(Kind kind);

struct Identification {
  std::array<std::size_t, KindCount> frames{};  // whole, checked frames of each kind
  std::vector<std::string> talkers;             // NMEA talkers, first seen first ("GN", "GP")
  double rateHz = 0;                            // NMEA epochs a second by the epoch clock; 0 unknown
  std::size_t bytes = 0;                        // everything fed
  std::size_t noise = 0;                        // bytes of no frame

  std::size_t Frames(Kind k) const { return frames[static_cast<std::size_t>(k)]; }
  // A receiver is heard: at least one whole frame of some kind.
  bool Found() const;
  // "NMEA 0183 GN GP GL 1 Hz + u-blox UBX", "noise", or "silence".
  std::string Describe() const;
};

// Fed with the bytes of one port at one rate, in pieces as they come; a
// frame split over two pieces is found whole.
class Identifier {
 public:
  void Feed(const uint8_t* bytes, std::size_t count);
  const Identification& Result() const { return result_; }

 private:
  void Scan();
  void NoteSentence(const uint8_t* line, std::size_t length);

  std::vector<uint8_t> pending_;  // bytes not yet placed: the start of a frame
  Identification result_;
  nmea::EpochClock clock_;      // the receiver's epochs, from its fix sentences
  int64_t shortestStepMs_ = 0;  // between two epochs of one sequence; 0 none yet
};

}  // namespace protocol
