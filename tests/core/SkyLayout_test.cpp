// What the Sky window draws, without drawing: bands of every signal name,
// label places that never overlap however the satellites crowd, the order
// of drawing, and a bar for every satellite signal.
#include "gnss/SkyLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using gnss::System;
using gnss::sky::Band;
using gnss::sky::Marker;
using gnss::sky::Rect;

// Unplaced labels are skipped. Every placed one must lie inside the bounds and miss every other
// placed one, checking each pair once.
void ExpectNoOverlapInside(const std::vector<gnss::sky::LabelPlace>& places, const Rect& bounds) {
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (!places[i].placed) continue;
    EXPECT_TRUE(places[i].box.Inside(bounds)) << i;
    for (std::size_t k = i + 1; k < places.size(); ++k)
      if (places[k].placed) {
        EXPECT_FALSE(places[i].box.Overlaps(places[k].box)) << i << " and " << k;
      }
  }
}

// Signals are stored in the given order, and signalCount grows with each. Position defaults to
// elevation 40 and azimuth 100, so satellites share one spot unless given angles.
gnss::Satellite Sat(System system, uint8_t svid, bool used, std::initializer_list<gnss::Signal> signals,
                    int16_t elevation = 40, int16_t azimuth = 100) {
  gnss::Satellite s;
  s.id = {system, svid};
  s.used = used;
  s.elevation = elevation;
  s.azimuth = azimuth;
  for (const gnss::Signal& signal : signals) s.signalEntries[s.signalCount++] = signal;
  return s;
}

TEST(SkyWindowLayout, EverySignalNameFallsInItsBand) {
  struct Case {
    System system;
    int id;
    Band band;
  };
  const Case cases[] = {
      {System::GPS, 0, Band::L1},      {System::GPS, 1, Band::L1},      {System::GPS, 5, Band::L2},
      {System::GPS, 8, Band::L5},      {System::GLONASS, 1, Band::L1},  {System::GLONASS, 3, Band::L2},
      {System::Galileo, 1, Band::L5},  {System::Galileo, 2, Band::L5},  {System::Galileo, 7, Band::L1},
      {System::Galileo, 5, Band::E6},  {System::BeiDou, 1, Band::L1},   {System::BeiDou, 5, Band::L5},
      {System::BeiDou, 11, Band::L5},  {System::BeiDou, 8, Band::E6},   {System::QZSS, 9, Band::E6},
      {System::NavIC, 1, Band::L5},    {System::NavIC, 2, Band::Other}, {System::GPS, 15, Band::Other},
  };
  // A failure names the system, id and signal name.
  for (const Case& c : cases)
    EXPECT_EQ(gnss::sky::BandOf(c.system, c.id), c.band)
        << gnss::SystemName(c.system) << " " << c.id << " " << gnss::SignalName(c.system, c.id);
}

// Marker's third field is the mark's radius, as the overlap box below shows.
TEST(SkyWindowLayout, LabelsNeverOverlapHoweverTheMarksCrowd) {
  const Rect bounds{0, 0, 500, 500};
  // Three crowds: 64 marks on one spot, 64 in a tight cluster near an
  // edge, and 64 spread on a circle with room beside each.
  std::vector<Marker> sameSpot(64, Marker{250, 250, 7, 30, 14});
  std::vector<Marker> cluster, spread;
  for (int i = 0; i < 64; ++i) {
    // An 8 × 8 grid, 1 px apart across and 2 px down, at x 480–487 near the right edge of 500.
    cluster.push_back({480.0 + (i % 8), 20.0 + (i / 8) * 2, 7, 30, 14});
    // Steps of 2π/64 on a 220 radius around the centre keep every mark between 30 and 470.
    const double a = i * 2 * 3.14159265 / 64;
    spread.push_back({250 + 220 * std::cos(a), 250 + 220 * std::sin(a), 3, 24, 12});
  }
  for (const auto* markers : {&sameSpot, &cluster, &spread}) {
    const auto places = gnss::sky::PlaceLabels(*markers, bounds);
    ASSERT_EQ(places.size(), markers->size());
    // Every label is placed in all three crowds; none is dropped.
    for (const auto& p : places) EXPECT_TRUE(p.placed);
    ExpectNoOverlapInside(places, bounds);
  }
  // With room beside every mark, each label stands against its own, off
  // every mark, and needs no leader line.
  const auto places = gnss::sky::PlaceLabels(spread, bounds);
  for (std::size_t i = 0; i < places.size(); ++i) {
    EXPECT_FALSE(places[i].leader) << i;
    // The mark covers a square of side 2 × markRadius around its centre.
    for (const Marker& m : spread)
      EXPECT_FALSE(places[i].box.Overlaps({m.x - m.markRadius, m.y - m.markRadius, 2 * m.markRadius, 2 * m.markRadius}));
  }
  // The crowded ones are set apart with leader lines.
  const auto crowded = gnss::sky::PlaceLabels(sameSpot, bounds);
  // With 64 marks on one spot, at least the last label must be pulled away with a leader line.
  EXPECT_TRUE(crowded.back().leader);
}

TEST(SkyWindowLayout, LabelsWithoutRoomAreLeftOutRatherThanOverlapped) {
  const Rect bounds{0, 0, 60, 40};
  // Ten marks in a 60 × 40 box: some labels fit, not all, and none overlaps.
  std::vector<Marker> markers(10, Marker{30, 20, 3, 20, 12});
  const auto places = gnss::sky::PlaceLabels(markers, bounds);
  int placed = 0;
  for (const auto& p : places) placed += p.placed;
  EXPECT_GT(placed, 0);
  EXPECT_LT(placed, 10);
  ExpectNoOverlapInside(places, bounds);
}

// Index 2 has no angle and is left out of both orders. Unused satellites are drawn before used
// ones, and used ones are labelled first, each group in sky order.
TEST(SkyWindowLayout, UsedSatellitesAreDrawnLastAndLabelledFirst) {
  const std::vector<gnss::Satellite> sky = {
      Sat(System::GPS, 3, false, {}), Sat(System::GPS, 7, true, {}),
      Sat(System::GLONASS, 2, false, {}, gnss::Satellite::kNoAngle),  // no place
      Sat(System::Galileo, 4, true, {}), Sat(System::BeiDou, 9, false, {})};
  EXPECT_EQ(gnss::sky::DrawingOrder(sky), (std::vector<int>{0, 4, 1, 3}));
  EXPECT_EQ(gnss::sky::LabellingOrder(sky), (std::vector<int>{1, 3, 0, 4}));
}

// Every satellite gets an L1 bar: untracked ones or those without a signal entry get -1. L5 lists
// only satellites carrying such a signal. Bands with no bars do not appear.
TEST(SkyWindowLayout, EverySatelliteSignalHasABarInItsBandSorted) {
  const std::vector<gnss::Satellite> sky = {
      Sat(System::GPS, 5, true, {{8, 38, 0}, {1, 44, 0}}),   // L5 listed first
      Sat(System::GPS, 12, false, {{1, -1, 0}}),             // untracked
      Sat(System::GLONASS, 3, false, {}),                    // no signal entry
      Sat(System::Galileo, 11, true, {{7, 40, 0}, {2, 35, 0}}),
      Sat(System::BeiDou, 22, false, {{1, 63, 0}})};
  const auto bands = gnss::sky::SignalBars(sky);
  ASSERT_EQ(bands.size(), 2u);
  EXPECT_EQ(bands[0].band, Band::L1);
  EXPECT_EQ(bands[1].band, Band::L5);
  std::vector<std::string> l1, l5;
  for (const auto& b : bands[0].bars)
    l1.push_back(std::string(1, gnss::SystemLetter(b.id.system)) + std::to_string(b.id.svid) + ":" + std::to_string(b.cn0));
  for (const auto& b : bands[1].bars)
    l5.push_back(std::string(1, gnss::SystemLetter(b.id.system)) + std::to_string(b.id.svid) + ":" + std::to_string(b.cn0));
  EXPECT_EQ(l1, (std::vector<std::string>{"G5:44", "G12:-1", "R3:-1", "E11:40", "C22:63"}));
  EXPECT_EQ(l5, (std::vector<std::string>{"G5:38", "E11:35"}));
  // 63 exceeds 60, so the axis rises to 70. An empty sky keeps 60.
  EXPECT_EQ(gnss::sky::AxisTop(bands), 70);  // 63 dB-Hz needs room above 60
  EXPECT_EQ(gnss::sky::AxisTop({}), 60);
}

// The centre is (100, 100) and the radius 100. Screen y grows downward, so north (azimuth 0) is at
// y 0. Elevation 45 sits halfway in, the zenith sits at the centre whatever the azimuth, and -5
// stays on the ring as 0 does.
TEST(SkyWindowLayout, SkySpotsPutNorthUpEastRightAndTheHorizonOnTheRing) {
  struct Case {
    int azimuth, elevation;
    double x, y;
  };
  const Case cases[] = {{0, 0, 100, 0},   {90, 0, 200, 100}, {180, 0, 100, 200},
                        {270, 0, 0, 100}, {45, 90, 100, 100}, {90, -5, 200, 100}, {90, 45, 150, 100}};
  for (const Case& c : cases) {
    const auto s = gnss::sky::SkySpot(100, 100, 100, c.azimuth, c.elevation);
    EXPECT_NEAR(s.x, c.x, 1e-9) << c.azimuth << "/" << c.elevation;
    EXPECT_NEAR(s.y, c.y, 1e-9) << c.azimuth << "/" << c.elevation;
  }
}

}  // namespace
