// The simulated receiver obeying commands, its firmware text, replays, the
// paced line and the command line.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestKit.h"
#include "nmea/Checksum.h"
#include "protocol/Identify.h"
#include "receiver/BinaryCommands.h"
#include "receiver/Commands.h"
#include "receiver/StartCommands.h"
#include "sim/SimCommands.h"
#include "sim/SimLine.h"
#include "sim/SimOptions.h"
#include "sim/SimReceiver.h"

namespace {

constexpr int64_t kStart = 1152532800;

using testkit::Sentence;

// The binary reset frame as Fixora builds it (type 1 hot, 2 warm, 3 cold).
std::string BinaryReset(unsigned type) {
  uint8_t payload[binary_set::ResetPayloadSize];
  binary_set::FillResetPayload(type, payload);
  uint8_t frame[2 * binary_set::ResetPayloadSize + 8];
  const int n = BuildBinaryFrame(binary_set::ResetPayloadSize, payload, frame);
  return std::string(reinterpret_cast<const char*>(frame), static_cast<std::size_t>(n));
}

// A reset as Fixora builds it for a TTFF cycle.
std::string FixoraReset(CommandSet set, StartKind kind) {
  StartCommand command;
  std::string why;
  EXPECT_TRUE(BuildStartCommand(set, kind, command, why)) << why;
  return std::string(reinterpret_cast<const char*>(command.bytes),
                     static_cast<std::size_t>(command.length));
}

std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

int CountStarting(const std::vector<std::string>& lines, const std::string& head) {
  int n = 0;
  for (const auto& l : lines) n += l.rfind(head, 0) == 0;
  return n;
}

// A receiver at kStart with an acquisition time, and its next epochs.
struct Rx {
  sim::Receiver rx;
  int64_t second = kStart;
  // acquire 0.1: a cold start fixes 2.6 to 4 s after it.
  explicit Rx(sim::CommandSet set, double acquire = 0.1, sim::ReplayReader* replay = nullptr)
      : rx(sim::ReceiverConfig{set, 9600, 3, acquire, replay, sim::Gnss::Gps, {}}, kStart) {}
  void Send(const std::string& bytes) {
    rx.Receive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
               static_cast<double>(second) + 0.2);
  }
  // Runs one epoch and the line carries all of it by `after` seconds later;
  // returns the fix note, if any.
  std::string EpochSentBy(double after) {
    ++second;
    rx.Epoch(second, static_cast<double>(second));
    return rx.Sent(rx.Output().size(), static_cast<double>(second) + after);
  }
  // Runs one epoch with the line drained and returns what it sent.
  std::vector<std::string> Epoch() {
    ++second;
    rx.Epoch(second, static_cast<double>(second));
    const std::string out = rx.Output();
    rx.Output().clear();
    return Lines(out);
  }
};

TEST(SimReceiver, DefaultOutputIsGgaGsaGsvRmcWithChecksums) {
  Rx r(sim::CommandSet::Sirf, 0.0);
  EXPECT_EQ(r.rx.Output(), Sentence("PSRFTX,Version GSW3-SIM 2.4.1")) << "firmware line first";
  r.rx.Output().clear();
  const auto lines = r.Epoch();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines.front().substr(0, 6), "$GPGGA");
  EXPECT_EQ(lines[1].substr(0, 6), "$GPGSA");
  EXPECT_EQ(lines.back().substr(0, 6), "$GPRMC");
  EXPECT_EQ(CountStarting(lines, "$GPGSV"), static_cast<int>(lines.size()) - 3);
  for (const auto& l : lines)
    EXPECT_EQ(nmea::CheckLine(l.data(), l.size()), nmea::ChecksumState::Valid) << l;
}

TEST(SimReceiver, SirfMessageCommands) {
  Rx r(sim::CommandSet::Sirf);
  r.Epoch();
  r.Send(Sentence("PSRF103,03,00,00,01") + Sentence("PSRF103,01,00,01,01") +
         Sentence("PSRF103,05,00,02,01") + Sentence("PSRF103,00,00,01,00"));
  std::string vtg;  // per second: 1 with VTG, 0 without
  for (int i = 0; i < 4; ++i) {
    const auto lines = r.Epoch();
    EXPECT_EQ(CountStarting(lines, "$GPGSV"), 0);
    EXPECT_EQ(CountStarting(lines, "$GPGLL"), 1);
    vtg += std::to_string(CountStarting(lines, "$GPVTG"));
    ASSERT_EQ(lines.front().substr(0, 7), "$GPGGA,");
    EXPECT_EQ(lines.front().find('*'), std::string::npos) << "GGA without checksum";
  }
  EXPECT_TRUE(vtg == "1010" || vtg == "0101") << "VTG every 2 s: " << vtg;
  // Wrong checksum (as stored in old command tables): ignored.
  r.Send("$PSRF103,03,00,01,01*20\r\n");
  EXPECT_EQ(CountStarting(r.Epoch(), "$GPGSV"), 0);
  // Poll once.
  r.Send(Sentence("PSRF103,03,01,00,01"));
  EXPECT_GT(CountStarting(r.Epoch(), "$GPGSV"), 0);
  EXPECT_EQ(CountStarting(r.Epoch(), "$GPGSV"), 0);
}

TEST(SimReceiver, ColdStartLosesTheFixAndSendsTheFirmwareLine) {
  struct Case {
    sim::CommandSet set;
    std::string command;
    std::string firmwareHead;
  } cases[] = {
      {sim::CommandSet::Sirf, Sentence("PSRF104,0,0,0,96000,237759,922,12,4"), "$PSRFTX,Version "},
      {sim::CommandSet::Nemerix, Sentence("PNMRX111,COLD"), "$PNMRX603,Version "},
      {sim::CommandSet::Binary,
       std::string("\x10\x02\x12\x85\x03\x01\x03\x03\x03\x04\x01\xD4\x07\x28\x00\x08\x07\x64\x00"
                   "\x0D\x10\x03",
                   22),
       ""},
  };
  for (const auto& c : cases) {
    Rx r(c.set);
    for (int i = 0; i < 6; ++i) r.Epoch();
    ASSERT_EQ(r.Epoch().at(1).rfind("$GPGSA,A,3,", 0), 0u) << "fixed before the reset";
    r.Send(c.command);
    const auto restarted = Lines(r.rx.Output());
    if (c.firmwareHead.empty()) {
      EXPECT_TRUE(restarted.empty());
    } else {
      EXPECT_EQ(restarted.at(0).rfind(c.firmwareHead, 0), 0u);
    }
    r.rx.Output().clear();
    std::string fixes;  // per second (0.8 s to 5.8 s after the reset): 3 for a 3D fix, 1 for none
    for (int i = 0; i < 6; ++i) fixes += r.Epoch().at(1).substr(9, 1);
    EXPECT_TRUE(fixes == "111133" || fixes == "111333") << "re-acquired within 2.6 to 4 s: " << fixes;
  }
}

TEST(SimReceiver, FixNoteTimesEachStartFromItsResetToTheFirstFixSentence) {
  struct Case {
    sim::CommandSet set;
    std::string command;
    sim::StartKind kind;
  } cases[] = {
      {sim::CommandSet::Sirf, Sentence("PSRF104,0,0,0,96000,237759,922,12,1"), sim::StartKind::Hot},
      {sim::CommandSet::Sirf, Sentence("PSRF104,0,0,0,96000,237759,922,12,2"), sim::StartKind::Warm},
      {sim::CommandSet::Sirf, Sentence("PSRF104,0,0,0,96000,237759,922,12,4"), sim::StartKind::Cold},
      {sim::CommandSet::Nemerix, Sentence("PNMRX111,HOT"), sim::StartKind::Hot},
      {sim::CommandSet::Nemerix, Sentence("PNMRX111,WARM"), sim::StartKind::Warm},
      {sim::CommandSet::Nemerix, Sentence("PNMRX111,COLD"), sim::StartKind::Cold},
      {sim::CommandSet::Binary, BinaryReset(1), sim::StartKind::Hot},
      {sim::CommandSet::Binary, BinaryReset(2), sim::StartKind::Warm},
      {sim::CommandSet::Binary, BinaryReset(3), sim::StartKind::Cold},
      {sim::CommandSet::Ubx, FixoraReset(CommandSet::Ubx, StartKind::Hot), sim::StartKind::Hot},
      {sim::CommandSet::Ubx, FixoraReset(CommandSet::Ubx, StartKind::Warm), sim::StartKind::Warm},
      {sim::CommandSet::Ubx, FixoraReset(CommandSet::Ubx, StartKind::Cold), sim::StartKind::Cold},
      {sim::CommandSet::Mtk, FixoraReset(CommandSet::Mtk, StartKind::Hot), sim::StartKind::Hot},
      {sim::CommandSet::Mtk, FixoraReset(CommandSet::Mtk, StartKind::Warm), sim::StartKind::Warm},
      {sim::CommandSet::Mtk, FixoraReset(CommandSet::Mtk, StartKind::Cold), sim::StartKind::Cold},
      {sim::CommandSet::Mtk, FixoraReset(CommandSet::Mtk, StartKind::FullCold), sim::StartKind::Cold},
      {sim::CommandSet::Casic, FixoraReset(CommandSet::Casic, StartKind::Hot), sim::StartKind::Hot},
      {sim::CommandSet::Casic, FixoraReset(CommandSet::Casic, StartKind::Warm), sim::StartKind::Warm},
      {sim::CommandSet::Casic, FixoraReset(CommandSet::Casic, StartKind::Cold), sim::StartKind::Cold},
      {sim::CommandSet::Casic, FixoraReset(CommandSet::Casic, StartKind::FullCold),
       sim::StartKind::Cold},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.command));
    Rx r(c.set);
    std::vector<std::string> notes;
    for (int i = 0; i < 6; ++i)
      if (auto note = r.EpochSentBy(0.3); !note.empty()) notes.push_back(note);
    // Powered on at kStart, cold; the fix goes out at a whole second + 0.3 s.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(notes[0] == "fix after 3.30 s, cold" || notes[0] == "fix after 4.30 s, cold")
        << notes[0];

    r.Send(c.command);  // at second + 0.2
    const double reset = static_cast<double>(r.second) + 0.2;
    EXPECT_EQ(r.rx.Sent(r.rx.Output().size(), reset + 0.1), "") << "the firmware line";
    notes.clear();
    double fixSentAt = 0;
    for (int i = 0; i < 8; ++i)
      if (auto note = r.EpochSentBy(0.25); !note.empty()) {
        notes.push_back(note);
        fixSentAt = static_cast<double>(r.second) + 0.25;
      }
    ASSERT_EQ(notes.size(), 1u) << "one note per start";
    EXPECT_EQ(notes[0], sim::FixNote(fixSentAt - reset, c.kind));
    const sim::AcquireRange range = sim::AcquireRangeOf(c.kind);
    EXPECT_GE(fixSentAt - reset, range.lo * 0.1) << notes[0];
    EXPECT_LE(fixSentAt - reset, range.hi * 0.1 + 2.0) << "at the first epoch after the fix";
    EXPECT_GE(fixSentAt - reset, 1.8) << "the first epoch after a reset never has the fix";
  }
}

TEST(SimReceiver, EachSetObeysTheColdStartOfItsOwnSetOnly) {
  const std::pair<sim::CommandSet, CommandSet> sets[] = {
      {sim::CommandSet::Sirf, CommandSet::Sirf},   {sim::CommandSet::Nemerix, CommandSet::Nemerix},
      {sim::CommandSet::Binary, CommandSet::Binary}, {sim::CommandSet::Ubx, CommandSet::Ubx},
      {sim::CommandSet::Mtk, CommandSet::Mtk},     {sim::CommandSet::Casic, CommandSet::Casic},
  };
  for (const auto& [receiver, own] : sets) {
    for (const auto& [unused, sent] : sets) {
      SCOPED_TRACE(std::string(CommandSetName(own)) + " receiver, " + CommandSetName(sent) +
                   " reset");
      Rx r(receiver);
      for (int i = 0; i < 6; ++i) r.Epoch();
      r.Send(FixoraReset(sent, StartKind::Cold));
      r.rx.Output().clear();  // the firmware line of a restart
      // GSA's fix mode: 1 none, 3 a 3D fix.
      EXPECT_EQ(r.Epoch().at(1).substr(9, 1), sent == own ? "1" : "3");
    }
  }
}

TEST(SimReceiver, FirmwareLinesHaveTheShapeFixoraLooksFor) {
  const std::string sirf = sim::FirmwareLine(sim::CommandSet::Sirf);
  EXPECT_EQ(sirf.substr(1, 2), "PS");
  EXPECT_EQ(sirf[8], 'V');
  const std::size_t v = sirf.find("Version"), star = sirf.find('*');
  EXPECT_EQ(sirf.substr(v + 8, star - v - 8), sim::FirmwareVersion(sim::CommandSet::Sirf));

  const std::string nmx = sim::FirmwareLine(sim::CommandSet::Nemerix);
  EXPECT_EQ(nmx.substr(1, 2), "PN");
  EXPECT_EQ(nmx[6], '6');
  const std::size_t nv = nmx.find("Version"), clk = nmx.find("Clk");
  ASSERT_NE(clk, std::string::npos);
  EXPECT_EQ(nmx.substr(nv + 8, clk - nv - 9), sim::FirmwareVersion(sim::CommandSet::Nemerix));
  for (const std::string& l : Lines(sirf + nmx))
    EXPECT_EQ(nmea::CheckLine(l.data(), l.size()), nmea::ChecksumState::Valid);
  EXPECT_TRUE(sim::FirmwareLine(sim::CommandSet::Binary).empty());
}

TEST(SimReceiver, BinaryVersionQueryAndSelection) {
  Rx r(sim::CommandSet::Binary);
  r.rx.Output().clear();
  r.Send(sim::BinaryFrame(std::string("\xB3\0\0\0", 4)));
  EXPECT_EQ(r.rx.Output(), sim::BinaryAcknowledgement() + sim::BinaryVersionReply("BIN-SIM 1.0.2"));
  r.rx.Output().clear();
  // A text command means nothing to this receiver; a frame selects GGA and RMC.
  r.Send(Sentence("PSRF103,00,00,00,01"));
  r.Send(sim::BinaryFrame(std::string("\x8E\x11\x01\x01\x00\x00\x00\x01\x00\x01\0\0\0\0\0\0", 16)));
  const auto lines = r.Epoch();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(0, 6), "$GPGGA");
  EXPECT_EQ(lines[1].substr(0, 6), "$GPRMC");
}

TEST(SimReceiver, RateChangeWaitsForTheFirstEpochASecondLater) {
  struct Case {
    sim::CommandSet set;
    std::string command;
  } cases[] = {
      {sim::CommandSet::Sirf, Sentence("PSRF100,1,19200,8,1,0")},
      {sim::CommandSet::Nemerix, Sentence("PNMRX100,0,19200,0")},
      {sim::CommandSet::Binary, sim::BinaryFrame(std::string("\x89\x01\x02\x00", 4))},
  };
  for (const auto& c : cases) {
    Rx r(c.set);
    r.Send(c.command);  // at second + 0.2
    r.Epoch();          // 0.8 s later: still the old rate
    EXPECT_EQ(r.rx.Baud(), 9600);
    r.Epoch();
    EXPECT_EQ(r.rx.Baud(), 19200);
  }
  Rx sirf(sim::CommandSet::Sirf);
  sirf.Send(Sentence("PSRF102,19200,8,1,0"));  // the DGPS port
  sirf.Epoch();
  sirf.Epoch();
  EXPECT_EQ(sirf.rx.Baud(), 9600);
}

TEST(SimReceiver, SkipsASecondWhileTheLineIsStillBusy) {
  Rx r(sim::CommandSet::Sirf);
  r.rx.Output().clear();
  r.rx.Epoch(kStart + 1, kStart + 1.0);
  const std::string first = r.rx.Output();
  r.rx.Epoch(kStart + 2, kStart + 2.0);
  EXPECT_EQ(r.rx.Output(), first);
}

std::vector<std::string> Groups(sim::ReplayReader& reader) {
  std::vector<std::string> groups;
  for (std::string g; reader.Next(g);) groups.push_back(g);
  return groups;
}

TEST(SimReplay, GroupsStartWithEachEpochsTimeAndFollowTheSelection) {
  std::istringstream capture(
      "# header\r\n$GPGGA,120001,4807.038,N*00\r\n$GPGSV,1*00\n\n$GPRMC,120001,A*00\r\n"
      "$GNRMC,120002.00,A*00\r\n$GPVTG,2*00");
  sim::ReplayReader reader(capture);
  EXPECT_EQ(Groups(reader),
            (std::vector<std::string>{
                "$GPGGA,120001,4807.038,N*00\r\n$GPGSV,1*00\r\n$GPRMC,120001,A*00\r\n",
                "$GNRMC,120002.00,A*00\r\n$GPVTG,2*00\r\n"}));
  ASSERT_TRUE(reader.Rewind());

  Rx r(sim::CommandSet::Sirf, 0, &reader);
  r.rx.Output().clear();
  EXPECT_EQ(r.Epoch(), (std::vector<std::string>{"$GPGGA,120001,4807.038,N*00", "$GPGSV,1*00",
                                                 "$GPRMC,120001,A*00"}));
  EXPECT_EQ(r.Epoch(), std::vector<std::string>{"$GNRMC,120002.00,A*00"}) << "VTG is off";
  EXPECT_EQ(r.Epoch(), (std::vector<std::string>{"$GPGGA,120001,4807.038,N*00", "$GPGSV,1*00",
                                                 "$GPRMC,120001,A*00"}))
      << "starts over";
}

// Any sentence that carries the time starts the epoch; with none carrying
// one yet, the same timed sentence again does.
TEST(SimReplay, EpochsOfCapturesWithoutRmc) {
  const struct {
    const char* what;
    std::string capture;
    std::vector<std::string> firstLines;  // of each group
  } cases[] = {
      {"GGA, GST and ZDA",
       "$GNGGA,231408.00,4503.9,N*00\n$GNGST,231408.00,9*00\n$GNZDA,231408.00,14*00\n"
       "$GNGGA,231409.00,4503.9,N*00\n$GNGST,231409.00,9*00\n$GNZDA,231409.00,14*00\n",
       {"$GNGGA,231408.00", "$GNGGA,231409.00"}},
      {"ZDA first, GNS after",
       "$GPGSV,1*00\n$GNZDA,101010,1*00\n$GNGNS,101010,4503.9*00\n$GLGNS,101010,4503.9*00\n"
       "$GPGSV,1*00\n$GNZDA,101011,1*00\n$GNGNS,101011,4503.9*00\n",
       {"$GPGSV,1", "$GNZDA,101011"}},
      {"GLL, time in field 5",
       "$GPGLL,4916.45,N,12311.12,W,225444,A*00\n$GPGSA,A,3*00\n"
       "$GPGLL,4916.45,N,12311.12,W,225445,A*00\n",
       {"$GPGLL,4916.45,N,12311.12,W,225444", "$GPGLL,4916.45,N,12311.12,W,225445"}},
      {"a cold receiver without time",
       "$GPGGA,,,,,,0,00*00\n$GPGSA,A,1*00\n$GPRMC,,V*00\n$GPGGA,,,,,,0,00*00\n$GPRMC,,V*00\n"
       "$GPGGA,120000,4807.038,N*00\n",
       {"$GPGGA,,,,,,0,00", "$GPGGA,,,,,,0,00", "$GPGGA,120000"}},
  };
  for (const auto& c : cases) {
    std::istringstream capture(c.capture);
    sim::ReplayReader reader(capture);
    const std::vector<std::string> groups = Groups(reader);
    ASSERT_EQ(groups.size(), c.firstLines.size()) << c.what;
    for (std::size_t i = 0; i < groups.size(); ++i)
      EXPECT_EQ(groups[i].rfind(c.firstLines[i], 0), 0u) << c.what << " group " << i << ":\n" << groups[i];
  }
}

// A real capture without RMC (GGA, GST, ZDA, GBS at 1 Hz amid UBX frames):
// one group per epoch, each holding that epoch's GGA.
TEST(SimReplay, ARealCaptureWithoutRmcGoesOutOneEpochPerGroup) {
  std::ifstream capture(FIXORA_CORPUS_DIR "/ublox-zed-f9r.log", std::ios::binary);
  ASSERT_TRUE(capture);
  sim::ReplayReader reader(capture);
  const std::vector<std::string> groups = Groups(reader);
  ASSERT_EQ(groups.size(), 30u);
  for (std::size_t i = 0; i < groups.size(); ++i) {
    std::size_t ggas = 0;
    for (std::size_t at = groups[i].find("$GNGGA,"); at != std::string::npos;
         at = groups[i].find("$GNGGA,", at + 1))
      ++ggas;
    EXPECT_EQ(ggas, 1u) << "group " << i;
    EXPECT_LT(groups[i].size(), sim::ReplayReader::kMaxGroup) << "ended by the next epoch, group " << i;
  }
}

// A pipe: read once, no going back.
struct PipeBuffer : std::stringbuf {
  using std::stringbuf::stringbuf;
  pos_type seekpos(pos_type, std::ios::openmode) override { return pos_type(off_type(-1)); }
  pos_type seekoff(off_type, std::ios::seekdir, std::ios::openmode) override {
    return pos_type(off_type(-1));
  }
};

TEST(SimReplay, APipeIsSentOnceFromItsFirstGroup) {
  PipeBuffer pipe("$GPRMC,1*00\r\n$GPGGA,1*00\r\n$GPRMC,2*00\r\n");
  std::istream in(&pipe);
  sim::ReplayReader reader(in);
  ASSERT_TRUE(reader.Start());
  Rx r(sim::CommandSet::Sirf, 0, &reader);
  r.rx.Output().clear();
  EXPECT_EQ(r.Epoch(), (std::vector<std::string>{"$GPRMC,1*00", "$GPGGA,1*00"}));
  EXPECT_EQ(r.Epoch(), std::vector<std::string>{"$GPRMC,2*00"});
  EXPECT_EQ(r.Epoch(), std::vector<std::string>{}) << "nothing to go back to";

  std::istringstream comments("# only\n");
  sim::ReplayReader empty(comments);
  EXPECT_FALSE(empty.Start());
}

// The reader holds one line and one group at a time, whatever the capture
// holds: an endless line, or no new time to end a group.
TEST(SimReplay, LongLinesAndGroupsAreBounded) {
  const std::string rmc = "$GPRMC,1*00\r\n";
  std::string gsv;
  for (int i = 0; i < 3000; ++i) gsv += "$GPGSV,1*00\r\n";  // 39 000 bytes, untimed
  std::istringstream capture(std::string(3 * sim::ReplayReader::kMaxLine, 'x') + "\n" + rmc + gsv +
                             rmc + std::string(sim::ReplayReader::kMaxLine + 1, '$'));
  sim::ReplayReader reader(capture);
  const auto groups = Groups(reader);
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups[0].rfind(rmc, 0), 0u) << "the long line is left out whole";
  std::size_t total = 0;
  for (const auto& g : groups) {
    EXPECT_LE(g.size(), sim::ReplayReader::kMaxGroup + sim::ReplayReader::kMaxLine);
    total += g.size();
  }
  EXPECT_EQ(total, 2 * rmc.size() + gsv.size());
  EXPECT_EQ(groups[3], rmc);

  std::istringstream empty("# nothing\n\n");
  sim::ReplayReader none(empty);
  std::string g;
  EXPECT_FALSE(none.Next(g));
}

TEST(SimLine, PacedAtATenthOfTheBaudRate) {
  for (int baud : sim::kBaudRates) {
    sim::Pacer pacer(100.0);
    std::size_t sent = 0;
    for (int ms = 5; ms <= 2000; ms += 5) {
      const std::size_t n = pacer.Allowance(100.0 + ms / 1000.0, baud);
      pacer.Sent(n);
      sent += n;
    }
    EXPECT_NEAR(static_cast<double>(sent), baud / 10.0 * 2, 2.0) << baud;
  }
  // No burst after a quiet minute: at most 50 ms of line time (32 bytes at
  // the slow rates).
  const std::pair<int, std::size_t> bursts[] = {{4800, 32}, {19200, 96}, {115200, 576}};
  for (const auto& [baud, most] : bursts) {
    sim::Pacer idle(0.0);
    EXPECT_LE(idle.Allowance(60.0, baud), most) << baud;
  }
}

TEST(SimLine, NoiseNeverFramesASentence) {
  std::vector<uint8_t> bytes(100000, '$');
  sim::Random rng(1);
  sim::ToNoise(bytes.data(), bytes.size(), rng);
  int distinct[256] = {};
  for (uint8_t b : bytes) {
    ASSERT_NE(b, '$');
    ASSERT_NE(b, '\n');
    distinct[b] = 1;
  }
  int count = 0;
  for (int d : distinct) count += d;
  EXPECT_EQ(count, 254);
}

// What the identification hears from each protocol the receiver can speak.
TEST(SimReceiver, SpeaksTheChosenProtocol) {
  const std::pair<sim::Protocol, const char*> cases[] = {
      {sim::Protocol::Nmea, "NMEA 0183 GP 1 Hz"},
      {sim::Protocol::SirfBinary, "SiRF binary"},
      {sim::Protocol::UbxMixed, "NMEA 0183 GP 1 Hz + u-blox UBX"},
  };
  for (const auto& [kind, described] : cases) {
    sim::Receiver rx(
        sim::ReceiverConfig{sim::CommandSet::Sirf, 9600, 3, 0.0, nullptr, sim::Gnss::Gps, {}, kind},
        kStart);
    protocol::Identifier id;
    for (int64_t s = kStart + 1; s <= kStart + 3; ++s) {
      rx.Epoch(s, static_cast<double>(s));
      id.Feed(reinterpret_cast<const uint8_t*>(rx.Output().data()), rx.Output().size());
      rx.Output().clear();
    }
    EXPECT_EQ(id.Result().Describe(), described);
    EXPECT_EQ(id.Result().noise, 0u) << described;
  }
}

TEST(SimOptions, CommandLine) {
  sim::Options o;
  std::string error;
  ASSERT_TRUE(sim::ParseOptions({"--ports-dir", "/tmp/p", "--com", "3", "--baud", "19200", "--set",
                                 "binary", "--replay", "r.log", "--capture", "c.bin", "--seed",
                                 "42", "--acquire", "0.05", "--static", "-33.85,151.2,12.5",
                                 "--noise", "2.5", "--rate", "10", "--gnss", "gps",
                                 "--protocol", "ubx-mixed"},
                                o, error))
      << error;
  EXPECT_EQ(o.portsDir, "/tmp/p");
  EXPECT_EQ(o.com, 3);
  EXPECT_EQ(o.baud, 19200);
  EXPECT_EQ(o.set, sim::CommandSet::Binary);
  EXPECT_EQ(o.replay, "r.log");
  EXPECT_EQ(o.capture, "c.bin");
  EXPECT_EQ(o.seed, 42u);
  EXPECT_EQ(o.protocol, sim::Protocol::UbxMixed);
  EXPECT_DOUBLE_EQ(o.acquireFactor, 0.05);
  ASSERT_TRUE(o.motion.still);
  EXPECT_DOUBLE_EQ(o.motion.still->latDeg, -33.85);
  EXPECT_DOUBLE_EQ(o.motion.still->lonDeg, 151.2);
  EXPECT_DOUBLE_EQ(o.motion.still->altM, 12.5);
  EXPECT_DOUBLE_EQ(o.motion.noiseM, 2.5);
  EXPECT_EQ(o.rate, 10);
  EXPECT_EQ(o.gnss, sim::Gnss::Gps);
  EXPECT_EQ(sim::Options{}.gnss, sim::Gnss::Multi);

  const std::pair<std::vector<std::string>, std::string> bad[] = {
      {{"--baud", "14400"}, "bad value for --baud: 14400"},
      {{"--baud", "96OO"}, "bad value for --baud: 96OO"},
      {{"--com", "0"}, "bad value for --com: 0"},
      {{"--set", "garmin"}, "bad value for --set: garmin"},
      {{"--seed"}, "--seed needs a value (N)"},
      {{"--frobnicate", "1"}, "unknown option --frobnicate"},
      {{"extra"}, "unexpected argument extra"},
      {{"--acquire", "-1"}, "bad value for --acquire: -1"},
      {{"--static", "52.1,13.4"}, "bad value for --static: 52.1,13.4"},
      {{"--static", "90,13.4,0"}, "bad value for --static: 90,13.4,0"},
      {{"--static", "52.1,nan,0"}, "bad value for --static: 52.1,nan,0"},
      {{"--noise", "-2"}, "bad value for --noise: -2"},
      {{"--rate", "2"}, "bad value for --rate: 2"},
      {{"--gnss", "glonass"}, "bad value for --gnss: glonass"}};
  for (const auto& [args, message] : bad) {
    sim::Options ignored;
    EXPECT_FALSE(sim::ParseOptions(args, ignored, error)) << args[0];
    EXPECT_EQ(error, message);
  }
}

}  // namespace
