/*
 * Builds the run's plan from the options and, once every receiver has run, its final report: tool,
 * version, time and criteria are stamped, and each receiver's report is judged against the
 * criteria, which are stored in that report. PrintSummary then prints the verdict, figures and
 * criterion results per receiver, each line wrapped to kSummaryWidth columns. ReportReplaceable
 * and WriteReport share the three file names in kReportFiles, so the names checked before a run
 * are the names written after it.
 */
#include "check/CheckSummary.h"

#include <algorithm>
#include <cstdarg>
#include <string_view>

#include "cli/CommandLine.h"

namespace check {

Plan PlanOf(const Options& options) {
  Plan plan;
  plan.baud = options.baud;
  plan.set = options.set;
  plan.ttff = options.ttff;
  // The reference goes both into the TTFF options and into the plan itself.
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
  // By reference, so each verdict lands in the report's own receivers, which PrintSummary then
  // lists.
  for (measure::ReceiverReport& r : report.receivers)
    r.criteria = measure::Evaluate(options.criteria, r);
  return report;
}

bool AllPassed(const measure::Report& report) {
  // With no receivers all_of is true, so an empty report counts as passed.
  return std::all_of(report.receivers.begin(), report.receivers.end(),
                     [](const measure::ReceiverReport& r) { return measure::Passed(r); });
}

namespace {

constexpr std::size_t kSummaryWidth = 110;

// line on as many lines as it takes to stay within kSummaryWidth columns,
// broken after a comma where one fits, else at a space; the lines after the
// first are indented two columns more than the first.
void PrintWrapped(std::FILE* out, const std::string& line) {
  // The first non-space column plus two; e.g. "  TTFF ..." has two leading spaces, so its
  // continuation lines start at column 4.
  const std::size_t indent = line.find_first_not_of(' ') + 2;
  std::string_view rest = line;
  std::string lead;
  // The printed width of the next line is the lead plus what is left. E.g. a 130-column line with
  // ", " at 100 prints 101 columns, then the rest indented.
  while (lead.size() + rest.size() > kSummaryWidth) {
    const std::size_t room = kSummaryWidth - lead.size();
    // Searching from room - 1 keeps the comma itself within room columns. Requiring cut > indent
    // stops a break inside the leading spaces, which would print an empty or near-empty line.
    std::size_t cut = rest.rfind(", ", room - 1);
    if (cut != std::string_view::npos && cut > indent) ++cut;  // keep the comma
    else cut = rest.rfind(' ', room);
    // No usable break: the rest is printed whole, wider than kSummaryWidth.
    if (cut == std::string_view::npos || cut <= indent) break;
    std::fprintf(out, "%s%.*s\n", lead.c_str(), static_cast<int>(cut), rest.data());
    rest.remove_prefix(cut);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    lead.assign(indent, ' ');
  }
  std::fprintf(out, "%s%.*s\n", lead.c_str(), static_cast<int>(rest.size()), rest.data());
}

// The attribute lets the compiler check the arguments against the format, as for printf.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  // Text past 511 characters is cut off; the result is always terminated.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

std::string TtffLine(const measure::ReceiverReport& r) {
  const measure::TtffSummary t = measure::SummarizeTtff(r.cycles);
  std::string line = Format("  TTFF (%s, %d %s, %d without fix): ", StartKindName(r.ttff.start),
                            t.cycles, t.cycles == 1 ? "cycle" : "cycles", t.failed);
  // The cycle counts are still shown when no cycle had a fix.
  if (t.seconds.count == 0) return line + "no fix in any cycle";
  return line + Format("min %.2f  median %.2f  mean %.2f  p95 %.2f  max %.2f s", t.seconds.min,
                       t.seconds.median, t.seconds.mean, t.seconds.p95, t.seconds.max);
}

std::string StaticLine(const measure::FixStatisticsResult& s) {
  std::string line = Format("  static: %llu epochs, availability %.1f %%",
                            static_cast<unsigned long long>(s.epochs), s.availabilityPercent);
  // CEP figures only when there were positions to compute them from.
  if (s.position.fixes > 0)
    line += Format(", CEP50 %.2f m, CEP95 %.2f m, vertical 95 %% %.2f m", s.position.cep50,
                   s.position.cep95, s.position.vertical95);
  if (s.cn0Top4.count > 0) line += Format(", C/N0 median %.1f dB-Hz", s.cn0Top4.median);
  return line;
}

std::string RtkLine(const measure::ReceiverReport& r) {
  const measure::RtkResult& k = r.rtk;
  std::string line = "  RTK (" + cli::Printable(r.corrections) + "): ";
  // Without corrections the client's state is shown as the reason.
  if (!k.corrections) return line + "no corrections: " + cli::Printable(r.correctionsState);
  line += Format("%llu bytes of corrections, ", static_cast<unsigned long long>(k.bytes));
  // A negative timeToFixed means none was measured; timesAbsent says why when known, else "never
  // fixed".
  line += k.timeToFixed >= 0          ? Format("fixed after %.2f s", k.timeToFixed)
          : !k.timesAbsent.empty() ? "no time to fixed: " + k.timesAbsent
                                   : std::string("never fixed");
  if (k.epochs > 0) line += Format(", fixed %.1f %% of %llu epochs", k.fixedPercent,
                                   static_cast<unsigned long long>(k.epochs));
  if (k.fixedPositions > 0) line += Format(", fixed CEP50 %.3f m, CEP95 %.3f m", k.cep50, k.cep95);
  return line;
}

}  // namespace

void PrintSummary(const measure::Report& report, std::FILE* out) {
  std::fputc('\n', out);
  for (const measure::ReceiverReport& r : report.receivers) {
    PrintWrapped(out, cli::Printable(r.name) + ": " + (measure::Passed(r) ? "PASS" : "FAIL"));
    if (!r.error.empty()) PrintWrapped(out, "  " + cli::Printable(r.error));
    if (r.ttffRun) PrintWrapped(out, TtffLine(r));
    if (r.staticSeconds > 0) PrintWrapped(out, StaticLine(r.statistics));
    if (!r.corrections.empty()) PrintWrapped(out, RtkLine(r));
    for (const measure::CriterionResult& c : r.criteria)
      PrintWrapped(out, std::string("  ") + (c.passed ? "pass " : "FAIL ") + c.name + ": " +
                            cli::Printable(c.message));
  }
  std::fflush(out);
}

namespace {
// Same order as the texts built in WriteReport, which pairs them by index.
constexpr const char* kReportFiles[] = {"report.json", "junit.xml", "report.html"};
}

bool ReportReplaceable(const std::string& folder, std::string& why) {
  for (const char* name : kReportFiles)
    if (!measure::Replaceable(folder + "/" + name, why)) return false;
  return true;
}

bool WriteReport(const measure::Report& report, const std::string& folder, std::string& why) {
  const std::string texts[] = {measure::ReportJson(report), measure::ReportJunit(report),
                               measure::ReportHtml(report)};
  std::vector<measure::OutputFile> files;
  for (std::size_t i = 0; i < std::size(kReportFiles); ++i)
    files.push_back({folder + "/" + kReportFiles[i], texts[i]});
  // Written as one set: all three files or none.
  return measure::WriteFilesTogether(files, why);
}

}  // namespace check
