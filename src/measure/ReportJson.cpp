// The report as JSON: every figure measured, per receiver. Values that
// were not measured are null.
#include <nlohmann/json.hpp>

#include <cmath>

#include "measure/HealthJson.h"
#include "measure/Report.h"

namespace measure {
namespace {

using json = nlohmann::ordered_json;

// JSON has no literal for NaN or infinity, so any non-finite value is written as null instead.
json Number(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }
// A negative value marks a figure that was never reached or is unknown (timeToFloat of -1, for
// one), so it becomes null; 0 is still written as 0.
json Known(double value) { return value >= 0 ? Number(value) : json(nullptr); }
// The integer form of Known: for example satsUsed of -1 is written as null.
json KnownInt(int value) { return value >= 0 ? json(value) : json(nullptr); }
// A criterion that was not set is written as null.
json Optional(const std::optional<double>& value) { return value ? Number(*value) : json(nullptr); }

// A count of 0 means nothing was measured, and its other members are all 0. Writing null keeps
// those zeros from being read as real minimum, median and so on.
json ToJson(const Distribution& d) {
  if (d.count == 0) return nullptr;
  return {{"count", d.count}, {"min", d.min},   {"median", d.median},
          {"mean", d.mean},   {"p95", d.p95},   {"max", d.max}};
}

json ToJson(const Geodetic& g) { return {{"lat", g.lat}, {"lon", g.lon}, {"alt", g.alt}}; }

// The same object as fixora-replay's "health": one writer for both.
json HealthObject(const LinkHealthSnapshot& h) {
  // AppendHealthJson writes the health object as text. Parsing that text back embeds it as a
  // nested object rather than as a quoted string.
  std::string text;
  AppendHealthJson(text, h);
  return json::parse(text);
}

// Returns null when no TTFF run was made. Otherwise it writes one entry per cycle, plus the run's
// options and a summary taken from the same cycles.
json TtffObject(const ReceiverReport& r) {
  if (!r.ttffRun) return nullptr;
  json cycles = json::array();
  // "seconds" is the time to first fix and is null for a failed cycle. "waited" always carries the
  // cycle's time, so a timed-out cycle still shows how long it waited.
  for (const TtffCycle& c : r.cycles)
    cycles.push_back({{"cycle", c.number},
                      {"fixed", c.fixed},
                      {"resetIgnored", c.resetIgnored},
                      {"seconds", c.fixed ? json(c.seconds) : json(nullptr)},
                      {"waited", c.seconds},
                      {"satsUsed", KnownInt(c.satsUsed)},
                      {"cn0Top4", Known(c.cn0Top4)}});
  // Failed cycles, cycles where the reset was ignored, and the distribution of fix times are all
  // derived from r.cycles here. The summary therefore always agrees with the cycle array written
  // above.
  const TtffSummary s = SummarizeTtff(r.cycles);
  return {{"start", StartKindName(r.ttff.start)},
          {"fix", FixKindName(r.ttff.fix)},
          {"cyclesAsked", r.ttff.cycles},
          {"timeout", r.ttff.timeoutSeconds},
          {"cycles", cycles},
          {"failed", s.failed},
          {"resetIgnored", s.resetIgnored},
          {"definition", TtffDefinition(r.ttff)},
          {"accuracy", r.ttff.AccuracyDefined() ? json(r.ttff.accuracyMetres) : json(nullptr)},
          {"summary", ToJson(s.seconds)}};
}

// Measured seconds and availability become null when no epoch ended, and position stays null until
// at least one fix. A zero there would otherwise look like a measurement.
json StatisticsObject(const ReceiverReport& r) {
  const FixStatisticsResult& s = r.statistics;
  const PositionStatistics& p = s.position;
  json position = nullptr;
  if (p.fixes > 0)
    position = {{"fixes", p.fixes},          {"sampled", p.sampled},
                {"against", p.againstReference ? "reference" : "mean"},
                {"centre", ToJson(p.centre)}, {"mean", ToJson(p.mean)},
                {"cep50", p.cep50},          {"cep95", p.cep95},
                {"drms2", p.drms2},          {"vertical95", p.vertical95}};
  return {{"seconds", r.staticSeconds},
          {"measuredSeconds", s.epochs > 0 ? json(s.seconds) : json(nullptr)},
          {"epochs", s.epochs},
          {"fixes3d", s.fixes3d},
          {"availability", s.epochs > 0 ? json(s.availabilityPercent) : json(nullptr)},
          {"position", position},
          {"cn0Top4", ToJson(s.cn0Top4)},
          {"satsUsed", ToJson(s.satsUsed)}};
}

json PlotsObject(const ReceiverReport& r) {
  json scatter = json::array();
  // Each scatter point is a two-element [east, north] array rather than an object. Both arrays are
  // written even when empty, never as null.
  for (const ScatterPoint& p : r.scatter) scatter.push_back({p.east, p.north});
  json tracks = json::array();
  for (const Cn0Track& t : r.cn0Tracks)
    tracks.push_back({{"satellite", t.satellite}, {"time", t.time}, {"cn0", t.cn0}});
  return {{"scatter", scatter}, {"cn0", tracks}};
}

json RtkObject(const ReceiverReport& r) {
  // An empty corrections source means none were configured, so the whole rtk object is null.
  if (r.corrections.empty()) return nullptr;
  // RtkResult leaves the percentages at 0 when no epoch was counted, and the CEPs at 0 when no
  // fixed position was held. Those cases are written as null below.
  const RtkResult& k = r.rtk;
  return {{"source", r.corrections},
          {"state", r.correctionsState},
          {"correctionBytes", k.bytes},
          {"timeToFloat", Known(k.timeToFloat)},
          {"timeToFixed", Known(k.timeToFixed)},
          {"timesAbsent", k.timesAbsent.empty() ? json(nullptr) : json(k.timesAbsent)},
          {"epochs", k.epochs},
          {"floatEpochs", k.floatEpochs},
          {"fixedEpochs", k.fixedEpochs},
          {"fixedPercent", k.epochs > 0 ? json(k.fixedPercent) : json(nullptr)},
          {"floatPercent", k.epochs > 0 ? json(k.floatPercent) : json(nullptr)},
          {"fixedCep50", k.fixedPositions > 0 ? json(k.cep50) : json(nullptr)},
          {"fixedCep95", k.fixedPositions > 0 ? json(k.cep95) : json(nullptr)}};
}

// Keeps the criteria in their given order. A value that was not measured is null, and a non-finite
// one is also turned into null by Number.
json CriteriaArray(const std::vector<CriterionResult>& criteria) {
  json out = json::array();
  for (const CriterionResult& c : criteria)
    out.push_back({{"name", c.name},
                   {"passed", c.passed},
                   {"value", c.measured ? Number(c.value) : json(nullptr)},
                   {"limit", c.limit},
                   {"message", c.message}});
  return out;
}

// An empty error or stopped text is written as null, so a reader can test for presence.
json ReceiverObject(const ReceiverReport& r) {
  return {{"name", r.name},
          {"device", r.device},
          {"baud", r.baud},
          {"commandSet", r.commandSet},
          {"error", r.error.empty() ? json(nullptr) : json(r.error)},
          {"stopped", r.stopped.empty() ? json(nullptr) : json(r.stopped)},
          {"passed", Passed(r)},
          {"criteria", CriteriaArray(r.criteria)},
          {"ttff", TtffObject(r)},
          {"statistics", StatisticsObject(r)},
          {"health", HealthObject(r.health)},
          {"plots", PlotsObject(r)},
          {"rtk", RtkObject(r)}};
}

}  // namespace

// ordered_json keeps keys in insertion order, so the output lists fields in the order they are
// built here.
std::string ReportJson(const Report& report) {
  json receivers = json::array();
  for (const ReceiverReport& r : report.receivers) receivers.push_back(ReceiverObject(r));
  bool passed = true;
  // The report passes only if every receiver passes. With no receivers it stays true. Once one
  // receiver fails, && short-circuits and Passed is not called for the rest.
  for (const ReceiverReport& r : report.receivers) passed = passed && Passed(r);
  const json root = {{"tool", report.tool},
                     {"version", report.version},
                     {"generated", report.generated},
                     {"passed", passed},
                     {"criteria",
                      {{"maxTtffP95", Optional(report.criteria.maxTtffP95)},
                       {"minAvailability", Optional(report.criteria.minAvailability)},
                       {"maxCep95", Optional(report.criteria.maxCep95)},
                       {"minCn0", Optional(report.criteria.minCn0)},
                       {"maxRtkFixTime", Optional(report.criteria.maxRtkFixTime)},
                       {"minRtkFixed", Optional(report.criteria.minRtkFixed)}}},
                     {"receivers", receivers}};
  // Replace, not throw, on bytes that are not UTF-8 (a device name, say).
  return root.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace measure
