// The GNSS view: the fix and the whole sky of a receiver of any system,
// decoded from every checked line of every talker (GGA, GNS, RMC, GSA, GSV,
// GST, VTG, ZDA). It lives beside the record and owns its own state; it
// never writes to the lines it reads and never allocates.
//
// Feeding: the receiver session (after the framer) hands it every line that
// passes the checksum gate (Decode) and the epochs its epoch clock tells
// (EpochStarted, before the line that started the epoch); fed alone through
// FeedLine, it keeps an epoch clock of its own. A caller with a clock calls
// SetNow() before feeding a tick's bytes, so that the age of the last valid
// fix can be asked in the same clock.
//
// Epochs: the epoch clock's (nmea/EpochClock.h: a GGA, GNS or RMC with a new
// UTC time); for a receiver that sends no time, a fix sentence kind coming a
// second time in the epoch starts the next. Within an epoch, a fix that one
// sentence calls invalid stays invalid whatever another says, and of the fix
// kinds the sentences give the most precise stands. Receiver time advances
// by the epoch clock's step (one second when it tells none). A satellite
// signal not reported for more than kStaleMs of receiver time leaves the sky;
// speed and course not sent for as long are dropped, and GSA's mode stops
// counting.
//
// A receiver's binary protocol (u-blox UBX, read in src/ubx and fed by the
// receiver session) reports through TakeFix, the sky lists and the signal
// lists below. Which source wins, for a receiver that sends both:
//   - the fix (time, validity, mode, quality, position, heights, speed,
//     course, satellites used, DOPs, accuracies): the binary reports while
//     one came within kStaleMs of receiver time; GGA, GNS, RMC, VTG, ZDA, GST
//     and GSA's mode and DOPs are then not read. Without them, NMEA as ever.
//   - the sky (satellites, elevation, azimuth, used flags): the binary sky
//     list (NAV-SAT, NAV-SVINFO) while one came within kStaleMs; GSV and
//     GSA's used set are then not read, and the satellites GSV reported
//     leave when the first binary list comes.
//   - signals: the binary signal list (NAV-SIG, per signal) while one came
//     within kStaleMs; otherwise the sky list's one C/N0 per satellite
//     (signal ID 0).
// The receiver session makes the epochs from the binary reports' time of
// week in that case (session/ReceiverSession.h), so no epoch counts twice.
// A complete GSV sequence of a talker and signal replaces the satellites that
// talker and signal reported before; an incomplete one only adds. The used set is the union of the GSA
// sentences that come in one run (one per system); the first GSA after any
// other sentence, or one for a system already in the run, starts a new set.
#pragma once
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "gnss/Systems.h"
#include "nmea/EpochClock.h"
#include "nmea/FieldTable.h"

namespace gnss {

constexpr double kAbsent = NAN;  // a decimal the receiver did not send

enum class Quality : uint8_t {
  Absent,  // not sent
  NoFix,   // GGA quality 0, GNS 'N', RMC 'V'
  GPS,     // autonomous
  DGPS,
  PPS,
  RtkFixed,
  RtkFloat,
  DeadReckoning,
  Manual,
  Simulator,
};
// "GPS" "DGPS" "PPS" "RTK fixed" "RTK float" "dead reckoning" "manual"
// "simulator"; "no fix" for NoFix, "" for Absent.
const char* QualityName(Quality quality);

struct UtcTime {
  int16_t year = 0;   // 0: no date
  uint8_t month = 0;  // 1-12
  uint8_t day = 0;    // 1-31
  int8_t hour = -1;   // -1: no time
  uint8_t minute = 0;
  uint8_t second = 0;  // 0-60
  uint16_t millis = 0; // fraction of the second, in milliseconds

  bool HasDate() const { return year != 0; }
  bool HasTime() const { return hour >= 0; }
};

// "YYYY-MM-DD hh:mm:ss.ss" (decimals digits of the second, 0-3) into out,
// with "----------" / "--:--:--" for a missing date / time; returns the
// length written (at most 24, out holds at least 25 with its NUL).
std::size_t FormatUtc(const UtcTime& time, char* out, int decimals = 2);
// ISO 8601, "YYYY-MM-DDThh:mm:ss.sssZ"; returns 0 (and writes "") without
// both date and time.
std::size_t FormatIso8601(const UtcTime& time, char* out);

struct Fix {
  UtcTime time;
  bool valid = false;   // a position the receiver vouches for
  uint8_t mode = 0;     // 0 not sent, 1 none, 2 2D, 3 3D
  Quality quality = Quality::Absent;
  // Decimal degrees (north, east positive) at the precision sent; NaN when
  // absent and whenever the fix is not valid, as are the other members up to
  // hdop (GSA may still send its DOPs).
  double lat = kAbsent;
  double lon = kAbsent;
  double altMSL = kAbsent;    // metres
  double geoidSep = kAbsent;  // metres
  double speedKmh = kAbsent;
  double course = kAbsent;    // degrees true
  int satsUsed = -1;          // -1: not sent, or no valid fix
  double hdop = kAbsent;
  double vdop = kAbsent;
  double pdop = kAbsent;
  double sigmaLat = kAbsent;  // metres, 1 sigma (GST)
  double sigmaLon = kAbsent;
  double sigmaAlt = kAbsent;
  // From a binary report only (NaN from NMEA): height above the ellipsoid,
  // and the receiver's own horizontal, vertical and speed accuracy (metres,
  // m/s).
  double altHAE = kAbsent;
  double hAcc = kAbsent;
  double vAcc = kAbsent;
  double sAcc = kAbsent;
};

struct Signal {
  uint8_t id = 0;      // NMEA 4.10+ signal ID, 0 when the GSV sent none
  int16_t cn0 = -1;    // dB-Hz, -1 when not tracked (field empty)
  uint8_t quality = 0; // a binary signal list's quality indicator (u-blox 0-7), 0 from NMEA
};

struct Satellite {
  static constexpr int kMaxSignals = 4;
  static constexpr int16_t kNoAngle = INT16_MIN;

  SatelliteId id;
  int16_t elevation = kNoAngle;  // degrees
  int16_t azimuth = kNoAngle;    // degrees true
  bool used = false;             // in the current used set (GSA)
  uint8_t health = 0;            // binary sky lists: 0 unknown, 1 healthy, 2 unhealthy
  uint8_t orbitSource = 0;       // NAV-SAT: 0 none, 1 ephemeris, 2 almanac, 3-7 assistance, other
  uint8_t signalCount = 0;
  Signal signalEntries[kMaxSignals];  // the first signalCount; read through Signals()

  std::span<const Signal> Signals() const { return {signalEntries, signalCount}; }
  // Strongest C/N0 over the signals, -1 when none is tracked.
  int StrongestCn0() const {
    int best = -1;
    for (int k = 0; k < signalCount; ++k) best = signalEntries[k].cn0 > best ? signalEntries[k].cn0 : best;
    return best;
  }
};

// A part of the fix from a binary report: members left absent (NaN, -1, 0,
// Absent, hasTime false) do not change the view's.
struct FixReport {
  bool hasTime = false;
  UtcTime time;       // the date too when time.HasDate()
  int8_t valid = -1;  // -1 not said, 0 no fix, 1 a fix the receiver vouches for
  uint8_t mode = 0;   // 1 none, 2 2D, 3 3D
  Quality quality = Quality::Absent;  // of a valid fix; GPS when absent
  double lat = kAbsent, lon = kAbsent;
  double altMSL = kAbsent, altHAE = kAbsent;
  double speedKmh = kAbsent, course = kAbsent;
  int satsUsed = -1;
  double pdop = kAbsent, hdop = kAbsent, vdop = kAbsent;
  double hAcc = kAbsent, vAcc = kAbsent, sAcc = kAbsent;
};

// One satellite of a binary sky list.
struct SkySatellite {
  SatelliteId id;
  int16_t elevation = Satellite::kNoAngle;
  int16_t azimuth = Satellite::kNoAngle;
  int16_t cn0 = -1;  // the satellite's one C/N0, -1 not tracked
  bool used = false;
  uint8_t health = 0;
  uint8_t orbitSource = 0;
};

// One signal of a binary signal list.
struct SignalReport {
  SatelliteId id;
  uint8_t signalId = 0;  // NMEA 4.11 numbering
  int16_t cn0 = -1;
  uint8_t quality = 0;
  bool used = false;
};

// What a fed line was, for the caller's counts.
enum class Sentence : uint8_t { None, GGA, GNS, RMC, GSA, GSV, GST, VTG, ZDA };

class GnssView {
 public:
  static constexpr int kMaxSatellites = 128;  // times kMaxSignals signals each
  static constexpr int64_t kStaleMs = 6000;
  static constexpr int64_t kNoAge = -1;

  GnssView();

  // A caller's monotonic time in ms, stamped on the valid fixes fed after.
  void SetNow(int64_t monotonicMs) { now_ = monotonicMs; }

  // A whole line from '$' (no line end), checksum gate included: a line whose
  // checksum is wrong is ignored.
  Sentence FeedLine(const char* line, std::size_t length);
  // A line that passed the checksum gate, with its field table; its epochs
  // come through EpochStarted.
  Sentence Decode(const char* line, const nmea::FieldTable& fields);
  // The same, with whatever else the scan holds (the fields as integers
  // when they were read for the record), and the time of day of a GGA, GNS
  // or RMC when the feeder read it already (nmea::EpochTimeMs; -1 not read).
  Sentence Decode(const char* line, const nmea::LineScan& scan, int32_t epochTimeMs = -1);
  // The feeder's epoch clock started an epoch (call before decoding the line
  // that started it).
  void EpochStarted(const nmea::EpochMark& epoch);

  // Binary reports (see the top of this file).
  void TakeFix(const FixReport& report);
  // A whole sky list: BeginSky, one TakeSkySatellite per satellite, EndSky;
  // satellites the list leaves out leave the sky.
  void BeginSky();
  void TakeSkySatellite(const SkySatellite& satellite);
  void EndSky();
  // A whole signal list, alike.
  void BeginSignals();
  void TakeSignal(const SignalReport& signal);
  void EndSignals();
  // The binary reports stopped (the feeder says so): the sentences take
  // the fix and the sky again at once.
  void EndBinary();
  // A binary report of the fix, of the sky, of signals came within kStaleMs.
  bool BinaryFix() const { return Recent(binaryFixAt_); }
  bool BinarySky() const { return Recent(binarySkyAt_); }
  bool BinarySignals() const { return Recent(binarySignalsAt_); }

  const Fix& CurrentFix() const { return fix_; }
  // Sorted by system, then svid. The span holds until the view next
  // changes. The list is put in order when first asked after a change, so
  // the view is not to be read from two threads at once.
  std::span<const Satellite> Satellites() const {
    if (!sortedFresh_) SortSatellites();
    return {sorted_, static_cast<std::size_t>(satCount_)};
  }
  // f(satellite) for each in the order of Satellites(), read in place.
  template <class F>
  void ForEachSatellite(F f) const {
    if (!orderFresh_) SortOrder();
    for (int k = 0; k < satCount_; ++k) f(sats_[order_[k]]);
  }
  int InView(System system) const;
  int Used(System system) const;
  int InView() const { return satCount_; }
  int Used() const;
  // Caller's ms since the last valid fix, kNoAge when there was none.
  int64_t FixAgeMs(int64_t monotonicMs) const;
  bool HasData() const { return fix_.valid || fix_.time.HasTime() || satCount_ > 0; }

  void Clear();

 private:
  // Book-keeping of one satellite signal, beside its public entry.
  struct Track {
    uint8_t group = 0;     // talker and signal ID of the GSV that reported it
    uint16_t sequence = 0; // the group's sequence that reported it
    int64_t seenAt = 0;    // receiver time
  };
  // The GSV sequence in progress of one talker. Its group is the talker and
  // the signal ID of its first message: some receivers give the signal ID
  // only in the last message, for the satellites of another signal listed
  // there.
  struct Sequence {
    uint16_t number = 0;  // counts the talker's sequences started
    uint8_t group = 0;
    uint8_t total = 0;
    uint8_t next = 0;     // message expected next, 0 when broken
    // Signals this sequence reported that it had not reported before, and
    // forgotten_ when it started: when no signal was forgotten since and
    // the sequence's group holds no more signals than it reported, none
    // leaves at its end.
    uint16_t reported = 0;
    uint32_t forgottenAtStart = 0;
  };
  static constexpr int kTalkers = 8;
  static constexpr int kSvidBits = 256;

  void DecodeGGA(const char* line, const nmea::FieldTable& f, Talker talker);
  void DecodeGNS(const char* line, const nmea::FieldTable& f, Talker talker);
  void DecodeRMC(const char* line, const nmea::FieldTable& f, Talker talker);
  void DecodeGSA(const char* line, const nmea::FieldTable& f, Talker talker);
  void DecodeGSV(const char* line, const nmea::FieldTable& f, Talker talker);
  void DecodeGST(const char* line, const nmea::FieldTable& f, Talker talker);
  void DecodeVTG(const char* line, const nmea::FieldTable& f, Talker talker);
  void DecodeZDA(const char* line, const nmea::FieldTable& f, Talker talker);

  // Epochs and receiver time.
  void TakeTime(std::string_view field, uint8_t fixKind);
  void AdvanceEpoch(int64_t stepMs);
  void DropStale();
  // Fix state.
  void SetValidity(bool valid, Quality quality);
  void SetPosition(const char* line, const nmea::FieldTable& f, int latField);
  void TakePositionFix(const char* line, const nmea::FieldTable& f, Quality quality, int geoidField);
  void UpdateMode();
  // Satellites.
  int Find(SatelliteId id) const;
  int Insert(SatelliteId id);
  void Remove(int index);
  void SortOrder() const;
  void SortSatellites() const;
  void RemoveSignal(int index, int signal);
  // True when the signal's track did not hold this group and sequence yet.
  bool ReportSignal(int index, uint8_t signalId, int16_t cn0, uint8_t group, uint16_t sequence);
  void EndSequence(uint8_t group, uint16_t number);
  void Hold(uint8_t group) { ++held_[group]; }  // a track of the group was made
  void Forget(const Track& track);              // a track is dropped or rewritten for another
  // Binary reports.
  static constexpr int64_t kNever = INT64_MIN / 2;
  bool Recent(int64_t at) const { return receiverMs_ - at <= kStaleMs; }
  void DropNmeaSky();
  bool SkippedForBinary(Sentence kind) const;
  void ApplyFixReport(const FixReport& merged);
  // Used set.
  void StartUsedSet();
  void MarkUsed(SatelliteId id);
  bool IsUsed(SatelliteId id) const;

  // The degrees of the last latitude or longitude field read, by its text.
  struct DegreesMemo {
    char text[16] = {};
    uint8_t size = UINT8_MAX;  // none yet
    char hemisphere = 0;
    double value = 0;
    double Read(std::string_view field, std::string_view hemisphere, char negative, int maxDegrees);
  };

  // Up to three decimal fields, by the text they were read from: DOPs,
  // HDOP and the geoid separation come the same epoch after epoch.
  struct DecimalsMemo {
    static constexpr std::size_t kMaxText = 24;
    char text[kMaxText] = {};
    uint8_t size = UINT8_MAX;  // none held
    uint8_t present = 0;       // bit k: field k held a character
    double value[3] = {};
    // The fields [first, first + count) of line as last read, read now if
    // their text (commas included) is another.
    const DecimalsMemo& Read(const char* line, const nmea::FieldTable& f, int first, int count);
  };

  // The satellite list of the last GSA that started a used set, and
  // usedChanges_ after it: a GSA that starts a set again with the same
  // list, while nothing else changed the used flags, leaves them as they
  // are.
  struct UsedListMemo {
    static constexpr std::size_t kMaxText = 56;
    char text[kMaxText] = {};
    uint8_t size = UINT8_MAX;  // none held
    Talker talker = Talker::Other;
    int systemId = -1;
    uint32_t changes = 0;
  };

  const nmea::FieldIntegers* integers_ = nullptr;  // of the line being decoded, when given
  int32_t epochTimeMs_ = -1;  // field 1 of the line being decoded as a time of day, when given
  Fix fix_;
  DegreesMemo latMemo_, lonMemo_;
  DecimalsMemo dopMemo_, hdopMemo_, geoidMemo_;
  // The satellites in view in no order, the first satCount_ of sats_ (a
  // new one goes last, a leaving one's place takes the last one), so that
  // a satellite comes and goes in constant time. When orderFresh_, order_
  // holds their places in sats_ sorted; when sortedFresh_, sorted_ holds a
  // copy in that order.
  Satellite sats_[kMaxSatellites];
  std::array<Track, Satellite::kMaxSignals> tracks_[kMaxSatellites];
  uint16_t held_[256] = {};  // tracks held per Track::group
  uint32_t forgotten_ = 0;   // tracks dropped or rewritten for another signal or group
  int satCount_ = 0;
  uint64_t inView_[kSystemCount][kSvidBits / 64] = {};  // a bit per satellite in sats_
  mutable uint8_t order_[kMaxSatellites] = {};
  mutable bool orderFresh_ = true;
  mutable Satellite sorted_[kMaxSatellites];
  mutable bool sortedFresh_ = true;
  // Where each satellite is in sats_, plus one; 0 when it is not there.
  static_assert(kMaxSatellites < 256);
  uint8_t slotOf_[kSystemCount][kSvidBits] = {};
  int64_t now_ = 0;
  int64_t lastValidAt_ = kNoAge;

  nmea::EpochClock clock_;     // the epochs of the lines fed through FeedLine
  int64_t receiverMs_ = 0;     // receiver time: advances with the epochs
  // At or before the time every signal held was last seen (receiver time
  // only advances, and a signal seen again is seen now).
  int64_t oldestSeenAt_ = 0;
  uint8_t epochKinds_ = 0;     // fix sentence kinds seen in the epoch
  bool epochInvalid_ = false;  // a sentence of the epoch said the fix is invalid
  Quality epochQuality_ = Quality::Absent;  // of the epoch's valid fix so far
  Sequence sequences_[kTalkers];

  uint64_t usedBits_[kSystemCount][kSvidBits / 64] = {};
  uint8_t usedSystems_ = 0;  // bit s: a row of system s in usedBits_ may have bits set
  static_assert(kSystemCount <= 8);
  bool lastWasGsa_ = false;
  uint8_t runSystemIds_ = 0;  // GSA system IDs seen in the current run
  uint32_t usedChanges_ = 0;  // counts changes of the used set and flags (but a new satellite's)
  UsedListMemo usedMemo_;
  uint8_t gsaMode_ = 0;
  int64_t gsaAt_ = -1;        // receiver time of the last GSA
  uint8_t sentMode_ = 0;      // mode from GGA / GNS (RMC without them)
  int64_t ggaAt_ = -1;        // receiver time of the last GGA or GNS
  int64_t motionAt_ = 0;      // receiver time of the last speed or course (RMC, VTG)

  // Binary reports: receiver time of the last of each, and the lists'
  // sequence numbers (their signals' Track::sequence).
  int64_t binaryFixAt_ = kNever;
  FixReport epochReport_;  // the binary fix reports of the epoch at epochReportAt_, merged
  int64_t epochReportAt_ = kNever;
  int64_t binarySkyAt_ = kNever;
  int64_t binarySignalsAt_ = kNever;
  uint16_t skyNumber_ = 0;
  uint16_t signalsNumber_ = 0;
};

}  // namespace gnss
