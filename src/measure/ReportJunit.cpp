// The report as JUnit XML for CI systems: one test suite per receiver, one
// test case per pass criterion ("measured" when no criterion was set).
// Every text is made one that XML 1.0 can carry (names come from outside).
#include <pugixml.hpp>

#include <sstream>

#include "cli/Utf8.h"
#include "measure/Report.h"

namespace measure {
namespace {

struct Case {
  std::string name;
  bool passed;
  std::string message;
};

std::vector<Case> CasesOf(const ReceiverReport& r) {
  std::vector<Case> cases;
  for (const CriterionResult& c : r.criteria)
    cases.push_back({c.name, r.error.empty() && c.passed, r.error.empty() ? c.message : r.error});
  if (cases.empty()) cases.push_back({"measured", r.error.empty(), r.error});
  return cases;
}

std::string SuiteName(const std::string& tool) {
  return tool.empty() ? "fixora" : cli::MarkupText(tool);
}

// For pugixml, which takes C strings and writes control characters as
// character references that XML 1.0 forbids.
std::string Xml(const std::string& text) { return cli::MarkupText(text); }

}  // namespace

std::string ReportJunit(const Report& report) {
  pugi::xml_document doc;
  auto decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  auto suites = doc.append_child("testsuites");
  suites.append_attribute("name") = SuiteName(report.tool).c_str();
  int allTests = 0, allFailures = 0;
  for (const ReceiverReport& r : report.receivers) {
    const std::vector<Case> cases = CasesOf(r);
    auto suite = suites.append_child("testsuite");
    suite.append_attribute("name") = Xml(r.name).c_str();
    suite.append_attribute("timestamp") = Xml(report.generated).c_str();
    int failures = 0;
    for (const Case& c : cases) {
      auto test = suite.append_child("testcase");
      test.append_attribute("classname") = (SuiteName(report.tool) + "." + Xml(r.name)).c_str();
      test.append_attribute("name") = Xml(c.name).c_str();
      if (c.passed) {
        if (!c.message.empty()) test.append_child("system-out").text() = Xml(c.message).c_str();
        continue;
      }
      ++failures;
      auto failure = test.append_child("failure");
      failure.append_attribute("message") = Xml(c.message).c_str();
      failure.append_attribute("type") = r.error.empty() ? "criterion" : "receiver";
      failure.text() = Xml(r.name + ": " + c.name + ": " + c.message).c_str();
    }
    suite.append_attribute("tests") = static_cast<int>(cases.size());
    suite.append_attribute("failures") = failures;
    suite.append_attribute("errors") = 0;
    allTests += static_cast<int>(cases.size());
    allFailures += failures;
  }
  suites.append_attribute("tests") = allTests;
  suites.append_attribute("failures") = allFailures;
  std::ostringstream out;
  doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  return out.str();
}

}  // namespace measure
