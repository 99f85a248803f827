// The simulated receiver's binary output: SiRF binary frames in place of
// sentences, or u-blox UBX frames beside or instead of them. UBX layouts
// after the u-blox receiver description (interface description): NAV-PVT,
// NAV-SAT, NAV-SIG, NAV-DOP, NAV-STATUS, MON-VER, ACK-ACK and ACK-NAK.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/SimSentences.h"

namespace sim {

// What the receiver speaks on its port: ubx-mixed is the sentences and a
// NAV-PVT frame each second whatever the set; ubx and both are a u-blox
// receiver's UBX output alone or beside the sentences.
enum class Protocol { Nmea, SirfBinary, UbxMixed, Ubx, Both };

// A0 A2, 15-bit length, payload, 15-bit sum, B0 B3.
std::string SirfBinaryFrame(std::string_view payload);
// B5 62, class, id, little-endian length, payload, Fletcher sum.
std::string UbxFrame(uint8_t cls, uint8_t id, std::string_view payload);

// One epoch as SiRF message 2 (measured navigation data).
std::string SirfNavigationFrame(const EpochState& e);
// One epoch as UBX NAV-PVT (position, velocity, time).
std::string UbxNavPvtFrame(const EpochState& e);
// The sky: every satellite (NAV-SAT) and every signal (NAV-SIG; second
// signals with secondSignals).
std::string UbxNavSatFrame(const EpochState& e);
std::string UbxNavSigFrame(const EpochState& e, bool secondSignals);
std::string UbxNavDopFrame(const EpochState& e);
// sinceStart: seconds since the last start (msss); ttff: seconds from that
// start to the first fix, negative before it.
std::string UbxNavStatusFrame(const EpochState& e, double sinceStart, double ttff);
// Software and hardware version, then 30-character extensions.
std::string UbxMonVerFrame(std::string_view software, std::string_view hardware,
                           const std::vector<std::string>& extensions);
// ACK-ACK (ack) or ACK-NAK for the message cls/id.
std::string UbxAckFrame(bool ack, uint8_t cls, uint8_t id);
// gnssId and svId of a satellite as UBX numbers it.
uint8_t UbxGnssId(System system);
uint8_t UbxSvId(const SkySat& s);

}  // namespace sim
