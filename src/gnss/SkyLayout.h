// What the Sky window draws, worked out without drawing: where each
// satellite stands on a sky plot of any size, where its label goes so that
// no two labels overlap (moved aside, with a leader line, when satellites
// stand close), the order in which they are drawn (used ones last, on top),
// and the signal chart's bars per frequency band.
//
// Bands by carrier (the NMEA 4.11 signal IDs the GNSS view holds, named by
// gnss::SignalName): L1/E1/B1/G1 near 1575 MHz (1602 for GLONASS), L2/G2
// near 1227 MHz, L5/E5/B2 near 1176-1207 MHz, E6/B3/L6 near 1268-1278 MHz.
// A satellite whose receiver sends no signal ID is counted in the L1 band,
// where such receivers track.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gnss/GnssView.h"

namespace gnss::sky {

enum class Band : uint8_t { L1, L2, L5, E6, Other };
constexpr int kBandCount = 5;
Band BandOf(System system, int signalId);
// "L1/E1/B1" "L2" "L5/E5" "E6/B3/L6" "other".
const char* BandName(Band band);

struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
  double Right() const { return x + w; }
  double Bottom() const { return y + h; }
  // Sharing more than an edge.
  bool Overlaps(const Rect& o) const {
    return x < o.Right() && o.x < Right() && y < o.Bottom() && o.y < Bottom();
  }
  bool Inside(const Rect& o) const {
    return x >= o.x && y >= o.y && Right() <= o.Right() && Bottom() <= o.Bottom();
  }
  bool operator==(const Rect&) const = default;
};

// A satellite's spot on a round sky plot of the given centre and horizon
// radius: north up, east right, zenith in the centre; an elevation below
// the horizon is drawn on it.
struct Spot {
  double x = 0, y = 0;
};
Spot SkySpot(double cx, double cy, double radius, int azimuth, int elevation);

// A satellite's mark (a square of half side markRadius about x, y) and the
// size of its label.
struct Marker {
  double x = 0, y = 0;
  double markRadius = 0;
  double labelW = 0, labelH = 0;
  bool operator==(const Marker&) const = default;
};

struct LabelPlace {
  Rect box;
  bool placed = false;  // false only when no free room was left in bounds
  bool leader = false;  // set apart from its mark: draw a line to it
};

// Labels for markers in the order given (the first get the best places):
// each beside its mark where that is free, otherwise the nearest free
// place around it. A label never overlaps another label, stays inside
// bounds, and avoids every mark while any such place is left.
std::vector<LabelPlace> PlaceLabels(std::span<const Marker> markers, const Rect& bounds);

// The order the sky plot draws the view's satellites in (indexes into
// view.Satellites(), those with a place only): unused first, used last so
// they stand on top; by system and number within each.
std::vector<int> DrawingOrder(std::span<const Satellite> satellites);
// The order labels are placed in: used first, then by system and number.
std::vector<int> LabellingOrder(std::span<const Satellite> satellites);

// One bar of the signal chart: a satellite on one signal.
struct Bar {
  SatelliteId id;
  uint8_t signalId = 0;
  int cn0 = -1;  // dB-Hz; -1 not tracked
  bool used = false;
};
struct BandBars {
  Band band = Band::L1;
  std::vector<Bar> bars;  // by system, then number, then signal ID
};
// Every satellite signal of the view by band, bands in their order and
// only those with a bar; every satellite has at least one bar (a
// satellite without signal entries has an untracked one in L1).
std::vector<BandBars> SignalBars(std::span<const Satellite> satellites);

// The top of the chart's dB-Hz axis: 60, or the next multiple of 10 above
// the strongest value.
int AxisTop(const std::vector<BandBars>& bands);

}  // namespace gnss::sky
