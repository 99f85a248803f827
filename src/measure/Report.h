// The report of a test session: per receiver what was measured (TTFF
// cycles, fix statistics, link health, plot data) and how it fared against
// the pass criteria; the criteria's evaluation; and the writers for JSON,
// one self-contained HTML page (inline SVG plots) and JUnit XML.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "measure/FixStatistics.h"
#include "measure/LinkHealth.h"
#include "measure/OutputFiles.h"
#include "measure/Rtk.h"
#include "measure/Ttff.h"

namespace measure {

// Pass criteria; an unset one is not checked.
struct Criteria {
  std::optional<double> maxTtffP95;       // seconds, over the fixed cycles
  std::optional<double> minAvailability;  // percent of epochs with a 3D fix
  std::optional<double> maxCep95;         // metres
  std::optional<double> minCn0;           // dB-Hz, median of the per-epoch mean of the strongest four
  std::optional<double> maxRtkFixTime;    // seconds from the start of the corrections to RTK fixed
  std::optional<double> minRtkFixed;      // percent of epochs with RTK fixed since the corrections began
};

struct CriterionResult {
  std::string name;     // "max-ttff-p95", "min-availability", "max-cep95", "min-cn0",
                        // "max-rtk-fix-time", "min-rtk-fixed"
  bool passed = false;
  bool measured = false;  // false: nothing to judge, which fails
  double value = 0;
  double limit = 0;
  std::string message;  // one line, e.g. "TTFF p95 41.2 s > 35 s"
};

// The TTFF figures of a run: min / median / mean / p95 / max over the cycles
// that got a fix, and how many failed (timed out or reset ignored).
struct TtffSummary {
  int cycles = 0;
  int failed = 0;
  int resetIgnored = 0;  // of failed
  Distribution seconds;
};
TtffSummary SummarizeTtff(const std::vector<TtffCycle>& cycles);

struct ReceiverReport {
  std::string name;      // the port as given (COM3, /dev/ttyUSB0)
  std::string device;    // the device it resolved to
  int baud = 0;
  std::string commandSet;  // "sirf", "nemerix", "binary"
  std::string error;       // why the receiver could not be tested; empty when it was

  bool ttffRun = false;
  TtffOptions ttff;
  std::vector<TtffCycle> cycles;

  double staticSeconds = 0;  // the statistics session asked for
  std::string stopped;       // why a run ended before its plan; empty when it did not
  FixStatisticsResult statistics;
  std::vector<ScatterPoint> scatter;
  std::vector<Cn0Track> cn0Tracks;

  LinkHealthSnapshot health;
  // RTK: the corrections' source ("ntrip://HOST:PORT/MOUNT", no
  // credentials; empty when none was used), its last state line, and what
  // the receiver made of them.
  std::string corrections;
  std::string correctionsState;
  RtkResult rtk;
  std::vector<CriterionResult> criteria;
};

struct Report {
  std::string tool;       // "fixora-check", "Fixora"
  std::string version;
  std::string generated;  // ISO 8601 UTC
  Criteria criteria;
  std::vector<ReceiverReport> receivers;
};

// Checks the criteria that are set, in the order of Criteria's members,
// then adds the receiver's faults.
std::vector<CriterionResult> Evaluate(const Criteria& criteria, const ReceiverReport& receiver);
// What fails a receiver whatever the criteria, failures only: cycles whose
// reset it ignored ("reset-effect"), start cycles none of which got a fix
// ("ttff-fix"), a static session without an epoch or without a fix
// ("static-fix"). The last two add the window's advice when the link
// carried nothing or only noise.
std::vector<CriterionResult> Faults(const ReceiverReport& receiver);
// The window's advice for a link that carried no sentence: "" when it did.
std::string LinkAdviceFor(const ReceiverReport& receiver);
// No error and every criterion passed.
bool Passed(const ReceiverReport& receiver);

// The current UTC time as "YYYY-MM-DDThh:mm:ssZ".
std::string UtcNow();

std::string ReportJson(const Report& report);   // pretty-printed, ends with a line feed
std::string ReportHtml(const Report& report);
std::string ReportJunit(const Report& report);  // one test case per receiver and criterion

}  // namespace measure
