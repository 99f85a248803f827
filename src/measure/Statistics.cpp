/*
 * Provides sample summaries by linear-interpolation percentiles on sorted copies, and geodetic
 * conversions on the WGS 84 ellipsoid. Points go from latitude, longitude and altitude to
 * earth-centred coordinates, then are rotated into a local east-north-up frame. EnuFrame caches
 * the origin's trigonometry, and FromEnu reverses the rotation and iterates back to geodetic
 * coordinates.
 */
#include "measure/Statistics.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "cli/CommandLine.h"

namespace measure {

// Example: sorted {1,2,3,4,5} at p 95 gives rank 3.8, so the result is 4 + (5 - 4) * 0.8 = 4.8. At
// p 100, rank 4 clamps above to index 4, giving 5.
double SortedPercentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  // Clamping keeps the rank inside the vector for any p.
  p = std::clamp(p, 0.0, 100.0);
  const double rank = p / 100.0 * static_cast<double>(sorted.size() - 1);
  const auto below = static_cast<std::size_t>(std::floor(rank));
  const std::size_t above = std::min(below + 1, sorted.size() - 1);
  const double fraction = rank - static_cast<double>(below);
  return sorted[below] + (sorted[above] - sorted[below]) * fraction;
}

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return SortedPercentile(values, p);
}

// Sorts once, then takes min, max and both percentiles from the same sorted copy. An empty input
// returns the all-zero Distribution with count 0.
Distribution Summarize(std::vector<double> values) {
  Distribution d;
  if (values.empty()) return d;
  std::sort(values.begin(), values.end());
  d.count = values.size();
  d.min = values.front();
  d.max = values.back();
  d.median = SortedPercentile(values, 50);
  d.p95 = SortedPercentile(values, 95);
  d.mean = std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
  return d;
}

namespace {

bool Bounded(const std::string& text, double lo, double hi, double& out) {
  double v;
  // Rejects text cli::Number cannot read, non-finite values, and values outside [lo, hi]. out is
  // written only on success.
  if (!cli::Number(text, v) || !std::isfinite(v) || v < lo || v > hi) return false;
  out = v;
  return true;
}

}  // namespace

// Needs at least two commas. The altitude is everything after the second comma, and out is left
// unchanged on any failure.
bool ParseGeodetic(const std::string& text, Geodetic& out) {
  const std::size_t a = text.find(',');
  const std::size_t b = a == std::string::npos ? a : text.find(',', a + 1);
  if (b == std::string::npos) return false;
  Geodetic p;
  if (!Bounded(text.substr(0, a), -90, 90, p.lat) ||
      !Bounded(text.substr(a + 1, b - a - 1), -180, 180, p.lon) ||
      !Bounded(text.substr(b + 1), -1000, 100000, p.alt))
    return false;
  out = p;
  return true;
}

namespace {

constexpr double kA = 6378137.0;                 // WGS 84 semi-major axis
constexpr double kF = 1.0 / 298.257223563;       // flattening
constexpr double kE2 = kF * (2.0 - kF);          // first eccentricity squared
constexpr double kRad = 3.14159265358979323846 / 180.0;

struct Ecef {
  double x, y, z;
};

}  // namespace

// A latitude's sine, cosine and prime vertical radius.
EnuFrame::Latitude EnuFrame::LatitudeTerms(double degrees) {
  const double lat = degrees * kRad;
  // n is the prime vertical radius, a / sqrt(1 - e² sin² lat).
  return {std::sin(lat), std::cos(lat), kA / std::sqrt(1.0 - kE2 * std::sin(lat) * std::sin(lat))};
}

EnuFrame::Longitude EnuFrame::LongitudeTerms(double degrees) {
  const double lon = degrees * kRad;
  return {std::sin(lon), std::cos(lon)};
}

namespace {

Ecef ToEcef(const EnuFrame::Latitude& lat, const EnuFrame::Longitude& lon, double alt) {
  // The z term uses n(1 - e²) because the ellipsoid is flattened toward the poles.
  return {(lat.n + alt) * lat.cos * lon.cos, (lat.n + alt) * lat.cos * lon.sin, (lat.n * (1.0 - kE2) + alt) * lat.sin};
}

Ecef ToEcef(const Geodetic& g) {
  return ToEcef(EnuFrame::LatitudeTerms(g.lat), EnuFrame::LongitudeTerms(g.lon), g.alt);
}

Geodetic FromEcef(const Ecef& e) {
  // Bowring's start, refined by a few fixed-point steps: sub-millimetre.
  const double p = std::hypot(e.x, e.y);
  // The starting latitude treats the point as lying on the ellipsoid. Each pass then recomputes n
  // and the height, and corrects the latitude from them.
  double lat = std::atan2(e.z, p * (1.0 - kE2));
  double alt = 0;
  for (int i = 0; i < 5; ++i) {
    const double n = kA / std::sqrt(1.0 - kE2 * std::sin(lat) * std::sin(lat));
    alt = p / std::cos(lat) - n;
    lat = std::atan2(e.z, p * (1.0 - kE2 * n / (n + alt)));
  }
  return {lat / kRad, std::atan2(e.y, e.x) / kRad, alt};
}

}  // namespace

// Works out the origin's earth-centred position, sines and cosines once, so that each later point
// needs only its own conversion and one rotation.
EnuFrame::EnuFrame(const Geodetic& origin) {
  const Latitude lat = LatitudeTerms(origin.lat);
  const Longitude lon = LongitudeTerms(origin.lon);
  const Ecef o = ToEcef(lat, lon, origin.alt);
  x_ = o.x, y_ = o.y, z_ = o.z;
  sl_ = lat.sin, cl_ = lat.cos, so_ = lon.sin, co_ = lon.cos;
}

Enu EnuFrame::FromOrigin(double x, double y, double z) const {
  const double dx = x - x_, dy = y - y_, dz = z - z_;
  // Rotates the earth-centred offset by the origin's longitude and latitude into east, north and
  // up.
  return {-so_ * dx + co_ * dy, -sl_ * co_ * dx - sl_ * so_ * dy + cl_ * dz,
          cl_ * co_ * dx + cl_ * so_ * dy + sl_ * dz};
}

Enu EnuFrame::ToEnu(const Geodetic& point) const {
  const Ecef q = ToEcef(point);
  return FromOrigin(q.x, q.y, q.z);
}

Enu EnuFrame::ToEnuOfNext(const Geodetic& point) {
  // The cache starts at NaN, which compares unequal to everything, so the first point always
  // computes its terms. Written as !(==), a NaN input also recomputes every time.
  if (!(point.lat == lastLat_)) {
    lastLat_ = point.lat;
    lat_ = LatitudeTerms(point.lat);
  }
  if (!(point.lon == lastLon_)) {
    lastLon_ = point.lon;
    lon_ = LongitudeTerms(point.lon);
  }
  const Ecef q = ToEcef(lat_, lon_, point.alt);
  return FromOrigin(q.x, q.y, q.z);
}

Enu ToEnu(const Geodetic& origin, const Geodetic& point) { return EnuFrame(origin).ToEnu(point); }

Geodetic FromEnu(const Geodetic& origin, const Enu& enu) {
  const Ecef o = ToEcef(origin);
  const double lat = origin.lat * kRad, lon = origin.lon * kRad;
  const double sl = std::sin(lat), cl = std::cos(lat), so = std::sin(lon), co = std::cos(lon);
  // Applies the transpose of FromOrigin's rotation, giving the earth-centred point.
  const Ecef q{o.x - so * enu.east - sl * co * enu.north + cl * co * enu.up,
               o.y + co * enu.east - sl * so * enu.north + cl * so * enu.up,
               o.z + cl * enu.north + sl * enu.up};
  return FromEcef(q);
}

}  // namespace measure
