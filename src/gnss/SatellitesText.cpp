/*
 * Turns the GNSS view's satellites and current fix into the strings shown on the Satellites page.
 * RowOf builds one table row from a satellite, and PanelOf fills the fix panel from the view's
 * current fix and the fix age at nowMs. Both use the small helpers here for decimals, metres,
 * position and age. An absent value becomes "-", "not sent" or an empty string, depending on the
 * field. Append joins only non-empty parts, so a missing piece never leaves a stray separator.
 */
#include "gnss/SatellitesText.h"

#include <cmath>
#include <cstdio>

#include "gnss/Display.h"

namespace gnss::page {
namespace {

constexpr const char* Absent = "-";

std::string Angle(int16_t degrees) {
  // Satellite::kNoAngle gives an empty string, so an unsent elevation or azimuth leaves a blank
  // cell rather than "-".
  return degrees == Satellite::kNoAngle ? std::string() : std::to_string(degrees);
}

void Append(std::string& text, const std::string& part, const char* separator = "  ") {
  // The separator goes only between two non-empty parts: Append on "" with "lat 1.2 m" gives "lat
  // 1.2 m", and a second call with "lon 0.9 m" gives "lat 1.2 m  lon 0.9 m".
  if (part.empty()) return;
  if (!text.empty()) text += separator;
  text += part;
}

// "name 1.2 m", or empty when the value is absent.
std::string Metres(const char* name, double value) {
  if (std::isnan(value)) return {};
  std::string text = name;
  // With an empty name, Append adds no leading space: Metres("", 60.2) gives "60.2 m", and
  // Metres("geoid", 23.7) gives "geoid 23.7 m".
  Append(text, Decimal(value, 1) + " m", " ");
  return text;
}

std::string ModeText(const Fix& fix) {
  static constexpr const char* Modes[] = {"", "no fix", "2D", "3D"};
  // A mode above 3 yields an empty string, as does mode 0.
  std::string text = fix.mode <= 3 ? Modes[fix.mode] : "";
  const std::string quality = QualityName(fix.quality);
  // A quality name equal to the mode text is not repeated; when both are empty the result is "-".
  if (quality != text) Append(text, quality, ", ");
  return text.empty() ? Absent : text;
}

std::string SatellitesPerSystem(const GnssView& view) {
  std::string text;
  for (int s = 0; s < kSystemCount; ++s) {
    const auto system = static_cast<System>(s);
    const int inView = view.InView(system);
    if (inView == 0) continue;
    // A no-break space keeps each system's counts on one line.
    Append(text, std::string(SystemName(system)) + "\u00a0" + std::to_string(view.Used(system)) +
                     "/" + std::to_string(inView));
  }
  return text.empty() ? Absent : text;
}

}  // namespace

std::string Decimal(double value, int decimals) {
  if (std::isnan(value)) return Absent;
  char text[48];
  // The precision comes from decimals, so Decimal(0.94, 1) gives "0.9"; snprintf truncates to the
  // 48-byte buffer instead of overrunning it.
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

Row RowOf(const Satellite& satellite) {
  Row row;
  row.system = SystemName(satellite.id.system);
  row.satellite = display::Label(satellite.id);
  row.elevation = Angle(satellite.elevation);
  row.azimuth = Angle(satellite.azimuth);
  for (const Signal& signal : satellite.Signals()) {
    std::string part = SignalName(satellite.id.system, signal.id);
    // A negative C/N0 prints "-", e.g. "L5-Q -"; the q suffix appears only for a quality above 0.
    Append(part, signal.cn0 >= 0 ? std::to_string(signal.cn0) : Absent, " ");
    if (signal.quality > 0) Append(part, "q" + std::to_string(signal.quality), " ");
    Append(row.cn0, part);
  }
  row.used = satellite.used ? "yes" : "";
  return row;
}

std::string PositionText(const Fix& fix) {
  if (!fix.valid || std::isnan(fix.lat) || std::isnan(fix.lon)) return Absent;
  char text[80];
  // The sign is moved into a hemisphere letter: a latitude of -37.784795 prints as "37.7847950°
  // S".
  std::snprintf(text, sizeof text, "%.7f\u00b0 %c  %.7f\u00b0 %c", std::fabs(fix.lat),
                fix.lat < 0 ? 'S' : 'N', std::fabs(fix.lon), fix.lon < 0 ? 'W' : 'E');
  return text;
}

std::string AgeText(int64_t ageMs) {
  if (ageMs == GnssView::kNoAge) return "no valid fix";
  char text[48];
  // The test is strict: 2000 ms prints "2.0 s", while 5400 ms prints "stale (5 s)" because the
  // seconds are truncated.
  if (ageMs > FixStaleMs) {
    std::snprintf(text, sizeof text, "stale (%lld s)", static_cast<long long>(ageMs / 1000));
  } else {
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ageMs) / 1000);
  }
  return text;
}

Panel PanelOf(const GnssView& view, int64_t nowMs) {
  const Fix& fix = view.CurrentFix();
  Panel panel;
  char utc[32];
  FormatUtc(fix.time, utc, 2);
  panel.utc = utc;
  panel.position = PositionText(fix);
  // If the altitude is NaN but the geoid separation is present, the text is just "geoid 23.7 m"
  // with no leading comma.
  if (fix.valid) {
    panel.altitude = Metres("", fix.altMSL);
    Append(panel.altitude, Metres("geoid", fix.geoidSep), ", ");
  }
  if (panel.altitude.empty()) panel.altitude = Absent;
  panel.mode = ModeText(fix);
  panel.satellites = SatellitesPerSystem(view);
  // Each DOP prints "-" on its own when it is NaN, e.g. "H 0.9  V -  P 1.6".
  panel.dop = "H " + Decimal(fix.hdop, 1) + "  V " + Decimal(fix.vdop, 1) + "  P " + Decimal(fix.pdop, 1);
  Append(panel.errors, Metres("lat", fix.sigmaLat));
  Append(panel.errors, Metres("lon", fix.sigmaLon));
  Append(panel.errors, Metres("alt", fix.sigmaAlt));
  if (panel.errors.empty()) panel.errors = "not sent";
  panel.age = AgeText(view.FixAgeMs(nowMs));
  // Accuracy stays empty unless the fix is valid and hAcc is present; a vAcc without an hAcc is
  // not shown.
  if (fix.valid && !std::isnan(fix.hAcc)) {
    panel.accuracy = "h " + Decimal(fix.hAcc, 2) + " m";
    if (!std::isnan(fix.vAcc)) Append(panel.accuracy, "v " + Decimal(fix.vAcc, 2) + " m");
  }
  return panel;
}

}  // namespace gnss::page
