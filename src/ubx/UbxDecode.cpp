/*
 * Checks and unpacks UBX payloads into the tagged Message through a single table that maps class
 * and id to a reader. Each reader checks the payload's length and the ranges of a few fields,
 * fills its struct in Message and sets kind; DecodePayload turns any rejection into Kind::None.
 * Block lists (NAV-SAT, NAV-SIG, NAV-SVINFO, MON-RF) and MON-VER's extensions keep a pointer into
 * the payload, and their At and Extension methods unpack one block on demand, so the payload's
 * bytes must outlive the Message. Decode adds the frame checks around DecodePayload, and KindName
 * reads names from the same table.
 */
#include "ubx/UbxDecode.h"

#include <cstring>

namespace ubx {
namespace {

// Any id from 0 up to GnssId::NavIC's value counts as known.
bool KnownGnss(uint8_t id) { return id <= static_cast<uint8_t>(GnssId::NavIC); }
bool FixType(uint8_t t) { return t <= 5; }

// A calendar field set the receiver may leave at zero while it has no date.
bool DateFields(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute, uint8_t second) {
  // Zero passes in every field, so a receiver without a date yet is accepted; second 60 allows a
  // leap second.
  return year <= 9999 && month <= 12 && day <= 31 && hour <= 23 && minute <= 59 && second <= 60;
}

// A text field of n bytes: up to its first NUL.
std::string_view Text(const uint8_t* p, std::size_t n) {
  const auto* c = reinterpret_cast<const char*>(p);
  // memchr is bounded by n, so a field without a NUL yields all n bytes and nothing past the field
  // is read.
  const void* nul = std::memchr(c, '\0', n);
  return {c, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - c) : n};
}

bool ReadNavPvt(const uint8_t* p, std::size_t n, Message& m) {
  // 92 or 84 bytes; only the 92-byte form's byte 78 sets invalidLlh, and in the 84-byte form it
  // stays false.
  if (n != 92 && n != 84) return false;
  NavPvt& v = m.pvt;
  // Reset first so that fields not read here are zero.
  v = NavPvt{};
  v.iTow = U4(p);
  v.year = U2(p + 4);
  v.month = p[6];
  v.day = p[7];
  v.hour = p[8];
  v.minute = p[9];
  v.second = p[10];
  v.valid = p[11];
  v.tAcc = U4(p + 12);
  v.nano = I4(p + 16);
  v.fixType = p[20];
  v.flags = p[21];
  v.flags2 = p[22];
  v.numSv = p[23];
  v.lon = I4(p + 24);
  v.lat = I4(p + 28);
  v.height = I4(p + 32);
  v.hMsl = I4(p + 36);
  v.hAcc = U4(p + 40);
  v.vAcc = U4(p + 44);
  v.velN = I4(p + 48);
  v.velE = I4(p + 52);
  v.velD = I4(p + 56);
  v.gSpeed = I4(p + 60);
  v.headMot = I4(p + 64);
  v.sAcc = U4(p + 68);
  v.headAcc = U4(p + 72);
  v.pDop = U2(p + 76);
  v.invalidLlh = n == 92 && (p[78] & 0x01);
  // On rejection m.pvt stays overwritten but kind is not set, and DecodePayload then reports
  // Kind::None.
  if (!FixType(v.fixType) || !DateFields(v.year, v.month, v.day, v.hour, v.minute, v.second)) return false;
  if (v.nano <= -1'000'000'000 || v.nano >= 1'000'000'000) return false;
  // At the 1e-7 degree scale these bounds are ±90° latitude and ±180° longitude.
  if (v.lat < -900'000'000 || v.lat > 900'000'000 || v.lon < -1'800'000'000 || v.lon > 1'800'000'000) return false;
  m.kind = Kind::NavPvt;
  return true;
}

// NAV-SAT and NAV-SIG: an 8-byte head whose byte 5 counts the blocks of
// blockSize bytes that follow, each opening with a known gnssId.
bool BlockList(const uint8_t* p, std::size_t n, std::size_t blockSize) {
  // n is checked against 8 before p[5] is read; three 12-byte NAV-SAT blocks need n = 8 + 36 = 44.
  if (n < 8 || n != 8 + blockSize * std::size_t{p[5]}) return false;
  for (std::size_t i = 0; i < p[5]; ++i) {
    if (!KnownGnss(p[8 + blockSize * i])) return false;
  }
  return true;
}

bool ReadNavSat(const uint8_t* p, std::size_t n, Message& m) {
  if (!BlockList(p, n, 12)) return false;
  NavSat& v = m.sat;
  v = NavSat{};
  v.iTow = U4(p);
  v.version = p[4];
  v.numSvs = p[5];
  // The blocks are not copied: the pointer aims into the caller's payload.
  v.blocks = p + 8;
  m.kind = Kind::NavSat;
  return true;
}

bool ReadNavSig(const uint8_t* p, std::size_t n, Message& m) {
  if (!BlockList(p, n, 16)) return false;
  NavSig& v = m.sig;
  v = NavSig{};
  v.iTow = U4(p);
  v.version = p[4];
  v.numSigs = p[5];
  v.blocks = p + 8;
  m.kind = Kind::NavSig;
  return true;
}

bool ReadNavDop(const uint8_t* p, std::size_t n, Message& m) {
  // No field is range-checked; every field is overwritten, so no reset is needed.
  if (n != 18) return false;
  NavDop& v = m.dop;
  v.iTow = U4(p);
  v.gDop = U2(p + 4);
  v.pDop = U2(p + 6);
  v.tDop = U2(p + 8);
  v.vDop = U2(p + 10);
  v.hDop = U2(p + 12);
  v.nDop = U2(p + 14);
  v.eDop = U2(p + 16);
  m.kind = Kind::NavDop;
  return true;
}

bool ReadNavStatus(const uint8_t* p, std::size_t n, Message& m) {
  // The fix type sits at byte 4 and is checked before anything is stored.
  if (n != 16 || !FixType(p[4])) return false;
  NavStatus& v = m.status;
  v.iTow = U4(p);
  v.gpsFix = p[4];
  v.flags = p[5];
  v.fixStat = p[6];
  v.flags2 = p[7];
  v.ttff = U4(p + 8);
  v.msss = U4(p + 12);
  m.kind = Kind::NavStatus;
  return true;
}

bool ReadNavTimeUtc(const uint8_t* p, std::size_t n, Message& m) {
  if (n != 20) return false;
  NavTimeUtc& v = m.timeUtc;
  v.iTow = U4(p);
  v.tAcc = U4(p + 4);
  v.nano = I4(p + 8);
  v.year = U2(p + 12);
  v.month = p[14];
  v.day = p[15];
  v.hour = p[16];
  v.minute = p[17];
  v.second = p[18];
  v.valid = p[19];
  if (!DateFields(v.year, v.month, v.day, v.hour, v.minute, v.second)) return false;
  if (v.nano <= -1'000'000'000 || v.nano >= 1'000'000'000) return false;
  m.kind = Kind::NavTimeUtc;
  return true;
}

bool ReadNavSol(const uint8_t* p, std::size_t n, Message& m) {
  // The fix type sits at byte 10 here.
  if (n != 52 || !FixType(p[10])) return false;
  NavSol& v = m.sol;
  v.iTow = U4(p);
  v.fTow = I4(p + 4);
  v.week = I2(p + 8);
  v.gpsFix = p[10];
  v.flags = p[11];
  v.ecefX = I4(p + 12);
  v.ecefY = I4(p + 16);
  v.ecefZ = I4(p + 20);
  v.pAcc = U4(p + 24);
  v.ecefVX = I4(p + 28);
  v.ecefVY = I4(p + 32);
  v.ecefVZ = I4(p + 36);
  v.sAcc = U4(p + 40);
  v.pDop = U2(p + 44);
  v.numSv = p[47];
  if (v.fTow <= -500'000 || v.fTow > 500'000) return false;  // within half a millisecond
  m.kind = Kind::NavSol;
  return true;
}

bool ReadNavPosLlh(const uint8_t* p, std::size_t n, Message& m) {
  if (n != 28) return false;
  NavPosLlh& v = m.posLlh;
  v.iTow = U4(p);
  v.lon = I4(p + 4);
  v.lat = I4(p + 8);
  v.height = I4(p + 12);
  v.hMsl = I4(p + 16);
  v.hAcc = U4(p + 20);
  v.vAcc = U4(p + 24);
  if (v.lat < -900'000'000 || v.lat > 900'000'000 || v.lon < -1'800'000'000 || v.lon > 1'800'000'000) return false;
  m.kind = Kind::NavPosLlh;
  return true;
}

bool ReadNavVelNed(const uint8_t* p, std::size_t n, Message& m) {
  if (n != 36) return false;
  NavVelNed& v = m.velNed;
  v.iTow = U4(p);
  v.velN = I4(p + 4);
  v.velE = I4(p + 8);
  v.velD = I4(p + 12);
  v.speed = U4(p + 16);
  v.gSpeed = U4(p + 20);
  v.heading = I4(p + 24);
  v.sAcc = U4(p + 28);
  v.cAcc = U4(p + 32);
  // At 1e-5 degrees per unit this is ±360°.
  if (v.heading < -36'000'000 || v.heading > 36'000'000) return false;
  m.kind = Kind::NavVelNed;
  return true;
}

bool ReadNavTimeGps(const uint8_t* p, std::size_t n, Message& m) {
  if (n != 16) return false;
  NavTimeGps& v = m.timeGps;
  v.iTow = U4(p);
  v.fTow = I4(p + 4);
  v.week = I2(p + 8);
  v.leapS = I1(p + 10);
  v.valid = p[11];
  v.tAcc = U4(p + 12);
  // A negative week is rejected as well.
  if (v.fTow <= -500'000 || v.fTow > 500'000 || v.week < 0) return false;
  m.kind = Kind::NavTimeGps;
  return true;
}

bool ReadNavSvInfo(const uint8_t* p, std::size_t n, Message& m) {
  // The block count is at byte 4, not 5 as in BlockList, and the blocks carry no gnssId check.
  if (n < 8 || n != 8 + 12 * std::size_t{p[4]}) return false;
  NavSvInfo& v = m.svInfo;
  v.iTow = U4(p);
  v.numCh = p[4];
  v.globalFlags = p[5];
  v.blocks = p + 8;
  m.kind = Kind::NavSvInfo;
  return true;
}

bool ReadNavEoe(const uint8_t* p, std::size_t n, Message& m) {
  if (n != 4) return false;
  m.eoe.iTow = U4(p);
  m.kind = Kind::NavEoe;
  return true;
}

bool ReadMonVer(const uint8_t* p, std::size_t n, Message& m) {
  // A poll has no payload; the answer has the two texts and whole extensions.
  if (n < 40 || (n - 40) % 30 != 0 || (n - 40) / 30 > 255) return false;
  MonVer& v = m.ver;
  v.software = Text(p, 30);
  v.hardware = Text(p + 30, 10);
  // 220 bytes give (220 - 40) / 30 = 6 extensions; the cap of 255 keeps the count within uint8_t.
  v.extensionCount = static_cast<uint8_t>((n - 40) / 30);
  v.extensions = p + 40;
  m.kind = Kind::MonVer;
  return true;
}

bool ReadMonRf(const uint8_t* p, std::size_t n, Message& m) {
  if (n < 4 || p[0] != 0) return false;  // version 0 only
  const std::size_t blocks = p[1];
  std::size_t size = 0;
  // Two blocks: n = 52 selects 24-byte blocks, n = 44 selects 20-byte ones; with no blocks n = 4
  // matches both and 24 wins.
  if (n == 4 + 24 * blocks) size = 24;
  else if (n == 4 + 20 * blocks) size = 20;
  else return false;
  MonRf& v = m.rf;
  v.version = p[0];
  v.nBlocks = p[1];
  v.blockSize = static_cast<uint8_t>(size);
  v.blocks = p + 4;
  m.kind = Kind::MonRf;
  return true;
}

bool ReadMonHw(const uint8_t* p, std::size_t n, Message& m) {
  if (n != 60 && n != 68) return false;
  MonHw& v = m.hw;
  v = MonHw{};
  v.rf.noisePerMs = U2(p + 16);
  v.rf.agcCnt = U2(p + 18);
  v.rf.antStatus = p[20];
  v.rf.antPower = p[21];
  v.flags = p[22];
  // Bits 2 and 3 of the flags byte.
  v.rf.jammingState = static_cast<uint8_t>((p[22] >> 2) & 0x03);
  v.rf.jamInd = p[n == 60 ? 45 : 53];  // after 17 (25 on generation 6) virtual pin bytes
  // These bounds are checked after the fields are stored, so m.hw is overwritten even on
  // rejection.
  if (v.rf.antStatus > 4 || v.rf.antPower > 2) return false;
  m.kind = Kind::MonHw;
  return true;
}

bool ReadAck(const uint8_t* p, std::size_t n, Message& m, bool acknowledged) {
  if (n != 2) return false;
  // The two payload bytes are the class and id being acknowledged, which ConfigRun compares with
  // its step.
  m.ack = Ack{acknowledged, p[0], p[1]};
  m.kind = Kind::Ack;
  return true;
}
bool ReadAckAck(const uint8_t* p, std::size_t n, Message& m) { return ReadAck(p, n, m, true); }
bool ReadAckNak(const uint8_t* p, std::size_t n, Message& m) { return ReadAck(p, n, m, false); }

struct Entry {
  uint8_t cls;
  uint8_t id;
  bool (*read)(const uint8_t*, std::size_t, Message&);
  Kind kind;
  const char* name;
};

// The one dispatch table.
constexpr Entry kMessages[] = {
    {kClassNav, 0x07, ReadNavPvt, Kind::NavPvt, "NAV-PVT"},
    {kClassNav, 0x35, ReadNavSat, Kind::NavSat, "NAV-SAT"},
    {kClassNav, 0x43, ReadNavSig, Kind::NavSig, "NAV-SIG"},
    {kClassNav, 0x04, ReadNavDop, Kind::NavDop, "NAV-DOP"},
    {kClassNav, 0x03, ReadNavStatus, Kind::NavStatus, "NAV-STATUS"},
    {kClassNav, 0x21, ReadNavTimeUtc, Kind::NavTimeUtc, "NAV-TIMEUTC"},
    {kClassNav, 0x06, ReadNavSol, Kind::NavSol, "NAV-SOL"},
    {kClassNav, 0x02, ReadNavPosLlh, Kind::NavPosLlh, "NAV-POSLLH"},
    {kClassNav, 0x12, ReadNavVelNed, Kind::NavVelNed, "NAV-VELNED"},
    {kClassNav, 0x20, ReadNavTimeGps, Kind::NavTimeGps, "NAV-TIMEGPS"},
    {kClassNav, 0x30, ReadNavSvInfo, Kind::NavSvInfo, "NAV-SVINFO"},
    {kClassNav, 0x61, ReadNavEoe, Kind::NavEoe, "NAV-EOE"},
    {kClassMon, 0x04, ReadMonVer, Kind::MonVer, "MON-VER"},
    {kClassMon, 0x38, ReadMonRf, Kind::MonRf, "MON-RF"},
    {kClassMon, 0x09, ReadMonHw, Kind::MonHw, "MON-HW"},
    {kClassAck, 0x01, ReadAckAck, Kind::Ack, "ACK-ACK"},
    {kClassAck, 0x00, ReadAckNak, Kind::Ack, "ACK-NAK"},
};

}  // namespace

// i must be below numSvs, since the blocks are read at 12 * i without a check.
SatInfo NavSat::At(int i) const {
  const uint8_t* b = blocks + 12 * i;
  return {static_cast<GnssId>(b[0]), b[1], b[2], I1(b + 3), I2(b + 4), I2(b + 6), U4(b + 8)};
}

SigInfo NavSig::At(int i) const {
  const uint8_t* b = blocks + 16 * i;
  return {static_cast<GnssId>(b[0]), b[1], b[2], b[3], I2(b + 4), b[6], b[7], b[8], b[9], U2(b + 10)};
}

SvChannel NavSvInfo::At(int i) const {
  const uint8_t* b = blocks + 12 * i;
  return {b[0], b[1], b[2], b[3], b[4], I1(b + 5), I2(b + 6), I4(b + 8)};
}

std::string_view MonVer::Extension(int i) const { return Text(extensions + 30 * i, 30); }

// The 20-byte layout carries no jamming state, so r.jammingState keeps RfBlock's default.
RfBlock MonRf::At(int i) const {
  const uint8_t* b = blocks + blockSize * i;
  RfBlock r;
  r.blockId = b[0];
  if (blockSize == 24) {
    r.jammingState = b[1] & 0x03;
    r.antStatus = b[2];
    r.antPower = b[3];
    r.noisePerMs = U2(b + 12);
    r.agcCnt = U2(b + 14);
    r.jamInd = b[16];
  } else {
    r.antStatus = b[1];
    r.antPower = b[2];
    r.jamInd = b[3];
    r.noisePerMs = U2(b + 12);
    r.agcCnt = U2(b + 14);
  }
  return r;
}

// Only the NAV kinds carry an iTOW; None, MON-VER, MON-RF, MON-HW and ACK do not.
bool Message::HasTimeOfWeek() const {
  switch (kind) {
    case Kind::None:
    case Kind::MonVer:
    case Kind::MonRf:
    case Kind::MonHw:
    case Kind::Ack: return false;
    default: return true;
  }
}

// Kinds without an iTOW return 0.
uint32_t Message::TimeOfWeek() const {
  // Every navigation struct starts with its iTOW.
  switch (kind) {
    case Kind::NavPvt: return pvt.iTow;
    case Kind::NavSat: return sat.iTow;
    case Kind::NavSig: return sig.iTow;
    case Kind::NavDop: return dop.iTow;
    case Kind::NavStatus: return status.iTow;
    case Kind::NavTimeUtc: return timeUtc.iTow;
    case Kind::NavSol: return sol.iTow;
    case Kind::NavPosLlh: return posLlh.iTow;
    case Kind::NavVelNed: return velNed.iTow;
    case Kind::NavTimeGps: return timeGps.iTow;
    case Kind::NavSvInfo: return svInfo.iTow;
    case Kind::NavEoe: return eoe.iTow;
    default: return 0;
  }
}

// An unknown class and id, or a reader's rejection, both leave kind None and return false.
bool DecodePayload(uint8_t cls, uint8_t id, const uint8_t* payload, std::size_t length, Message& out) {
  out.kind = Kind::None;
  for (const Entry& e : kMessages) {
    if (e.cls != cls || e.id != id) continue;
    if (e.read(payload, length, out)) {
      // iTOW beyond a week is no time of week.
      if (out.HasTimeOfWeek() && out.TimeOfWeek() >= 604'800'000u) out.kind = Kind::None;
      return out.kind != Kind::None;
    }
    out.kind = Kind::None;
    return false;
  }
  return false;
}

bool Decode(const frame::BinaryFrame& f, Message& out) {
  out.kind = Kind::None;
  // The length is checked against 8 before PayloadLength looks at the frame.
  if (f.protocol != frame::Protocol::Ubx || f.length < 8) return false;
  const std::size_t length = frame::PayloadLength(f);
  // Six header bytes (two sync bytes, class, id and a two-byte length) plus two checksum bytes: a
  // 2-byte ACK payload needs a frame length of 10.
  if (length + 8 != f.length) return false;
  return DecodePayload(f.bytes[2], f.bytes[3], f.bytes + 6, length, out);
}

// Returns "" for Kind::None or any kind missing from the table.
const char* KindName(Kind kind) {
  for (const Entry& e : kMessages) {
    if (e.kind == kind) return e.name;
  }
  return "";
}

}  // namespace ubx
