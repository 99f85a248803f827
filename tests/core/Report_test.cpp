// The report writers read back with real parsers: JSON with nlohmann-json,
// JUnit XML with pugixml; the HTML page holds one SVG per plot. And the
// pass criteria, judged as pure functions.
#include "measure/HealthJson.h"
#include "measure/Report.h"
#include "session/ReceiverSession.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <regex>
#include <sstream>

#include "TestKit.h"
#include "cli/Utf8.h"

namespace {

using measure::Criteria;
using measure::ReceiverReport;

// A valid 3D epoch offset by east in FromEnu's first component from one fixed origin, with five
// tracked satellites: 1 to 3 under 'G', 4 and 5 under 'E', all at the same C/N0. This gives each
// report two systems to plot.
measure::EpochSample Epoch(double t, double east, int used, float cn0) {
  measure::EpochSample e;
  e.time = t;
  e.valid = true;
  e.mode = 3;
  e.position = measure::FromEnu({47.0, 8.0, 500.0}, {east, 0, 0});
  e.satsUsed = used;
  for (uint16_t n = 1; n <= 5; ++n) e.satellites[e.satelliteCount++] = {n < 4 ? 'G' : 'E', n, cn0, true};
  return e;
}

ReceiverReport Receiver(const std::string& name, double cep, float cn0) {
  ReceiverReport r;
  r.name = name;
  r.device = "/dev/pts/" + name;
  r.baud = 4800;
  r.commandSet = "sirf";
  r.ttffRun = true;
  r.ttff.cycles = 3;
  r.ttff.timeoutSeconds = 60;
  // Two cycles fixed, in 31.0 and 29.5 s, and the third did not, its 60 s equal to the timeout.
  // The JSON test expects a median of 30.25 from the first two and one failed cycle.
  r.cycles = {{1, 0, true, 31.0, 7, 41.0}, {2, 40, true, 29.5, 8, 42.0}, {3, 80, false, 60, -1, -1}};
  measure::FixStatistics stats;
  // Twenty epochs alternate between +cep and -cep, so their mean is the origin and every position
  // lies cep metres from it: CEP95 against the mean comes out as cep. Satellites used run 6, 7, 8,
  // so the maximum is 8.
  for (int i = 0; i < 20; ++i) stats.Add(Epoch(i, (i % 2 ? cep : -cep), 6 + i % 3, cn0));
  r.statistics = stats.Result();
  r.scatter = stats.Scatter();
  r.cn0Tracks = stats.Tracks();
  // One GGA without a fix gives the health snapshot a single sentence kind and one line, and its
  // load stays null in the JSON.
  session::ReceiverSession session;
  const char line[] = "$GPGGA,120000.00,,,,,0,00,,,,,,,*6B\r\n";
  session.Feed(reinterpret_cast<const uint8_t*>(line), sizeof line - 1, -1);
  r.health = session.health().Snapshot();
  return r;
}

measure::Report TwoReceivers() {
  measure::Report report;
  report.tool = "fixora-check";
  report.version = "1.8";
  report.generated = "2026-12-15T10:00:00Z";
  report.criteria.maxCep95 = 2.0;
  report.criteria.minCn0 = 35.0;
  // COM3's CEP95 of 1 m is within the 2 m limit and COM4's 3 m is not, so the report as a whole
  // fails; the second name carries <, & and > to test escaping.
  report.receivers = {Receiver("COM3", 1.0, 40), Receiver("COM4 <&>", 3.0, 40)};
  for (ReceiverReport& r : report.receivers) r.criteria = measure::Evaluate(report.criteria, r);
  return report;
}

TEST(Criteria, EachIsJudgedOnItsFigure) {
  ReceiverReport r = Receiver("COM3", 1.0, 40);  // CEP95 1 m, C/N0 40, 2 of 3 cycles fixed
  struct Case {
    const char* name;
    Criteria criteria;
    bool passed;
  };
  Criteria ttffLoose, cepTight, cepLoose, cn0High, cn0Low, availability;
  ttffLoose.maxTtffP95 = 100;  // fails all the same: a cycle timed out
  cepTight.maxCep95 = 0.5;
  cepLoose.maxCep95 = 1.0;     // the limit itself passes
  cn0High.minCn0 = 41;
  cn0Low.minCn0 = 40;
  // All twenty epochs are valid, so 100 % availability passes.
  availability.minAvailability = 100;
  const Case cases[] = {
      {"max-ttff-p95", ttffLoose, false}, {"max-cep95", cepTight, false},
      {"max-cep95", cepLoose, true},      {"min-cn0", cn0High, false},
      {"min-cn0", cn0Low, true},          {"min-availability", availability, true},
  };
  // Each Criteria sets one limit, so Evaluate gives exactly one result, named for that limit and
  // with a message whether it passed or not.
  for (const Case& c : cases) {
    const std::vector<measure::CriterionResult> results = measure::Evaluate(c.criteria, r);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].name, c.name);
    EXPECT_EQ(results[0].passed, c.passed) << results[0].message;
    EXPECT_FALSE(results[0].message.empty());
  }
  EXPECT_NE(measure::Evaluate(ttffLoose, r)[0].message.find("1 of 3 cycles timed out"),
            std::string::npos);

  // With no cycles and empty statistics each of the four limits reports unmeasured; with no limit
  // set the same receiver yields no result at all.
  r.cycles.clear();
  r.statistics = {};
  Criteria all;
  all.maxTtffP95 = 30;
  all.minAvailability = 90;
  all.maxCep95 = 5;
  all.minCn0 = 30;
  const std::vector<measure::CriterionResult> unmeasured = measure::Evaluate(all, r);
  ASSERT_EQ(unmeasured.size(), 4u);
  for (const measure::CriterionResult& c : unmeasured) {
    EXPECT_FALSE(c.measured) << c.name;
    EXPECT_FALSE(c.passed) << c.name;  // nothing measured is no pass
  }
  EXPECT_TRUE(measure::Evaluate(Criteria{}, r).empty());
}

// Whatever the criteria: a reset the receiver ignored, no fix in any cycle,
// a static session without an epoch or a fix, and a run stopped early fail
// the receiver, with the window's advice when the link carried no sentence.
TEST(Criteria, FaultsFailWithoutCriteria) {
  const auto timedOut = [](int n) {
    measure::TtffCycle c;
    c.number = n;
    c.seconds = 60;
    return c;
  };
  // A cycle whose reset the receiver ignored; two of them beside one good cycle give the "2 of 3"
  // in the message.
  measure::TtffCycle ignored = timedOut(2);
  ignored.resetIgnored = true;
  ignored.seconds = 5.2;
  struct Case {
    const char* what;
    std::function<void(ReceiverReport&)> change;
    const char* name;  // the fault; "" none
    const char* message;
  } cases[] = {
      {"all well", [](ReceiverReport&) {}, "", ""},
      {"two resets ignored",
       [&](ReceiverReport& r) { r.cycles = {r.cycles[0], ignored, ignored}; },
       "reset-effect", "reset ignored in 2 of 3 cycles"},
      {"no fix, only noise",
       [&](ReceiverReport& r) {
         // Cleared health holding bytes but no sentence makes the message blame the baud rate,
         // taken from r.baud.
         r.cycles = {timedOut(1), timedOut(2)};
         r.health = {};
         r.health.bytes = 6000;
       },
       "ttff-fix", "no fix in any of 2 cycles. No sentences at 4800 bit/s: only noise. Try another baud rate."},
      {"no fix, nothing received",
       [&](ReceiverReport& r) {
         // With nothing received at all the message names the port and its device instead.
         r.cycles = {timedOut(1)};
         r.health = {};
       },
       "ttff-fix", "no fix in any of 1 cycles. Nothing received on COM3 (/dev/pts/COM3)."},
      {"no fix, sentences",
       [&](ReceiverReport& r) { r.cycles = {timedOut(1)}; }, "ttff-fix", "no fix in any of 1 cycles"},
      {"no epoch standing still",
       [&](ReceiverReport& r) {
         r.staticSeconds = 3;
         r.statistics = {};
       },
       "static-fix", "no epoch in the static session"},
      {"estimates only",
       [&](ReceiverReport& r) {
         r.staticSeconds = 3;
         measure::FixStatistics stats;
         for (int i = 0; i < 4; ++i) {
           measure::EpochSample e = Epoch(i, 0, 6, 40);
           e.estimated = true;
           stats.Add(e);
         }
         r.statistics = stats.Result();
       },
       "static-fix", "no fix in the static session's 4 epochs (4 estimated)"},
      {"stopped", [](ReceiverReport& r) { r.stopped = "Stopped: the port closed"; }, "completed",
       "Stopped: the port closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReceiverReport r = Receiver("COM3", 1.0, 40);
    c.change(r);
    r.criteria = measure::Evaluate(Criteria{}, r);
    // An empty name marks the case without a fault. The streamed message is only evaluated when
    // the expectation fails, so criteria[0] is read only when it exists.
    if (*c.name == 0) {
      EXPECT_TRUE(r.criteria.empty()) << r.criteria[0].message;
      EXPECT_TRUE(measure::Passed(r));
      continue;
    }
    ASSERT_EQ(r.criteria.size(), 1u);
    EXPECT_EQ(r.criteria[0].name, c.name);
    // Only the message's start is compared, so a message may go on past the text given.
    EXPECT_EQ(r.criteria[0].message.substr(0, std::strlen(c.message)), c.message);
    EXPECT_FALSE(r.criteria[0].passed);
    EXPECT_FALSE(measure::Passed(r));
    // The fault must show in the other writers too: a failure under the JUnit testcase of that
    // name, and passed false in the JSON.
    measure::Report report;
    report.receivers = {r};
    pugi::xml_document junit;
    ASSERT_TRUE(junit.load_string(measure::ReportJunit(report).c_str()));
    EXPECT_TRUE(junit.select_node(("//testcase[@name='" + std::string(c.name) + "']/failure").c_str()));
    EXPECT_FALSE(nlohmann::json::parse(measure::ReportJson(report))["passed"].get<bool>());
  }
}

// A figure reads the same in the criterion's message and in the report:
// 7 of 16 epochs with a fix is 43.75 %, shown as 43.8 % in both.
TEST(Criteria, AFigureHasTheSameDigitsEverywhere) {
  ReceiverReport r = Receiver("COM3", 1.0, 40);
  measure::FixStatistics stats;
  // Seven of sixteen epochs valid: 7 / 16 = 43.75 %, which message and page both round to one
  // decimal.
  for (int i = 0; i < 16; ++i) {
    measure::EpochSample e = Epoch(i, 0, 6, 40);
    e.valid = i < 7;
    stats.Add(e);
  }
  r.statistics = stats.Result();
  r.staticSeconds = 16;
  ASSERT_DOUBLE_EQ(r.statistics.availabilityPercent, 43.75);
  Criteria availability;
  availability.minAvailability = 50;
  r.criteria = measure::Evaluate(availability, r);
  ASSERT_FALSE(r.criteria.empty());
  EXPECT_EQ(r.criteria[0].message, "availability 43.8 % < 50 %");
  measure::Report report;
  report.receivers = {r};
  const std::string html = measure::ReportHtml(report);
  EXPECT_NE(html.find("43.8 %"), std::string::npos);
  EXPECT_EQ(html.find("43.75"), std::string::npos);
  // The measured span stands beside the one asked for.
  const auto json = nlohmann::json::parse(measure::ReportJson(report));
  // Epochs at times 0 to 15 span 15 s, while staticSeconds asked for 16.
  EXPECT_DOUBLE_EQ(json["receivers"][0]["statistics"]["measuredSeconds"].get<double>(), 15.0);
  EXPECT_DOUBLE_EQ(json["receivers"][0]["statistics"]["seconds"].get<double>(), 16.0);
}

TEST(Report, JsonParsesBackWithEveryFigure) {
  const measure::Report report = TwoReceivers();
  const nlohmann::json j = nlohmann::json::parse(measure::ReportJson(report));
  EXPECT_EQ(j["tool"], "fixora-check");
  EXPECT_FALSE(j["passed"].get<bool>());
  EXPECT_EQ(j["criteria"]["maxCep95"], 2.0);
  // A limit left unset is written as null.
  EXPECT_TRUE(j["criteria"]["maxTtffP95"].is_null());
  ASSERT_EQ(j["receivers"].size(), 2u);
  const nlohmann::json& a = j["receivers"][0];
  EXPECT_EQ(a["name"], "COM3");
  EXPECT_TRUE(a["passed"].get<bool>());
  EXPECT_TRUE(a["error"].is_null());
  EXPECT_EQ(a["ttff"]["start"], "cold");
  EXPECT_EQ(a["ttff"]["fix"], "3d");
  ASSERT_EQ(a["ttff"]["cycles"].size(), 3u);
  EXPECT_EQ(a["ttff"]["cycles"][0]["seconds"], 31.0);
  EXPECT_TRUE(a["ttff"]["cycles"][2]["seconds"].is_null());
  EXPECT_EQ(a["ttff"]["failed"], 1);
  EXPECT_EQ(a["ttff"]["summary"]["median"], 30.25);
  EXPECT_EQ(a["statistics"]["epochs"], 20);
  EXPECT_NEAR(a["statistics"]["position"]["cep95"].get<double>(), 1.0, 1e-6);
  EXPECT_EQ(a["statistics"]["position"]["against"], "mean");
  EXPECT_EQ(a["statistics"]["satsUsed"]["max"], 8);
  EXPECT_EQ(a["health"]["kinds"][0]["name"], "GPGGA");
  // One scatter point per epoch and one C/N0 track for each of Epoch's five satellites.
  EXPECT_EQ(a["plots"]["scatter"].size(), 20u);
  EXPECT_EQ(a["plots"]["cn0"].size(), 5u);
  const nlohmann::json& b = j["receivers"][1];
  EXPECT_FALSE(b["passed"].get<bool>());
  // COM4's first criterion is the CEP95 limit it fails, 3 m against 2 m.
  EXPECT_EQ(b["criteria"][0]["name"], "max-cep95");
  EXPECT_FALSE(b["criteria"][0]["passed"].get<bool>());

  // The report's health is fixora-replay's: one writer.
  std::string health;
  // The report's health section must equal what AppendHealthJson writes for the same snapshot.
  measure::AppendHealthJson(health, report.receivers[0].health);
  EXPECT_EQ(nlohmann::json::parse(health), a["health"]);
  EXPECT_EQ(a["health"]["lines"], 1);
  EXPECT_TRUE(a["health"]["loadPercent"].is_null());
}

// Missed epochs split by who missed them, and a load no serial line at the
// rate carries said so, in the JSON beside the figures and on the page.
TEST(Report, MissedEpochsAndALoadBeyondTheLine) {
  measure::Report report = TwoReceivers();
  measure::LinkHealthSnapshot& h = report.receivers[0].health;
  // Missed 3 is skipped 1 plus lost 2. The JSON keeps the load at full precision, while the page
  // shows one decimal: 881.04 as 881.0, 88.125 as 88.1.
  h.epochsMissed = 3;
  h.epochsSkipped = 1;
  h.epochsLost = 2;
  h.bytesPerSecond = 4230;
  h.loadPercent = 881.04;
  h.baud = 4800;
  h.fasterThanLine = true;
  const nlohmann::json j = nlohmann::json::parse(measure::ReportJson(report));
  const nlohmann::json& a = j["receivers"][0]["health"];
  EXPECT_EQ(a["epochsMissed"], 3);
  EXPECT_EQ(a["epochsSkipped"], 1);
  EXPECT_EQ(a["epochsLost"], 2);
  EXPECT_EQ(a["loadPercent"], 881.04);
  EXPECT_EQ(a["fasterThanLine"], true);
  EXPECT_EQ(j["receivers"][1]["health"]["fasterThanLine"], nullptr);  // load unknown
  const std::string html = measure::ReportHtml(report);
  EXPECT_NE(html.find("<th>Missed: skipped by the receiver / lost on the link</th><td>1 / 2</td>"),
            std::string::npos);
  EXPECT_NE(html.find("<td>4230 (881.0 % of the line; faster than 4800 bit/s can carry: not a serial line)</td>"),
            std::string::npos);
  h.fasterThanLine = false;
  h.loadPercent = 88.125;
  EXPECT_NE(measure::ReportHtml(report).find("<td>4230 (88.1 % of the line)</td>"), std::string::npos);
}

TEST(Report, JunitNamesTheReceiverAndCriterionThatFailed) {
  measure::Report report = TwoReceivers();
  ReceiverReport broken;
  broken.name = "/dev/ttyUSB9";
  broken.error = "cannot open /dev/ttyUSB9: No such file or directory";
  report.receivers.push_back(broken);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(measure::ReportJunit(report).c_str()));
  const pugi::xml_node suites = doc.child("testsuites");
  // Five testcases: two criteria each for COM3 and COM4, and one "measured" case for the port that
  // failed to open. The two failing are COM4's max-cep95 and that case.
  EXPECT_EQ(suites.attribute("tests").as_int(), 5);
  EXPECT_EQ(suites.attribute("failures").as_int(), 2);
  std::vector<std::string> failed;
  for (pugi::xml_node suite : suites.children("testsuite")) {
    for (pugi::xml_node test : suite.children("testcase")) {
      if (test.child("failure"))
        failed.push_back(std::string(suite.attribute("name").value()) + " " +
                         test.attribute("name").value());
    }
  }
  // The suite name reads back as "COM4 <&>" after parsing, so the writer escaped it into
  // well-formed XML.
  const std::vector<std::string> expected = {"COM4 <&> max-cep95", "/dev/ttyUSB9 measured"};
  EXPECT_EQ(failed, expected);
  const pugi::xml_node broken_case = suites.find_child_by_attribute("testsuite", "name", "/dev/ttyUSB9").child("testcase");
  EXPECT_NE(std::string(broken_case.child("failure").attribute("message").value()).find("No such file"),
            std::string::npos);
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // Each search resumes one byte past the last hit, so overlapping occurrences count too.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(Report, HtmlHoldsOneSvgPerPlotAndEscapesNames) {
  measure::Report report = TwoReceivers();
  ReceiverReport empty;  // nothing measured: the plots say so
  empty.name = "COM9";
  report.receivers.push_back(empty);
  const std::string html = measure::ReportHtml(report);
  // TTFF and scatter for each of three; C/N0 per system (GPS and Galileo)
  // for the first two, one that says there is none for the third.
  EXPECT_EQ(Count(html, "<svg"), 11u);
  EXPECT_EQ(Count(html, "</svg>"), 11u);
  EXPECT_EQ(Count(html, "C/N0 per satellite over time, Galileo"), 2u);
  EXPECT_EQ(Count(html, "<title>Time to first fix per cycle</title>"), 3u);
  // Only the two measured receivers carry a cep95 element.
  EXPECT_EQ(Count(html, "class=\"cep95\""), 2u);
  // Names go through HTML escaping, and the raw form must not appear anywhere.
  EXPECT_NE(html.find("COM4 &lt;&amp;&gt;"), std::string::npos);
  EXPECT_EQ(html.find("COM4 <&>"), std::string::npos);
  EXPECT_EQ(html.find("http"), html.find("http://www.w3.org/2000/svg"));  // nothing fetched
  EXPECT_NE(html.find("no TTFF cycles"), std::string::npos);

  // Written where FIXORA_REPORT_PREVIEW says, for a look in a browser.
  if (const char* preview = std::getenv("FIXORA_REPORT_PREVIEW")) {
    std::string why;
    EXPECT_TRUE(measure::WriteTextFile(preview, html, why)) << why;
  }
}

// A sky of 36 satellites ending at the same C/N0: the twelve strongest are
// named, inside the plot, in order, none on top of another; the plot says so.
TEST(Report, SatelliteNamesOfACrowdedSkyStayInsideTheCn0Plot) {
  ReceiverReport r;
  r.name = "COM3";
  for (int n = 1; n <= 36; ++n)
    r.cn0Tracks.push_back({"G" + std::to_string(n), {0.0, 60.0}, {30.0f + n % 7, 40.0f}});
  measure::Report report;
  report.receivers = {r};
  const std::string html = measure::ReportHtml(report);
  std::vector<double> ys;
  const std::regex label("y=\"([0-9.]+)\"[^>]*class=\"satlabel\"");
  // Labels are gathered in page order. Since y grows downward in SVG, each must sit at least 5
  // units below the one before.
  for (std::sregex_iterator it(html.begin(), html.end(), label), end; it != end; ++it)
    ys.push_back(std::stod((*it)[1]));
  ASSERT_EQ(ys.size(), 12u);
  for (std::size_t i = 0; i < ys.size(); ++i) {
    EXPECT_GE(ys[i], 16.0) << i;            // below the plot's top edge
    EXPECT_LE(ys[i], 200.0 - 40 + 3) << i;  // not below its bottom axis
    if (i > 0) {
      EXPECT_GE(ys[i] - ys[i - 1], 5.0) << i;
    }
  }
  EXPECT_NE(html.find("GPS: the 12 strongest of 36 named"), std::string::npos);
  EXPECT_NE(html.find(">G6</text>"), std::string::npos) << "among the strongest (mean 38)";
  EXPECT_EQ(html.find(">G7</text>"), std::string::npos) << "among the weakest (mean 35)";
}

// Thirty satellites of four systems: one plot each, every name at the end
// of its own line, not at the plot's edge.
TEST(Report, Cn0PlotsOnePerSystemWithNamesAtTheirLinesEnds) {
  ReceiverReport r;
  r.name = "COM3";
  const char systems[] = {'G', 'R', 'E', 'C'};
  // Tracks cycle through G, R, E and C, so GPS and GLONASS get eight each, Galileo and BeiDou
  // seven.
  for (int n = 0; n < 30; ++n) {
    const double last = 20.0 + n;  // each line ends elsewhere
    r.cn0Tracks.push_back({std::string(1, systems[n % 4]) + std::to_string(n + 1), {0.0, last},
                           {25.0f + n % 9, 30.0f + n % 11}});
  }
  measure::Report report;
  report.receivers = {r};
  const std::string html = measure::ReportHtml(report);
  for (const char* name : {"GPS", "GLONASS", "Galileo", "BeiDou"})
    EXPECT_EQ(Count(html, std::string("C/N0 per satellite over time, ") + name), 1u) << name;
  // Each polyline's last point, and the label of the same name.
  const std::regex line("([0-9.]+),([0-9.]+) \"><title>([A-Z][0-9]+)</title></polyline>");
  const std::regex text("<text x=\"([0-9.]+)\" y=\"[0-9.]+\"[^>]*class=\"satlabel\">([A-Z][0-9]+)</text>");
  std::map<std::string, double> lineEnd;
  for (std::sregex_iterator it(html.begin(), html.end(), line), end; it != end; ++it)
    lineEnd[(*it)[3]] = std::stod((*it)[1]);
  ASSERT_EQ(lineEnd.size(), 30u);
  int labels = 0;
  for (std::sregex_iterator it(html.begin(), html.end(), text), end; it != end; ++it, ++labels) {
    ASSERT_TRUE(lineEnd.count((*it)[2])) << (*it)[2];
    // Each label sits 3 units right of its own line's last point, within the rounding of the
    // printed coordinates.
    EXPECT_NEAR(std::stod((*it)[1]), lineEnd[(*it)[2]] + 3, 0.11) << (*it)[2];
  }
  EXPECT_EQ(labels, 30) << "at most eight a system: all named";
}

TEST(Report, WriteTextFileReplacesOrSaysWhyItFailed) {
  testkit::TempDir dir;
  const std::string path = dir.File("report.json");
  std::string why;
  // A longer text goes first, so a file written in place without truncation would leave a tail
  // after "{}".
  ASSERT_TRUE(measure::WriteTextFile(path, "a longer first text", why)) << why;
  ASSERT_TRUE(measure::WriteTextFile(path, "{}", why)) << why;
  EXPECT_EQ(testkit::ReadFile(path), "{}");

  // why must name the path and carry the system's error text.
  EXPECT_FALSE(measure::WriteTextFile("/nonexistent-dir/report.json", "{}", why));
  EXPECT_NE(why.find("/nonexistent-dir/report.json"), std::string::npos);
  EXPECT_NE(why.find("No such file"), std::string::npos);
}

}  // namespace
