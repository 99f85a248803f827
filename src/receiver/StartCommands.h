// The reset that begins a time-to-first-fix cycle: which reset of each
// command set gives a cold, warm, hot or full cold start, and its bytes.
//
//   set     | cold                | warm                | hot                 | full cold
//   --------+---------------------+---------------------+---------------------+-----------
//   binary  | reset frame, type 3 | reset frame, type 2 | reset frame, type 1 | -
//   nemerix | $PNMRX111,COLD      | $PNMRX111,WARM      | $PNMRX111,HOT       | -
//   sirf    | $PSRF104,...,4      | $PSRF104,...,2      | $PSRF104,...,1      | -
//   ubx     | CFG-RST 0xFFFF      | CFG-RST 0x0001      | CFG-RST 0x0000      | -
//   mtk     | $PMTK103            | $PMTK102            | $PMTK101            | $PMTK104
//   casic   | $PCAS10,2           | $PCAS10,1           | $PCAS10,0           | $PCAS10,3
//
// $PNMRX111 (software reset) takes the start procedure as a word; the last
// field of $PSRF104 (and $PSRF101) is the reset configuration: 1 hot start,
// 2 warm start (ephemeris cleared), 3 warm start with the given position,
// 4 cold start, 8 clear memory.
// UBX-CFG-RST (u-blox receiver description): the figure is navBbrMask, the
// battery-backed data cleared (0xFFFF all aiding, 0x0001 ephemeris, 0x0000
// nothing); resetMode is always 0x02, a controlled software reset of the
// GNSS part only, so the serial link stays up.
// $PMTK101 to $PMTK104 (MediaTek PMTK command packet description): hot,
// warm, cold and full cold restart; a full cold restart also returns the
// receiver's settings to the factory's.
// $PCAS10 (CASIC protocol description, receiver restart): 0 hot, 1 warm,
// 2 cold, 3 factory start (settings cleared, then a cold start), which is
// this table's full cold start.
// A set without a kind refuses it with a message.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

enum class CommandSet : uint8_t { Binary, Nemerix, Sirf, Ubx, Mtk, Casic };
enum class StartKind : uint8_t { Cold, Warm, Hot, FullCold };

// "binary" "nemerix" "sirf" "ubx" "mtk" "casic"; "cold" "warm" "hot" "full-cold".
const char* CommandSetName(CommandSet set);
const char* StartKindName(StartKind kind);
bool ParseCommandSet(std::string_view text, CommandSet& set);
bool ParseStartKind(std::string_view text, StartKind& kind);

// Every set and kind, in the enums' order.
inline constexpr CommandSet kAllCommandSets[] = {CommandSet::Binary, CommandSet::Nemerix,
                                              CommandSet::Sirf,   CommandSet::Ubx,
                                              CommandSet::Mtk,    CommandSet::Casic};
inline constexpr StartKind kAllStartKinds[] = {StartKind::Cold, StartKind::Warm, StartKind::Hot,
                                            StartKind::FullCold};

// The command set a build speaks first (binary, then NemeriX, then SiRF).
CommandSet BuildCommandSet();

struct StartCommand {
  static constexpr int Capacity = 96;
  uint8_t bytes[Capacity] = {};
  int length = 0;
};

// The figure of the table that picks kind's reset in set: the reset type of
// SendResetCommand (1 hot, 2 warm, 3 cold) for binary, NemeriX and SiRF,
// navBbrMask for UBX, the PMTK number, the PCAS10 argument; -1 when the set
// has no such start.
int ResetCodeFor(CommandSet set, StartKind kind);

// Builds the reset command of kind in set into out. False, with why filled,
// when the set has no reset of that kind.
bool BuildStartCommand(CommandSet set, StartKind kind, StartCommand& out, std::string& why);
