// fixora-check's command line and how it finds and opens its ports.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "TestKit.h"
#include "check/CheckOptions.h"
#include "check/CheckPorts.h"
#include "serial/PosixSerial.h"

namespace {

// Runs the two checks that stand between the command line and a run. Values are checked by
// cli::Parse and then combinations by Contradiction. A parse failure gets " [parse]" appended, so
// the expected messages show which step refused. On success, error is overwritten with
// Contradiction's result, which is empty when the options agree.
check::Options Parse(const std::vector<std::string>& args, std::string& error) {
  check::Options o;
  if (cli::Parse(check::CommandLine(o), args, error) != cli::Parsed::Run) error += " [parse]";
  else error = check::Contradiction(o);
  return o;
}

TEST(CheckOptions, EveryOptionReachesTheRun) {
  std::string error;
  // Each option is given a value other than its default, so a value that never reaches Options
  // shows up as a mismatch.
  const check::Options o = Parse(
      {"--baud", "9600", "--set", "nemerix", "--ttff", "warm:25", "--fix", "2d", "--timeout",
       "90.5", "--duration", "600", "--reference", "-33.8568,151.2153,58.5", "--max-ttff-p95",
       "45", "--min-availability", "99.5", "--max-cep95", "5", "--min-cn0", "35", "--report",
       "out/today", "COM3", "/dev/ttyUSB1"},
      error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(o.baud, 9600);
  EXPECT_EQ(o.set, CommandSet::Nemerix);
  EXPECT_EQ(o.ttff.start, StartKind::Warm);
  EXPECT_EQ(o.ttff.cycles, 25);
  EXPECT_EQ(o.ttff.fix, measure::FixKind::TwoD);
  EXPECT_DOUBLE_EQ(o.ttff.timeoutSeconds, 90.5);
  EXPECT_DOUBLE_EQ(o.durationS, 600);
  ASSERT_TRUE(o.reference);
  EXPECT_DOUBLE_EQ(o.reference->lat, -33.8568);
  EXPECT_DOUBLE_EQ(o.reference->lon, 151.2153);
  EXPECT_DOUBLE_EQ(o.reference->alt, 58.5);
  EXPECT_EQ(o.criteria.maxTtffP95, 45);
  EXPECT_EQ(o.criteria.minAvailability, 99.5);
  EXPECT_EQ(o.criteria.maxCep95, 5);
  EXPECT_EQ(o.criteria.minCn0, 35);
  EXPECT_EQ(o.reportDir, "out/today");
  EXPECT_EQ(o.ports, (std::vector<std::string>{"COM3", "/dev/ttyUSB1"}));

  const check::Options configure = Parse({"--configure", "bench.cfg", "COM3", "COM4"}, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(configure.mode, check::Options::Mode::Configure);
  EXPECT_EQ(configure.configureFile, "bench.cfg");
  EXPECT_EQ(Parse({"--firmware", "COM3"}, error).mode, check::Options::Mode::Firmware);
  EXPECT_EQ(error, "");
  const check::Options today = Parse({"--set", "casic", "--ttff", "full-cold:3", "COM1"}, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(today.set, CommandSet::Casic);
  EXPECT_EQ(today.ttff.start, StartKind::FullCold);

  // Defaults with only a port: one cold start, a 3D fix, and the build's own command set.
  const check::Options plain = Parse({"COM1"}, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(plain.ttff.start, StartKind::Cold);
  EXPECT_EQ(plain.ttff.cycles, 1) << "one cold start unless told";
  EXPECT_EQ(plain.ttff.fix, measure::FixKind::ThreeD);
  EXPECT_EQ(plain.set, BuildCommandSet());
}

TEST(CheckOptions, BadValuesAndRunsThatMeasureNothing) {
  // Cases with " [parse]" are single bad values. The rest are accepted values that together
  // measure nothing or clash. In the --set case the later ubx replaces mtk, and the clash is found
  // only after all options are read.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--ttff", "tepid", "COM1"}, "bad value for --ttff: tepid [parse]"},
      {{"--ttff", "cold:-1", "COM1"}, "bad value for --ttff: cold:-1 [parse]"},
      {{"--ttff", "cold:", "COM1"}, "bad value for --ttff: cold: [parse]"},
      {{"--fix", "4d", "COM1"}, "bad value for --fix: 4d [parse]"},
      {{"--timeout", "0", "COM1"}, "bad value for --timeout: 0 [parse]"},
      {{"--reference", "91,0,0", "COM1"}, "bad value for --reference: 91,0,0 [parse]"},
      {{"--reference", "1,2", "COM1"}, "bad value for --reference: 1,2 [parse]"},
      {{"--reference", "1,2,3,4", "COM1"}, "bad value for --reference: 1,2,3,4 [parse]"},
      {{"--min-availability", "101", "COM1"}, "bad value for --min-availability: 101 [parse]"},
      {{"--max-cep95", "inf", "COM1"}, "bad value for --max-cep95: inf [parse]"},
      {{}, "no PORT given"},
      {{"--ttff", "cold:0", "COM1"}, "nothing to measure: no start cycles and no --duration"},
      {{"--ttff", "hot:0", "--duration", "60", "--max-ttff-p95", "5", "COM1"},
       "--max-ttff-p95 needs start cycles (--ttff)"},
      {{"--min-cn0", "30", "COM1"}, "the fix criteria need a static session (--duration)"},
      {{"--set", "UBX", "COM1"}, "bad value for --set: UBX [parse]"},
      {{"--set", "mtk", "--ttff", "full-cold:2", "--set", "ubx", "COM1"},
       "the ubx command set has no full-cold start"},
      {{"--firmware"}, "no PORT given"},
      {{"--probe", "COM1"}, "--probe goes with --find"},
      {{"--configure", "bench.cfg"}, "no PORT given"},
      {{"--configure", "", "COM1"}, "bad value for --configure:  [parse]"},
  };
  for (const auto& [args, message] : cases) {
    std::string error;
    Parse(args, error);
    EXPECT_EQ(error, message);
  }
}

TEST(CheckPorts, ComNames) {
  // ComNumber takes "COM" in any case followed by a number with no leading zero. Anything else
  // gives 0, including COM0, COM07, COM7x and xCOM7. COM300 still gives 300.
  const std::pair<const char*, int> cases[] = {
      {"COM1", 1}, {"com7", 7},  {"Com13", 13}, {"COM300", 300}, {"COM0", 0},     {"COM07", 0},
      {"COM", 0},  {"COM7x", 0}, {"COMPASS", 0}, {"xCOM7", 0},    {"/dev/ttyS0", 0}, {"", 0},
  };
  for (const auto& [name, number] : cases) EXPECT_EQ(check::ComNumber(name), number) << name;
}

TEST(CheckPorts, ComNamesResolveAsTheWindowsAndOpenFailuresSayWhy) {
  testkit::PortMap map;
  testkit::PtyPair receiver;
  // The map's com7 link wins over the fixed table, and the name's case does not matter. COM2 has
  // no link and falls back to /dev/ttyS1. COM300 resolves to nothing, and names that are not COM
  // names are used as paths.
  map.Link(7, receiver.SlavePath());
  EXPECT_EQ(check::ResolvePort("COM7"), map.Dir() + "/com7");
  EXPECT_EQ(check::ResolvePort("com7"), map.Dir() + "/com7");
  EXPECT_EQ(check::ResolvePort("COM2"), "/dev/ttyS1") << "the fixed table without a link";
  EXPECT_EQ(check::ResolvePort("COM300"), "");
  EXPECT_EQ(check::ResolvePort("/dev/ttyUSB3"), "/dev/ttyUSB3");
  EXPECT_EQ(check::ResolvePort("COMPASS"), "COMPASS") << "not a COM name: a path";

  check::OpenedPort opened = check::OpenPort("COM7", 19200);
  ASSERT_GE(opened.handle, 0) << opened.error;
  SerialLineSettings settings;
  // Reading the line settings back confirms OpenPort applied the requested baud rate.
  ASSERT_TRUE(posix_serial::ReadSettings(opened.handle, settings));
  EXPECT_EQ(settings.BaudRate, 19200u);

  testkit::TempDir dir;
  const int file = open(dir.File("plain").c_str(), O_CREAT | O_WRONLY, 0644);
  close(file);
  const std::pair<std::string, std::string> failures[] = {
      {"COM7", "in use by another program"},
      {dir.File("absent"), "No such file or directory"},
      {dir.File("plain"), "not a serial device"},
      {"/dev/null", "not a serial device"},
      {"COM300", "no device is mapped to this COM name"},
  };
  for (const auto& [port, why] : failures) {
    const check::OpenedPort failed = check::OpenPort(port, 4800);
    EXPECT_LT(failed.handle, 0) << port;
    EXPECT_EQ(failed.error, why) << port;
  }
  posix_serial::CloseDevice(opened.handle);
}

}  // namespace
