// The NMEA 0183 sentences of the simulated receiver: one epoch's state in,
// sentence bodies out, and the framing with checksum and CR LF.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// What the receiver tracks: GPS only, or GPS, GLONASS, Galileo and BeiDou
// reported the NMEA 4.10 way (Full: the same with 60 satellites in view).
enum class Gnss { Gps, Multi, Full };

// In the order of the NMEA 4.10 system IDs (1 to 4).
enum class System : uint8_t { Gps, Glonass, Galileo, Beidou };

struct SkySat {
  int prn = 0;        // as the system's talker numbers it (GLONASS 65-96)
  int elevation = 0;  // degrees
  int azimuth = 0;    // degrees
  int snr = 0;        // dB-Hz, 0 while not tracked
  bool used = false;  // part of the fix
  System system = System::Gps;
  bool secondSignal = false;  // also sends L5, E5a or B2a (multi output only)
  int snr2 = 0;               // dB-Hz on that signal, 0 while not tracked
};

struct EpochState {
  int64_t utcSeconds = 0;  // Unix time of the epoch
  int millis = 0;          // and its fraction of a second
  bool fix = false;
  double latDeg = 0;  // decimal degrees, south negative
  double lonDeg = 0;  // decimal degrees, west negative
  double speedKnots = 0;
  double courseDeg = 0;
  double altitudeM = 0;
  double pdop = 0, hdop = 0, vdop = 0;
  std::vector<SkySat> sky;  // satellites in view: GPS only at most 12
};

// Bodies: the text between '$' and '*'. The talker of the fix sentences is
// GP for a GPS receiver, GN for a multi-constellation one.
std::string GgaBody(const EpochState& e, const char* talker = "GP");
std::string GllBody(const EpochState& e, const char* talker = "GP");
std::string GsaBody(const EpochState& e);
std::vector<std::string> GsvBodies(const EpochState& e);
std::string RmcBody(const EpochState& e, const char* talker = "GP");
std::string VtgBody(const EpochState& e, const char* talker = "GP");

// Multi-constellation output of NMEA 4.10: one GNGSA per system ending in
// its system ID; GP, GL, GA and GB GSV sequences, one per system and signal,
// ending in the signal ID; GNRMC with the navigational status field.
std::vector<std::string> GsaBodiesPerSystem(const EpochState& e);
std::vector<std::string> GsvBodiesPerSignal(const EpochState& e);
std::string GnRmcBody(const EpochState& e);

// "ddmm.mmmm,N" / "dddmm.mmmm,E".
std::string LatField(double deg);
std::string LonField(double deg);

// Appends '$', the body, "*hh" (when withChecksum) and CR LF.
void AppendSentence(std::string& out, const std::string& body, bool withChecksum = true);

}  // namespace sim
