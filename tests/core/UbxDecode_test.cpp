// The UBX decoders on real frames of the u-blox captures (tests/data/
// corpus-ubx, corpus/ublox-zed-f9r.log), on every prefix of them, and on
// payloads whose values lie outside their ranges; and what the values mean
// (satellite numbers, signal IDs, GPS time, earth-centred positions).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "UbxTestFrames.h"
#include "ubx/UbxDecode.h"
#include "ubx/UbxReadings.h"

namespace {

using ubx::Kind;
using ubx::Message;

// Most captures are read from this directory; FramesOf takes ublox-zed-f9r.log from the corpus
// directory instead.
const std::string kUbxDir = std::string(FIXORA_TEST_DATA) + "/corpus-ubx/";

// Reads each capture's frames once and keeps them in a static map for all tests. The returned
// reference stays valid because map entries do not move when others are added.
const std::vector<std::string>& FramesOf(const std::string& capture) {
  static std::map<std::string, std::vector<std::string>> cache;
  auto it = cache.find(capture);
  if (it == cache.end()) {
    const std::string path =
        capture == "ublox-zed-f9r.log" ? std::string(FIXORA_CORPUS_DIR) + "/" + capture : kUbxDir + capture;
    it = cache.emplace(capture, testkit::UbxFramesOf(path)).first;
  }
  return it->second;
}

// Decodes a payload from storage of exactly its size, so that a read past
// its end is a fault the sanitizers see; the storage lives as long as the
// lists read in place need it (until the next call).
bool DecodeExact(uint8_t cls, uint8_t id, const std::string& payload, Message& m) {
  // The static buffer is freed and replaced on each call, so a Message decoded earlier whose lists
  // point into it must not be read after the next call. At least one byte is allocated so an empty
  // payload still has storage, while the size passed stays 0.
  static std::unique_ptr<uint8_t[]> bytes;
  bytes.reset(new uint8_t[std::max<std::size_t>(payload.size(), 1)]);
  std::memcpy(bytes.get(), payload.data(), payload.size());
  return ubx::DecodePayload(cls, id, bytes.get(), payload.size(), m);
}

// A real frame to find by capture, class and id, the kind it must decode to, and a check of its
// fields.
struct RealFrame {
  const char* capture;
  uint8_t cls, id;
  Kind kind;
  std::function<void(const Message&)> check;
};

// The last frame of each kind in a capture, its fields as the receiver sent
// them (cross-read with gpsd's decode in chk/ where it prints them).
const RealFrame kRealFrames[] = {
    {"ublox-f9p-rtcm.log", 0x01, 0x07, Kind::NavPvt,
     [](const Message& m) {
       // Fields are compared as the raw integers sent. The gpsd readings beside some of them show
       // the units, such as 1e-7 degrees for lat.
       const ubx::NavPvt& p = m.pvt;
       EXPECT_EQ(p.iTow, 258060000u);
       EXPECT_EQ(p.year, 2022);
       EXPECT_EQ(p.month, 5);
       EXPECT_EQ(p.day, 24);
       EXPECT_EQ(p.hour, 23);
       EXPECT_EQ(p.minute, 40);
       EXPECT_EQ(p.second, 42);
       EXPECT_TRUE(p.ValidDate() && p.ValidTime());
       EXPECT_EQ(p.nano, 37341);
       EXPECT_EQ(p.fixType, 3);
       EXPECT_TRUE(p.FixOk());
       EXPECT_TRUE(p.DiffSoln());
       EXPECT_EQ(p.CarrierSolution(), 0);
       EXPECT_EQ(p.numSv, 30);
       EXPECT_EQ(p.lat, 440688113);  // gpsd: 44.068811300
       EXPECT_EQ(p.lon, -1213140901);
       EXPECT_EQ(p.height, 1109876);
       EXPECT_EQ(p.hMsl, 1131226);
       EXPECT_EQ(p.hAcc, 347u);
       EXPECT_EQ(p.vAcc, 517u);
       // pDop is in hundredths, as the gpsd reading of NAV-DOP's 108 as 1.08 shows.
       EXPECT_EQ(p.pDop, 108);
       EXPECT_FALSE(p.invalidLlh);
     }},
    {"ublox-zed-f9r.log", 0x01, 0x07, Kind::NavPvt,
     [](const Message& m) {
       EXPECT_EQ(m.pvt.CarrierSolution(), 1);  // RTK float
       EXPECT_EQ(m.pvt.numSv, 25);
       EXPECT_EQ(m.pvt.hMsl, 256403);
     }},
    {"ublox-f9p-rtcm.log", 0x01, 0x35, Kind::NavSat,
     [](const Message& m) {
       EXPECT_EQ(m.sat.numSvs, 45);
       const ubx::SatInfo s = m.sat.At(0);
       EXPECT_EQ(s.gnssId, ubx::GnssId::GPS);
       EXPECT_EQ(s.svId, 5);
       EXPECT_EQ(s.cno, 45);
       EXPECT_EQ(s.elev, 29);  // gpsd: el 29, az 50
       EXPECT_EQ(s.azim, 50);
       EXPECT_EQ(s.QualityInd(), 7);
       EXPECT_TRUE(s.Used());
       EXPECT_EQ(s.Health(), 1);
       EXPECT_EQ(s.OrbitSource(), 1);
       // Counting the satellites marked used over all 45 entries cross-checks NAV-SAT against
       // NAV-PVT's numSv of 30.
       int used = 0;
       for (int i = 0; i < m.sat.numSvs; ++i) used += m.sat.At(i).Used();
       EXPECT_EQ(used, 30);  // NAV-PVT's numSV
     }},
    {"ublox-f9p-rtcm.log", 0x01, 0x43, Kind::NavSig,
     [](const Message& m) {
       EXPECT_EQ(m.sig.numSigs, 73);  // gpsd: nSat 73
       const ubx::SigInfo s = m.sig.At(0);
       EXPECT_EQ(s.gnssId, ubx::GnssId::GPS);
       EXPECT_EQ(s.svId, 5);
       EXPECT_EQ(s.sigId, 0);
       EXPECT_EQ(s.cno, 45);
       EXPECT_EQ(s.qualityInd, 7);
       EXPECT_EQ(s.Health(), 1);
       EXPECT_TRUE(s.PrUsed());
     }},
    {"ublox-f9p-rtcm.log", 0x01, 0x04, Kind::NavDop,
     [](const Message& m) {
       EXPECT_EQ(m.dop.gDop, 125);  // gpsd: gdop 1.25 hdop 0.49 pdop 1.08 vdop 0.96
       EXPECT_EQ(m.dop.pDop, 108);
       EXPECT_EQ(m.dop.hDop, 49);
       EXPECT_EQ(m.dop.vDop, 96);
       EXPECT_EQ(m.dop.tDop, 62);
     }},
    {"ublox-f9p-rtcm.log", 0x01, 0x61, Kind::NavEoe, [](const Message& m) { EXPECT_EQ(m.eoe.iTow, 258060000u); }},
    {"u-blox-m8t-time.log", 0x01, 0x03, Kind::NavStatus,
     [](const Message& m) {
       EXPECT_EQ(m.status.gpsFix, 5);  // time only
       EXPECT_TRUE(m.status.FixOk());
       EXPECT_EQ(m.status.ttff, 15100u);
       EXPECT_EQ(m.status.msss, 273598u);
     }},
    {"u-blox-m8t-time.log", 0x01, 0x21, Kind::NavTimeUtc,
     [](const Message& m) {
       EXPECT_TRUE(m.timeUtc.ValidUtc());
       EXPECT_EQ(m.timeUtc.year, 2021);
       EXPECT_EQ(m.timeUtc.hour, 18);
       EXPECT_EQ(m.timeUtc.second, 59);
       EXPECT_EQ(m.timeUtc.nano, 294030);
     }},
    {"u-blox-m8t-time.log", 0x01, 0x02, Kind::NavPosLlh,
     [](const Message& m) {
       EXPECT_EQ(m.posLlh.lat, 447654405);  // gpsd: 44.765440500 -68.806665100 altMSL 43.156
       EXPECT_EQ(m.posLlh.lon, -688066651);
       EXPECT_EQ(m.posLlh.hMsl, 43156);
       EXPECT_EQ(m.posLlh.height, 13684);
       EXPECT_EQ(m.posLlh.hAcc, 20619u);
     }},
    {"navisys-gr701w.log", 0x01, 0x06, Kind::NavSol,
     [](const Message& m) {
       const ubx::NavSol& s = m.sol;
       EXPECT_EQ(s.week, 2307);
       EXPECT_EQ(s.gpsFix, 3);
       EXPECT_TRUE(s.FixOk());
       EXPECT_EQ(s.ecefX, -200171424);  // gpsd: ecefx -2001714.2400
       EXPECT_EQ(s.ecefY, -392507149);
       EXPECT_EQ(s.ecefZ, 459654645);
       EXPECT_EQ(s.pAcc, 3767u);  // gpsd: ecefpAcc 37.67
       EXPECT_EQ(s.pDop, 456);
       EXPECT_EQ(s.numSv, 4);
     }},
    {"navisys-gr701w.log", 0x01, 0x20, Kind::NavTimeGps,
     [](const Message& m) {
       EXPECT_EQ(m.timeGps.week, 2307);
       EXPECT_EQ(m.timeGps.leapS, 18);
       EXPECT_TRUE(m.timeGps.TowValid() && m.timeGps.WeekValid() && m.timeGps.LeapValid());
     }},
    {"navisys-gr701w.log", 0x01, 0x30, Kind::NavSvInfo,
     [](const Message& m) {
       EXPECT_EQ(m.svInfo.numCh, 20);  // gpsd: nSat 20
       EXPECT_EQ(m.svInfo.globalFlags & 7, 3);
       // At(1) is the second channel; the first is not checked.
       const ubx::SvChannel c = m.svInfo.At(1);
       EXPECT_EQ(c.svid, 5);
       EXPECT_EQ(c.cno, 18);  // gpsd: G5 ss 18 el 13 az 282
       EXPECT_EQ(c.elev, 13);
       EXPECT_EQ(c.azim, 282);
       EXPECT_FALSE(c.Used());
     }},
    {"navisys-gr701w.log", 0x0A, 0x09, Kind::MonHw,
     [](const Message& m) {
       EXPECT_EQ(m.hw.rf.noisePerMs, 114);
       EXPECT_EQ(m.hw.rf.agcCnt, 2993);
       EXPECT_EQ(m.hw.rf.antStatus, 2);  // OK
       EXPECT_EQ(m.hw.rf.antPower, 1);   // on
       EXPECT_EQ(m.hw.rf.jamInd, 12);
       EXPECT_EQ(m.hw.rf.jammingState, 0);
     }},
    {"ublox-zed-f9r.log", 0x0A, 0x38, Kind::MonRf,
     [](const Message& m) {
       EXPECT_EQ(m.rf.nBlocks, 2);
       EXPECT_EQ(m.rf.blockSize, 20);  // the short block of HPS 1.30
       const ubx::RfBlock b = m.rf.At(1);
       EXPECT_EQ(b.blockId, 1);
       EXPECT_EQ(b.antStatus, 1);
       EXPECT_EQ(b.antPower, 2);
       EXPECT_EQ(b.jamInd, 12);
       EXPECT_EQ(b.noisePerMs, 39);
       // agcCnt is built from two bytes, low byte first: 145 + 20 * 256 = 5265.
       EXPECT_EQ(b.agcCnt, 145 + 20 * 256);
     }},
    {"ublox8-uniqid-monhw.log", 0x0A, 0x04, Kind::MonVer,
     [](const Message& m) {
       // Extension(i) reads the i-th 30-byte field after software and hardware; index 2 is not
       // checked here.
       EXPECT_EQ(m.ver.software, "ROM CORE 3.01 (107888)");
       EXPECT_EQ(m.ver.hardware, "00080000");
       ASSERT_EQ(m.ver.extensionCount, 4);
       EXPECT_EQ(m.ver.Extension(0), "FWVER=SPG 3.01");
       EXPECT_EQ(m.ver.Extension(1), "PROTVER=18.00");
       EXPECT_EQ(m.ver.Extension(3), "SBAS;IMES;QZSS");
     }},
    {"ublox8-uniqid-monhw.log", 0x05, 0x01, Kind::Ack,
     [](const Message& m) {
       // ACK-ACK (id 0x01) and ACK-NAK (id 0x00) decode to the same Kind and are told apart by
       // acknowledged; cls and id name the message answered.
       EXPECT_TRUE(m.ack.acknowledged);
       EXPECT_EQ(m.ack.cls, 0x06);
       EXPECT_EQ(m.ack.id, 0x01);
     }},
    {"ublox8-uniqid-monhw.log", 0x05, 0x00, Kind::Ack,
     [](const Message& m) {
       EXPECT_FALSE(m.ack.acknowledged);
       EXPECT_EQ(m.ack.cls, 0x06);
       EXPECT_EQ(m.ack.id, 0x01);
     }},
};

// For the last frame of each entry in kRealFrames, the bare payload decodes to the expected kind
// and fields. The same payload wrapped in a whole frame then decodes through Decode to the same
// kind.
TEST(UbxDecode, RealFramesOfEveryKind) {
  for (const RealFrame& r : kRealFrames) {
    SCOPED_TRACE(std::string(r.capture) + " " + frame::UbxName(r.cls, r.id));
    const std::string payload = testkit::LastPayload(FramesOf(r.capture), r.cls, r.id);
    // An empty payload means the capture has no frame of that class and id.
    ASSERT_FALSE(payload.empty());
    Message m;
    ASSERT_TRUE(DecodeExact(r.cls, r.id, payload, m));
    EXPECT_EQ(m.kind, r.kind);
    r.check(m);
    // The whole frame decodes alike.
    const std::string whole = testkit::UbxFrame(r.cls, r.id, payload);
    Message again;
    // Decode takes the framed bytes, header and checksum included, tagged with their protocol.
    EXPECT_TRUE(ubx::Decode({frame::Protocol::Ubx, reinterpret_cast<const uint8_t*>(whole.data()), whole.size()}, again));
    EXPECT_EQ(again.kind, r.kind);
  }
}

// Every frame of every capture: the kinds read here decode, nothing else
// does, and no prefix of a payload decodes (but MON-VER with fewer
// extensions and NAV-PVT's 84-byte form, which are whole messages).
TEST(UbxDecode, EveryFrameOfTheCapturesAndEveryPrefix) {
  // Counts the accepted frames of all six captures together.
  int decoded = 0;
  for (const char* capture : {"navisys-gr701w.log", "ublox-neo-m8p.log", "ublox-f9p-rtcm.log",
                              "u-blox-m8t-time.log", "ublox8-uniqid-monhw.log", "ublox-zed-f9r.log"}) {
    SCOPED_TRACE(capture);
    // Prefixes are checked only for the first decoded frame of each class and id per capture;
    // insert's second is false for repeats.
    std::set<std::pair<int, int>> prefixChecked;
    for (const std::string& f : FramesOf(capture)) {
      // A UBX frame has two sync bytes, class, id and a two-byte length before the payload and two
      // checksum bytes after it. The payload therefore starts at byte 6 and is size - 8 long.
      const uint8_t cls = static_cast<uint8_t>(f[2]), id = static_cast<uint8_t>(f[3]);
      const std::string payload = f.substr(6, f.size() - 8);
      Message m;
      const bool ok = DecodeExact(cls, id, payload, m);
      decoded += ok;
      // A refused decode must leave the kind None.
      if (ok) EXPECT_NE(m.kind, Kind::None);
      else EXPECT_EQ(m.kind, Kind::None);
      if (!ok || !prefixChecked.insert({cls, id}).second) continue;
      // n stays below the size, so only proper prefixes are tried. MON-VER prefixes of 40 + 30k
      // bytes are whole messages: for a 160-byte payload, 40, 70, 100 and 130 decode.
      for (std::size_t n = 0; n < payload.size(); ++n) {
        Message p;
        const bool whole = (m.kind == Kind::MonVer && n >= 40 && (n - 40) % 30 == 0) ||
                           (m.kind == Kind::NavPvt && n == 84);
        EXPECT_EQ(DecodeExact(cls, id, payload.substr(0, n), p), whole) << frame::UbxName(cls, id) << " " << n;
      }
    }
  }
  // A floor on the decoded count catches a capture that failed to load or a decoder refusing a
  // whole kind.
  EXPECT_GT(decoded, 1500);
}

// Payloads with one value out of its range, or a count that does not fit.
TEST(UbxDecode, OutOfRangeValuesAreRefused) {
  // Each case changes one byte of a real payload. The unchanged payload must decode first, so that
  // the refusal comes from the change alone.
  const auto& f9p = FramesOf("ublox-f9p-rtcm.log");
  const auto& navisys = FramesOf("navisys-gr701w.log");
  const auto& zed = FramesOf("ublox-zed-f9r.log");
  struct Case {
    const char* what;
    uint8_t cls, id;
    std::string payload;
    std::size_t at;  // the byte changed
    uint8_t value;
  };
  const std::string pvt = testkit::LastPayload(f9p, 1, 0x07);
  const std::string sat = testkit::LastPayload(f9p, 1, 0x35);
  const std::string sig = testkit::LastPayload(f9p, 1, 0x43);
  const std::string sol = testkit::LastPayload(navisys, 1, 0x06);
  const std::string svinfo = testkit::LastPayload(navisys, 1, 0x30);
  const std::string rf = testkit::LastPayload(zed, 0x0A, 0x38);
  const std::string hw = testkit::LastPayload(navisys, 0x0A, 0x09);
  // NAV-SAT with one satellite more than the payload holds and NAV-SIG with one signal fewer than
  // it holds are both refused: a count must match the payload length exactly.
  const Case cases[] = {
      {"NAV-PVT fix type 6", 1, 0x07, pvt, 20, 6},
      {"NAV-PVT month 13", 1, 0x07, pvt, 6, 13},
      {"NAV-PVT hour 24", 1, 0x07, pvt, 8, 24},
      {"NAV-PVT second 61", 1, 0x07, pvt, 10, 61},
      {"NAV-PVT nano beyond a second", 1, 0x07, pvt, 19, 0x40},
      {"NAV-PVT latitude beyond 90", 1, 0x07, pvt, 31, 0x40},
      {"NAV-PVT iTOW beyond a week", 1, 0x07, pvt, 3, 0xFF},
      {"NAV-SAT one satellite more than sent", 1, 0x35, sat, 5, static_cast<uint8_t>(sat[5] + 1)},
      {"NAV-SAT gnssId 8", 1, 0x35, sat, 8, 8},
      {"NAV-SIG one signal fewer than sent", 1, 0x43, sig, 5, static_cast<uint8_t>(sig[5] - 1)},
      {"NAV-SIG gnssId 9", 1, 0x43, sig, 8 + 16, 9},
      {"NAV-SOL fix type 7", 1, 0x06, sol, 10, 7},
      {"NAV-SVINFO channel count 255", 1, 0x30, svinfo, 4, 255},
      {"MON-RF version 1", 0x0A, 0x38, rf, 0, 1},
      {"MON-RF three blocks", 0x0A, 0x38, rf, 1, 3},
      {"MON-HW antenna status 5", 0x0A, 0x09, hw, 20, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Message m;
    ASSERT_TRUE(DecodeExact(c.cls, c.id, c.payload, m));  // as sent
    std::string changed = c.payload;
    changed[c.at] = static_cast<char>(c.value);
    EXPECT_FALSE(DecodeExact(c.cls, c.id, changed, m));
    // The kind is set back to None on refusal, even though m held the message decoded just before.
    EXPECT_EQ(m.kind, Kind::None);
  }
  // A message not read here, a poll (no payload), an empty NAV-SAT.
  Message m;
  // A message not read here is refused even at a plausible size, and a MON-VER with no payload is
  // a poll and refused. A NAV-SAT of only its 8-byte header is a valid message with no satellites.
  EXPECT_FALSE(DecodeExact(0x01, 0x3C, std::string(40, '\0'), m));  // NAV-RELPOSNED
  EXPECT_FALSE(DecodeExact(0x0A, 0x04, "", m));
  EXPECT_TRUE(DecodeExact(0x01, 0x35, std::string(8, '\0'), m));
  EXPECT_EQ(m.sat.numSvs, 0);
}

// NAV-VELNED is in none of the captures: a frame of its layout.
TEST(UbxDecode, NavVelNedFromItsLayout) {
  using testkit::Le;
  // Nine little-endian 32-bit fields, 36 bytes in all. The heading is the seventh, at byte 24, in
  // units of 1e-5 degrees, so 36,000,001 is just past 360.
  const std::string payload = Le<uint32_t>(345600000) + Le<int32_t>(-120) + Le<int32_t>(250) + Le<int32_t>(-5) +
                              Le<uint32_t>(278) + Le<uint32_t>(277) + Le<int32_t>(11578000) + Le<uint32_t>(40) +
                              Le<uint32_t>(900000);
  Message m;
  ASSERT_TRUE(DecodeExact(0x01, 0x12, payload, m));
  EXPECT_EQ(m.velNed.iTow, 345600000u);
  EXPECT_EQ(m.velNed.velN, -120);
  EXPECT_EQ(m.velNed.velE, 250);
  // gSpeed is the sixth field, 277; the fifth, 278, is not checked.
  EXPECT_EQ(m.velNed.gSpeed, 277u);
  EXPECT_EQ(m.velNed.heading, 11578000);
  EXPECT_EQ(m.velNed.sAcc, 40u);
  std::string bad = payload;
  bad.replace(24, 4, Le<int32_t>(36'000'001));  // a heading past 360 degrees
  EXPECT_FALSE(DecodeExact(0x01, 0x12, bad, m));
}

// --- what the values mean -------------------------------------------------------

TEST(UbxReadings, SvInfoNumbering) {
  // SvInfoSatellite maps NAV-SVINFO's single satellite number to a system and its own number,
  // returning false outside the known ranges. The cases pin the ends of each range: 33 to 64
  // become BeiDou 6 to 37 (33 - 27 = 6), and 65 to 96 become GLONASS 1 to 32. 159 to 163 become
  // BeiDou 1 to 5, 193 to 202 QZSS 1 to 10, and 211 to 246 Galileo 1 to 36, while SBAS 120 to 158
  // keep their numbers.
  struct Case {
    uint8_t svid;
    bool known;
    ubx::GnssId gnss = ubx::GnssId::GPS;
    uint8_t svId = 0;
  };
  const Case cases[] = {
      {1, true, ubx::GnssId::GPS, 1},      {32, true, ubx::GnssId::GPS, 32},   {33, true, ubx::GnssId::BeiDou, 6},
      {64, true, ubx::GnssId::BeiDou, 37}, {65, true, ubx::GnssId::GLONASS, 1}, {96, true, ubx::GnssId::GLONASS, 32},
      {120, true, ubx::GnssId::SBAS, 120}, {158, true, ubx::GnssId::SBAS, 158}, {159, true, ubx::GnssId::BeiDou, 1},
      {163, true, ubx::GnssId::BeiDou, 5}, {173, true, ubx::GnssId::IMES, 1},   {193, true, ubx::GnssId::QZSS, 1},
      {202, true, ubx::GnssId::QZSS, 10},  {211, true, ubx::GnssId::Galileo, 1}, {246, true, ubx::GnssId::Galileo, 36},
      {0, false},                          {97, false},                          {119, false},
      {164, false},                        {203, false},                         {255, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.svid));
    ubx::GnssId gnss{};
    uint8_t svId = 0;
    // On false, gnss and svId are not checked.
    ASSERT_EQ(ubx::SvInfoSatellite(c.svid, gnss, svId), c.known);
    if (!c.known) continue;
    EXPECT_EQ(gnss, c.gnss);
    EXPECT_EQ(svId, c.svId);
  }
}

// NmeaSignalId turns a UBX signal ID into the NMEA one for the same system. A signal or system it
// does not know gives 0, as GPS sigId 1, sigId 200 and system 9 show.
TEST(UbxReadings, SignalIdsAsNmeaNumbersThem) {
  struct Case {
    ubx::GnssId gnss;
    uint8_t sigId, nmea;
  };
  const Case cases[] = {
      {ubx::GnssId::GPS, 0, 1},     {ubx::GnssId::GPS, 3, 6},     {ubx::GnssId::GPS, 4, 5},
      {ubx::GnssId::GPS, 6, 7},     {ubx::GnssId::GPS, 7, 8},     {ubx::GnssId::GPS, 1, 0},
      {ubx::GnssId::Galileo, 0, 7}, {ubx::GnssId::Galileo, 1, 7}, {ubx::GnssId::Galileo, 3, 1},
      {ubx::GnssId::Galileo, 6, 2}, {ubx::GnssId::BeiDou, 0, 1},  {ubx::GnssId::BeiDou, 2, 11},
      {ubx::GnssId::BeiDou, 7, 5},  {ubx::GnssId::GLONASS, 2, 3}, {ubx::GnssId::QZSS, 1, 4},
      {ubx::GnssId::QZSS, 9, 8},    {ubx::GnssId::SBAS, 0, 1},    {ubx::GnssId::NavIC, 0, 1},
      {ubx::GnssId::IMES, 0, 0},    {ubx::GnssId::GLONASS, 200, 0}, {static_cast<ubx::GnssId>(9), 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ubx::NmeaSignalId(c.gnss, c.sigId), c.nmea) << static_cast<int>(c.gnss) << " " << int{c.sigId};
  }
}

// Prints every field as given, so the 0 or -1 that marks an invalid part shows in the text.
std::string Text(const ubx::Calendar& c) {
  char s[40];
  std::snprintf(s, sizeof s, "%04d-%02d-%02d %02d:%02d:%02d.%03d", c.year, c.month, c.day, c.hour, c.minute,
                c.second, c.millis);
  return s;
}

// CalendarOf rounds the nanoseconds to the nearest millisecond and carries or borrows through
// seconds, days, months and years. 37341 ns and -0.4 ms both round to .000, and -400 ms borrows a
// second to give .600. 999.6 ms rounds up to a whole second that rolls into the next year, and -2
// ms at midnight on the first of March borrows back into a leap year's 29 February.
TEST(UbxReadings, TimesToTheMillisecond) {
  // valid defaults to 3, date and time both valid. With 2 only the time counts, so year is 0 while
  // hour stays; with 0 neither counts, and hour is -1.
  auto pvt = [](int y, int mo, int d, int h, int mi, int s, int32_t nano, uint8_t valid = 3) {
    ubx::NavPvt p;
    p.year = static_cast<uint16_t>(y);
    p.month = static_cast<uint8_t>(mo);
    p.day = static_cast<uint8_t>(d);
    p.hour = static_cast<uint8_t>(h);
    p.minute = static_cast<uint8_t>(mi);
    p.second = static_cast<uint8_t>(s);
    p.nano = nano;
    p.valid = valid;
    return ubx::CalendarOf(p);
  };
  // The nanoseconds carried through the second, the day, the month and the year.
  EXPECT_EQ(Text(pvt(2022, 5, 24, 23, 40, 42, 37341)), "2022-05-24 23:40:42.000");
  EXPECT_EQ(Text(pvt(2022, 5, 24, 23, 40, 42, -400000)), "2022-05-24 23:40:42.000");
  EXPECT_EQ(Text(pvt(2022, 5, 24, 23, 40, 42, -400'000'000)), "2022-05-24 23:40:41.600");
  EXPECT_EQ(Text(pvt(2021, 12, 31, 23, 59, 59, 999'600'000)), "2022-01-01 00:00:00.000");
  EXPECT_EQ(Text(pvt(2024, 3, 1, 0, 0, 0, -2'000'000)), "2024-02-29 23:59:59.998");
  // A leap second stays one.
  EXPECT_EQ(Text(pvt(2016, 12, 31, 23, 59, 60, 0)), "2016-12-31 23:59:60.000");
  // Validity: a time without its date, neither.
  const ubx::Calendar timeOnly = pvt(2022, 5, 24, 23, 40, 42, 0, 2);
  EXPECT_EQ(timeOnly.year, 0);
  EXPECT_EQ(timeOnly.hour, 23);
  EXPECT_EQ(pvt(2022, 5, 24, 23, 40, 42, 0, 0).hour, -1);
  // A date that does not exist is no date.
  EXPECT_EQ(pvt(2023, 2, 29, 1, 0, 0, 0).year, 0);

  // GPS week 2307, iTOW 400542000 less 18 leap seconds: navisys-gr701w.log's
  // last NAV-TIMEGPS, which gpsd reads as 2024-03-28T15:15:24.
  EXPECT_EQ(Text(ubx::CalendarOfGps(2307, 400542000, 112441, 18)), "2024-03-28 15:15:24.000");
  // Week 0 at iTOW 0 is the start of GPS time; a negative week gives no time, with hour -1.
  EXPECT_EQ(Text(ubx::CalendarOfGps(0, 0, 0, 0)), "1980-01-06 00:00:00.000");
  EXPECT_EQ(ubx::CalendarOfGps(-1, 0, 0, 0).hour, -1);
}

// EcefToGeodetic turns earth-centred metres into latitude and longitude in degrees and ellipsoidal
// height, matched to 2e-7 degrees and 2 cm. 6378137 m and 6356752.314245 m are the WGS-84
// equatorial and polar radii, so those points lie on the surface at height 0. 100 m further out on
// the negative y axis gives longitude -90 and height 100.
TEST(UbxReadings, EarthCentredPositionAsGpsdReadsIt) {
  struct Case {
    double x, y, z;  // m
    double lat, lon, height;
  };
  const Case cases[] = {
      // navisys-gr701w.log's last NAV-SOL and gpsd's TPV of it.
      {-2001714.24, -3925071.49, 4596546.45, 46.404593741, -117.020744967, 238.4759},
      // ublox-neo-m8p.log's last NAV-POSECEF and gpsd's TPV.
      {3967334.41, 1020848.58, 4872702.33, 50.135072700, 14.429941900, 351.1150},
      // The poles and the equator.
      {0, 0, 6356752.314245, 90, 0, 0},
      {6378137.0, 0, 0, 0, 0, 0},
      {0, -6378137.0 - 100, 0, 0, -90, 100},
  };
  for (const Case& c : cases) {
    double lat, lon, h;
    ubx::EcefToGeodetic(c.x, c.y, c.z, lat, lon, h);
    EXPECT_NEAR(lat, c.lat, 2e-7) << c.x;
    EXPECT_NEAR(lon, c.lon, 2e-7) << c.x;
    EXPECT_NEAR(h, c.height, 0.02) << c.x;
  }
}

// Take returns true for a message it keeps. The firmware line joins software, hardware and
// extensions with " / " and "; ".
TEST(UbxReadings, ReceiverStateKeepsTheFirmwareLineAndTheFrontEnd) {
  ubx::ReceiverState state;
  Message m;
  const std::string ver = testkit::LastPayload(FramesOf("ublox8-uniqid-monhw.log"), 0x0A, 0x04);
  ASSERT_TRUE(DecodeExact(0x0A, 0x04, ver, m));
  EXPECT_TRUE(state.Take(m));
  EXPECT_STREQ(state.firmware,
               "ROM CORE 3.01 (107888) / 00080000 / FWVER=SPG 3.01; PROTVER=18.00; GPS;GLO;GAL;BDS; SBAS;IMES;QZSS");
  const std::string rf = testkit::LastPayload(FramesOf("ublox-zed-f9r.log"), 0x0A, 0x38);
  ASSERT_TRUE(DecodeExact(0x0A, 0x38, rf, m));
  EXPECT_TRUE(state.Take(m));
  ASSERT_TRUE(state.hasRf);
  EXPECT_EQ(state.rf.jamInd, 16);
  EXPECT_STREQ(ubx::AntennaStatusName(state.rf.antStatus), "DONTKNOW");
  // Control characters of a firmware text are not carried, and a long text is cut.
  std::string odd(40, '\0');
  // The escape byte is replaced by '?'. Eight extra 30-byte extensions make the text longer than
  // the capacity, so it is cut to kFirmwareCapacity - 1 characters plus the terminator.
  odd.replace(0, 5, "A\x1b[2J");
  odd += std::string(30 * 8, 'x');
  ASSERT_TRUE(DecodeExact(0x0A, 0x04, odd, m));
  state.Take(m);
  EXPECT_EQ(std::string(state.firmware).substr(0, 5), "A?[2J");
  EXPECT_EQ(std::strlen(state.firmware), ubx::ReceiverState::kFirmwareCapacity - 1);
}

}  // namespace
