// fixora-check records what its receivers send and plays recordings back as
// receivers: a run recorded from a simulated receiver gives, played back at
// any speed, the start cycles and statistics the recorded run gave, and its
// bytes pass through unchanged.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "Programs.h"
#include "TestKit.h"
#include "source/Recording.h"

namespace {

using checktest::RunCheck;
using checktest::Sim;
using nlohmann::json;

json ReadJson(const std::string& path) { return json::parse(testkit::ReadFile(path)); }

// What a receiver's report measured, without the names of its source.
json Measured(const json& report) {
  json receiver = report.at("receivers").at(0);
  return {{"ttff", receiver.at("ttff")}, {"statistics", receiver.at("statistics")},
          {"health", receiver.at("health")}};
}

// Records a live run from the simulated receiver on COM4, then plays the recording back twice and
// compares what was measured. The fixed seed keeps the simulated run the same each time. The plan
// asks for two cold SiRF cycles and then a 3 s static session.
TEST(FixoraCheckRecording, APlaybackAtAnySpeedGivesTheRecordedRunsResults) {
  testkit::PortMap map;
  testkit::TempDir dir;
  Sim sim(map.Dir(), 4, {"--acquire", "0.05", "--baud", "19200", "--seed", "5"},
          dir.File("sim.err"));
  ASSERT_TRUE(sim.Started()) << sim.Banner();
  const std::vector<std::string> plan = {"--baud", "19200", "--set", "sirf", "--ttff", "cold:2",
                                         "--timeout", "20", "--duration", "3"};
  // Appends one run's own arguments to the shared plan. All three runs then measure the same way
  // and differ only in their source, recording and report directory.
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = plan;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  // The recorder names its files after the port as typed. Here that gives rec/COM4.raw for the
  // bytes and rec/COM4.times for the events.
  const auto live = RunCheck(dir, with({"--record", dir.File("rec"), "--report", dir.File("live"),
                                        "COM4"}));
  ASSERT_EQ(live.status, 0) << live.out << live.err;
  const std::string raw = dir.File("rec/COM4.raw");
  const std::string times = testkit::ReadFile(dir.File("rec/COM4.times"));
  // Each event line has a leading field before " reset cold". Playback needs these reset lines to
  // place the start cycles; a raw file without them fails, as the third test shows.
  EXPECT_NE(times.find(" reset cold\n"), std::string::npos) << times.substr(0, 400);
  EXPECT_NE(times.find(" end\n"), std::string::npos);

  // As fast as it can be read, recorded again on the way: the same bytes.
  const auto fast = RunCheck(dir, with({"--record", dir.File("again"), "--report",
                                        dir.File("max"), "file://" + raw + "?speed=max"}));
  ASSERT_EQ(fast.status, 0) << fast.out << fast.err;
  // The playback's own recording is named by RecordingNameFor from the whole source string, query
  // included. Its bytes equal the raw file's, so playback passes the bytes through unchanged.
  const std::string again =
      dir.File("again/" + source::RecordingNameFor("file://" + raw + "?speed=max"));
  EXPECT_EQ(testkit::ReadFile(again), testkit::ReadFile(raw));
  const json liveReport = ReadJson(dir.File("live/report.json"));
  const json maxReport = ReadJson(dir.File("max/report.json"));
  // Requiring at least one epoch keeps the comparison below from passing on two empty sessions.
  EXPECT_GT(Measured(liveReport).at("statistics").at("epochs").get<int>(), 0);
  EXPECT_EQ(Measured(maxReport), Measured(liveReport)) << Measured(maxReport).dump(1);
  EXPECT_EQ(maxReport["receivers"][0].at("device"), raw);
  // This line shows the second of the two cycles found its fix during playback, not only in the
  // live run.
  EXPECT_NE(fast.out.find("cycle 2/2: fix after"), std::string::npos) << fast.out;

  // At five times the pace: the same again.
  const auto quick = RunCheck(dir, with({"--report", dir.File("x5"), "file://" + raw + "?speed=5"}));
  ASSERT_EQ(quick.status, 0) << quick.out << quick.err;
  // Played at speed=5, the results are still those of the live run, so the measurement does not
  // depend on playback speed.
  EXPECT_EQ(Measured(ReadJson(dir.File("x5/report.json"))), Measured(liveReport));
}

TEST(FixoraCheckRecording, AtTheRecordedPaceACycleAndAStaticSessionMeasureTheSame) {
  testkit::PortMap map;
  testkit::TempDir dir;
  Sim sim(map.Dir(), 5, {"--baud", "19200", "--acquire", "0.05"}, dir.File("sim.err"));
  ASSERT_TRUE(sim.Started()) << sim.Banner();
  const std::vector<std::string> plan = {"--baud", "19200", "--ttff", "cold:1", "--timeout", "20",
                                         "--duration", "2"};
  auto args = plan;
  args.insert(args.end(), {"--record", dir.File("rec"), "--report", dir.File("live"), "com5"});
  const auto live = RunCheck(dir, args);
  ASSERT_EQ(live.status, 0) << live.out << live.err;
  args = plan;
  args.insert(args.end(), {"--report", dir.File("x1"), "file://" + dir.File("rec/com5.raw")});
  const auto played = RunCheck(dir, args);
  ASSERT_EQ(played.status, 0) << played.out << played.err;
  const json measured = Measured(ReadJson(dir.File("live/report.json")));
  EXPECT_GT(measured.at("statistics").at("epochs").get<int>(), 0) << measured.dump(1);
  EXPECT_EQ(Measured(ReadJson(dir.File("x1/report.json"))), measured);
}

TEST(FixoraCheckRecording, WhatARecordingCannotGiveIsAFailureWithItsReason) {
  testkit::TempDir dir;
  const std::string raw = dir.File("plain.nmea");
  {
    std::string text;
    for (int s = 0; s < 5; ++s)
      text += testkit::Sentence("GPGGA,12000" + std::to_string(s) +
                                ".00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    FILE* f = std::fopen(raw.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  // No times file, so no resets: start cycles cannot be played back.
  auto r = RunCheck(dir, {"--ttff", "cold:1", "file://" + raw + "?speed=max"});
  // Status 1 is a run that went ahead and failed. Its reason appears on standard output.
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("the recording holds no reset at this point"), std::string::npos) << r.out;
  // A static session longer than the recording: no verdict from missing time.
  r = RunCheck(dir, {"--ttff", "cold:0", "--duration", "600", "file://" + raw + "?speed=max"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("the recording ends before the test does"), std::string::npos) << r.out;
  // Names that cannot be read are refused before anything runs.
  r = RunCheck(dir, {"--duration", "1", "--ttff", "cold:0", "file://" + dir.File("none.raw")});
  // Status 2 is a refusal before measuring. The system's error text for the missing file reaches
  // standard error.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
  // An unknown speed word is refused in the same way. The accepted forms seen here are "max" and a
  // number.
  r = RunCheck(dir, {"--duration", "1", "--ttff", "cold:0", "file://" + raw + "?speed=fast"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("the speed must be"), std::string::npos) << r.err;
}

TEST(FixoraCheckRecording, ARecordingThatCannotBeWrittenStopsButTheTestGoesOn) {
  testkit::TempDir dir;
  const std::string raw = dir.File("plain.nmea");
  {
    std::string text;
    for (int s = 0; s < 10; ++s)
      text += testkit::Sentence("GPGGA,12000" + std::to_string(s) +
                                ".00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    FILE* f = std::fopen(raw.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  // The recording's file leads to a device that is always full.
  ASSERT_EQ(mkdir(dir.File("rec").c_str(), 0777), 0);
  const std::string name = source::RecordingNameFor("file://" + raw + "?speed=max");
  // Every write to /dev/full fails with ENOSPC, so the recorder's first write fails.
  ASSERT_EQ(symlink("/dev/full", dir.File("rec/" + name).c_str()), 0);
  const auto r = RunCheck(dir, {"--baud", "4800", "--ttff", "cold:0", "--duration", "1", "--record",
                                dir.File("rec"), "file://" + raw + "?speed=max"});
  // The recording stops with the system's reason, yet the test still runs to ": done". The exit
  // status is left unchecked.
  EXPECT_NE(r.out.find("recording stopped: cannot write"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("No space left on device"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(": done"), std::string::npos) << r.out;
}

}  // namespace
