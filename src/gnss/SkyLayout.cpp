/*
 * Works out the sky plot and the signal chart as numbers, without drawing anything. SkySpot maps
 * azimuth and elevation to plot coordinates. PlaceLabels places the labels greedily in the marker
 * order given, so each search sees every label placed before it. DrawingOrder and LabellingOrder
 * return index orders over the satellites. SignalBars groups each satellite's signals by band
 * through BandOf, and AxisTop sizes the dB-Hz axis from those bars.
 */
#include "gnss/SkyLayout.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "gnss/Display.h"

namespace gnss::sky {
namespace {

constexpr double kPi = 3.14159265358979323846;

bool StartsWithAny(std::string_view name, std::initializer_list<std::string_view> prefixes) {
  // substr clamps to the name's length, so a name shorter than the prefix compares unequal instead
  // of throwing.
  for (std::string_view p : prefixes)
    if (name.substr(0, p.size()) == p) return true;
  return false;
}

Rect MarkOf(const Marker& m) {
  return {m.x - m.markRadius, m.y - m.markRadius, 2 * m.markRadius, 2 * m.markRadius};
}

// The label box at gap pixels from its mark in direction angle (radians,
// counter-clockwise from east): the direction is stretched onto a square,
// so the box never covers its own mark.
Rect Candidate(const Marker& m, double angle, double gap) {
  double ux = std::cos(angle), uy = -std::sin(angle);
  // Dividing by the larger component pushes the direction onto the unit square's edge: east stays
  // (1, 0), while 45° becomes (1, -1) instead of (0.707, -0.707). The box then clears the mark
  // along the dominant axis; y is negated because screen y grows downward.
  const double scale = std::max(std::fabs(ux), std::fabs(uy));
  ux /= scale;
  uy /= scale;
  const double cx = m.x + ux * (m.markRadius + gap + m.labelW / 2);
  const double cy = m.y + uy * (m.markRadius + gap + m.labelH / 2);
  return {cx - m.labelW / 2, cy - m.labelH / 2, m.labelW, m.labelH};
}

bool Free(const Rect& box, const std::vector<LabelPlace>& placed, std::span<const Marker> markers,
          bool avoidMarks) {
  for (const LabelPlace& p : placed)
    if (p.placed && p.box.Overlaps(box)) return false;
  if (avoidMarks)
    for (const Marker& m : markers)
      if (MarkOf(m).Overlaps(box)) return false;
  return true;
}

// The nearest free place around the mark, ring after ring; ring 0 lies
// against the mark, starting east of it.
bool FindPlace(const Marker& m, const Rect& bounds, const std::vector<LabelPlace>& placed,
               std::span<const Marker> markers, bool avoidMarks, LabelPlace& out) {
  // Rings grow by at least 2 px and stop once the gap passes the diagonal of bounds. Ring 0 has
  // gap 1 and 8 angles, ring 1 has 12, and the count is capped at 64 from ring 14 on.
  const double step = std::max(2.0, m.labelH / 2);
  const double reach = std::hypot(bounds.w, bounds.h);
  for (int ring = 0; ring * step <= reach; ++ring) {
    const double gap = 1 + ring * step;
    const int angles = std::min(8 + 4 * ring, 64);
    for (int a = 0; a < angles; ++a) {
      // East, then alternately above and below it, so near places come first.
      const int k = (a + 1) / 2;
      // With 8 angles the order is 0°, +45°, -45°, +90°, -90°, +135°, -135°, then +180° (west)
      // last.
      const double angle = (a % 2 ? 1 : -1) * k * 2 * kPi / angles;
      const Rect box = Candidate(m, angle, gap);
      if (!box.Inside(bounds) || !Free(box, placed, markers, avoidMarks)) continue;
      out.box = box;
      out.placed = true;
      // Ring 0 never gets a leader. With labelH 12 the step is 6, so ring 1 (gap 7) still does
      // not, since 7 is not above 7, but ring 2 (gap 13) does.
      out.leader = gap > m.labelH / 2 + 1;
      return true;
    }
  }
  return false;
}

bool BySystemAndNumber(const Satellite& a, const Satellite& b) {
  if (a.id.system != b.id.system) return a.id.system < b.id.system;
  return a.id.svid < b.id.svid;
}

}  // namespace

Band BandOf(System system, int signalId) {
  // Signal ID 0 means the receiver sent no signal ID, and it counts as L1.
  if (signalId == 0) return Band::L1;
  const std::string_view name = SignalName(system, signalId);
  if (name.empty()) return Band::Other;
  if (StartsWithAny(name, {"L1", "E1", "B1", "G1"})) return Band::L1;
  if (StartsWithAny(name, {"L2", "G2"})) return Band::L2;
  if (StartsWithAny(name, {"L5", "E5", "B2"})) return Band::L5;
  if (StartsWithAny(name, {"E6", "B3", "L6"})) return Band::E6;
  return Band::Other;
}

const char* BandName(Band band) {
  switch (band) {
    case Band::L1: return "L1/E1/B1";
    case Band::L2: return "L2";
    case Band::L5: return "L5/E5";
    case Band::E6: return "E6/B3/L6";
    case Band::Other: break;
  }
  return "other";
}

Spot SkySpot(double cx, double cy, double radius, int azimuth, int elevation) {
  // Negative elevations clamp to the horizon. The radius is linear in elevation: 90 gives the
  // centre, 45 gives radius/2 and 0 gives the full radius. Azimuth 90 lands at (cx + r, cy), due
  // east.
  const double e = std::clamp(elevation, 0, 90);
  const double r = radius * (90 - e) / 90;
  const double a = azimuth * kPi / 180;
  return {cx + r * std::sin(a), cy - r * std::cos(a)};
}

std::vector<LabelPlace> PlaceLabels(std::span<const Marker> markers, const Rect& bounds) {
  std::vector<LabelPlace> placed;
  placed.reserve(markers.size());
  for (const Marker& m : markers) {
    LabelPlace p;
    // The first search also keeps clear of every mark. If that fails, the second lets the label
    // cover marks. If both fail, p stays unplaced.
    if (!FindPlace(m, bounds, placed, markers, true, p)) FindPlace(m, bounds, placed, markers, false, p);
    placed.push_back(p);
  }
  return placed;
}

std::vector<int> DrawingOrder(std::span<const Satellite> satellites) {
  std::vector<int> order;
  // Two passes put unused satellites first and used ones last. Within each pass the input order is
  // kept, and satellites without a place are left out.
  for (bool used : {false, true})
    for (std::size_t i = 0; i < satellites.size(); ++i)
      if (satellites[i].used == used && display::HasPlace(satellites[i])) order.push_back(static_cast<int>(i));
  return order;
}

std::vector<int> LabellingOrder(std::span<const Satellite> satellites) {
  std::vector<int> order = DrawingOrder(satellites);
  // The stable sort keeps drawing order among satellites with the same system and number.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const Satellite& x = satellites[a];
    const Satellite& y = satellites[b];
    if (x.used != y.used) return x.used;
    return BySystemAndNumber(x, y);
  });
  return order;
}

std::vector<BandBars> SignalBars(std::span<const Satellite> satellites) {
  std::vector<BandBars> bands(kBandCount);
  // Indexing by the enum value relies on Band's values running 0 to kBandCount - 1.
  for (int b = 0; b < kBandCount; ++b) bands[b].band = static_cast<Band>(b);
  for (const Satellite& s : satellites) {
    if (s.signalCount == 0) {
      // A satellite with no signal entries gets one untracked bar (signal 0, cn0 -1) in bands[0],
      // which is L1.
      bands[0].bars.push_back({s.id, 0, -1, s.used});
      continue;
    }
    for (const Signal& signal : s.Signals())
      bands[static_cast<int>(BandOf(s.id.system, signal.id))].bars.push_back(
          {s.id, signal.id, signal.cn0, s.used});
  }
  std::vector<BandBars> out;
  for (BandBars& b : bands) {
    // Empty bands are dropped, so a position in out is not a Band value; read .band instead.
    if (b.bars.empty()) continue;
    std::stable_sort(b.bars.begin(), b.bars.end(), [](const Bar& x, const Bar& y) {
      if (x.id.system != y.id.system) return x.id.system < y.id.system;
      if (x.id.svid != y.id.svid) return x.id.svid < y.id.svid;
      return x.signalId < y.signalId;
    });
    out.push_back(std::move(b));
  }
  return out;
}

int AxisTop(const std::vector<BandBars>& bands) {
  int top = 60;
  for (const BandBars& b : bands)
    for (const Bar& bar : b.bars) top = std::max(top, (bar.cn0 + 10) / 10 * 10);
  return top;
}

}  // namespace gnss::sky
