// The end of a check: the criteria judged, a summary per receiver on the
// terminal, and the report files.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "check/CheckOptions.h"
#include "check/ReceiverTest.h"
#include "measure/Report.h"

namespace check {

Plan PlanOf(const Options& options);

// The report of the run, each receiver judged against the criteria.
measure::Report Finish(const Options& options, std::vector<measure::ReceiverReport> receivers);
bool AllPassed(const measure::Report& report);

// Per receiver: PASS or FAIL, the TTFF and fix figures, and every failed
// criterion with its reason.
void PrintSummary(const measure::Report& report, std::FILE* out);

// Whether the report's names in folder may be replaced (new, a regular
// file or a link); false with why.
bool ReportReplaceable(const std::string& folder, std::string& why);
// report.json, junit.xml and report.html in folder, all three or none;
// false with why.
bool WriteReport(const measure::Report& report, const std::string& folder, std::string& why);

}  // namespace check
