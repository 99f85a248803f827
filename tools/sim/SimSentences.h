// The NMEA 0183 sentences of the simulated receiver: one epoch's state in,
// sentence bodies out, and the framing with checksum and CR LF.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct SkySat {
  int prn = 0;
  int elevation = 0;  // degrees
  int azimuth = 0;    // degrees
  int snr = 0;        // dB-Hz, 0 while not tracked
  bool used = false;  // part of the fix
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
  std::vector<SkySat> sky;  // satellites in view, at most 12
};

// Bodies: the text between '$' and '*'.
std::string GgaBody(const EpochState& e);
std::string GllBody(const EpochState& e);
std::string GsaBody(const EpochState& e);
std::vector<std::string> GsvBodies(const EpochState& e);
std::string RmcBody(const EpochState& e);
std::string VtgBody(const EpochState& e);

// "ddmm.mmmm,N" / "dddmm.mmmm,E".
std::string LatField(double deg);
std::string LonField(double deg);

// Appends '$', the body, "*hh" (when withChecksum) and CR LF.
void AppendSentence(std::string& out, const std::string& body, bool withChecksum = true);

}  // namespace sim
