// Summaries of samples: percentiles and the min / median / mean / 95th
// percentile / max of a set, and positions on the local tangent plane.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace measure {

struct Distribution {
  uint64_t count = 0;  // 0: nothing measured, the other members are 0
  double min = 0, median = 0, mean = 0, p95 = 0, max = 0;
};

// The p-th percentile (0..100) by linear interpolation between the closest
// ranks: rank p/100 * (n - 1) of the sorted values. 0 for no values.
double Percentile(std::vector<double> values, double p);
// Percentile on values already sorted ascending.
double SortedPercentile(const std::vector<double>& sorted, double p);
Distribution Summarize(std::vector<double> values);

struct Geodetic {
  double lat = 0, lon = 0;  // degrees, WGS 84
  double alt = 0;           // metres
};

// "LAT,LON,ALT": decimal degrees and metres (-90..90, -180..180,
// -1000..100000); false on anything else.
bool ParseGeodetic(const std::string& text, Geodetic& out);

// East, north and up in metres of a point from an origin, on the plane
// tangent to the WGS 84 ellipsoid at the origin.
struct Enu {
  double east = 0, north = 0, up = 0;
};
Enu ToEnu(const Geodetic& origin, const Geodetic& point);

// The plane tangent at one origin, its trigonometry worked out once, for
// many points from the same origin: ToEnu(point) is exactly
// ToEnu(origin, point).
class EnuFrame {
 public:
  EnuFrame() : EnuFrame(Geodetic{}) {}
  explicit EnuFrame(const Geodetic& origin);
  Enu ToEnu(const Geodetic& point) const;
  // ToEnu(point) of one receiver's points in turn: the trigonometry of the
  // last latitude and of the last longitude is kept for the next point (a
  // receiver that stands still sends them again and again). Exactly ToEnu.
  Enu ToEnuOfNext(const Geodetic& point);

  struct Latitude {
    double sin, cos, n;  // n: the prime vertical radius
  };
  struct Longitude {
    double sin, cos;
  };
  static Latitude LatitudeTerms(double degrees);
  static Longitude LongitudeTerms(double degrees);

 private:
  Enu FromOrigin(double x, double y, double z) const;

  double x_, y_, z_;          // the origin, earth-centred
  double sl_, cl_, so_, co_;  // sine and cosine of its latitude and longitude
  double lastLat_ = NAN, lastLon_ = NAN;  // of ToEnuOfNext's last point
  Latitude lat_{};
  Longitude lon_{};
};
// The inverse of ToEnu.
Geodetic FromEnu(const Geodetic& origin, const Enu& enu);

}  // namespace measure
