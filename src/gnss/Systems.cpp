/*
 * Maps NMEA talkers, system IDs and satellite numbers to a SatelliteId, and names systems and
 * signals. Numbers are resolved through a table built at compile time: row 0 follows the shared
 * PRN ranges, and each further row follows one system's own numbering. A Numbering chooses its row
 * once, from the system ID if valid, else from the talker, else the shared row, and keeps a
 * pointer to it. IdentifySatellite builds a Numbering and identifies a single number.
 */
#include "gnss/Systems.h"

#include <array>

namespace gnss {
namespace {

constexpr const char* kSystemNames[kSystemCount] = {"GPS", "GLONASS", "Galileo", "BeiDou", "QZSS", "NavIC", "SBAS"};

// svid is narrowed to uint8_t; every range below yields at most 158.
constexpr SatelliteId Id(System system, long svid) { return {system, static_cast<uint8_t>(svid)}; }

// Numbers a GP or GN sentence may use for any system (the PRN ranges).
constexpr SatelliteId FromPrnRanges(long n) {
  if (n >= 1 && n <= 32) return Id(System::GPS, n);
  // Adding 87 moves 33–64 onto SBAS 120–151, e.g. 33 gives SBAS 120.
  if (n >= 33 && n <= 64) return Id(System::SBAS, n + 87);
  if (n >= 65 && n <= 96) return Id(System::GLONASS, n - 64);
  if (n >= 120 && n <= 158) return Id(System::SBAS, n);
  if (n >= 193 && n <= 202) return Id(System::QZSS, n - 192);
  // Numbers 201 and 202 match both this range and the QZSS one. The QZSS test runs first, so they
  // give QZSS 9 and 10, and this range effectively starts at 203, which is BeiDou 3.
  if (n >= 201 && n <= 263) return Id(System::BeiDou, n - 200);
  if (n >= 301 && n <= 336) return Id(System::Galileo, n - 300);
  if (n >= 401 && n <= 463) return Id(System::BeiDou, n - 400);
  // A number outside every range gives a value-initialised SatelliteId.
  return {};
}

// Numbers under a system's own talker or system ID.
constexpr SatelliteId FromOwnNumbering(System system, long n) {
  switch (system) {
    case System::GPS:
    case System::SBAS:
      // GPS and SBAS talkers use the shared ranges, so under GP a number such as 70 still gives
      // GLONASS 6.
      return FromPrnRanges(n);
    case System::GLONASS:
      if (n >= 1 && n <= 32) return Id(System::GLONASS, n);
      // GLONASS takes both its own 1–32 and the PRN-range 65–96, e.g. 70 gives GLONASS 6.
      if (n >= 65 && n <= 96) return Id(System::GLONASS, n - 64);
      return {};
    case System::Galileo:
      if (n >= 1 && n <= 36) return Id(System::Galileo, n);
      if (n >= 101 && n <= 136) return Id(System::Galileo, n - 100);
      if (n >= 301 && n <= 336) return Id(System::Galileo, n - 300);
      return {};
    case System::BeiDou:
      if (n >= 1 && n <= 63) return Id(System::BeiDou, n);
      if (n >= 201 && n <= 263) return Id(System::BeiDou, n - 200);
      if (n >= 401 && n <= 463) return Id(System::BeiDou, n - 400);
      return {};
    case System::QZSS:
      if (n >= 1 && n <= 10) return Id(System::QZSS, n);
      if (n >= 193 && n <= 202) return Id(System::QZSS, n - 192);
      return {};
    case System::NavIC:
      if (n >= 1 && n <= 14) return Id(System::NavIC, n);
      return {};
  }
  return {};
}

// The satellite each number means: row 0 by the PRN ranges, row 1 + system
// by that system's own numbering.
using IdentityTable = std::array<std::array<SatelliteId, Numbering::kNumbered>, kSystemCount + 1>;
constexpr IdentityTable MakeIdentityTable() {
  IdentityTable table{};
  // Entry 0 of every row gets the no-match value, since every range starts at 1.
  for (int n = 0; n < Numbering::kNumbered; ++n) {
    table[0][n] = FromPrnRanges(n);
    for (int s = 0; s < kSystemCount; ++s) table[s + 1][n] = FromOwnNumbering(static_cast<System>(s), n);
  }
  return table;
}
constexpr IdentityTable kIdentified = MakeIdentityTable();

bool SystemOfId(int systemId, System& system) {
  static constexpr System kById[] = {System::GPS,    System::GLONASS, System::Galileo,
                                     System::BeiDou, System::QZSS,    System::NavIC};
  // Only IDs 1 to 6 map, to GPS through NavIC; any other ID, including 0, leaves the choice to the
  // talker.
  if (systemId < 1 || systemId > 6) return false;
  system = kById[systemId - 1];
  return true;
}

}  // namespace

const char* SystemName(System system) { return kSystemNames[static_cast<int>(system)]; }

bool SystemOfTalker(Talker talker, System& system) {
  switch (talker) {
    case Talker::GP: system = System::GPS; return true;
    case Talker::GL: system = System::GLONASS; return true;
    case Talker::GA: system = System::Galileo; return true;
    case Talker::GB: system = System::BeiDou; return true;
    case Talker::GQ: system = System::QZSS; return true;
    case Talker::GI: system = System::NavIC; return true;
    case Talker::GN:
    case Talker::Other: return false;
  }
  return false;
}

Numbering::Numbering(Talker talker, int systemId) {
  System system;
  // The system ID takes precedence over the talker: a GN sentence with system ID 3 uses Galileo
  // numbering. A GN or Other talker with no valid ID falls back to row 0.
  const bool own = SystemOfId(systemId, system) || SystemOfTalker(talker, system);
  // The row index is system + 1 because row 0 holds the shared PRN ranges.
  row_ = kIdentified[own ? static_cast<int>(system) + 1 : 0].data();
}

SatelliteId IdentifySatellite(Talker talker, int systemId, long number) {
  return Numbering(talker, systemId).Identify(number);
}

const char* SignalName(System system, int signalId) {
  // Indexed by signal ID - 1, per system.
  static constexpr const char* kGps[] = {"L1 C/A", "L1 P(Y)", "L1 M",  "L2 P(Y)",
                                         "L2C-M",  "L2C-L",   "L5-I", "L5-Q"};
  static constexpr const char* kGlonass[] = {"G1 C/A", "G1 P", "G2 C/A", "G2 P"};
  static constexpr const char* kGalileo[] = {"E5a", "E5b", "E5a+b", "E6-A", "E6-BC", "E1-A", "E1-BC"};
  static constexpr const char* kBeiDou[] = {"B1I",   "B1Q", "B1C", "B1A", "B2a", "B2b",
                                            "B2a+b", "B3I", "B3Q", "B3A", "B2I", "B2Q"};
  static constexpr const char* kQzss[] = {"L1 C/A", "L1C-D", "L1C-P", "LIS", "L2C-M",
                                          "L2C-L",  "L5-I",  "L5-Q",  "L6D", "L6E"};
  static constexpr const char* kNavic[] = {"L5-SPS", "S-SPS", "L5-RS", "S-RS", "L1-SPS"};
  struct Names {
    const char* const* names;
    int count;
  };
  static constexpr Names kBySystem[kSystemCount] = {
      {kGps, 8}, {kGlonass, 4}, {kGalileo, 7}, {kBeiDou, 12}, {kQzss, 10}, {kNavic, 5}, {kGps, 1},
  };
  const Names& n = kBySystem[static_cast<int>(system)];
  // An ID outside 1..count gives "", which BandOf treats as Other.
  return signalId >= 1 && signalId <= n.count ? n.names[signalId - 1] : "";
}

}  // namespace gnss
