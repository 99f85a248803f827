// The UBX messages Fixora reads, as plain values over a frame's payload.
// Layouts from u-blox's public interface descriptions: "u-blox 8 / u-blox M8
// Receiver Description including Protocol Specification" (UBX-13003221),
// "u-blox F9 HPG Interface Description" (UBX-18010854), "u-blox M10 SPG
// Interface Description" (UBX-21035062) and, for the generation 6/7 and older
// messages (NAV-SOL, NAV-SVINFO, MON-HW), "u-blox 6 Receiver Description"
// (GPS.G6-SW-10018). All fields little-endian. Values keep the units the
// receiver sends (raw integers); lists (NAV-SAT, NAV-SIG, NAV-SVINFO, MON-RF,
// MON-VER's extensions) are read in place with At(i), valid while the frame's
// bytes are.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ubx {

constexpr uint8_t kClassNav = 0x01;
constexpr uint8_t kClassAck = 0x05;
constexpr uint8_t kClassMon = 0x0A;

// The gnssId of NAV-SAT, NAV-SIG and the configuration messages.
enum class GnssId : uint8_t { GPS = 0, SBAS = 1, Galileo = 2, BeiDou = 3, IMES = 4, QZSS = 5, GLONASS = 6, NavIC = 7 };

// --- little-endian reads (the caller has checked the length) ---------------
inline uint8_t U1(const uint8_t* p) { return p[0]; }
inline int8_t I1(const uint8_t* p) { return static_cast<int8_t>(p[0]); }
inline uint16_t U2(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline int16_t I2(const uint8_t* p) { return static_cast<int16_t>(U2(p)); }
inline uint32_t U4(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline int32_t I4(const uint8_t* p) { return static_cast<int32_t>(U4(p)); }

// NAV-PVT (0x01 0x07): 92 bytes (84 on protocol 14, generation 7).
struct NavPvt {
  uint32_t iTow = 0;  // ms, GPS time of week
  uint16_t year = 0;
  uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
  uint8_t valid = 0;  // bit 0 validDate, bit 1 validTime, bit 2 fullyResolved
  uint32_t tAcc = 0;  // ns
  int32_t nano = 0;   // ns, -1e9..1e9, added to the second
  uint8_t fixType = 0;  // 0 none, 1 dead reckoning only, 2 2D, 3 3D, 4 GNSS + dead reckoning, 5 time only
  uint8_t flags = 0;    // bit 0 gnssFixOK, bit 1 diffSoln, bits 6-7 carrSoln
  uint8_t flags2 = 0;
  uint8_t numSv = 0;
  int32_t lon = 0, lat = 0;      // 1e-7 degree
  int32_t height = 0, hMsl = 0;  // mm above the ellipsoid, above mean sea level
  uint32_t hAcc = 0, vAcc = 0;   // mm
  int32_t velN = 0, velE = 0, velD = 0, gSpeed = 0;  // mm/s
  int32_t headMot = 0;           // 1e-5 degree
  uint32_t sAcc = 0;             // mm/s
  uint32_t headAcc = 0;          // 1e-5 degree
  uint16_t pDop = 0;             // 0.01
  bool invalidLlh = false;       // flags3 bit 0 (92-byte form): lon, lat and heights invalid

  bool ValidDate() const { return valid & 0x01; }
  bool ValidTime() const { return valid & 0x02; }
  bool FixOk() const { return flags & 0x01; }
  bool DiffSoln() const { return flags & 0x02; }
  // 0 none, 1 float, 2 fixed (3 is reserved).
  uint8_t CarrierSolution() const { return static_cast<uint8_t>(flags >> 6); }
};

// One satellite of NAV-SAT.
struct SatInfo {
  GnssId gnssId = GnssId::GPS;
  uint8_t svId = 0;
  uint8_t cno = 0;   // dB-Hz
  int8_t elev = 0;   // degrees, -90..90
  int16_t azim = 0;  // degrees, 0..360
  int16_t prRes = 0; // 0.1 m
  uint32_t flags = 0;

  uint8_t QualityInd() const { return flags & 0x07; }
  bool Used() const { return flags & 0x08; }
  uint8_t Health() const { return (flags >> 4) & 0x03; }  // 0 unknown, 1 healthy, 2 unhealthy
  uint8_t OrbitSource() const { return (flags >> 8) & 0x07; }  // 0 none, 1 ephemeris, 2 almanac, 3-7 assistance, other
};

// NAV-SAT (0x01 0x35): 8 + 12 * numSvs bytes.
struct NavSat {
  uint32_t iTow = 0;
  uint8_t version = 0;
  uint8_t numSvs = 0;
  const uint8_t* blocks = nullptr;

  SatInfo At(int i) const;
};

// One signal of NAV-SIG.
struct SigInfo {
  GnssId gnssId = GnssId::GPS;
  uint8_t svId = 0;
  uint8_t sigId = 0;
  uint8_t freqId = 0;
  int16_t prRes = 0;  // 0.1 m
  uint8_t cno = 0;    // dB-Hz
  uint8_t qualityInd = 0;  // 0 no signal ... 5-7 code and carrier locked
  uint8_t corrSource = 0;
  uint8_t ionoModel = 0;
  uint16_t sigFlags = 0;

  uint8_t Health() const { return sigFlags & 0x03; }
  bool PrUsed() const { return sigFlags & 0x08; }
  bool CrUsed() const { return sigFlags & 0x10; }
};

// NAV-SIG (0x01 0x43): 8 + 16 * numSigs bytes.
struct NavSig {
  uint32_t iTow = 0;
  uint8_t version = 0;
  uint8_t numSigs = 0;
  const uint8_t* blocks = nullptr;

  SigInfo At(int i) const;
};

// NAV-DOP (0x01 0x04): 18 bytes, every DOP in 0.01.
struct NavDop {
  uint32_t iTow = 0;
  uint16_t gDop = 0, pDop = 0, tDop = 0, vDop = 0, hDop = 0, nDop = 0, eDop = 0;
};

// NAV-STATUS (0x01 0x03): 16 bytes.
struct NavStatus {
  uint32_t iTow = 0;
  uint8_t gpsFix = 0;  // as NAV-PVT's fixType
  uint8_t flags = 0;   // bit 0 gpsFixOk, bit 1 diffSoln, bit 2 wknSet, bit 3 towSet
  uint8_t fixStat = 0;
  uint8_t flags2 = 0;  // bits 3-4 spoofDetState, bits 6-7 carrSoln
  uint32_t ttff = 0;   // ms
  uint32_t msss = 0;   // ms since startup or reset

  bool FixOk() const { return flags & 0x01; }
  bool DiffSoln() const { return flags & 0x02; }
  // 0 unknown or off, 1 no spoofing, 2 spoofing indicated, 3 multiple indications.
  uint8_t SpoofingState() const { return (flags2 >> 3) & 0x03; }
  uint8_t CarrierSolution() const { return static_cast<uint8_t>(flags2 >> 6); }
};

// NAV-TIMEUTC (0x01 0x21): 20 bytes.
struct NavTimeUtc {
  uint32_t iTow = 0;
  uint32_t tAcc = 0;  // ns
  int32_t nano = 0;
  uint16_t year = 0;
  uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
  uint8_t valid = 0;  // bit 0 validTOW, bit 1 validWKN, bit 2 validUTC

  bool ValidUtc() const { return valid & 0x04; }
};

// NAV-SOL (0x01 0x06): 52 bytes; an earth-centred solution.
struct NavSol {
  uint32_t iTow = 0;
  int32_t fTow = 0;  // ns
  int16_t week = 0;
  uint8_t gpsFix = 0;
  uint8_t flags = 0;  // bit 0 GPSfixOK, bit 1 DiffSoln, bit 2 WKNSET, bit 3 TOWSET
  int32_t ecefX = 0, ecefY = 0, ecefZ = 0;  // cm
  uint32_t pAcc = 0;                        // cm
  int32_t ecefVX = 0, ecefVY = 0, ecefVZ = 0;  // cm/s
  uint32_t sAcc = 0;                           // cm/s
  uint16_t pDop = 0;
  uint8_t numSv = 0;

  bool FixOk() const { return flags & 0x01; }
  bool DiffSoln() const { return flags & 0x02; }
};

// NAV-POSLLH (0x01 0x02): 28 bytes.
struct NavPosLlh {
  uint32_t iTow = 0;
  int32_t lon = 0, lat = 0;      // 1e-7 degree
  int32_t height = 0, hMsl = 0;  // mm
  uint32_t hAcc = 0, vAcc = 0;   // mm
};

// NAV-VELNED (0x01 0x12): 36 bytes.
struct NavVelNed {
  uint32_t iTow = 0;
  int32_t velN = 0, velE = 0, velD = 0;  // cm/s
  uint32_t speed = 0, gSpeed = 0;        // cm/s, 3D and ground
  int32_t heading = 0;                   // 1e-5 degree
  uint32_t sAcc = 0;                     // cm/s
  uint32_t cAcc = 0;                     // 1e-5 degree
};

// NAV-TIMEGPS (0x01 0x20): 16 bytes.
struct NavTimeGps {
  uint32_t iTow = 0;
  int32_t fTow = 0;  // ns
  int16_t week = 0;
  int8_t leapS = 0;  // GPS - UTC, s
  uint8_t valid = 0;  // bit 0 towValid, bit 1 weekValid, bit 2 leapSValid
  uint32_t tAcc = 0;

  bool TowValid() const { return valid & 0x01; }
  bool WeekValid() const { return valid & 0x02; }
  bool LeapValid() const { return valid & 0x04; }
};

// One channel of NAV-SVINFO.
struct SvChannel {
  uint8_t chn = 0;
  uint8_t svid = 0;   // u-blox's one-number satellite numbering (SvInfoSatellite)
  uint8_t flags = 0;  // bit 0 svUsed, bit 4 unhealthy
  uint8_t quality = 0;
  uint8_t cno = 0;
  int8_t elev = 0;
  int16_t azim = 0;
  int32_t prRes = 0;  // cm

  bool Used() const { return flags & 0x01; }
  bool Unhealthy() const { return flags & 0x10; }
};

// NAV-SVINFO (0x01 0x30): 8 + 12 * numCh bytes.
struct NavSvInfo {
  uint32_t iTow = 0;
  uint8_t numCh = 0;
  uint8_t globalFlags = 0;  // bits 0-2 chip generation
  const uint8_t* blocks = nullptr;

  SvChannel At(int i) const;
};

// NAV-EOE (0x01 0x61): 4 bytes, the epoch's last navigation message.
struct NavEoe {
  uint32_t iTow = 0;
};

// MON-VER (0x0A 0x04): 40 + 30 * n bytes; texts end at their first NUL.
struct MonVer {
  std::string_view software;  // swVersion, 30 bytes
  std::string_view hardware;  // hwVersion, 10 bytes
  uint8_t extensionCount = 0;
  const uint8_t* extensions = nullptr;

  std::string_view Extension(int i) const;
};

// One RF block of MON-RF (or MON-HW's one front end).
struct RfBlock {
  uint8_t blockId = 0;
  uint8_t jammingState = 0;  // 0 unknown, 1 ok, 2 warning, 3 critical
  uint8_t antStatus = 0;     // 0 INIT, 1 DONTKNOW, 2 OK, 3 SHORT, 4 OPEN
  uint8_t antPower = 0;      // 0 OFF, 1 ON, 2 DONTKNOW
  uint16_t noisePerMs = 0;
  uint16_t agcCnt = 0;       // 0-8191
  uint8_t jamInd = 0;        // continuous-wave jamming, 0 none to 255 strong
};

// MON-RF (0x0A 0x38): 4 + 24 * nBlocks bytes; 4 + 20 * nBlocks on ZED-F9R
// HPS 1.30, whose block has no jamming state and has the CW suppression
// (the jamming indicator) in byte 3 (read as gpsd's driver reads it).
struct MonRf {
  uint8_t version = 0;
  uint8_t nBlocks = 0;
  uint8_t blockSize = 0;  // 24, or 20 for the short block
  const uint8_t* blocks = nullptr;

  RfBlock At(int i) const;
};

// MON-HW (0x0A 0x09): 60 bytes (68 on generation 6).
struct MonHw {
  RfBlock rf;  // blockId 0
  uint8_t flags = 0;
};

// ACK-ACK (0x05 0x01) and ACK-NAK (0x05 0x00): 2 bytes.
struct Ack {
  bool acknowledged = false;  // ACK-ACK; false for ACK-NAK
  uint8_t cls = 0;
  uint8_t id = 0;
};

}  // namespace ubx
