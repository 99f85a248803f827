// The last fixes the deviation plot shows: in order, about the same centre
// as the statistics' CEP (the mean, or the reference), across the ring's
// bound; and the statistics' CEP figures are those of these points.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "measure/FixStatistics.h"

namespace {

using measure::EpochSample;
using measure::FixStatistics;

const measure::Geodetic kOrigin{-33.8688, 151.2093, 58.0};

EpochSample Fix(double t, double east, double north, double up) {
  EpochSample e;
  e.time = t;
  e.valid = true;
  e.mode = 3;
  e.position = measure::FromEnu(kOrigin, {east, north, up});
  return e;
}

// A deterministic scatter: fix i at a spiral of growing radius.
measure::Enu Scatter(int i) {
  return {std::cos(i * 0.7) * (1 + i % 7), std::sin(i * 0.7) * (1 + i % 5), (i % 9) - 4.0};
}

TEST(DeviationRecent, LastFixesInOrderAboutTheMeanOrTheReference) {
  for (bool reference : {false, true}) {
    FixStatistics s;
    if (reference) s.SetReference(measure::FromEnu(kOrigin, {10, -20, 5}));
    double sumE = 0, sumN = 0, sumU = 0;
    const int n = 40;
    for (int i = 0; i < n; ++i) {
      const auto p = Scatter(i);
      s.Add(Fix(i, p.east, p.north, p.up));
      sumE += p.east;
      sumN += p.north;
      sumU += p.up;
    }
    const measure::Enu centre = reference ? measure::Enu{10, -20, 5} : measure::Enu{sumE / n, sumN / n, sumU / n};
    const auto recent = s.Recent(10);
    ASSERT_EQ(recent.size(), 10u);
    for (int k = 0; k < 10; ++k) {
      const auto p = Scatter(n - 10 + k);
      EXPECT_NEAR(recent[k].east, p.east - centre.east, 1e-3) << reference << " " << k;
      EXPECT_NEAR(recent[k].north, p.north - centre.north, 1e-3) << reference << " " << k;
      EXPECT_NEAR(recent[k].up, p.up - centre.up, 1e-3) << reference << " " << k;
    }
    EXPECT_EQ(s.Recent(1000).size(), static_cast<std::size_t>(n));
  }
}

TEST(DeviationRecent, StatisticsCepIsThatOfThePlottedFixes) {
  FixStatistics s;
  for (int i = 0; i < 500; ++i) {
    const auto p = Scatter(i);
    s.Add(Fix(i, p.east, p.north, p.up));
  }
  std::vector<double> distances;
  for (const auto& e : s.Recent(FixStatistics::RecentCap)) distances.push_back(std::hypot(e.east, e.north));
  ASSERT_EQ(distances.size(), 500u);
  const auto result = s.Result().position;
  EXPECT_NEAR(measure::Percentile(distances, 50), result.cep50, 1e-6);
  EXPECT_NEAR(measure::Percentile(distances, 95), result.cep95, 1e-6);
}

TEST(DeviationRecent, TheRingKeepsTheLastFixesPastItsBoundAndStartsAgainOnClear) {
  FixStatistics s;
  s.SetReference(kOrigin);
  const int total = static_cast<int>(FixStatistics::RecentCap) + 123;
  for (int i = 0; i < total; ++i) s.Add(Fix(i, i * 0.001, 0, 0));
  const auto all = s.Recent(total);
  ASSERT_EQ(all.size(), FixStatistics::RecentCap);
  EXPECT_NEAR(all.front().east, 123 * 0.001, 1e-4);
  EXPECT_NEAR(all.back().east, (total - 1) * 0.001, 1e-4);
  const auto last = s.Recent(3);
  ASSERT_EQ(last.size(), 3u);
  EXPECT_NEAR(last[0].east, (total - 3) * 0.001, 1e-4);
  s.Clear();
  EXPECT_TRUE(s.Recent(10).empty());
  s.Add(Fix(0, 0, 0, 0));
  EpochSample twoD = Fix(1, 1, 1, 1);  // not a 3D fix: not plotted
  twoD.mode = 2;
  s.Add(twoD);
  EXPECT_EQ(s.Recent(10).size(), 1u);
}

}  // namespace
