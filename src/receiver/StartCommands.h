// The reset that begins a time-to-first-fix cycle: which reset type of each
// command set gives a cold, warm or hot start, and the command's bytes.
//
//   set      | cold                 | warm                 | hot
//   ---------+----------------------+----------------------+---------------------
//   binary   | reset frame, type 3  | reset frame, type 2  | reset frame, type 1
//   NemeriX  | $PNMRX111,COLD       | $PNMRX111,WARM       | $PNMRX111,HOT
//   SiRF     | $PSRF104,...,4       | $PSRF104,...,2       | $PSRF104,...,1
//
// $PNMRX111 (software reset) takes the start procedure as a word; the last
// field of $PSRF104 (and $PSRF101) is the reset configuration: 1 hot start,
// 2 warm start (ephemeris cleared), 3 warm start with the given position,
// 4 cold start, 8 clear memory. Every set here has all three kinds; a set
// without one refuses it with a message.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

enum class CommandSet : uint8_t { Binary, Nemerix, Sirf };
enum class StartKind : uint8_t { Cold, Warm, Hot };

// "binary" "nemerix" "sirf"; "cold" "warm" "hot".
const char* CommandSetName(CommandSet set);
const char* StartKindName(StartKind kind);
bool ParseCommandSet(std::string_view text, CommandSet& set);
bool ParseStartKind(std::string_view text, StartKind& kind);

// The command set a build speaks first (binary, then NemeriX, then SiRF).
CommandSet BuildCommandSet();

struct StartCommand {
  static constexpr int Capacity = 96;
  uint8_t bytes[Capacity] = {};
  int length = 0;
};

// The reset type of SendResetCommand that gives kind in set: 1 hot, 2 warm,
// 3 cold; -1 when the set has no such start.
int ResetTypeFor(CommandSet set, StartKind kind);

// Builds the reset command of kind in set into out. False, with why filled,
// when the set has no reset of that kind.
bool BuildStartCommand(CommandSet set, StartKind kind, StartCommand& out, std::string& why);
