// The simulated receiver's RTK: real RTCM 3 frames on its input move its fix
// to float and then fixed (GGA quality 5, 4; NAV-PVT's carrier solution),
// it says when fixed came, and falls back when the corrections stop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Casters.h"
#include "sim/SimReceiver.h"
#include "ubx/UbxDecode.h"

namespace {

constexpr int64_t kStart = 1152532800;

// GGA's quality field of the epoch's output.
int GgaQuality(const std::string& out) {
  const std::size_t at = out.find("GGA,");
  if (at == std::string::npos) return -1;
  std::size_t field = at;
  for (int i = 0; i < 6; ++i) field = out.find(',', field) + 1;
  return out[field] - '0';
}

struct Timeline {
  sim::Receiver rx;
  std::vector<std::string> frames = testkit::RtcmFrames(std::string(FIXORA_TEST_DATA) + "/rtcm/zed-f9r.rtcm3");
  std::size_t next = 0;
  std::vector<int> quality;  // per second from kStart
  std::vector<std::string> notes;
  std::string lastOutput;

  // The start text goes out first, so that every second has its epoch.
  explicit Timeline(sim::ReceiverConfig config) : rx(config, kStart) { rx.Sent(rx.Output().size(), kStart); }

  // Second s: corrections (when fed) half a second before the epoch.
  void Second(int s, bool fed, bool damaged = false) {
    const double t = static_cast<double>(kStart + s);
    if (fed) {
      for (int k = 0; k < 8; ++k) {
        std::string f = frames[next++ % frames.size()];
        if (damaged) f[f.size() / 2] ^= 0x10;
        rx.Receive(reinterpret_cast<const uint8_t*>(f.data()), f.size(), t - 0.5);
      }
    }
    rx.Epoch(kStart + s, t);
    lastOutput = rx.Output();
    quality.push_back(GgaQuality(lastOutput));
    // The first fix's note comes too (at once): only the RTK notes count here.
    const std::string note = rx.Sent(rx.Output().size(), t);
    if (const std::size_t at = note.find("rtk fixed"); at != std::string::npos) notes.push_back(note.substr(at));
  }
};

sim::ReceiverConfig Config() {
  sim::ReceiverConfig c;
  c.acquireFactor = 0;  // fixed at once
  c.baud = 115200;
  return c;
}

TEST(SimRtk, FloatThenFixedWhileCorrectionsComeBackWhenTheyStop) {
  Timeline run(Config());
  for (int s = 0; s < 5; ++s) run.Second(s, false);
  for (int s = 5; s < 40; ++s) run.Second(s, true);
  for (int s = 40; s < 55; ++s) run.Second(s, false);
  EXPECT_EQ(run.rx.Corrections().Frames(), 35u * 8);
  int firstFloat = -1, firstFixed = -1;
  for (int s = 0; s < 40; ++s) {
    if (run.quality[s] == 5 && firstFloat < 0) firstFloat = s;
    if (run.quality[s] == 4 && firstFixed < 0) firstFixed = s;
  }
  // Float 1-3 s after the first frame (4.5 s), fixed 3-8 s after float.
  ASSERT_GE(firstFloat, 6);
  EXPECT_LE(firstFloat, 8);
  ASSERT_GT(firstFixed, firstFloat);
  EXPECT_LE(firstFixed, firstFloat + 9);
  for (int s = 0; s < firstFloat; ++s) EXPECT_EQ(run.quality[s], 1) << s;
  for (int s = firstFloat; s < firstFixed; ++s) EXPECT_EQ(run.quality[s], 5) << s;
  for (int s = firstFixed; s < 40; ++s) EXPECT_EQ(run.quality[s], 4) << s;
  // The last frame came at 38.5 s: fixed holds 3 s, float 10 s.
  for (int s = 40; s <= 41; ++s) EXPECT_EQ(run.quality[s], 4) << s;
  for (int s = 42; s <= 48; ++s) EXPECT_EQ(run.quality[s], 5) << s;
  for (int s = 49; s < 55; ++s) EXPECT_EQ(run.quality[s], 1) << s;
  // The note times the run from its first frame to the GGA saying fixed.
  ASSERT_EQ(run.notes.size(), 1u);
  EXPECT_EQ(run.notes[0], sim::RtkNote(firstFixed - 4.5));
  EXPECT_EQ(sim::RtkNote(6.314), "rtk fixed after 6.31 s");
}

TEST(SimRtk, ANewRunAfterTheCorrectionsStoppedIsTimedAgain) {
  Timeline run(Config());
  for (int s = 0; s < 20; ++s) run.Second(s, true);
  for (int s = 20; s < 32; ++s) run.Second(s, false);
  ASSERT_EQ(run.quality[31], 1);
  for (int s = 32; s < 50; ++s) run.Second(s, true);
  ASSERT_EQ(run.notes.size(), 2u);
  EXPECT_EQ(run.quality[49], 4);
}

TEST(SimRtk, DamagedFramesAreNoCorrections) {
  Timeline run(Config());
  for (int s = 0; s < 30; ++s) run.Second(s, true, true);
  EXPECT_EQ(run.rx.Corrections().Frames(), 0u);
  for (int s = 0; s < 30; ++s) EXPECT_EQ(run.quality[s], 1) << s;
  EXPECT_TRUE(run.notes.empty());
}

TEST(SimRtk, NavPvtCarriesTheCarrierSolution) {
  sim::ReceiverConfig config = Config();
  config.set = sim::CommandSet::Ubx;
  config.protocol = sim::Protocol::Ubx;
  Timeline run(config);
  std::vector<int> carrier;
  for (int s = 0; s < 30; ++s) {
    run.Second(s, true);
    const std::string& out = run.lastOutput;
    const std::size_t at = out.find("\xB5\x62\x01\x07");
    ASSERT_NE(at, std::string::npos) << s;
    const std::size_t length = 8 + (static_cast<uint8_t>(out[at + 4]) | static_cast<uint8_t>(out[at + 5]) << 8);
    ubx::Message m;
    ASSERT_TRUE(ubx::Decode({frame::Protocol::Ubx, reinterpret_cast<const uint8_t*>(out.data() + at), length}, m));
    carrier.push_back(m.pvt.CarrierSolution());
    EXPECT_EQ(m.pvt.DiffSoln(), carrier.back() > 0) << s;
  }
  EXPECT_EQ(carrier.front(), 0);
  EXPECT_EQ(carrier.back(), 2);
  for (std::size_t s = 1; s < carrier.size(); ++s) EXPECT_GE(carrier[s], carrier[s - 1]) << s;
  EXPECT_NE(std::find(carrier.begin(), carrier.end(), 1), carrier.end());
  ASSERT_EQ(run.notes.size(), 1u);
}

}  // namespace
