// Runs the built fixora-replay on a small capture and reads its JSON.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <set>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TestKit.h"
#include "source/Recording.h"

namespace {

const std::string kCapture = std::string(FIXORA_TEST_DATA) + "/replay-epoch.nmea";

struct Outcome {
  std::string out;
  int exitCode = -1;
};

Outcome Replay(const std::string& arguments) {
  const std::string command = std::string("'") + FIXORA_REPLAY_PATH + "' " + arguments;
  Outcome run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) run.out.append(buf, n);
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::vector<std::string> Objects(const std::string& out) {
  std::vector<std::string> objects;
  for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
    objects.push_back(out.substr(at, end - at));
  return objects;
}

// The text of one member's value: a string with its quotes, an array or a
// flat object with its brackets, or a number.
std::string Value(const std::string& json, const std::string& name) {
  const std::string key = "\"" + name + "\":";
  const std::size_t at = json.find(key);
  if (at == std::string::npos) return "<missing " + name + ">";
  const std::size_t begin = at + key.size();
  std::size_t end = begin;
  if (json[begin] == '"') {
    for (end = begin + 1; json[end] != '"'; ++end) end += json[end] == '\\';
    ++end;
  } else if (json[begin] == '[' || json[begin] == '{') {
    end = json.find(json[begin] == '[' ? ']' : '}', begin) + 1;
  } else {
    end = json.find_first_of(",}", begin);
  }
  return json.substr(begin, end - begin);
}

// bytes in a file of the test's temporary folder; returns its path.
std::string WriteCapture(const std::string& name, const std::string& bytes) {
  const std::string path = ::testing::TempDir() + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr) << path;
  if (f == nullptr) return path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

TEST(Replay, RecordAfterTheLastByte) {
  const Outcome run = Replay("'" + kCapture + "'");
  ASSERT_EQ(run.exitCode, 0);
  const auto objects = Objects(run.out);
  ASSERT_EQ(objects.size(), 1u) << run.out;
  const std::string& json = objects[0];
  EXPECT_EQ(json.rfind("{\"line\":null,\"lines\":10,", 0), 0u) << json;
  EXPECT_EQ(Value(json, "decoded"), "{\"GGA\":1,\"GSA\":1,\"GSV\":3,\"RMC\":1}");
  EXPECT_EQ(Value(json, "rejected"), "1");

  const std::pair<const char*, const char*> expected[] = {
      {"lineActive", "1"},  // "$GPGGA,0307" has no line feed yet
      {"lineLength", "11"},
      {"ggaSeen", "1"}, {"gsaSeen", "1"}, {"gsvSeen", "1"}, {"rmcSeen", "1"},
      {"selectedPort", "0"}, {"localHour", "0"},
      {"year", "14"}, {"month", "12"}, {"day", "31"},
      {"utcHour", "3"}, {"utcMinute", "7"}, {"utcSecond", "19"},  // not the rejected 20
      {"rmcValid", "1"}, {"fixType", "\"3\""},
      {"latRaw", "-3747.0873"}, {"lonRaw", "17518.8938"},
      {"latDeg", "-37.784788"}, {"lonDeg", "175.314896"},
      {"altitude", "59.9"}, {"geoidSep", "23.7"},  // the GN sentence is not decoded
      {"pdop", "1.8"}, {"hdop", "1.1"}, {"vdop", "1.5"},
      {"speedKmh", "18.52"}, {"course", "181.39"}, {"magVariation", "5.5"},
      {"usedPrn", "[17,28,6,1,30,20,26,13,0,0,0,0]"}, {"usedCount", "8"},
      {"satsInView", "12"}, {"satsUsed", "8"},
      {"prn", "[17,28,6,1,30,20,26,13,11,8,2,3]"},
      {"elevation", "[72,59,35,29,23,17,9,7,12,38,35,14]"},
      {"azimuth", "[207,95,347,132,11,69,293,304,132,8,348,91]"},
      {"snr", "[32,31,25,23,29,20,23,10,4,0,0,0]"},
      {"satStatus", "[3,3,3,3,3,3,3,3,1,0,0,0]"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(Value(json, name), value) << name;
  EXPECT_DOUBLE_EQ(std::strtod(Value(json, "magCourse").c_str(), nullptr), 181.39 - 5.5);
  for (const char* scratch : {"commaCount", "scanPos", "loopIndex", "commaPos", "lineBuf"})
    EXPECT_EQ(json.find(scratch), std::string::npos) << scratch;
}

TEST(Replay, LinkHealthBesideTheRecord) {
  const Outcome run = Replay("--chunk 7 '" + kCapture + "'");
  ASSERT_EQ(run.exitCode, 0);
  const nlohmann::json health = nlohmann::json::parse(run.out)["health"];
  EXPECT_EQ(health["lines"], 10);
  EXPECT_EQ(health["rejected"], 1);  // the second RMC
  EXPECT_EQ(health["noChecksum"], 0);
  EXPECT_EQ(health["noiseBytes"], 33);  // "noise before the first sentence" and its CR LF
  EXPECT_EQ(health["tooLong"], 0);
  EXPECT_EQ(health["epochs"], 2);  // 03:07:19 and 03:07:20 (from GN GGA)
  EXPECT_EQ(health["epochsMissed"], 0);
  EXPECT_EQ(health["epochRateHz"], 1.0);
  EXPECT_TRUE(health["loadPercent"].is_null());  // no clock, no baud
  ASSERT_EQ(health["kinds"].size(), 7u);
  EXPECT_EQ(health["kinds"][2]["name"], "GPGSV");
  EXPECT_EQ(health["kinds"][2]["count"], 3);
  EXPECT_EQ(health["kinds"][2]["rateHz"], 1.5);  // three a second over the two seconds
  EXPECT_EQ(health["kinds"][3]["rejected"], 1);
}

TEST(Replay, EachLineWithEscapesAndTheSameEndWhateverTheChunks) {
  const Outcome each = Replay("--each --chunk 3 < '" + kCapture + "'");
  ASSERT_EQ(each.exitCode, 0);
  const auto objects = Objects(each.out);
  ASSERT_EQ(objects.size(), 10u) << each.out;
  EXPECT_EQ(Value(objects[0], "line"),
            "\"$GPGGA,030719.000,3747.0873,S,17518.8938,E,1,08,1.1,59.9,M,23.7,M,,0000*7D\"");
  EXPECT_EQ(Value(objects[0], "lines"), "1");
  EXPECT_EQ(Value(objects[0], "ggaSeen"), "1");
  EXPECT_EQ(Value(objects[0], "gsaSeen"), "0");
  EXPECT_EQ(Value(objects[6], "rejected"), "1");
  EXPECT_EQ(Value(objects[9], "line"),
            R"("$PSRFTXT,\"quoted\" \\ tab\u0009 latin\u00e9 ctl\u0001*B2")");
  EXPECT_EQ(Value(objects[9], "lineActive"), "0");

  // The last object of --each is the final record once the unfinished line
  // is left aside; reading in 1-byte ticks from the file gives the same.
  const Outcome whole = Replay("--chunk 1 '" + kCapture + "'");
  std::string last = objects[9];
  last.replace(last.find("\"lineActive\":0"), 14, "\"lineActive\":1");
  last.replace(last.find("\"lineLength\":0"), 14, "\"lineLength\":11");
  last.replace(0, last.find(",\"lines\""), "{\"line\":null");
  // Bytes read so far: the last line's object went out before the
  // unfinished line had all been read.
  const auto anyBytes = [](std::string json) {
    const std::size_t at = json.find("\"bytes\":");
    return at == std::string::npos ? json : json.replace(at, json.find(',', at) - at, "\"bytes\":N");
  };
  EXPECT_EQ(anyBytes(whole.out), anyBytes(last + "\n"));
}

// With --each, "health" comes with the lines that start an epoch (counting
// that line) and with the last object (counting the whole input, noise
// after the last line too); every other object leaves it out.
TEST(Replay, EachWritesHealthAtEpochStartsAndAtTheEnd) {
  std::string wrong = testkit::Sentence("GPGGA,120001.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
  wrong[wrong.size() - 3] = wrong[wrong.size() - 3] == '0' ? '1' : '0';
  const std::string capture =
      testkit::Sentence("GPGGA,120000.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,") +  // epoch 1
      testkit::Sentence("GPGSV,1,1,01,01,40,100,40") +
      testkit::Sentence("GPRMC,120000.00,A,4807.038,N,01131.000,E,0.0,0.0,150626,,") +  // same time
      wrong +                                                                 // starts nothing
      testkit::Sentence("GPRMC,120001.00,A,4807.038,N,01131.000,E,0.0,0.0,150626,,") +  // epoch 2
      testkit::Sentence("GPGLL,4807.038,N,01131.000,E,120002.00,A") +  // a time, but not a fix sentence
      testkit::Sentence("GNGGA,120002.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,") +  // epoch 3
      testkit::Sentence("GPGSA,A,3,01,02,03,04,,,,,,,,,1.8,1.1,1.5") + "noise\r\n$GPGGA,1200";
  const std::string path = WriteCapture("fixora-replay-each-health.nmea", capture);
  const Outcome whole = Replay("'" + path + "'");
  const std::map<std::size_t, int> epochAt = {{0, 1}, {4, 2}, {6, 3}};  // object -> epochs so far
  for (const char* chunk : {"4096", "1", "5"}) {
    SCOPED_TRACE(std::string("--chunk ") + chunk);
    const Outcome each = Replay(std::string("--each --chunk ") + chunk + " '" + path + "'");
    ASSERT_EQ(each.exitCode, 0);
    const auto objects = Objects(each.out);
    ASSERT_EQ(objects.size(), 8u) << each.out;
    for (std::size_t i = 0; i + 1 < objects.size(); ++i) {
      SCOPED_TRACE(i);
      const nlohmann::json object = nlohmann::json::parse(objects[i]);
      const auto epoch = epochAt.find(i);
      ASSERT_EQ(object.contains("health"), epoch != epochAt.end()) << objects[i];
      if (epoch == epochAt.end()) continue;
      EXPECT_EQ(object["health"]["lines"], object["lines"]);
      EXPECT_EQ(object["health"]["epochs"], epoch->second);
      EXPECT_EQ(object["health"]["rejected"], i < 3 ? 0 : 1);
      EXPECT_EQ(object["health"]["noiseBytes"], 0);
    }
    const nlohmann::json last = nlohmann::json::parse(objects.back());
    ASSERT_TRUE(last.contains("health")) << objects.back();
    EXPECT_EQ(last["health"], nlohmann::json::parse(whole.out)["health"]);
    EXPECT_EQ(last["health"]["noiseBytes"], 7);  // "noise" and its CR LF
    EXPECT_EQ(last["health"]["bytes"], capture.size());
  }
  std::remove(path.c_str());
}

TEST(Replay, UnreadableFileAndBadOptions) {
  const Outcome missing = Replay("/nonexistent/capture.nmea 2>&1");
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_EQ(missing.out,
            "fixora-replay: cannot read /nonexistent/capture.nmea: No such file or directory\n");
  const Outcome directory = Replay("'" + std::string(FIXORA_TEST_DATA) + "' 2>&1");
  EXPECT_EQ(directory.exitCode, 2);
  EXPECT_NE(directory.out.find("Is a directory"), std::string::npos) << directory.out;
  const std::pair<const char*, const char*> bad[] = {
      {"--chunk 0", "bad value for --chunk: 0"}, {"--chunk x", "bad value for --chunk: x"},
      {"--bogus", "unknown option --bogus"}, {"a b", "unexpected argument b"}};
  for (const auto& [args, message] : bad) {
    const Outcome run = Replay(std::string(args) + " 2>&1 </dev/null");
    EXPECT_EQ(run.exitCode, 2) << args;
    EXPECT_EQ(run.out, std::string("fixora-replay: ") + message + " (see fixora-replay --help)\n");
  }
}

TEST(Replay, AnyByteStreamIsAccepted) {
  std::string noise;
  uint32_t x = 12345;
  for (int i = 0; i < 200000; ++i) {
    x = x * 1103515245 + 12345;
    noise += static_cast<char>(x >> 24);
  }
  noise += "\n$GPGSV,1,1,01,07,10,100,40*\n$\n";
  const std::string path = WriteCapture("fixora-replay-noise.bin", noise);
  const Outcome run = Replay("'" + path + "'");
  std::remove(path.c_str());
  ASSERT_EQ(run.exitCode, 0);
  ASSERT_EQ(Objects(run.out).size(), 1u);
  EXPECT_EQ(Value(run.out, "satsInView"), "1");  // the sentence after the noise
}

using testkit::Sentence;

TEST(Replay, ReadoutsAsTheLabelsShowThem) {
  const std::string capture = Sentence("GPGGA,231005.000,2447.1234,N,12100.0000,E,1,05,1.1,9.9,M,,M,,") +
                              Sentence("GPGSA,A,3,01,02,03,04,05,,,,,,,,1.8,1.1,1.5") +
                              Sentence("GPGSV,1,1,01,01,40,100,40") +
                              Sentence("GPRMC,231005.000,A,2447.1234,N,12100.0000,E,10.0,0.0,311206,,");
  const std::string path = WriteCapture("fixora-replay-readouts.nmea", capture);

  // When the fourth kind arrives, the labels still hold what the last tick
  // left: the start-up texts. They change at the end of the tick.
  const Outcome each = Replay("--each '" + path + "'");
  const Outcome utc = Replay("'" + path + "'");
  const Outcome local = Replay("--local-time '" + path + "'");
  std::remove(path.c_str());
  const auto objects = Objects(each.out);
  ASSERT_EQ(objects.size(), 4u) << each.out;
  EXPECT_EQ(Value(objects[3], "readouts"),
            R"({"date":"2004/00/00","time":"00:00:00","status":"No Fix","speed":"0000",)"
            R"("lat":"00000000","lon":"00000000"})");
  EXPECT_EQ(Value(utc.out, "readouts"),
            R"({"date":"2006/12/31","time":"23:10:5","status":"3D","speed":"18.5",)"
            R"("lat":"24:47 '7.4\"","lon":"121:0 '0.0\""})");
  EXPECT_EQ(Value(local.out, "readouts"),
            R"({"date":"2007/1/1","time":"7:10:5","status":"3D","speed":"18.5",)"
            R"("lat":"24:47 '7.4\"","lon":"121:0 '0.0\""})");
}

// A receiver whose sentences the record cannot show alone (GN talkers): the
// readouts come from the GNSS view, as on the View page, tick after tick.
TEST(Replay, ReadoutsOfAMultiGnssReceiverFollowTheViewPage) {
  const Outcome run = Replay("'" + std::string(FIXORA_CORPUS_DIR) + "/ublox-neo-m9n-nmea.log'");
  ASSERT_EQ(run.exitCode, 0);
  const auto json = nlohmann::json::parse(run.out);
  ASSERT_EQ(json["record"]["rmcSeen"], 0);
  const auto& readouts = json["readouts"];
  EXPECT_EQ(readouts["status"], "3D");
  EXPECT_EQ(readouts["lat"], "38:6 '37.8\"");
  EXPECT_EQ(readouts["lon"], "-122:-37 '-36.9\"");
  EXPECT_NE(readouts["speed"], "0000");
  // Date and time are the fix's, in the record's formats.
  const std::string iso = json["gnss"]["fix"]["time"];
  ASSERT_EQ(iso.size(), 24u) << iso;
  const auto number = [&](std::size_t at) { return std::to_string(std::stoi(iso.substr(at, 2))); };
  EXPECT_EQ(readouts["date"], iso.substr(0, 4) + "/" + number(5) + "/" + number(8));
  EXPECT_EQ(readouts["time"], number(11) + ":" + number(14) + ":" + number(17));

  // One byte per tick: each line's object shows what the ticks before it left.
  const std::string path = WriteCapture(
      "fixora-replay-gn.nmea", Sentence("GNGGA,081429.00,4404.13902,N,12118.85371,W,1,08,1.0,1139.6,M,-21.3,M,,") +
                                   Sentence("GNRMC,081430.00,A,4404.13902,N,12118.85371,W,12.3,,260514,,,A") +
                                   Sentence("GNRMC,081431.00,A,4404.13902,N,12118.85371,W,12.3,,260514,,,A"));
  const Outcome each = Replay("--each --chunk 1 '" + path + "'");
  std::remove(path.c_str());
  const auto objects = Objects(each.out);
  ASSERT_EQ(objects.size(), 3u) << each.out;
  EXPECT_EQ(Value(objects[0], "readouts"),
            R"({"date":"2004/00/00","time":"00:00:00","status":"No Fix","speed":"0000",)"
            R"("lat":"00000000","lon":"00000000"})");
  EXPECT_EQ(Value(objects[1], "readouts"),
            R"({"date":"2004/00/00","time":"8:14:29","status":"3D","speed":"0000",)"
            R"("lat":"44:4 '8.3\"","lon":"-121:-18 '-51.2\""})");
  EXPECT_EQ(Value(objects[2], "readouts"),
            R"({"date":"2014/5/26","time":"8:14:30","status":"3D","speed":"22.8",)"
            R"("lat":"44:4 '8.3\"","lon":"-121:-18 '-51.2\""})");
}

// NUL bytes inside a sentence: the line is reported whole and the checksum
// gate refuses it, though the XOR (to which a NUL adds nothing) agrees.
TEST(Replay, LineWithNulBytesIsReportedWholeAndRejected) {
  const std::string capture = Sentence(std::string("GPRMC,12\0\0\0,A,4808", 18));
  const std::string path = WriteCapture("fixora-replay-nul.nmea", capture);
  const Outcome each = Replay("--each '" + path + "'");
  std::remove(path.c_str());
  ASSERT_EQ(each.exitCode, 0);
  const std::string sum = capture.substr(capture.size() - 5, 3);
  EXPECT_EQ(Value(each.out, "line"), R"("$GPRMC,12\u0000\u0000\u0000,A,4808)" + sum + "\"");
  EXPECT_EQ(Value(each.out, "rejected"), "1");
  EXPECT_EQ(Value(each.out, "rmcSeen"), "0");
}

// "gnss" beside "record": the view's fix with absent values null, and every
// satellite with its signals.
TEST(Replay, GnssViewBesideTheRecord) {
  const Outcome run = Replay("'" + kCapture + "'");
  ASSERT_EQ(run.exitCode, 0);
  const auto json = nlohmann::json::parse(run.out);
  ASSERT_TRUE(json.contains("record"));
  const auto& fix = json["gnss"]["fix"];
  EXPECT_EQ(fix["valid"], true);
  EXPECT_EQ(fix["time"], "2014-12-31T03:07:20.000Z");
  EXPECT_DOUBLE_EQ(fix["lat"].get<double>(), -(37 + 47.0875 / 60));
  EXPECT_DOUBLE_EQ(fix["lon"].get<double>(), 175 + 18.8938 / 60);
  EXPECT_EQ(fix["altMSL"], 61.0);
  EXPECT_EQ(fix["geoidSep"], 23.7);
  EXPECT_EQ(fix["mode"], 3);
  EXPECT_EQ(fix["quality"], "GPS");
  EXPECT_EQ(fix["satsUsed"], 9);
  EXPECT_DOUBLE_EQ(fix["speedKmh"].get<double>(), 10 * 1.852);  // the second RMC fails its checksum
  EXPECT_EQ(fix["course"], 181.39);
  EXPECT_EQ(fix["pdop"], 1.8);
  for (const char* absent : {"sigmaLat", "sigmaLon", "sigmaAlt"}) EXPECT_TRUE(fix[absent].is_null()) << absent;
  const auto& sats = json["gnss"]["satellites"];
  ASSERT_EQ(sats.size(), 12u);
  int used = 0;
  for (const auto& s : sats) {
    EXPECT_EQ(s["system"], "GPS");
    used += s["used"].get<bool>();
  }
  EXPECT_EQ(used, 8);
  const auto& g8 = sats[4];  // sorted by number: 1 2 3 6 8 ...
  EXPECT_EQ(g8["svid"], 8);
  EXPECT_EQ(g8["elevation"], 38);
  EXPECT_EQ(g8["azimuth"], 8);
  EXPECT_EQ(g8["signals"], nlohmann::json::parse(R"([{"id":null,"cn0":null}])"));
}

// A receiver that sends UBX only: its fix and sky in "gnss" (the same JSON,
// the same satellite numbering), and what only UBX says in "ubx"; a capture
// without UBX has no "ubx".
TEST(Replay, UbxReceiverInGnssAndUbx) {
  const std::string capture = std::string(FIXORA_TEST_DATA) + "/corpus-ubx/ublox-neo-m8p.log";
  const Outcome run = Replay("'" + capture + "'");
  ASSERT_EQ(run.exitCode, 0);
  const auto json = nlohmann::json::parse(run.out);
  const auto& fix = json["gnss"]["fix"];
  // gpsd's last TPV of the capture.
  EXPECT_EQ(fix["time"], "2021-06-10T18:19:10.000Z");
  EXPECT_NEAR(fix["lat"].get<double>(), 50.135072700, 1e-9);
  EXPECT_NEAR(fix["lon"].get<double>(), 14.429941900, 1e-9);
  EXPECT_NEAR(fix["altMSL"].get<double>(), 306.844, 1e-9);
  EXPECT_EQ(fix["mode"], 3);
  EXPECT_EQ(fix["quality"], "GPS");
  EXPECT_EQ(fix["satsUsed"], 9);
  const auto& sats = json["gnss"]["satellites"];
  ASSERT_EQ(sats.size(), 21u);  // gpsd: nSat 21, uSat 9
  int used = 0;
  std::set<std::string> systems;
  for (const auto& sat : sats) {
    used += sat["used"].get<bool>();
    systems.insert(sat["system"].get<std::string>());
    if (sat["system"] == "GLONASS") {
      EXPECT_LE(sat["svid"].get<int>(), 32);  // by slot, as gpsd numbers them
    }
  }
  EXPECT_EQ(used, 9);
  EXPECT_EQ(systems, (std::set<std::string>{"GPS", "GLONASS"}));
  EXPECT_EQ(sats[0], nlohmann::json::parse(
                         R"({"system":"GPS","svid":1,"elevation":56,"azimuth":148,"used":true,"signals":[{"id":null,"cn0":34}]})"));
  const auto& u = json["ubx"];
  EXPECT_EQ(u["altHAE"], 351.115);  // gpsd: altHAE 351.1150, eph 2.421, epv 4.794
  EXPECT_EQ(u["hAcc"], 2.421);
  EXPECT_EQ(u["vAcc"], 4.794);
  EXPECT_TRUE(u["firmware"].is_null());
  EXPECT_TRUE(u["antenna"].is_null());

  const Outcome nmea = Replay("'" + kCapture + "'");
  ASSERT_EQ(nmea.exitCode, 0);
  EXPECT_FALSE(nlohmann::json::parse(nmea.out).contains("ubx"));
}

// Standard output is a pipe whose reader has gone (as with "| head" that has
// read enough): the write fails with EPIPE and is reported like any other.
TEST(Replay, ReaderGoneFromTheOutputPipeIsAWriteError) {
  int out[2], err[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(err), 0);
  close(out[0]);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::signal(SIGPIPE, SIG_DFL);  // as a shell starts it, whatever this test process does
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    execl(FIXORA_REPLAY_PATH, FIXORA_REPLAY_PATH, "--each", kCapture.c_str(), nullptr);
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  std::string message;
  char buf[256];
  for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) message.append(buf, n);
  close(err[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(message, "fixora-replay: cannot write the output: Broken pipe\n");
}

// The raw text of each top-level member of one JSON object, by name.
std::vector<std::pair<std::string, std::string>> Members(const std::string& json) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t i = 1;
  while (i < json.size() && json[i] == '"') {
    const std::size_t close = json.find('"', i + 1);
    const std::string name = json.substr(i + 1, close - i - 1);
    const std::size_t begin = close + 2;
    int depth = 0;
    bool inString = false;
    for (i = begin; i < json.size(); ++i) {
      const char c = json[i];
      if (inString) {
        if (c == '\\') ++i;
        else if (c == '"') inString = false;
      } else if (c == '"') {
        inString = true;
      } else if (c == '[' || c == '{') {
        ++depth;
      } else if ((c == ']' || c == '}') && depth-- == 0) {
        break;
      } else if (c == ',' && depth == 0) {
        break;
      }
    }
    out.emplace_back(name, json.substr(begin, i - begin));
    if (json[i] == ',') ++i;
  }
  return out;
}

// "record", "line", "lines", "decoded" and "rejected" after the last byte of
// every capture in tests/data stay byte for byte what the receive path gave
// before it went through the receiver session (replay-record/ holds that
// output, one "name=value" line per member), at every read size. One
// difference is wanted: the NMEA-only line assembly of then took a '$' ...
// line feed inside a UBX or RTCM 3 frame for a line; the framer takes the
// frame whole, so those lines are no longer counted.
TEST(Replay, RecordOfEveryCaptureAsBefore) {
  const std::string goldens = std::string(FIXORA_TEST_DATA) + "/replay-record";
  // Lines the old assembly completed from bytes inside binary frames: every
  // line of the capture that is not '$' and five letters or digits.
  const std::map<std::string, std::pair<std::string, std::string>> linesFromFrames = {
      {"corpus_ublox-zed-f9r.log", {"lines=1028\n", "lines=871\n"}},
  };
  int compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(goldens)) {
    if (entry.path().extension() != ".txt") continue;
    std::string name = entry.path().stem().string();
    const std::size_t cut = name.find('_');
    const std::string capture = std::string(FIXORA_TEST_DATA) + "/" +
                                (cut == std::string::npos ? name : name.substr(0, cut) + "/" + name.substr(cut + 1));
    ASSERT_TRUE(std::filesystem::exists(capture)) << capture;
    std::string golden = testkit::ReadFile(entry.path().string());
    if (const auto framed = linesFromFrames.find(name); framed != linesFromFrames.end()) {
      const std::size_t at = golden.find(framed->second.first);
      ASSERT_NE(at, std::string::npos) << golden;
      golden.replace(at, framed->second.first.size(), framed->second.second);
    }
    for (const char* chunk : {"4096", "1", "7"}) {
      SCOPED_TRACE(name + " --chunk " + chunk);
      const Outcome run = Replay(std::string("--chunk ") + chunk + " '" + capture + "'");
      ASSERT_EQ(run.exitCode, 0);
      std::string kept;
      for (const auto& [member, value] : Members(run.out))
        if (member == "line" || member == "lines" || member == "decoded" || member == "rejected" ||
            member == "record")
          kept += member + "=" + value + "\n";
      EXPECT_EQ(kept, golden);
    }
    ++compared;
  }
  EXPECT_GE(compared, 18);
}

// A recording named by its URL reads as its file does, at any pace; a URL
// that cannot be read is a bad command line.
TEST(Replay, ARecordingByItsUrlGivesWhatItsFileGives) {
  const std::string bytes = testkit::ReadFile(kCapture);
  const std::string path = WriteCapture("url-capture.raw", "");
  {
    source::Recorder rec;
    ASSERT_TRUE(rec.Start(path, "COM1"));
    const std::size_t step = bytes.size() / 4 + 1;
    for (std::size_t at = 0, i = 0; at < bytes.size(); at += step, ++i)
      rec.Add(reinterpret_cast<const uint8_t*>(bytes.data()) + at, std::min(step, bytes.size() - at),
              10.0 + 0.05 * static_cast<double>(i), 0);
  }
  const Outcome plain = Replay("'" + path + "'");
  ASSERT_EQ(plain.exitCode, 0);
  ASSERT_NE(Value(plain.out, "lines"), "0");
  for (const char* query : {"", "?speed=max", "?speed=3"}) {
    const Outcome url = Replay("'file://" + path + query + "'");
    EXPECT_EQ(url.exitCode, 0) << query;
    EXPECT_EQ(url.out, plain.out) << query;
  }
  EXPECT_EQ(Replay("'file://" + path + "?speed=0' 2>/dev/null").exitCode, 2);
  EXPECT_EQ(Replay("'file://" + path + ".none' 2>/dev/null").exitCode, 2);
}

}  // namespace
