// The simulated receiver's binary output, for telling protocols apart: SiRF
// binary frames in place of sentences, or u-blox UBX frames beside them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "sim/SimSentences.h"

namespace sim {

// What the receiver speaks on its port.
enum class Protocol { Nmea, SirfBinary, UbxMixed };

// A0 A2, 15-bit length, payload, 15-bit sum, B0 B3.
std::string SirfBinaryFrame(std::string_view payload);
// B5 62, class, id, little-endian length, payload, Fletcher sum.
std::string UbxFrame(uint8_t cls, uint8_t id, std::string_view payload);

// One epoch as SiRF message 2 (measured navigation data).
std::string SirfNavigationFrame(const EpochState& e);
// One epoch as UBX NAV-PVT (position, velocity, time).
std::string UbxNavPvtFrame(const EpochState& e);

}  // namespace sim
