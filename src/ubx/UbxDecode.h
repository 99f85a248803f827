// Decoding of the UBX messages in UbxMessages.h from a frame the framer has
// checked (sync, length, Fletcher checksum): one dispatch table keyed by
// class and id. Every decoder checks the payload's length against the
// message's layout before reading it and refuses a payload too short, a list
// whose count does not fit the payload, or a value outside its range (a fix
// type, a month, a gnssId); nothing allocates.
#pragma once
#include <cstddef>
#include <cstdint>

#include "frame/Frames.h"
#include "ubx/UbxMessages.h"

namespace ubx {

enum class Kind : uint8_t {
  None,  // not a message read here, or refused
  NavPvt, NavSat, NavSig, NavDop, NavStatus, NavTimeUtc,
  NavSol, NavPosLlh, NavVelNed, NavTimeGps, NavSvInfo, NavEoe,
  MonVer, MonRf, MonHw, Ack,
};

struct Message {
  Kind kind = Kind::None;
  union {
    NavPvt pvt;
    NavSat sat;
    NavSig sig;
    NavDop dop;
    NavStatus status;
    NavTimeUtc timeUtc;
    NavSol sol;
    NavPosLlh posLlh;
    NavVelNed velNed;
    NavTimeGps timeGps;
    NavSvInfo svInfo;
    NavEoe eoe;
    MonVer ver;
    MonRf rf;
    MonHw hw;
    Ack ack;
  };
  Message() : pvt() {}

  // Every navigation message (class 0x01) starts with the GPS time of week
  // of its epoch (ms); false for the others.
  bool HasTimeOfWeek() const;
  uint32_t TimeOfWeek() const;  // iTOW, when HasTimeOfWeek
};

// The payload of a message of class and id, length bytes, into out; false
// (out.kind None) when the message is not read here or is refused.
bool DecodePayload(uint8_t cls, uint8_t id, const uint8_t* payload, std::size_t length, Message& out);

// A whole UBX frame as the framer delivers it (B5 62 ... checksum).
bool Decode(const frame::BinaryFrame& frame, Message& out);

// "NAV-PVT" ... for a kind, "" for None.
const char* KindName(Kind kind);

}  // namespace ubx
