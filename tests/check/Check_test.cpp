// fixora-check against simulated receivers on real ptys: start cycles that
// restart the simulator and end in its fix, time-outs, the static session,
// the pass criteria and the report files.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Programs.h"
#include "TestKit.h"

namespace {

using checktest::RunCheck;
using checktest::Sim;
using nlohmann::json;

// Every cycle of the report fixed, and the simulator started over once per
// cycle with the start asked for (a cold note may also come from its
// power-on start). How long each cycle took is fixora-check's own measure
// of two processes on a busy machine: that it matches the receiver's time
// from reset to fix is checked in-process with timed bytes, in one clock
// (tests/core/CheckReceiver_test.cpp).
void ExpectCyclesMatch(const json& receiver, const Sim& sim, const std::string& kind, int cycles) {
  const json& list = receiver.at("ttff").at("cycles");
  ASSERT_EQ(list.size(), static_cast<std::size_t>(cycles));
  for (int i = 0; i < cycles; ++i) {
    const json& c = list.at(static_cast<std::size_t>(i));
    ASSERT_TRUE(c.at("fixed").get<bool>()) << c.dump();
    EXPECT_GT(c.at("seconds").get<double>(), 0) << kind << " cycle " << i + 1;
  }
  // The simulator writes its note once the fix has gone out: wait for it.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::vector<double> notes = sim.FixTimes(kind);
  while (notes.size() < static_cast<std::size_t>(cycles) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    notes = sim.FixTimes(kind);
  }
  const std::size_t powerOn = kind == "cold" ? 1 : 0;
  EXPECT_GE(notes.size(), static_cast<std::size_t>(cycles)) << kind;
  EXPECT_LE(notes.size(), cycles + powerOn) << kind;
}

json ReadJson(const std::string& path) { return json::parse(testkit::ReadFile(path)); }

// The terminal's text with its wrapped lines joined: runs of white space as one space.
std::string Unwrapped(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool space = c == ' ' || c == '\n';
    if (space && !out.empty() && out.back() == ' ') continue;
    out += space ? ' ' : c;
  }
  return out;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(FixoraCheck, EachColdCycleRestartsTheSimulatorAndEndsInAFix) {
  testkit::PortMap map;
  testkit::TempDir dir;
  Sim sim(map.Dir(), 1, {"--acquire", "0.05", "--baud", "19200", "--seed", "21"},
          dir.File("sim.err"));
  ASSERT_TRUE(sim.Started()) << sim.Banner();
  const auto r = RunCheck(dir, {"--baud", "19200", "--set", "sirf", "--ttff", "cold:3",
                                "--timeout", "20", "--report", dir.File("out"), "COM1"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  const json report = ReadJson(dir.File("out/report.json"));
  EXPECT_TRUE(report.at("passed").get<bool>());
  ASSERT_EQ(report.at("receivers").size(), 1u);
  const json& receiver = report["receivers"][0];
  EXPECT_EQ(receiver.at("name"), "COM1");
  EXPECT_EQ(receiver.at("ttff").at("start"), "cold");
  ExpectCyclesMatch(receiver, sim, "cold", 3);
  EXPECT_GT(receiver.at("health").at("lines").get<int>(), 10);
  EXPECT_EQ(receiver.at("health").at("rejected").get<int>(), 0);

  // Not a terminal: one plain line per cycle.
  EXPECT_EQ(Count(r.out, "COM1: cycle "), 3) << r.out;
  EXPECT_EQ(r.out.find("\x1b["), std::string::npos) << "no cursor movement";
  EXPECT_NE(r.out.find("COM1: PASS"), std::string::npos) << r.out;

  pugi::xml_document junit;
  ASSERT_TRUE(junit.load_file(dir.File("out/junit.xml").c_str()));
  EXPECT_EQ(junit.select_nodes("//testcase").size(), 1u);
  EXPECT_EQ(junit.select_nodes("//failure").size(), 0u);
}

TEST(FixoraCheck, WarmAndHotStartsInEachCommandSet) {
  struct Case {
    const char* set;
    const char* kind;
  } cases[] = {{"nemerix", "warm"}, {"binary", "hot"}, {"sirf", "hot"}};
  for (const Case& c : cases) {
    testkit::PortMap map;
    testkit::TempDir dir;
    Sim sim(map.Dir(), 2, {"--acquire", "0.05", "--baud", "19200", "--set", c.set},
            dir.File("sim.err"));
    ASSERT_TRUE(sim.Started()) << sim.Banner();
    const auto r = RunCheck(dir, {"--baud", "19200", "--set", c.set, "--ttff",
                                  std::string(c.kind) + ":2", "--timeout", "20", "--report",
                                  dir.File("out"), "com2"});
    ASSERT_EQ(r.status, 0) << c.set << " " << c.kind << "\n" << r.out << r.err;
    const json report = ReadJson(dir.File("out/report.json"));
    EXPECT_EQ(report["receivers"][0].at("ttff").at("start"), c.kind);
    ExpectCyclesMatch(report["receivers"][0], sim, c.kind, 2);
  }
}

TEST(FixoraCheck, EveryStartKindOfTheUbxMtkAndCasicSets) {
  struct Case {
    const char* set;
    std::vector<std::string> kinds;
  } cases[] = {
      {"ubx", {"cold", "warm", "hot"}},
      {"mtk", {"cold", "warm", "hot", "full-cold"}},
      {"casic", {"cold", "warm", "hot", "full-cold"}},
  };
  for (const Case& c : cases) {
    testkit::PortMap map;
    testkit::TempDir dir;
    Sim sim(map.Dir(), 3, {"--acquire", "0.05", "--baud", "19200", "--set", c.set},
            dir.File("sim.err"));
    ASSERT_TRUE(sim.Started()) << sim.Banner();
    for (const std::string& kind : c.kinds) {
      SCOPED_TRACE(std::string(c.set) + " " + kind);
      const auto r = RunCheck(dir, {"--baud", "19200", "--set", c.set, "--ttff", kind + ":1",
                                    "--timeout", "20", "--report", dir.File("out-" + kind),
                                    "COM3"});
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      const json receiver = ReadJson(dir.File("out-" + kind + "/report.json"))["receivers"][0];
      EXPECT_EQ(receiver.at("ttff").at("start"), kind);
      EXPECT_EQ(receiver.at("commandSet"), c.set);
    }
    // The simulator's notes, once per start: a full cold start is a cold
    // one that also forgets the settings, and power-on is a cold start too.
    // The simulator writes each note once the fix has gone out: wait for it.
    auto notes = [&sim](const char* kind, std::size_t atLeast) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (sim.FixTimes(kind).size() < atLeast && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return sim.FixTimes(kind).size();
    };
    const std::size_t fullCold = c.kinds.size() > 3 ? 1 : 0;
    EXPECT_EQ(notes("warm", 1), 1u) << c.set;
    EXPECT_EQ(notes("hot", 1), 1u) << c.set;
    const std::size_t colds = notes("cold", 1 + fullCold);
    EXPECT_GE(colds, 1 + fullCold) << c.set;
    EXPECT_LE(colds, 2 + fullCold) << c.set;
  }
}

TEST(FixoraCheck, ACycleWithoutFixTimesOutAndFailsItsCriterion) {
  testkit::PortMap map;
  testkit::TempDir dir;
  // A cold start takes 26 s at least: longer than the cycle waits.
  Sim sim(map.Dir(), 1, {"--acquire", "1", "--baud", "19200"}, dir.File("sim.err"));
  ASSERT_TRUE(sim.Started()) << sim.Banner();
  const auto r = RunCheck(dir, {"--baud", "19200", "--ttff", "cold:1", "--timeout", "2",
                                "--max-ttff-p95", "60", "--report", dir.File("out"), "COM1"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("COM1: cycle 1/1: no 3D fix within 2 s"), std::string::npos) << r.out;

  const json cycle = ReadJson(dir.File("out/report.json"))["receivers"][0]["ttff"]["cycles"][0];
  EXPECT_FALSE(cycle.at("fixed").get<bool>());
  EXPECT_TRUE(cycle.at("seconds").is_null());
  EXPECT_NEAR(cycle.at("waited").get<double>(), 2.0, 0.5);
  pugi::xml_document junit;
  ASSERT_TRUE(junit.load_file(dir.File("out/junit.xml").c_str()));
  EXPECT_TRUE(junit.select_node("//testcase[@name='max-ttff-p95']/failure"));
}

TEST(FixoraCheck, AResetTheReceiverIgnoresFailsEveryReport) {
  testkit::PortMap map;
  testkit::TempDir dir;
  // A receiver of another command set: it fixes at once and keeps its fix
  // through resets it does not understand.
  Sim sim(map.Dir(), 1, {"--set", "nemerix", "--acquire", "0", "--baud", "19200"},
          dir.File("sim.err"));
  ASSERT_TRUE(sim.Started()) << sim.Banner();
  const auto r = RunCheck(dir, {"--baud", "19200", "--set", "sirf", "--ttff", "cold:2",
                                "--timeout", "20", "--report", dir.File("out"), "COM1"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("COM1: cycle 1/2: reset ignored"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("COM1: FAIL"), std::string::npos) << r.out;
  EXPECT_NE(Unwrapped(r.out).find("FAIL reset-effect: reset ignored in 2 of 2 cycles"),
            std::string::npos)
      << r.out;

  const json receiver = ReadJson(dir.File("out/report.json"))["receivers"][0];
  EXPECT_FALSE(receiver.at("passed").get<bool>());
  for (const json& cycle : receiver.at("ttff").at("cycles")) {
    EXPECT_FALSE(cycle.at("fixed").get<bool>());
    EXPECT_TRUE(cycle.at("resetIgnored").get<bool>());
  }
  EXPECT_EQ(receiver.at("criteria").at(0).at("name"), "reset-effect");
  pugi::xml_document junit;
  ASSERT_TRUE(junit.load_file(dir.File("out/junit.xml").c_str()));
  EXPECT_TRUE(junit.select_node("//testcase[@name='reset-effect']/failure"));
  EXPECT_NE(testkit::ReadFile(dir.File("out/report.html")).find("2 reset ignored"),
            std::string::npos);
}

TEST(FixoraCheck, NoFixOrNoEpochFailsWithoutCriteriaWithTheWindowsAdvice) {
  testkit::PortMap map;
  testkit::TempDir dir;
  Sim sim(map.Dir(), 1, {"--acquire", "0.05", "--baud", "19200"}, dir.File("sim.err"));
  ASSERT_TRUE(sim.Started()) << sim.Banner();
  // Sentences the simulator wrote before the port was opened at the wrong
  // rate may still wait in the pty: a first short run takes them.
  RunCheck(dir, {"--baud", "4800", "--ttff", "cold:0", "--duration", "1", "COM1"});
  struct Case {
    std::vector<std::string> args;
    const char* fault;
  } cases[] = {
      {{"--ttff", "cold:2", "--timeout", "3"}, "FAIL ttff-fix: no fix in any of 2 cycles"},
      {{"--ttff", "cold:0", "--duration", "3"}, "FAIL static-fix: no epoch in the static session"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--baud", "4800", "--report", dir.File("out")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("COM1");
    const auto r = RunCheck(dir, args);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("COM1: FAIL"), std::string::npos) << r.out;
    EXPECT_NE(Unwrapped(r.out).find(c.fault), std::string::npos) << r.out;
    EXPECT_NE(Unwrapped(r.out).find("only noise. Try another baud rate."), std::string::npos)
        << r.out;
    const json receiver = ReadJson(dir.File("out/report.json"))["receivers"][0];
    EXPECT_FALSE(receiver.at("passed").get<bool>());
  }
}

TEST(FixoraCheck, FourReceiversAtOnceOneFailsItsCep) {
  testkit::PortMap map;
  testkit::TempDir dir;
  std::vector<std::unique_ptr<Sim>> sims;
  for (int com = 1; com <= 4; ++com) {
    const std::string noise = com == 3 ? "20" : "1";  // COM3 scatters too far
    sims.push_back(std::make_unique<Sim>(
        map.Dir(), com,
        std::vector<std::string>{"--acquire", "0.05", "--baud", "19200", "--gnss", "gps",
                                 "--seed", std::to_string(com), "--rate", "5", "--static",
                                 "47.3769,8.5417,408", "--noise", noise},
        dir.File("sim" + std::to_string(com) + ".err")));
    ASSERT_TRUE(sims.back()->Started()) << sims.back()->Banner();
  }
  const auto r = RunCheck(dir, {"--baud", "19200", "--ttff", "cold:1", "--timeout", "20",
                                "--duration", "5", "--reference", "47.3769,8.5417,408",
                                "--max-cep95", "15", "--min-availability", "90", "--report",
                                dir.File("out"), "COM1", "COM2", "COM3", "COM4"});
  ASSERT_EQ(r.status, 1) << r.out << r.err;

  pugi::xml_document junit;
  ASSERT_TRUE(junit.load_file(dir.File("out/junit.xml").c_str()));
  const auto failures = junit.select_nodes("//failure");
  ASSERT_EQ(failures.size(), 1u) << r.out;
  const pugi::xml_node failed = failures.first().node().parent();
  EXPECT_STREQ(failed.attribute("name").value(), "max-cep95");
  EXPECT_STREQ(failed.parent().attribute("name").value(), "COM3");
  EXPECT_EQ(junit.select_nodes("//testcase").size(), 8u) << "two criteria per receiver";

  const json report = ReadJson(dir.File("out/report.json"));
  ASSERT_EQ(report.at("receivers").size(), 4u);
  for (const json& receiver : report["receivers"]) {
    const json& s = receiver.at("statistics");
    EXPECT_GE(s.at("epochs").get<int>(), 10) << receiver.at("name");
    EXPECT_EQ(s.at("position").at("against"), "reference");
    const double cep95 = s.at("position").at("cep95").get<double>();
    if (receiver.at("name") == "COM3") EXPECT_GT(cep95, 15.0);
    else EXPECT_LT(cep95, 6.0) << receiver.at("name");
    ExpectCyclesMatch(receiver, *sims[receiver.at("name") == "COM1"   ? 0
                                       : receiver.at("name") == "COM2" ? 1
                                       : receiver.at("name") == "COM3" ? 2
                                                                       : 3],
                      "cold", 1);
  }

  const std::string html = testkit::ReadFile(dir.File("out/report.html"));
  EXPECT_EQ(Count(html, "<svg"), 12) << "TTFF, scatter and C/N0 per receiver";
  EXPECT_EQ(Count(html, "</svg>"), 12);
  for (const char* fetch : {"src=", "href=\"http", "<link", "url("})
    EXPECT_EQ(html.find(fetch), std::string::npos) << fetch << ": the page must be self-contained";
}

TEST(FixoraCheck, OnATerminalEachReceiverHasOneLineRedrawnInPlace) {
  testkit::PortMap map;
  testkit::TempDir dir;
  Sim first(map.Dir(), 1, {"--acquire", "0.05", "--baud", "19200"}, dir.File("sim1.err"));
  Sim second(map.Dir(), 2, {"--acquire", "0.05", "--baud", "19200"}, dir.File("sim2.err"));
  ASSERT_TRUE(first.Started() && second.Started());
  testkit::PtyPair terminal;
  std::string shown;
  std::thread reader([&] { shown = terminal.Receive(60000, 3000); });
  const auto r = RunCheck(dir, {"--baud", "19200", "--ttff", "hot:2", "COM1", "COM2"}, 120,
                          terminal.SlavePath());
  reader.join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(shown.find("\x1b[2A"), std::string::npos) << "back up over the two lines";
  EXPECT_NE(shown.find("COM1: cycle "), std::string::npos) << shown;
  EXPECT_NE(shown.find("COM2: cycle "), std::string::npos) << shown;
  EXPECT_NE(shown.find("\x1b[2KCOM2: cycle 2/2: fix after "), std::string::npos)
      << "what happened stays above the progress lines";
}

// The screen a terminal shows after text that uses what fixora-check's
// display sends: CR, LF (as CR LF, a terminal's default), erase line
// (ESC[2K), cursor up (ESC[nA) and erase below (ESC[J). One byte a column.
std::vector<std::string> Screen(const std::string& text) {
  std::vector<std::string> rows(1);
  std::size_t row = 0, col = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      col = 0;
    } else if (c == '\n') {
      col = 0;
      if (++row == rows.size()) rows.emplace_back();
    } else if (c == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t end = i + 2, n = 0;
      for (; end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])); ++end)
        n = n * 10 + static_cast<std::size_t>(text[end] - '0');
      if (end == text.size()) break;
      if (text[end] == 'A') row -= std::min(row, n);
      if (text[end] == 'K') rows[row].clear();
      if (text[end] == 'J') {
        rows[row].resize(std::min(col, rows[row].size()));
        rows.resize(row + 1);
      }
      i = end;
    } else {
      if (rows[row].size() <= col) rows[row].resize(col + 1, ' ');
      rows[row][col++] = c;
    }
  }
  return rows;
}

// What happened stands once: when every receiver is done the progress
// lines go, rather than repeating "done" or "failed: interrupted" below.
TEST(FixoraCheck, OnATerminalEachOutcomeIsShownOnce) {
  testkit::PortMap map;
  testkit::TempDir dir;
  Sim quick(map.Dir(), 1, {"--acquire", "0.05", "--baud", "19200"}, dir.File("sim1.err"));
  // A cold start of 26 s at least: still waiting when Ctrl-C comes.
  Sim slow(map.Dir(), 2, {"--acquire", "1", "--baud", "19200"}, dir.File("sim2.err"));
  ASSERT_TRUE(quick.Started() && slow.Started());
  testkit::PtyPair terminal;
  const pid_t pid = testkit::Spawn(FIXORA_CHECK_PATH,
                                   {"--baud", "19200", "--ttff", "cold:1", "--timeout", "100",
                                    "COM1", "COM2"},
                                   nullptr, terminal.SlavePath(), dir.File("check.err"));
  ASSERT_GT(pid, 0);
  std::string shown;
  const auto readSome = [&] {
    char buffer[4096];
    if (!testkit::WaitReadable(terminal.Master(), 200)) return false;
    const ssize_t n = read(terminal.Master(), buffer, sizeof buffer);
    if (n > 0) shown.append(buffer, static_cast<std::size_t>(n));
    return n > 0;
  };
  for (int i = 0; i < 3000 && shown.find("COM1: done") == std::string::npos; ++i) readSome();
  ASSERT_NE(shown.find("COM1: done"), std::string::npos) << shown;
  kill(pid, SIGINT);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) readSome();
  while (readSome()) {
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << shown;
  std::string screen;
  for (const std::string& row : Screen(shown)) screen += row + "\n";
  EXPECT_EQ(Count(screen, "COM1: done"), 1) << screen;
  EXPECT_EQ(Count(screen, "COM2: failed: interrupted"), 1) << screen;
  EXPECT_NE(screen.find("COM1: PASS\n  TTFF (cold, 1 cycle, 0 without fix): min "),
            std::string::npos)
      << screen;
}

TEST(FixoraCheck, UsageErrorsAndPortsThatCannotBeOpened) {
  testkit::PortMap map;
  testkit::TempDir dir;
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, "no PORT given"},
      {{"--ttff", "lukewarm", "COM1"}, "bad value for --ttff"},
      {{"--baud", "14400", "COM1"}, "bad value for --baud"},
      {{"--max-cep95", "5", "COM1"}, "--duration"},
      {{"--ttff", "cold:0", "COM1"}, "nothing to measure"},
      {{"--ttff-accuracy", "10", "COM1"}, "--ttff-accuracy needs --reference"},
      {{dir.File("absent")}, "No such file or directory"},
      {{dir.Path()}, "not a serial device"},
      {{"COM200"}, "cannot open COM200"},
  };
  for (const Case& c : cases) {
    const auto r = RunCheck(dir, c.args, 20);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  const auto help = RunCheck(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("above mean sea level"), std::string::npos) << "which height --reference is";
  for (const char* option : {"--ttff", "--fix", "--duration", "--reference", "--ttff-accuracy", "--max-ttff-p95",
                             "--min-availability", "--max-cep95", "--min-cn0", "--report"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

}  // namespace
