/*
 * Judges one receiver's measured results against the pass criteria and collects faults that fail
 * it whatever the criteria say. Evaluate builds one CriterionResult per criterion that is set,
 * through Judge, then appends the results of Faults. SummarizeTtff splits the TTFF cycles into fix
 * times and failures, and both Evaluate and Faults read it. LinkAdviceFor adds hints about the
 * serial link to faults raised when nothing usable arrived. Passed fails a receiver on an error, a
 * stop or any failed criterion.
 */
#include "measure/Report.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "serial/LinkAdvice.h"

namespace measure {
namespace {

// Both numbers always go to snprintf; a format with a single conversion, such as "%g", simply
// ignores the second.
std::string Format(const char* format, double a, double b) {
  char text[128];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// decimals: as the summaries show the figure, so that it reads the same everywhere.
CriterionResult Judge(const char* name, bool measured, double value, double limit, bool atMost,
                      const char* what, const char* unit, int decimals) {
  CriterionResult r;
  r.name = name;
  r.measured = measured;
  r.value = value;
  r.limit = limit;
  // The result counts as unmeasured: the message reads, for example, "no TTFF p95 measured", and
  // passed is not set here.
  if (!measured) {
    r.message = std::string("no ") + what + " measured";
    return r;
  }
  // With value 1.234, limit 2, atMost and 2 decimals, the message is "TTFF p95 1.23 s <= 2 s". The
  // limit is printed with %g, so it shows no trailing zeros.
  r.passed = atMost ? value <= limit : value >= limit;
  const char* relation = r.passed ? (atMost ? "<=" : ">=") : (atMost ? ">" : "<");
  char shown[64];
  std::snprintf(shown, sizeof shown, "%.*f", decimals, value);
  r.message = std::string(what) + " " + shown + " " + unit + " " + relation +
              " " + Format("%g", limit, 0) + " " + unit;
  return r;
}

}  // namespace

// Only cycles that reached a fix add to the seconds summary. resetIgnored is a subset of failed.
TtffSummary SummarizeTtff(const std::vector<TtffCycle>& cycles) {
  TtffSummary s;
  s.cycles = static_cast<int>(cycles.size());
  std::vector<double> fixed;
  for (const TtffCycle& c : cycles) {
    if (c.fixed) {
      fixed.push_back(c.seconds);
    } else {
      ++s.failed;
      if (c.resetIgnored) ++s.resetIgnored;
    }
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
                              *criteria.maxTtffP95, true, "TTFF p95", "s", 2);
    // With failed 3, resetIgnored 1 and 10 cycles, timedOut is 2. The message then reads "3 of 10
    // cycles timed out, reset ignored", followed by "; " and the p95 message when any cycle fixed.
    if (t.failed > 0) {
      r.passed = false;
      const int timedOut = t.failed - t.resetIgnored;
      r.message = std::to_string(t.failed) + " of " + std::to_string(t.cycles) + " cycles " +
                  (timedOut > 0 ? "timed out" : "") + (timedOut > 0 && t.resetIgnored > 0 ? ", " : "") +
                  (t.resetIgnored > 0 ? "reset ignored" : "") + (r.measured ? "; " + r.message : "");
    }
    out.push_back(r);
  }
  const FixStatisticsResult& s = receiver.statistics;
  if (criteria.minAvailability)
    out.push_back(Judge("min-availability", s.epochs > 0, s.availabilityPercent,
                        *criteria.minAvailability, false, "availability", "%", 1));
  if (criteria.maxCep95)
    out.push_back(Judge("max-cep95", s.position.fixes > 0, s.position.cep95, *criteria.maxCep95,
                        true, "CEP95", "m", 2));
  if (criteria.minCn0)
    out.push_back(Judge("min-cn0", s.cn0Top4.count > 0, s.cn0Top4.median, *criteria.minCn0, false,
                        "C/N0 (median of the strongest four)", "dB-Hz", 1));
  const RtkResult& k = receiver.rtk;
  if (criteria.maxRtkFixTime) {
    CriterionResult r = Judge("max-rtk-fix-time", k.timeToFixed >= 0, k.timeToFixed,
                              *criteria.maxRtkFixTime, true, "time to RTK fixed", "s", 2);
    // Adds the reason the RTK fix time is missing, when one was recorded.
    if (!r.measured && !k.timesAbsent.empty()) r.message += ": " + k.timesAbsent;
    out.push_back(std::move(r));
  }
  if (criteria.minRtkFixed)
    out.push_back(Judge("min-rtk-fixed", k.epochs > 0, k.fixedPercent, *criteria.minRtkFixed, false,
                        "RTK fixed", "%", 1));
  // Faults are appended whether or not any criterion is set.
  for (CriterionResult& fault : Faults(receiver)) out.push_back(std::move(fault));
  return out;
}

std::string LinkAdviceFor(const ReceiverReport& r) {
  // Any completed line shows the link works, so no advice is given. Bytes without a single line
  // mean only noise arrived at this baud.
  if (r.health.lines > 0) return {};
  if (r.health.bytes > 0) return link_advice::OnlyNoiseText(r.baud);
  // "COM3" as the window names it; any other port by its own name.
  const std::string& n = r.name;
  // OR-ing with 0x20 folds ASCII upper case to lower, so "COM3" and "com3" both match, provided
  // only digits follow.
  const bool com = n.size() > 3 && (n[0] | 0x20) == 'c' && (n[1] | 0x20) == 'o' &&
                   (n[2] | 0x20) == 'm' &&
                   std::all_of(n.begin() + 3, n.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  const std::string device = r.device.empty() ? n : r.device;
  // The size check allows at most four digits, so stoi cannot overflow. For "COM3", the port
  // number passed is 3.
  if (com && n.size() < 8) return link_advice::NothingReceivedText(std::stoi(n.substr(3)), device);
  return "Nothing received on " + device + ".";
}

std::vector<CriterionResult> Faults(const ReceiverReport& r) {
  std::vector<CriterionResult> out;
  const auto fault = [&out](const char* name, double value, std::string message) {
    CriterionResult c;
    c.name = name;
    c.measured = true;
    c.value = value;
    c.message = std::move(message);
    out.push_back(std::move(c));
  };
  const auto withAdvice = [&r](std::string text) {
    const std::string advice = LinkAdviceFor(r);
    return advice.empty() ? text : text + ". " + advice;
  };
  const TtffSummary t = SummarizeTtff(r.cycles);
  if (t.resetIgnored > 0)
    fault("reset-effect", t.resetIgnored,
          "reset ignored in " + std::to_string(t.resetIgnored) + " of " +
              std::to_string(t.cycles) + " cycles: the fix never dropped after the reset (" +
              r.commandSet + " commands)");
  // Raised only for a TTFF run that had cycles, none of which fixed, and that has no error; an
  // error already fails the receiver.
  if (r.ttffRun && t.cycles > 0 && t.seconds.count == 0 && r.error.empty())
    fault("ttff-fix", 0, withAdvice("no fix in any of " + std::to_string(t.cycles) + " cycles"));
  const FixStatisticsResult& s = r.statistics;
  // Skipped when the run stopped, since stopped gets its own "completed" fault below.
  if (r.staticSeconds > 0 && r.error.empty() && r.stopped.empty()) {
    if (s.epochs == 0)
      fault("static-fix", 0, withAdvice("no epoch in the static session"));
    else if (s.fixes == 0)
      fault("static-fix", 0,
            "no fix in the static session's " + std::to_string(s.epochs) + " epochs" +
                (s.estimated > 0 ? " (" + std::to_string(s.estimated) + " estimated)" : ""));
  }
  if (!r.stopped.empty()) fault("completed", 0, r.stopped);
  return out;
}

// Any error, stop or failed criterion fails the receiver. An empty criteria list passes.
bool Passed(const ReceiverReport& receiver) {
  if (!receiver.error.empty() || !receiver.stopped.empty()) return false;
  for (const CriterionResult& c : receiver.criteria)
    if (!c.passed) return false;
  return true;
}

// gmtime_r fills a local tm rather than a shared one. The ISO 8601 text is 20 characters and fits
// in 32.
std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace measure
