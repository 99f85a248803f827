// Fix statistics on small scatters with hand-computed results: CEP50,
// CEP95, 2DRMS and vertical 95 % against the mean and against a reference,
// availability, C/N0 of the strongest four, satellites used, percentiles,
// and the bounds that keep long sessions small.
#include "measure/FixStatistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "measure/Report.h"

namespace {

using measure::EpochSample;
using measure::FixStatistics;
using measure::Geodetic;

// Each test builds positions as east, north and up offsets around this one origin, so means and
// distances can be checked in metres.
const Geodetic kOrigin{47.3769, 8.5417, 408.0};

// Builds a valid 3D fix (mode 3) at the given offset from kOrigin, with eight satellites used
// unless told otherwise.
EpochSample Epoch(double t, double east, double north, double up, int used = 8) {
  EpochSample e;
  e.time = t;
  e.valid = true;
  e.mode = 3;
  e.position = measure::FromEnu(kOrigin, {east, north, up});
  e.satsUsed = used;
  return e;
}

// Appends one 'G' satellite per value, numbered from 1 in the order given, so a single signal is
// always named G1.
void AddSignals(EpochSample& e, std::initializer_list<float> cn0) {
  uint16_t number = 1;
  for (float c : cn0) e.satellites[e.satelliteCount++] = {'G', number++, c, true};
}

TEST(Statistics, PercentilesInterpolateBetweenRanks) {
  struct Case {
    std::vector<double> values;
    double p, expected;
  };
  // The percentile rank is (n − 1) × p / 100 between sorted values: for 1..10 at 50 that is 4.5,
  // giving 5.5, and at 95 it is 8.55, giving 9.55. Unsorted input is sorted first ({10, 1, 5}
  // gives 5), an empty list gives 0, and p beyond 100 gives the largest value.
  const Case cases[] = {
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 50, 5.5}, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 95, 9.55},
      {{10, 1, 5}, 50, 5},                        {{3}, 95, 3},
      {{}, 50, 0},                                {{2, 4}, 0, 2},
      {{2, 4}, 100, 4},                           {{2, 4}, 150, 4},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(measure::Percentile(c.values, c.p), c.expected);

  const measure::Distribution d = measure::Summarize({31.4, 27.0, 40.2, 29.9});
  EXPECT_EQ(d.count, 4u);
  EXPECT_DOUBLE_EQ(d.min, 27.0);
  EXPECT_DOUBLE_EQ(d.median, (29.9 + 31.4) / 2);
  EXPECT_DOUBLE_EQ(d.mean, (31.4 + 27.0 + 40.2 + 29.9) / 4);
  // For the four values 27.0, 29.9, 31.4 and 40.2, the 95th percentile sits at rank 3 × 0.95 =
  // 2.85, that is 85 % of the way from the third sorted value to the fourth, as in the percentile
  // cases above.
  EXPECT_NEAR(d.p95, 31.4 + (40.2 - 31.4) * 0.85, 1e-12);
  EXPECT_DOUBLE_EQ(d.max, 40.2);
}

TEST(Statistics, TangentPlaneRoundTrip) {
  const measure::Enu enu{123.4, -56.7, 8.9};
  // Going out to geodetic and back must lose less than a micrometre on each axis.
  const measure::Enu back = measure::ToEnu(kOrigin, measure::FromEnu(kOrigin, enu));
  EXPECT_NEAR(back.east, enu.east, 1e-6);
  EXPECT_NEAR(back.north, enu.north, 1e-6);
  EXPECT_NEAR(back.up, enu.up, 1e-6);
  // A thousandth of a degree of latitude is about 111 m.
  const measure::Enu north = measure::ToEnu(kOrigin, {kOrigin.lat + 0.001, kOrigin.lon, kOrigin.alt});
  EXPECT_NEAR(north.north, 111.2, 0.1);
  EXPECT_NEAR(north.east, 0, 1e-6);
}

// One origin's plane, its terms kept from point to point, gives what the
// one-off conversion gives, to the bit; the origin itself lies at zero.
TEST(Statistics, TangentPlaneOfOneOriginIsExact) {
  // The frame's conversion of its own origin is compared with EXPECT_EQ, so it must give exactly
  // zero, not merely nearly zero.
  const measure::EnuFrame frame(kOrigin);
  const measure::Enu zero = frame.ToEnu(kOrigin);
  EXPECT_EQ(zero.east, 0.0);
  EXPECT_EQ(zero.north, 0.0);
  EXPECT_EQ(zero.up, 0.0);
  // Latitude and longitude change apart and together, and come back.
  const Geodetic points[] = {
      kOrigin,
      {kOrigin.lat + 1e-6, kOrigin.lon, kOrigin.alt + 1},
      {kOrigin.lat + 1e-6, kOrigin.lon - 2e-6, kOrigin.alt},
      {kOrigin.lat + 1e-6, kOrigin.lon - 2e-6, kOrigin.alt - 3},
      {kOrigin.lat, kOrigin.lon - 2e-6, kOrigin.alt},
      {-33.8688, 151.2093, 58.0},
      kOrigin,
  };
  // A second frame walks the list, and each result is compared bit for bit with a fresh ToEnu. The
  // list changes latitude alone, longitude alone, both, height, then jumps to a far point and back
  // to the origin, so any term carried over from the previous point must not shift the result.
  measure::EnuFrame next(kOrigin);
  for (const Geodetic& p : points) {
    const measure::Enu kept = next.ToEnuOfNext(p);
    const measure::Enu once = measure::ToEnu(kOrigin, p);
    EXPECT_EQ(kept.east, once.east) << p.lat << " " << p.lon;
    EXPECT_EQ(kept.north, once.north) << p.lat << " " << p.lon;
    EXPECT_EQ(kept.up, once.up) << p.lat << " " << p.lon;
  }
}

// The four fixes average to kOrigin on all three axes, so distances are measured from the origin.
// 2DRMS is 2 × sqrt((1 + 1 + 4 + 4) / 4) = 2 × sqrt(2.5). CEP95 at rank 2.85 lies between 2 and 2,
// so it is 2. Vertical 95 % over |up| = 1, 1, 3, 3 is 3.
TEST(FixStatistics, CepOfAKnownScatterAgainstTheMean) {
  FixStatistics stats;
  // Distances 1, 1, 2, 2 m from their mean; heights +1, -1, +3, -3 m.
  stats.Add(Epoch(0, 1, 0, 1));
  stats.Add(Epoch(1, -1, 0, -1));
  stats.Add(Epoch(2, 0, 2, 3));
  stats.Add(Epoch(3, 0, -2, -3));
  // A default sample in mode 1 counts as an epoch but not as a fix: 4 of 5 gives 80 %. Its time 4
  // also sets the session length to 4 s.
  EpochSample lost;
  lost.time = 4;
  lost.mode = 1;
  stats.Add(lost);
  const measure::FixStatisticsResult r = stats.Result();
  EXPECT_EQ(r.epochs, 5u);
  EXPECT_EQ(r.fixes3d, 4u);
  EXPECT_DOUBLE_EQ(r.availabilityPercent, 80.0);
  EXPECT_DOUBLE_EQ(r.seconds, 4.0);
  const measure::PositionStatistics& p = r.position;
  EXPECT_FALSE(p.againstReference);
  EXPECT_NEAR(p.mean.lat, kOrigin.lat, 1e-9);
  EXPECT_NEAR(p.mean.lon, kOrigin.lon, 1e-9);
  EXPECT_NEAR(p.mean.alt, kOrigin.alt, 1e-6);
  EXPECT_NEAR(p.cep50, 1.5, 1e-6);   // median of 1, 1, 2, 2
  EXPECT_NEAR(p.cep95, 2.0, 1e-6);
  EXPECT_NEAR(p.drms2, 2 * std::sqrt(2.5), 1e-6);
  EXPECT_NEAR(p.vertical95, 3.0, 1e-6);
  // The scatter keeps only the four fixes, in the order they were added, as offsets from the mean.
  const std::vector<measure::ScatterPoint> scatter = stats.Scatter();
  ASSERT_EQ(scatter.size(), 4u);
  EXPECT_NEAR(scatter[0].east, 1.0, 1e-6);
  EXPECT_NEAR(scatter[2].north, 2.0, 1e-6);
}

// The reference lies 10 m west, so the fixes are 11, 9 and sqrt(104) twice from it. Sorted, these
// are 9, √104, √104, 11: the median is √104 and rank 2.85 lies 85 % of the way from √104 to 11.
TEST(FixStatistics, CepAgainstAReferencePosition) {
  FixStatistics stats;
  stats.SetReference(measure::FromEnu(kOrigin, {-10, 0, 0}));
  stats.Add(Epoch(0, 1, 0, 0));
  stats.Add(Epoch(1, -1, 0, 0));
  stats.Add(Epoch(2, 0, 2, 0));
  stats.Add(Epoch(3, 0, -2, 0));
  const measure::PositionStatistics p = stats.Result().position;
  EXPECT_TRUE(p.againstReference);
  // Distances from the reference: 11, 9, sqrt(104) twice.
  EXPECT_NEAR(p.cep50, std::sqrt(104.0), 1e-5);
  EXPECT_NEAR(p.cep95, std::sqrt(104.0) + (11 - std::sqrt(104.0)) * 0.85, 1e-5);
  EXPECT_NEAR(p.drms2, 2 * std::sqrt((121 + 81 + 104 + 104) / 4.0), 1e-5);
  EXPECT_NEAR(stats.Scatter()[0].east, 11.0, 1e-5);
  // Clear drops the epochs (the count returns to 0) while the reference is still used.
  stats.Clear();  // the reference stays
  EXPECT_TRUE(stats.Result().position.againstReference);
  EXPECT_EQ(stats.Result().epochs, 0u);
}

// A 2D fix, an invalid fix and a NaN latitude each count as epochs but not positions: 1 of 4 gives
// 25 %. CEP95 is 0 because only the fix at the origin remains, and the 500 m offsets never enter.
TEST(FixStatistics, OnlyValid3DFixesArePositions) {
  FixStatistics stats;
  EpochSample e = Epoch(0, 500, 0, 0);
  e.mode = 2;
  stats.Add(e);
  e = Epoch(1, 500, 0, 0);
  e.valid = false;
  stats.Add(e);
  e = Epoch(2, 0, 0, 0);
  e.position.lat = std::nan("");
  stats.Add(e);
  stats.Add(Epoch(3, 0, 0, 0));
  const measure::FixStatisticsResult r = stats.Result();
  EXPECT_EQ(r.fixes3d, 1u);
  EXPECT_DOUBLE_EQ(r.availabilityPercent, 25.0);
  EXPECT_NEAR(r.position.cep95, 0.0, 1e-9);
}

// The strongest four of 40, 45, 30, 50, 20 average (50 + 45 + 40 + 30) / 4 = 41.25. Zero C/N0 is
// left out (35 and 33 give 34), and with nothing left the result is −1.
TEST(FixStatistics, StrongestFourAndSatellitesUsed) {
  struct Case {
    std::initializer_list<float> cn0;
    double expected;
  };
  const Case cases[] = {
      {{40, 45, 30, 50, 20, 0}, 41.25}, {{35, 0, 33}, 34.0}, {{}, -1}, {{0, 0}, -1},
  };
  for (const Case& c : cases) {
    EpochSample e;
    AddSignals(e, c.cn0);
    EXPECT_DOUBLE_EQ(measure::MeanOfStrongestFour(e), c.expected);
  }

  FixStatistics stats;
  const int used[] = {4, 9, 7, 7, 12};
  const std::initializer_list<float> signals[] = {
      {30, 30, 30, 30}, {44, 44, 44, 44, 10}, {40, 41, 42, 43}, {38, 38}, {}};
  for (int i = 0; i < 5; ++i) {
    EpochSample e = Epoch(i, 0, 0, 0, used[i]);
    AddSignals(e, signals[i]);
    stats.Add(e);
  }
  const measure::FixStatisticsResult r = stats.Result();
  EXPECT_EQ(r.cn0Top4.count, 4u);  // the epoch without signals says nothing
  EXPECT_DOUBLE_EQ(r.cn0Top4.min, 30.0);
  // The per-epoch means are 30, 44 (the 10 falls outside the top four), 41.5 and 38. Their median
  // is (38 + 41.5) / 2.
  EXPECT_NEAR(r.cn0Top4.median, (38.0 + 41.5) / 2, 0.05);
  EXPECT_DOUBLE_EQ(r.cn0Top4.max, 44.0);
  EXPECT_DOUBLE_EQ(r.cn0Top4.mean, (30 + 44 + 41.5 + 38) / 4.0);
  EXPECT_EQ(r.satsUsed.count, 5u);
  EXPECT_DOUBLE_EQ(r.satsUsed.min, 4);
  EXPECT_DOUBLE_EQ(r.satsUsed.median, 7);
  EXPECT_DOUBLE_EQ(r.satsUsed.max, 12);
  // Every epoch reports satellites used, even the one without signals: 4 + 9 + 7 + 7 + 12 = 39
  // over 5.
  EXPECT_DOUBLE_EQ(r.satsUsed.mean, 39 / 5.0);
}

// Each satellite has its own C/N0 track, whatever its system letter or
// number, and no more than MaxTracks are kept.
TEST(FixStatistics, OneTrackPerSatellite) {
  // G5 appears twice in each epoch, so its track gets both values, 40 then 47, each time. The
  // other six are told apart by letter or number alone, the '\0' letter included.
  const measure::SatelliteSignal signals[] = {
      {'G', 5, 40, true}, {'R', 5, 41, true}, {'X', 5, 42, true},   {'G', 300, 43, true},
      {'X', 300, 44, true}, {'S', 255, 45, true}, {'\0', 5, 46, true}, {'G', 5, 47, true},
  };
  FixStatistics stats;
  for (int t = 0; t < 3; ++t) {
    EpochSample e = Epoch(t, 0, 0, 0);
    for (const auto& s : signals) e.satellites[e.satelliteCount++] = s;
    stats.Add(e);
  }
  std::map<std::string, std::vector<float>> byName;
  // A track is named by its system letter followed by its number in decimal.
  for (const measure::Cn0Track& k : stats.Tracks()) byName[k.satellite] = k.cn0;
  ASSERT_EQ(byName.size(), 7u);
  EXPECT_EQ(byName["G5"], (std::vector<float>{40, 47, 40, 47, 40, 47}));
  EXPECT_EQ(byName["R5"], (std::vector<float>{41, 41, 41}));
  EXPECT_EQ(byName["X5"], (std::vector<float>{42, 42, 42}));
  EXPECT_EQ(byName["G300"], (std::vector<float>{43, 43, 43}));
  EXPECT_EQ(byName["X300"], (std::vector<float>{44, 44, 44}));
  EXPECT_EQ(byName["S255"], (std::vector<float>{45, 45, 45}));
  EXPECT_EQ(byName[std::string(1, '\0') + "5"], (std::vector<float>{46, 46, 46}));

  // Each epoch offers MaxSatellites satellites, and the second epoch's numbers are shifted by 100.
  // The count of tracks must stop at MaxTracks.
  FixStatistics full;
  EpochSample many = Epoch(0, 0, 0, 0);
  for (int i = 0; i < EpochSample::MaxSatellites; ++i)
    many.satellites[many.satelliteCount++] = {"GRECJIS"[i % 7], static_cast<uint16_t>(i), 30, true};
  full.Add(many);
  for (int i = 0; i < EpochSample::MaxSatellites; ++i) many.satellites[i].number += 100;
  full.Add(many);
  EXPECT_EQ(full.Tracks().size(), FixStatistics::MaxTracks);
}

TEST(FixStatistics, LongSessionsStayBounded) {
  // Built with 500, the statistics keep at most 500 positions for the percentiles while still
  // counting all 20,000 fixes.
  FixStatistics stats(500);
  // A ring of radius 3 m around the origin, one fix a second, 20,000 fixes.
  for (int i = 0; i < 20000; ++i) {
    // The angle advances by a fixed fraction of a turn, about 0.618, so the kept sample spreads
    // round the ring. Because every point lies 3 m out, CEP50 is 3 whatever is kept, and 2DRMS is
    // 2 × sqrt(9) = 6.
    const double a = i * 0.61803398875 * 2 * M_PI;
    EpochSample e = Epoch(i, 3 * std::cos(a), 3 * std::sin(a), 0);
    // One signal per epoch, C/N0 cycling from 30 to 39, so a single G1 track collects all 20,000
    // values.
    AddSignals(e, {static_cast<float>(30 + i % 10)});
    stats.Add(e);
  }
  const measure::FixStatisticsResult r = stats.Result();
  EXPECT_EQ(r.position.fixes, 20000u);
  EXPECT_EQ(r.position.sampled, 500u);
  EXPECT_NEAR(r.position.cep50, 3.0, 1e-3);  // every sample lies on the ring
  EXPECT_NEAR(r.position.drms2, 6.0, 1e-3);  // exact from the sums
  EXPECT_LE(stats.Scatter(100).size(), 100u);
  const std::vector<measure::Cn0Track> tracks = stats.Tracks();
  ASSERT_EQ(tracks.size(), 1u);
  EXPECT_EQ(tracks[0].satellite, "G1");
  // The track is thinned below TrackCap but keeps more than a quarter of it, from the first epoch
  // at 0 to past 19,000 s.
  EXPECT_LT(tracks[0].time.size(), FixStatistics::TrackCap);
  EXPECT_GT(tracks[0].time.size(), FixStatistics::TrackCap / 4);
  EXPECT_EQ(tracks[0].time.front(), 0.0);
  EXPECT_GT(tracks[0].time.back(), 19000.0);  // the track spans the session
}

// Only the four cycles built with true contribute seconds. Sorted, these are 27.5, 29, 31, 40:
// median 30, mean 127.5 / 4, and p95 at rank 2.85 gives 31 + 0.85 × 9. The false cycle counts only
// as failed.
TEST(TtffSummary, OverTheCyclesThatGotAFix) {
  std::vector<measure::TtffCycle> cycles;
  for (double s : {31.0, 27.5, 40.0, 29.0}) cycles.push_back({0, 0, true, s, 6, 40});
  cycles.push_back({0, 0, false, 120.0, -1, -1});
  const measure::TtffSummary t = measure::SummarizeTtff(cycles);
  EXPECT_EQ(t.cycles, 5);
  EXPECT_EQ(t.failed, 1);
  EXPECT_EQ(t.seconds.count, 4u);
  EXPECT_DOUBLE_EQ(t.seconds.min, 27.5);
  EXPECT_DOUBLE_EQ(t.seconds.median, 30.0);
  EXPECT_DOUBLE_EQ(t.seconds.mean, 127.5 / 4);
  EXPECT_DOUBLE_EQ(t.seconds.p95, 31.0 + 9.0 * 0.85);
  EXPECT_DOUBLE_EQ(t.seconds.max, 40.0);
}

}  // namespace
