#include "check/CheckSummary.h"

#include <algorithm>

#include "cli/CommandLine.h"

namespace check {

Plan PlanOf(const Options& options) {
  Plan plan;
  plan.baud = options.baud;
  plan.set = options.set;
  plan.ttff = options.ttff;
  plan.ttff.reference = options.reference;
  plan.staticSeconds = options.durationS;
  plan.reference = options.reference;
  return plan;
}

measure::Report Finish(const Options& options, std::vector<measure::ReceiverReport> receivers) {
  measure::Report report;
  report.tool = "fixora-check";
  report.version = cli::Version();
  report.generated = measure::UtcNow();
  report.criteria = options.criteria;
  report.receivers = std::move(receivers);
  for (measure::ReceiverReport& r : report.receivers)
    r.criteria = measure::Evaluate(options.criteria, r);
  return report;
}

bool AllPassed(const measure::Report& report) {
  return std::all_of(report.receivers.begin(), report.receivers.end(),
                     [](const measure::ReceiverReport& r) { return measure::Passed(r); });
}

void PrintSummary(const measure::Report& report, std::FILE* out) {
  std::fputc('\n', out);
  for (const measure::ReceiverReport& r : report.receivers) {
    const std::string name = cli::Printable(r.name);
    std::fprintf(out, "%s: %s\n", name.c_str(), measure::Passed(r) ? "PASS" : "FAIL");
    if (!r.error.empty()) std::fprintf(out, "  %s\n", r.error.c_str());
    if (r.ttffRun) {
      const measure::TtffSummary t = measure::SummarizeTtff(r.cycles);
      std::fprintf(out, "  TTFF (%s, %d cycles, %d without fix):", StartKindName(r.ttff.start),
                   t.cycles, t.failed);
      if (t.seconds.count > 0)
        std::fprintf(out, " min %.2f  median %.2f  mean %.2f  p95 %.2f  max %.2f s",
                     t.seconds.min, t.seconds.median, t.seconds.mean, t.seconds.p95,
                     t.seconds.max);
      std::fputc('\n', out);
    }
    if (r.staticSeconds > 0) {
      const measure::FixStatisticsResult& s = r.statistics;
      std::fprintf(out, "  static: %llu epochs, availability %.1f %%",
                   static_cast<unsigned long long>(s.epochs), s.availabilityPercent);
      if (s.position.fixes > 0)
        std::fprintf(out, ", CEP50 %.2f m, CEP95 %.2f m, vertical 95 %% %.2f m",
                     s.position.cep50, s.position.cep95, s.position.vertical95);
      if (s.cn0Top4.count > 0) std::fprintf(out, ", C/N0 median %.1f dB-Hz", s.cn0Top4.median);
      std::fputc('\n', out);
    }
    for (const measure::CriterionResult& c : r.criteria)
      std::fprintf(out, "  %s %s: %s\n", c.passed ? "pass" : "FAIL", c.name.c_str(),
                   c.message.c_str());
  }
  std::fflush(out);
}

bool WriteReport(const measure::Report& report, const std::string& folder, std::string& why) {
  const struct {
    const char* name;
    std::string text;
  } files[] = {
      {"report.json", measure::ReportJson(report)},
      {"junit.xml", measure::ReportJunit(report)},
      {"report.html", measure::ReportHtml(report)},
  };
  for (const auto& f : files)
    if (!measure::WriteTextFile(folder + "/" + f.name, f.text, why)) return false;
  return true;
}

}  // namespace check
