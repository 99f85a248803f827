// The simulated receiver's start times and the position error of an antenna
// standing still.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "sim/SimScenario.h"

namespace {

constexpr int64_t kNoon = 1152532800;  // 2006-07-10 12:00:00 UTC
constexpr double kMetresPerDegree = 111320.0;

// Acquisition times of n starts of one kind, in seconds.
std::vector<double> StartTimes(uint64_t seed, double factor, sim::StartKind kind, int n) {
  sim::Scenario world(seed, factor, kNoon);
  std::vector<double> spans;
  for (int i = 0; i < n; ++i) {
    const double at = kNoon + 100.0 * (i + 1);
    world.Restart(at, kind);
    spans.push_back(world.FixAfter() - at);
  }
  return spans;
}

TEST(SimAcquisition, EachStartDrawsItsTimeFromItsKindsRange) {
  for (auto kind : {sim::StartKind::Cold, sim::StartKind::Warm, sim::StartKind::Hot}) {
    const sim::AcquireRange range = sim::AcquireRangeOf(kind);
    const auto spans = StartTimes(11, 1.0, kind, 400);
    const auto [lo, hi] = std::minmax_element(spans.begin(), spans.end());
    EXPECT_GE(*lo, range.lo) << sim::StartName(kind);
    EXPECT_LT(*hi, range.hi);
    const double width = range.hi - range.lo;
    EXPECT_LT(*lo, range.lo + 0.05 * width) << "spread over the whole range";
    EXPECT_GT(*hi, range.hi - 0.05 * width);

    EXPECT_EQ(StartTimes(11, 1.0, kind, 5), StartTimes(11, 1.0, kind, 5)) << "same seed";
    EXPECT_NE(StartTimes(11, 1.0, kind, 5), StartTimes(12, 1.0, kind, 5)) << "another seed";
    const auto scaled = StartTimes(11, 0.05, kind, 5);
    for (std::size_t i = 0; i < scaled.size(); ++i)
      EXPECT_NEAR(scaled[i], spans[i] * 0.05, 1e-6) << "the factor scales the same draws";
  }
  EXPECT_EQ(StartTimes(3, 0.0, sim::StartKind::Cold, 3), (std::vector<double>{0, 0, 0}));
}

TEST(SimAcquisition, StandingAntennaScattersWithTheGivenSigma) {
  sim::Motion motion;
  motion.still = sim::Motion::Point{52.5, 13.4, 35.0};
  for (double sigma : {0.0, 0.5, 3.0}) {
    motion.noiseM = sigma;
    const sim::Scenario world(4, 0.0, kNoon, sim::Gnss::Gps, motion);
    const int n = 4000;
    double sum[3] = {}, squares[3] = {};
    int within95 = 0;
    const double cosLat = std::cos(52.5 * 3.14159265358979 / 180.0);
    for (int i = 1; i <= n; ++i) {
      const sim::EpochState e = world.At(kNoon + i / 5, i % 5 * 200);
      ASSERT_TRUE(e.fix);
      ASSERT_EQ(e.speedKnots, 0.0);
      const double d[3] = {(e.latDeg - 52.5) * kMetresPerDegree,
                           (e.lonDeg - 13.4) * kMetresPerDegree * cosLat, e.altitudeM - 35.0};
      for (int k = 0; k < 3; ++k) {
        sum[k] += d[k];
        squares[k] += d[k] * d[k];
      }
      within95 += std::hypot(d[0], d[1]) <= 2.4477 * sigma;  // Rayleigh 95 % radius
    }
    for (int k = 0; k < 3; ++k) {
      const double mean = sum[k] / n;
      const double sd = std::sqrt(squares[k] / n - mean * mean);
      EXPECT_NEAR(mean, 0.0, 0.1 * sigma + 1e-6) << "axis " << k << ", sigma " << sigma;
      EXPECT_NEAR(sd, sigma, 0.05 * sigma + 1e-6) << "axis " << k << ", sigma " << sigma;
    }
    if (sigma > 0) EXPECT_NEAR(within95 / static_cast<double>(n), 0.95, 0.015) << sigma;
  }
  motion.noiseM = 2.0;
  const sim::Scenario a(4, 0.0, kNoon, sim::Gnss::Gps, motion);
  const sim::Scenario b(4, 0.0, kNoon, sim::Gnss::Gps, motion);
  EXPECT_EQ(a.At(kNoon + 7).latDeg, b.At(kNoon + 7).latDeg) << "seeded";
  EXPECT_NE(a.At(kNoon + 7).latDeg, a.At(kNoon + 8).latDeg) << "a new error each epoch";
}

}  // namespace
