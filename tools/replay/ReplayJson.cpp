/*
 * Turns a replay Report into JSON text appended to a string, with its own escaping and number
 * formatting. AppendOpenObject writes the counts and the record, then the readouts, GNSS view and
 * UBX state when their pointers are set, each through its own helper. All helpers append to the
 * same string, and AppendKey reads its last character to decide on a comma, so members must be
 * written in order. Values the receiver did not send become null.
 */
#include "ReplayJson.h"

#include <charconv>
#include <cmath>
#include <type_traits>

#include "cli/JsonNumber.h"

namespace replay {
namespace {

// Bytes are taken as Latin-1, as the window lists them: quote, backslash,
// control characters and everything above 0x7E are escaped, so the output
// is plain ASCII whatever the receiver sent.
bool Plain(unsigned char c) { return c >= 0x20 && c <= 0x7E && c != '"' && c != '\\'; }

void AppendString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = at;
    while (end < text.size() && Plain(static_cast<unsigned char>(text[end]))) ++end;
    out.append(text.data() + at, end - at);
    // Stops before reading text[end] once the run has reached the end.
    if (end == text.size()) break;
    const auto c = static_cast<unsigned char>(text[end]);
    if (c == '"' || c == '\\') {
      const char escape[] = {'\\', static_cast<char>(c)};
      out.append(escape, sizeof escape);
    } else {
      const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(escape, sizeof escape);
    }
    at = end + 1;
  }
  out += '"';
}

// Shortest text that reads back as the same double.
void AppendNumber(std::string& out, double value) { cli::AppendJsonNumber(out, value); }

// 24 chars fit any long long (19 digits and a sign), so to_chars cannot fail and result.ptr ends
// the digits.
void AppendNumber(std::string& out, long long value) {
  char buf[24];
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, result.ptr);
}

void AppendNumber(std::string& out, unsigned long long value) {
  char buf[24];
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, result.ptr);
}

// bool is neither floating nor signed, so flags take the unsigned path and print as 0 or 1, not
// true or false; a plain char would print as its number.
template <typename T>
void AppendValue(std::string& out, T value) {
  if constexpr (std::is_floating_point_v<T>) AppendNumber(out, static_cast<double>(value));
  else if constexpr (std::is_signed_v<T>) AppendNumber(out, static_cast<long long>(value));
  else AppendNumber(out, static_cast<unsigned long long>(value));
}

// Partial ordering prefers this overload for built-in array members, so they are written as JSON
// arrays: {3,0,7} becomes [3,0,7].
template <typename T, std::size_t N>
void AppendValue(std::string& out, const T (&values)[N]) {
  out += '[';
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) out += ',';
    AppendValue(out, values[i]);
  }
  out += ']';
}

// "name": after a comma unless the object has just begun; names are plain.
void AppendKey(std::string& out, std::string_view name) {
  // out must not be empty; every caller writes the opening brace before the first key.
  if (out.back() != '{') out += ',';
  out += '"';
  out += name;
  out += "\":";
}

template <typename T>
void AppendMember(std::string& out, const char* name, const T& value) {
  AppendKey(out, name);
  AppendValue(out, value);
}

// Every member of the record but the decoding scratch and the line buffer,
// in declaration order.
void AppendRecord(std::string& out, const CSatellite& s) {
  out += '{';
  AppendMember(out, "lineActive", s.lineActive);
  AppendMember(out, "ggaSeen", s.ggaSeen);
  AppendMember(out, "gsaSeen", s.gsaSeen);
  AppendMember(out, "gsvSeen", s.gsvSeen);
  AppendMember(out, "rmcSeen", s.rmcSeen);
  AppendMember(out, "lineLength", s.lineLength);
  AppendMember(out, "selectedPort", s.selectedPort);
  AppendMember(out, "localHour", s.localHour);
  AppendMember(out, "localMinute", s.localMinute);
  AppendMember(out, "localSecond", s.localSecond);
  AppendMember(out, "year", s.year);
  AppendMember(out, "month", s.month);
  AppendMember(out, "day", s.day);
  AppendMember(out, "utcHour", s.utcHour);
  AppendMember(out, "utcMinute", s.utcMinute);
  AppendMember(out, "utcSecond", s.utcSecond);
  AppendMember(out, "rmcValid", s.rmcValid);
  out += ",\"fixType\":";
  AppendString(out, std::string_view(&s.fixType, 1));
  AppendMember(out, "latRaw", s.latRaw);
  AppendMember(out, "lonRaw", s.lonRaw);
  AppendMember(out, "latDeg", s.latDeg);
  AppendMember(out, "lonDeg", s.lonDeg);
  AppendMember(out, "altitude", s.altitude);
  AppendMember(out, "geoidSep", s.geoidSep);
  AppendMember(out, "pdop", s.pdop);
  AppendMember(out, "hdop", s.hdop);
  AppendMember(out, "vdop", s.vdop);
  AppendMember(out, "speedKmh", s.speedKmh);
  AppendMember(out, "course", s.course);
  AppendMember(out, "magCourse", s.magCourse);
  AppendMember(out, "magVariation", s.magVariation);
  AppendMember(out, "usedPrn", s.usedPrn);
  AppendMember(out, "usedCount", s.usedCount);
  AppendMember(out, "satsInView", s.satsInView);
  AppendMember(out, "satsUsed", s.satsUsed);
  AppendMember(out, "prn", s.prn);
  AppendMember(out, "elevation", s.elevation);
  AppendMember(out, "azimuth", s.azimuth);
  AppendMember(out, "snr", s.snr);
  AppendMember(out, "satStatus", s.satStatus);
  out += '}';
}

void AppendReadouts(std::string& out, const readouts::Panel& p) {
  out += '{';
  const std::pair<const char*, const std::string*> texts[] = {
      {"date", &p.date}, {"time", &p.time}, {"status", &p.status},
      {"speed", &p.speed}, {"lat", &p.lat}, {"lon", &p.lon}};
  for (const auto& [name, text] : texts) {
    AppendKey(out, name);
    AppendString(out, *text);
  }
  out += '}';
}

// A value the receiver did not send is null.
void AppendOptional(std::string& out, const char* name, bool present, double value) {
  // Present values go through the double overload, so integer fields are printed by
  // cli::AppendJsonNumber.
  if (present) {
    AppendMember(out, name, value);
    return;
  }
  AppendKey(out, name);
  out += "null";
}

void AppendFix(std::string& out, const gnss::Fix& f) {
  out += "{\"valid\":";
  out += f.valid ? "true" : "false";
  // FormatIso8601 returns the length written into time; 0 means it could not format one, which
  // gives null.
  char time[32];
  const std::size_t n = gnss::FormatIso8601(f.time, time);
  out += ",\"time\":";
  if (n > 0) AppendString(out, std::string_view(time, n));
  else out += "null";
  AppendMember(out, "lat", f.lat);
  AppendMember(out, "lon", f.lon);
  AppendMember(out, "altMSL", f.altMSL);
  AppendMember(out, "geoidSep", f.geoidSep);
  // A mode of 0 and a negative satsUsed mean not sent; quality has its own Absent value.
  AppendOptional(out, "mode", f.mode != 0, f.mode);
  out += ",\"quality\":";
  if (f.quality == gnss::Quality::Absent) out += "null";
  else AppendString(out, gnss::QualityName(f.quality));
  AppendMember(out, "speedKmh", f.speedKmh);
  AppendMember(out, "course", f.course);
  AppendOptional(out, "satsUsed", f.satsUsed >= 0, f.satsUsed);
  AppendMember(out, "hdop", f.hdop);
  AppendMember(out, "vdop", f.vdop);
  AppendMember(out, "pdop", f.pdop);
  AppendMember(out, "sigmaLat", f.sigmaLat);
  AppendMember(out, "sigmaLon", f.sigmaLon);
  AppendMember(out, "sigmaAlt", f.sigmaAlt);
  out += '}';
}

void AppendSatellite(std::string& out, const gnss::Satellite& s) {
  out += "{\"system\":";
  AppendString(out, gnss::SystemName(s.id.system));
  AppendMember(out, "svid", s.id.svid);
  // kNoAngle marks an angle that was not sent; a signal id of 0 or a negative cn0 likewise become
  // null.
  AppendOptional(out, "elevation", s.elevation != gnss::Satellite::kNoAngle, s.elevation);
  AppendOptional(out, "azimuth", s.azimuth != gnss::Satellite::kNoAngle, s.azimuth);
  out += ",\"used\":";
  out += s.used ? "true" : "false";
  out += ",\"signals\":[";
  for (const gnss::Signal& g : s.Signals()) {
    // Puts a comma before every entry except the first, which directly follows the opening '['.
    if (out.back() != '[') out += ',';
    out += '{';
    AppendOptional(out, "id", g.id != 0, g.id);
    AppendOptional(out, "cn0", g.cn0 >= 0, g.cn0);
    out += '}';
  }
  out += "]}";
}

void AppendGnss(std::string& out, const gnss::GnssView& view) {
  out += "{\"fix\":";
  AppendFix(out, view.CurrentFix());
  out += ",\"satellites\":[";
  for (const gnss::Satellite& s : view.Satellites()) {
    if (out.back() != '[') out += ',';
    AppendSatellite(out, s);
  }
  out += "]}";
}

// "ubx":{"firmware":...,"antenna":...,"jamming":...,"jamInd":...,
// "noisePerMs":...,"agcCnt":...,"ttffMs":...,"altHAE":...,"hAcc":...,
// "vAcc":...,"sAcc":...}: null where the receiver sent nothing.
void AppendUbx(std::string& out, const ubx::ReceiverState& u, const gnss::Fix* fix) {
  out += "{\"firmware\":";
  if (u.firmware[0] != '\0') AppendString(out, u.firmware);
  else out += "null";
  out += ",\"antenna\":";
  if (u.hasRf) AppendString(out, ubx::AntennaStatusName(u.rf.antStatus));
  else out += "null";
  out += ",\"jamming\":";
  if (u.hasRf) AppendString(out, ubx::JammingStateName(u.rf.jammingState));
  else out += "null";
  AppendOptional(out, "jamInd", u.hasRf, u.rf.jamInd);
  AppendOptional(out, "noisePerMs", u.hasRf, u.rf.noisePerMs);
  AppendOptional(out, "agcCnt", u.hasRf, u.rf.agcCnt);
  AppendOptional(out, "ttffMs", u.hasStatus && u.ttffMs > 0, u.ttffMs);
  // Without a fix pointer the four fix members are given gnss::kAbsent and go through the same
  // double path as present values.
  const double absent = gnss::kAbsent;
  AppendMember(out, "altHAE", fix ? fix->altHAE : absent);
  AppendMember(out, "hAcc", fix ? fix->hAcc : absent);
  AppendMember(out, "vAcc", fix ? fix->vAcc : absent);
  AppendMember(out, "sAcc", fix ? fix->sAcc : absent);
  out += '}';
}

}  // namespace

// report.record is dereferenced unconditionally, so it must be set. decoded[0..3] are named GGA,
// GSA, GSV and RMC in that order. Optional parts are left out entirely when null, and ubx gets the
// fix only when gnss is also set.
void AppendOpenObject(std::string& out, const Report& r) {
  out += "{\"line\":";
  if (r.hasLine) AppendString(out, r.line);
  else out += "null";
  AppendMember(out, "lines", r.lines);
  out += ",\"decoded\":{";
  AppendMember(out, "GGA", r.decoded[0]);
  AppendMember(out, "GSA", r.decoded[1]);
  AppendMember(out, "GSV", r.decoded[2]);
  AppendMember(out, "RMC", r.decoded[3]);
  out += '}';
  AppendMember(out, "rejected", r.rejected);
  out += ",\"record\":";
  AppendRecord(out, *r.record);
  if (r.readouts) {
    out += ",\"readouts\":";
    AppendReadouts(out, *r.readouts);
  }
  if (r.gnss) {
    out += ",\"gnss\":";
    AppendGnss(out, *r.gnss);
  }
  if (r.ubx) {
    out += ",\"ubx\":";
    AppendUbx(out, *r.ubx, r.gnss ? &r.gnss->CurrentFix() : nullptr);
  }
}

}  // namespace replay
