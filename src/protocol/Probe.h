// Asking a receiver what it is, which only happens when the user asks: a
// u-blox configuration run driven over an open serial port, and the MON-VER
// poll of a receiver a search found (u-blox, "u-blox 8 / u-blox M8 Receiver
// Description", UBX-MON-VER; "u-blox F9 HPG Interface Description").
#pragma once
#include <functional>
#include <string>

#include "protocol/Search.h"
#include "ubx/UbxConfigRun.h"

namespace protocol {

// Drives run on the open port fd to its end: writes what is due, feeds
// what comes back, follows a change of rate; progress after every turn.
// False with why when the port fails.
bool DriveUbxRun(int fd, ubx::ConfigRun& run, const std::function<void()>& progress,
                 std::string& why);

// Polls MON-VER on the open port fd and says what answered, as a found
// line's tail: "; u-blox ROM CORE 3.01 (107888), protocol 18.00", "; no
// answer to MON-VER", or "; not probed: WHY" when the port fails.
std::string ProbeAnswer(int fd);

// The same for the device at path, opened at rate for the poll and closed
// again.
std::string ProbeText(const std::string& path, int rate);

// A search's outcome, with the probe's answer when one was asked for.
struct ProbedSearch {
  SearchResult result;
  std::string probed;  // a ProbeText; empty when not probed
};

}  // namespace protocol
