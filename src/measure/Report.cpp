#include "measure/Report.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace measure {
namespace {

std::string Format(const char* format, double a, double b) {
  char text[128];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

CriterionResult Judge(const char* name, bool measured, double value, double limit, bool atMost,
                      const char* what, const char* unit) {
  CriterionResult r;
  r.name = name;
  r.measured = measured;
  r.value = value;
  r.limit = limit;
  if (!measured) {
    r.message = std::string("no ") + what + " measured";
    return r;
  }
  r.passed = atMost ? value <= limit : value >= limit;
  const char* relation = r.passed ? (atMost ? "<=" : ">=") : (atMost ? ">" : "<");
  r.message = std::string(what) + " " + Format("%.2f", value, 0) + " " + unit + " " + relation +
              " " + Format("%g", limit, 0) + " " + unit;
  return r;
}

}  // namespace

TtffSummary SummarizeTtff(const std::vector<TtffCycle>& cycles) {
  TtffSummary s;
  s.cycles = static_cast<int>(cycles.size());
  std::vector<double> fixed;
  for (const TtffCycle& c : cycles) {
    if (c.fixed)
      fixed.push_back(c.seconds);
    else
      ++s.failed;
  }
  s.seconds = Summarize(std::move(fixed));
  return s;
}

std::vector<CriterionResult> Evaluate(const Criteria& criteria, const ReceiverReport& receiver) {
  std::vector<CriterionResult> out;
  if (criteria.maxTtffP95) {
    const TtffSummary t = SummarizeTtff(receiver.cycles);
    // A timed-out cycle has no TTFF; any of them fails the criterion.
    CriterionResult r = Judge("max-ttff-p95", t.seconds.count > 0, t.seconds.p95,
                              *criteria.maxTtffP95, true, "TTFF p95", "s");
    if (t.failed > 0) {
      r.passed = false;
      r.message = std::to_string(t.failed) + " of " + std::to_string(t.cycles) +
                  " cycles timed out" + (r.measured ? "; " + r.message : "");
    }
    out.push_back(r);
  }
  const FixStatisticsResult& s = receiver.statistics;
  if (criteria.minAvailability)
    out.push_back(Judge("min-availability", s.epochs > 0, s.availabilityPercent,
                        *criteria.minAvailability, false, "availability", "%"));
  if (criteria.maxCep95)
    out.push_back(Judge("max-cep95", s.position.fixes > 0, s.position.cep95, *criteria.maxCep95,
                        true, "CEP95", "m"));
  if (criteria.minCn0)
    out.push_back(Judge("min-cn0", s.cn0Top4.count > 0, s.cn0Top4.median, *criteria.minCn0, false,
                        "C/N0 (median of the strongest four)", "dB-Hz"));
  return out;
}

bool Passed(const ReceiverReport& receiver) {
  if (!receiver.error.empty()) return false;
  for (const CriterionResult& c : receiver.criteria)
    if (!c.passed) return false;
  return true;
}

std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace measure
