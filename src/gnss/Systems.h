// The satellite systems, their letters and names, and how receivers number
// their satellites in NMEA sentences: the one place that turns a talker and a
// satellite number as sent into a system and its own satellite number.
//
// Satellite numbers as receivers send them (GSV, GSA):
//
//   system   | with its own talker (or GSA   | before it, in GP/GN sentences |
//            | system ID, NMEA 4.10+)        | (PRN ranges)                  |
//   ---------+-------------------------------+-------------------------------+
//   GPS      | GP, ID 1: 1-32                | 1-32                          |
//   SBAS     | GP, ID 1: 33-64 (= PRN - 87)  | 33-64 (PRN 120-151), 120-158  |
//   GLONASS  | GL, ID 2: 65-96, 1-32 if a    | 65-96 (slot + 64)             |
//            |  receiver sends the slot      |                               |
//   Galileo  | GA, ID 3: 1-36; 101-136,      | 301-336                       |
//            |  301-336                      |                               |
//   BeiDou   | GB/BD, ID 4: 1-63; 201-263,   | 201-263, 401-463              |
//            |  401-463                      |                               |
//   QZSS     | GQ/QZ, ID 5: 1-10, 193-202    | 193-202                       |
//   NavIC    | GI, ID 6: 1-14                | -                             |
//
// A number outside its system's ranges keeps the system of the talker (or of
// the GSA system ID) and is dropped when no range claims it.
//
// Each system's own satellite number ("svid") follows the common JSON
// numbering: GPS 1-32, SBAS 120-158, Galileo 1-36, BeiDou 1-63, QZSS 1-10,
// GLONASS 1-32 (= NMEA PRN - 64), NavIC 1-14.
#pragma once
#include <cstdint>

namespace gnss {

enum class System : uint8_t { GPS, GLONASS, Galileo, BeiDou, QZSS, NavIC, SBAS };
constexpr int kSystemCount = 7;

// 'G' 'R' 'E' 'C' 'J' 'I' 'S'.
inline char SystemLetter(System system) { return "GRECJIS"[static_cast<int>(system)]; }
// "GPS" "GLONASS" "Galileo" "BeiDou" "QZSS" "NavIC" "SBAS".
const char* SystemName(System system);

// The talker of a sentence (the two characters after '$').
enum class Talker : uint8_t { GP, GL, GA, GB, GQ, GI, GN, Other };
// GP GL GA GB (and BD) GQ (and QZ) GI GN; anything else is Other.
inline Talker TalkerOf(char first, char second) {
  switch ((static_cast<unsigned char>(first) << 8) | static_cast<unsigned char>(second)) {
    case 'G' << 8 | 'P': return Talker::GP;
    case 'G' << 8 | 'N': return Talker::GN;
    case 'G' << 8 | 'L': return Talker::GL;
    case 'G' << 8 | 'A': return Talker::GA;
    case 'G' << 8 | 'B':
    case 'B' << 8 | 'D': return Talker::GB;
    case 'G' << 8 | 'Q':
    case 'Q' << 8 | 'Z': return Talker::GQ;
    case 'G' << 8 | 'I': return Talker::GI;
    default: return Talker::Other;
  }
}

// A satellite: its system and its number within the system (svid as above).
struct SatelliteId {
  System system = System::GPS;
  uint8_t svid = 0;  // 0: no satellite

  bool Valid() const { return svid != 0; }
  friend bool operator==(SatelliteId, SatelliteId) = default;
};

// The satellite that number means in a sentence of talker; systemId is the
// GSA / GSV system ID of NMEA 4.10+ (1 GPS, 2 GLONASS, 3 Galileo, 4 BeiDou,
// 5 QZSS, 6 NavIC), 0 when the sentence has none. {.svid = 0} when no
// convention claims the number.
SatelliteId IdentifySatellite(Talker talker, int systemId, long number);

// IdentifySatellite for the many numbers of one sentence: the convention is
// chosen once, then each number is looked up in a table.
class Numbering {
 public:
  static constexpr long kNumbered = 464;  // every number a convention claims lies below

  Numbering(Talker talker, int systemId);
  SatelliteId Identify(long number) const {
    return number >= 0 && number < kNumbered ? row_[number] : SatelliteId{};
  }

 private:
  const SatelliteId* row_;
};

// The system a talker stands for; GN and Other stand for none (false).
bool SystemOfTalker(Talker talker, System& system);

// The name of an NMEA 4.10+ signal ID within a system ("L1 C/A", "E5a",
// "B1I", ...), or "" when the ID is not one the system defines (0: not sent).
const char* SignalName(System system, int signalId);

}  // namespace gnss
