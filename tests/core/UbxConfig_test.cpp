// Configuring a u-blox receiver: the settings file, MON-VER, the commands of
// each interface byte for byte, and whole runs against the simulated
// receiver in one clock (acknowledged, refused, unanswered, read back).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/SimBinary.h"
#include "sim/SimCommands.h"
#include "sim/SimReceiver.h"
#include "ubx/UbxConfig.h"
#include "ubx/UbxConfigRun.h"

namespace {

using ubx::ConfigRun;

// Formats bytes as upper-case two-digit hex with one space between them and none in front, so
// {0x0A, 0xFF} gives "0A FF" and an empty vector gives "". The four-byte buffer holds a space, two
// digits and the terminator.
std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  char b[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", bytes[i]);
    out += b;
  }
  return out;
}

// One file touching every kind of key. Keys match in any case and with spaces around them. CRLF
// endings and a last line without a newline are accepted, and comment and blank lines are skipped.
// A message set "off" reads back as rate 0 and a number as that rate. Systems and messages keep
// the file's order.
TEST(UbxSettings, AFileWithEveryKind) {
  ubx::Settings s;
  std::string why;
  ASSERT_TRUE(ubx::ParseSettings("# bench receiver\n"
                                 "rate = 10\r\n"
                                 "  BAUD=115200  \n"
                                 "\n"
                                 "glonass = off\n"
                                 "Galileo = on\n"
                                 "uart1.gga = off\n"
                                 "usb.NAV-SIG = 5\n"
                                 "save = yes",
                                 s, why))
      << why;
  EXPECT_EQ(s.rateHz, 10);
  EXPECT_EQ(s.baud, 115200);
  ASSERT_EQ(s.systems.size(), 2u);
  EXPECT_STREQ(s.systems[0].system->name, "glonass");
  EXPECT_FALSE(s.systems[0].on);
  EXPECT_TRUE(s.systems[1].on);
  ASSERT_EQ(s.messages.size(), 2u);
  EXPECT_STREQ(s.messages[0].message->name, "GGA");
  EXPECT_EQ(s.messages[0].port, ubx::Port::Uart1);
  EXPECT_EQ(s.messages[0].rate, 0);
  EXPECT_STREQ(s.messages[1].message->name, "NAV-SIG");
  EXPECT_EQ(s.messages[1].port, ubx::Port::Usb);
  EXPECT_EQ(s.messages[1].rate, 5);
  EXPECT_TRUE(s.save);
}

// Each fault makes ParseSettings return false with a text naming the 1-based line, with comment
// and blank lines counted. A second setting of a key, in any case, cites the line of the first. A
// file that sets nothing fails even when empty, and a control character in a key is shown as '?'.
TEST(UbxSettings, EveryFaultNamesItsLine) {
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"rate = 5\nrat = 1\n", "line 2: unknown key \"rat\""},
      {"rate = 2\n", "line 1: rate is 1, 5 or 10 (Hz), not \"2\""},
      {"rate = 5Hz\n", "line 1: rate is 1, 5 or 10 (Hz), not \"5Hz\""},
      {"baud = 14400\n", "line 1: baud is one of 4800, 9600, 19200, 38400, 57600, 115200, 230400, "
                         "460800, 921600, not \"14400\""},
      {"gps = yes\n", "line 1: gps is on or off, not \"yes\""},
      {"save = on\n", "line 1: save is yes or no, not \"on\""},
      {"uart3.GGA = on\n", "line 1: unknown key \"uart3.GGA\""},
      {"uart1.GXX = on\n", "line 1: unknown key \"uart1.GXX\""},
      {"uart1.GGA = 256\n", "line 1: a message is on, off or every Nth solution, 0 to 255, not \"256\""},
      {"# comment\nrate\n", "line 2: expected key = value, not \"rate\""},
      {"rate = 5\n\nRATE = 1\n", "line 3: \"RATE\" is already set on line 1"},
      {"gps = on\ngps = off\n", "line 2: \"gps\" is already set on line 1"},
      {"# nothing\n\n", "the file sets nothing"},
      {"", "the file sets nothing"},
      {"ra\x01te = 5\n", "line 1: unknown key \"ra?te\""},
  };
  // A fresh Settings for each case, so no earlier case can feed the duplicate check.
  for (const auto& c : cases) {
    ubx::Settings s;
    std::string why;
    EXPECT_FALSE(ubx::ParseSettings(c.text, s, why)) << c.text;
    EXPECT_EQ(why, c.why) << c.text;
  }
}

// Builds a MON-VER payload. The first field takes 30 bytes, the second 10 and each further one 30,
// cut when longer and zero-padded when shorter. For {"A", "B", "C"} that is 30 + 10 + 30 = 70
// bytes.
std::vector<uint8_t> MonVerPayload(const std::vector<std::string>& fields) {
  std::vector<uint8_t> p;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::size_t size = i == 1 ? 10 : 30;
    std::string f = fields[i].substr(0, size);
    f.resize(size, '\0');
    p.insert(p.end(), f.begin(), f.end());
  }
  return p;
}

// The protocol number comes from a PROTVER extension written with '=' or a space; without one, or
// when its number does not parse, it is 0. Every field after the first two counts as an extension.
// VersionLine joins the software, "hardware" with its text, and the extensions, all with ", ".
TEST(UbxMonVer, ProtocolVersionFromItsExtension) {
  const struct {
    std::vector<std::string> fields;
    double protocol;
    const char* line;
  } cases[] = {
      {{"EXT CORE 1.00 (61ce84)", "00190000", "ROM BASE 0x118B2060", "FWVER=HPG 1.32",
        "PROTVER=27.31", "MOD=ZED-F9P"},
       27.31,
       "EXT CORE 1.00 (61ce84), hardware 00190000, ROM BASE 0x118B2060, FWVER=HPG 1.32, "
       "PROTVER=27.31, MOD=ZED-F9P"},
      {{"ROM CORE 3.01 (107888)", "00080000", "FWVER=SPG 3.01", "PROTVER=18.00"}, 18.0, nullptr},
      {{"1.00 (59842)", "00070000", "PROTVER 14.00", "GPS;SBAS;GLO;QZSS"}, 14.0, nullptr},
      {{"7.03 (45969)", "00040007"}, 0, "7.03 (45969), hardware 00040007"},
      {{"X", "Y", "PROTVER=abc"}, 0, nullptr},
  };
  for (const auto& c : cases) {
    const auto p = MonVerPayload(c.fields);
    ubx::Version v;
    ASSERT_TRUE(ubx::ParseMonVer(p.data(), p.size(), v)) << c.fields[0];
    EXPECT_DOUBLE_EQ(v.protocol, c.protocol) << c.fields[0];
    EXPECT_EQ(v.software, c.fields[0]);
    EXPECT_EQ(v.extensions.size(), c.fields.size() - 2);
    if (c.line) {
      EXPECT_EQ(ubx::VersionLine(v), c.line);
    }
  }
  ubx::Version v;
  const auto cut = MonVerPayload({"A", "B", "C"});
  // 69 of the 70 bytes leave the last extension short, and 39 bytes do not even hold the 40 of
  // software and hardware.
  EXPECT_FALSE(ubx::ParseMonVer(cut.data(), cut.size() - 1, v)) << "an extension cut short";
  EXPECT_FALSE(ubx::ParseMonVer(cut.data(), 39, v));
}

// The expected strings pin the exact encodings, so any change to how layers, keys or values are
// laid out shows here.
TEST(UbxCommands, PayloadsByteForByte) {
  EXPECT_EQ(Hex(ubx::ValSetPayload(ubx::kLayerRam | ubx::kLayerBbr | ubx::kLayerFlash,
                                   {{ubx::key::kRateMeas, 200}, {0x10310025, 0}, {ubx::key::kUart1Baudrate, 115200}})),
            "00 07 00 00 01 00 21 30 C8 00 25 00 31 10 00 01 00 52 40 00 C2 01 00");
  EXPECT_EQ(Hex(ubx::ValGetPayload(0, {ubx::key::kRateMeas, 0x209100bb})),
            "00 00 00 00 01 00 21 30 BB 00 91 20");
  EXPECT_EQ(Hex(ubx::RatePayload(100)), "64 00 01 00 01 00");
  EXPECT_EQ(Hex(ubx::SaveAllPayload()), "00 00 00 00 1F 1F 00 00 00 00 00 00 17");
  // Dropping the last byte cuts a value short, and setting the first byte to 0 makes the same
  // bytes read as a request; both are refused.
  const std::vector<uint8_t> answer{0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x21, 0x30, 0xC8, 0x00,
                                    0xBB, 0x00, 0x91, 0x20, 0x01};
  ubx::KeyValues values;
  ASSERT_TRUE(ubx::ParseValGetAnswer(answer.data(), answer.size(), values));
  EXPECT_EQ(values, (ubx::KeyValues{{ubx::key::kRateMeas, 200}, {0x209100bb, 1}}));
  EXPECT_FALSE(ubx::ParseValGetAnswer(answer.data(), answer.size() - 1, values)) << "value cut";
  std::vector<uint8_t> request = answer;
  request[0] = 0;
  EXPECT_FALSE(ubx::ParseValGetAnswer(request.data(), request.size(), values)) << "a request";
}

// The plan depends on the protocol version. At 27.31, all settings but the baud go in one
// CFG-VALSET, read back by a CFG-VALGET, and the baud comes last on its own; save = yes adds the
// BBR and flash layers. At 18.0, each kind gets its own legacy command, with one CFG-MSG per
// message covering all its ports, and the port change and then the save come last.
TEST(UbxCommands, EachInterfaceGetsItsOwnCommandsTheRateLast) {
  ubx::Settings s;
  std::string why;
  ASSERT_TRUE(ubx::ParseSettings("baud = 38400\nrate = 5\nbeidou = off\nuart1.GSV = off\n"
                                 "usb.GSV = on\nuart1.NAV-PVT = on\nsave = yes\n",
                                 s, why));
  std::vector<std::string> names;
  for (const ubx::Step& step : ubx::PlanSteps(s, 27.31)) names.push_back(step.what);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "CFG-VALSET (RAM, BBR, flash): rate 5 Hz, beidou off, uart1 GSV off, usb GSV "
                       "on, uart1 NAV-PVT on",
                       "CFG-VALGET (RAM): rate 5 Hz, beidou off, uart1 GSV off, usb GSV on, uart1 "
                       "NAV-PVT on",
                       "CFG-VALSET (RAM, BBR, flash): uart1 38400 bit/s",
                   }));
  names.clear();
  const std::vector<ubx::Step> legacy = ubx::PlanSteps(s, 18.0);
  for (const ubx::Step& step : legacy) names.push_back(step.what);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "CFG-RATE: rate 5 Hz",
                       "CFG-GNSS: beidou off",
                       "CFG-MSG: uart1 NAV-PVT on",
                       "CFG-MSG: uart1 GSV off, usb GSV on",
                       "CFG-PRT: uart1 38400 bit/s",
                       "CFG-CFG: save",
                   }));
  // The port step carries the rate the line moves to after it.
  EXPECT_EQ(legacy[4].baudAfter, 38400);
  // CFG-MSG keeps the rates of the ports the file does not name.
  std::vector<uint8_t> payload;
  // patch takes the receiver's current payload for the message, as answered to a poll, and builds
  // the one to send. Only the bytes of the ports the file names differ from the poll.
  ASSERT_TRUE(legacy[3].patch({0xF0, 0x03, 7, 1, 7, 1, 7, 7}, payload));
  EXPECT_EQ(Hex(payload), "F0 03 07 00 07 01 07 07");
  // A poll answer for another message gives false, so the step cannot rewrite the wrong message.
  EXPECT_FALSE(legacy[3].patch({0xF0, 0x04, 7, 1, 7, 1, 7, 7}, payload)) << "another message";
  // CFG-GNSS switches the named system's block only; a receiver without it
  // gets nothing.
  const std::vector<uint8_t> gnss{0, 32, 32, 2, 0, 8, 16, 0, 1, 0, 1, 1, 3, 8, 16, 0, 1, 0, 1, 1};
  ASSERT_TRUE(legacy[1].patch(gnss, payload));
  EXPECT_EQ(Hex(payload), "00 20 20 02 00 08 10 00 01 00 01 01 03 08 10 00 00 00 01 01");
  EXPECT_FALSE(legacy[1].patch({0, 32, 32, 1, 0, 8, 16, 0, 1, 0, 1, 1}, payload));
  // CFG-PRT changes the rate and keeps the mode and protocols.
  std::vector<uint8_t> port(20, 0);
  port[0] = 1;
  port[4] = 0xC0;
  port[5] = 0x08;
  port[8] = 0x80;
  port[9] = 0x25;
  port[12] = port[14] = 3;
  ASSERT_TRUE(legacy[4].patch(port, payload));
  EXPECT_EQ(Hex(payload), "01 00 00 00 C0 08 00 00 00 96 00 00 03 00 03 00 00 00 00 00");
  // Saving alone.
  ASSERT_TRUE(ubx::ParseSettings("save = yes\n", s, why));
  EXPECT_EQ(ubx::PlanSteps(s, 27.31).at(0).what, "CFG-CFG: save");
}

// A whole run against the simulated receiver, in one clock: frames from
// Fixora reach it at once, its bytes reach Fixora 20 ms later.
struct Line : sim::InputSplitter::Sink {
  // Hands the splitter's output to the run. Any text line counts as hearing the receiver, UBX
  // frames go on with the time of the current step, and other frames are dropped. now must be set
  // before each Feed.
  ConfigRun& run;
  double now = 0;
  explicit Line(ConfigRun& r) : run(r) {}
  void TextLine(std::string_view) override { run.Heard(now); }
  void Frame(const uint8_t*, std::size_t) override {}
  void UbxFrame(uint8_t cls, uint8_t id, const uint8_t* p, std::size_t n) override {
    run.Frame(cls, id, p, n, now);
  }
};

// Each outcome as "what: result text", whether the run passed, and the receiver's rate at the end.
struct Result {
  std::vector<std::string> lines;  // "what: outcome"
  bool passed = false;
  int finalBaud = 0;
};

// Steps one clock in 20 ms steps until the run is done or `seconds` have passed. Each step
// delivers the receiver's due epochs, hands over the run's due frame, and feeds the receiver's
// output to the host. It then lets the run switch rate and ticks it for time-outs. An empty file
// leaves the settings empty, so the run only asks for the version.
Result RunAgainstSim(const std::string& file, sim::ReceiverConfig config, double seconds = 30) {
  ubx::Settings settings;
  std::string why;
  if (!file.empty()) {
    EXPECT_TRUE(ubx::ParseSettings(file, settings, why)) << why;
  }
  const double start = 1152532800;
  sim::Receiver rx(config, start);
  ConfigRun run(settings);
  Line line(run);
  sim::InputSplitter host;
  int hostBaud = config.baud;
  double nextEpoch = start + 1;
  for (double now = start; now < start + seconds && !run.Done(); now += 0.02) {
    // The epoch interval follows the receiver's current rate, so after a change to 5 Hz epochs
    // come every 0.2 s. The loop catches up on every epoch that fell due within the step.
    while (now >= nextEpoch) {
      rx.Epoch(static_cast<int64_t>(nextEpoch), now);
      nextEpoch += 1.0 / rx.EpochsPerSecond();
    }
    const std::vector<uint8_t> frame = run.TakeDue(now);
    if (!frame.empty()) {
      // While the two sides use different rates, the receiver is told its input was lost instead
      // of being given the frame.
      if (hostBaud == rx.Baud()) rx.Receive(frame.data(), frame.size(), now);
      else rx.LoseInput();
    }
    line.now = now;
    // Output is marked as sent whether or not the host could read it, so bytes at the wrong rate
    // are dropped rather than delivered later.
    if (hostBaud == rx.Baud())
      host.Feed(reinterpret_cast<const uint8_t*>(rx.Output().data()), rx.Output().size(), line);
    rx.Sent(rx.Output().size(), now);
    // A nonzero rate means the run has switched: the host follows, and the splitter drops any
    // partial frame read at the old rate.
    if (const int baud = run.TakeRateSwitch()) {
      hostBaud = baud;
      host.Reset();
    }
    run.Tick(now);
  }
  Result r;
  for (const auto& o : run.Outcomes()) r.lines.push_back(o.what + ": " + ConfigRun::ResultText(o));
  r.passed = run.Passed();
  r.finalBaud = rx.Baud();
  // Every run is expected to finish inside the time given.
  EXPECT_TRUE(run.Done());
  return r;
}

// A simulated receiver at 9600 bit/s speaking NMEA and UBX, with the given UBX protocol version
// and command set.
sim::ReceiverConfig Ubx(double protocol = 27.31, sim::CommandSet set = sim::CommandSet::Ubx) {
  sim::ReceiverConfig c;
  c.set = set;
  c.baud = 9600;
  c.protocol = sim::Protocol::Both;
  c.ubxProtocol = protocol;
  return c;
}

// The first outcome of a run against the 27.31 receiver: its MON-VER line, ending with the
// configuration style chosen from the version.
constexpr const char* kMonVer27 =
    "MON-VER: UBX-SIM 1.00, hardware 00190000, FWVER=SIM 1.00, PROTVER=27.31, MOD=SIM-M9, "
    "GPS;GLO;GAL;BDS (key/value configuration)";

// Without save = yes the commands go to RAM only. The final rate of 115200 shows the receiver took
// the baud step, and the run still ended done at that rate.
TEST(UbxConfigRun, EveryCommandAcknowledgedAndTheRateFollowed) {
  const Result r = RunAgainstSim("rate = 5\nglonass = off\nuart1.GSV = off\nbaud = 115200\n", Ubx());
  EXPECT_EQ(r.lines, (std::vector<std::string>{
                         kMonVer27,
                         "CFG-VALSET (RAM): rate 5 Hz, glonass off, uart1 GSV off: acknowledged",
                         "CFG-VALGET (RAM): rate 5 Hz, glonass off, uart1 GSV off: read back as set",
                         "CFG-VALSET (RAM): uart1 115200 bit/s: acknowledged",
                     }));
  EXPECT_TRUE(r.passed);
  EXPECT_EQ(r.finalBaud, 115200);
}

// Six lines: MON-VER and five legacy steps. CFG-CFG follows CFG-PRT, so its acknowledgment came
// after the change to 38400 bit/s.
TEST(UbxConfigRun, AnOlderReceiverGetsTheLegacyCommands) {
  const Result r = RunAgainstSim("rate = 10\nbeidou = off\nuart1.NAV-PVT = on\nbaud = 38400\nsave = yes\n",
                                 Ubx(18.0));
  ASSERT_EQ(r.lines.size(), 6u);
  EXPECT_NE(r.lines[0].find(", PROTVER=18.00, "), std::string::npos) << r.lines[0];
  EXPECT_TRUE(r.lines[0].ends_with(" (legacy configuration)")) << r.lines[0];
  EXPECT_EQ(r.lines[1], "CFG-RATE: rate 10 Hz: acknowledged");
  EXPECT_EQ(r.lines[2], "CFG-GNSS: beidou off: acknowledged");
  EXPECT_EQ(r.lines[3], "CFG-MSG: uart1 NAV-PVT on: acknowledged");
  EXPECT_EQ(r.lines[4], "CFG-PRT: uart1 38400 bit/s: acknowledged");
  EXPECT_EQ(r.lines[5], "CFG-CFG: save: acknowledged") << "sent at the new rate";
  EXPECT_TRUE(r.passed);
}

TEST(UbxConfigRun, RefusedAndUnansweredCommandsAreNamed) {
  // 230400 bit/s is beyond the simulated receiver: refused, and what came
  // before it stands.
  Result r = RunAgainstSim("rate = 5\nbaud = 230400\n", Ubx());
  EXPECT_EQ(r.lines.back(), "CFG-VALSET (RAM): uart1 230400 bit/s: refused (ACK-NAK)");
  EXPECT_EQ(r.lines[1], "CFG-VALSET (RAM): rate 5 Hz: acknowledged");
  // A single refusal fails the run, and the receiver keeps 9600 bit/s.
  EXPECT_FALSE(r.passed);
  EXPECT_EQ(r.finalBaud, 9600);
  // A receiver of another set never answers MON-VER: nothing more is sent.
  r = RunAgainstSim("rate = 5\n", Ubx(27.31, sim::CommandSet::Sirf));
  // Only the MON-VER outcome is listed, and the run fails.
  EXPECT_EQ(r.lines, std::vector<std::string>{"MON-VER: no u-blox receiver answered at this rate"});
  EXPECT_FALSE(r.passed);
}

TEST(UbxConfigRun, TheVersionAloneIsAFirmwareQuery) {
  // An empty file skips parsing, so the run sends only MON-VER and passes on its answer.
  const Result r = RunAgainstSim("", Ubx(), 10);
  EXPECT_EQ(r.lines, std::vector<std::string>{kMonVer27});
  EXPECT_TRUE(r.passed);
}

// Drives ConfigRun by hand, without the simulator. A MON-VER answer with PROTVER=18.00 selects the
// legacy plan, and CFG-RATE is written at 0.2 and left unanswered.
TEST(UbxConfigRun, ACommandLeftUnansweredTimesOutAndTheNextGoesOn) {
  ubx::Settings settings;
  std::string why;
  ASSERT_TRUE(ubx::ParseSettings("rate = 5\ngps = on\n", settings, why));
  ConfigRun run(settings);
  ASSERT_FALSE(run.TakeDue(0).empty());  // MON-VER
  const auto ver = MonVerPayload({"SW", "HW", "PROTVER=18.00"});
  run.Frame(0x0A, 0x04, ver.data(), ver.size(), 0.1);
  ASSERT_FALSE(run.TakeDue(0.2).empty());  // CFG-RATE
  // At 3.1 only 2.9 s have passed since the write, so the wait goes on, and no new frame is
  // released while a command waits.
  run.Tick(3.1);
  EXPECT_FALSE(run.Done()) << "3 s after it was written";
  EXPECT_TRUE(run.TakeDue(3.15).empty());
  // At 3.2 the wait has reached 3 s: the rate step is recorded as unanswered and the next step may
  // go out.
  run.Tick(3.2);
  ASSERT_EQ(run.Outcomes().size(), 2u);
  EXPECT_EQ(ConfigRun::ResultText(run.Outcomes()[1]), "no answer within 3 s");
  // An ACK for another message does not end the wait.
  ASSERT_FALSE(run.TakeDue(3.3).empty());  // CFG-GNSS poll
  const uint8_t otherAck[2] = {0x06, 0x08};
  // An ACK-ACK naming class 0x06 id 0x08 rather than the polled message leaves the outcomes
  // unchanged.
  run.Frame(0x05, 0x01, otherAck, 2, 3.4);
  EXPECT_EQ(run.Outcomes().size(), 2u);
  // With the poll unanswered 3.1 s later, the last step times out and the run ends, failed by its
  // time-outs.
  run.Tick(6.4);
  EXPECT_TRUE(run.Done());
  EXPECT_FALSE(run.Passed());
}

}  // namespace
