// Fuzz target: the receiver session of one poll tick after another — the
// framer (NMEA lines, UBX, RTCM 3 and SiRF binary frames), checksum gate, epoch clock, link health, every decoder of the
// record and of the GNSS view, fix statistics, a TTFF test with its resets,
// and the firmware text detection — over arbitrary bytes cut into arbitrary
// chunks, with the view's readings taken after each tick.
#include <cstddef>
#include <cstdint>

#include "frame/Frames.h"
#include "gnss/GnssView.h"
#include "receiver/FirmwareText.h"
#include "session/ReceiverSession.h"

namespace {

struct DetectingSink : session::SessionObserver {
  EditionFlags edition{1, 1, 1};
  firmware::VersionText version;
  int captionLength = 18;
  void LineCompleted(const char* line, std::size_t length) override {
    if (length == 0 || line[0] != '$') return;
    const auto d = firmware::Detect({line, length}, edition, captionLength, version);
    if (d.setCaption) captionLength = 18 + static_cast<int>(version.length);
  }
  void BinaryFrame(const frame::BinaryFrame& f) override {
    if (frame::Describe(f).size() > 40) __builtin_trap();  // one short list line
  }
};

// What the window and the replay read from the view; a broken invariant
// stops the run.
void ReadView(const gnss::GnssView& view, int64_t now) {
  const auto sats = view.Satellites();
  if (sats.size() > static_cast<std::size_t>(gnss::GnssView::kMaxSatellites)) __builtin_trap();
  int used = 0;
  for (std::size_t i = 0; i < sats.size(); ++i) {
    const gnss::Satellite& s = sats[i];
    if (!s.id.Valid() || s.signalCount > gnss::Satellite::kMaxSignals) __builtin_trap();
    if (i > 0 && !(sats[i - 1].id.system < s.id.system ||
                   (sats[i - 1].id.system == s.id.system && sats[i - 1].id.svid < s.id.svid)))
      __builtin_trap();  // sorted by system, then number, each once
    used += s.used ? 1 : 0;
    (void)s.StrongestCn0();
  }
  if (used != view.Used()) __builtin_trap();
  int inView = 0;
  for (int system = 0; system < gnss::kSystemCount; ++system)
    inView += view.InView(static_cast<gnss::System>(system));
  if (inView != view.InView()) __builtin_trap();
  char text[32];
  if (gnss::FormatUtc(view.CurrentFix().time, text, 3) > 24) __builtin_trap();
  if (gnss::FormatIso8601(view.CurrentFix().time, text) > 24) __builtin_trap();
  (void)view.FixAgeMs(now);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static session::ReceiverSession session;  // state carries over, as it does between ticks
  static DetectingSink sink;
  static int64_t now = 0;
  session.SetObserver(&sink);
  sink.version.Clear();  // the version text lives for one tick
  if (data[0] & 0x80) sink.captionLength = 18;
  if (data[0] & 0x40) session.NewSession();
  if (data[0] & 0x20) {
    measure::TtffOptions options;
    options.cycles = 3;
    options.timeoutSeconds = 5;
    session.StartTest(options, static_cast<double>(now) / 1000);
  }
  const std::size_t chunk = 1 + data[0] % 64;
  for (std::size_t at = 1; at < size; at += chunk) {
    const std::size_t n = size - at < chunk ? size - at : chunk;
    now += 1 + data[at] % 8 * 250;  // ticks of a loaded window, now and then late
    const double seconds = static_cast<double>(now) / 1000;
    session.Feed(data + at, n, seconds);
    session.Tick(seconds);
    if (session.ResetDue()) session.ResetSent(seconds);
    ReadView(session.view(), now);
    if (session.SettledCycles() > session.cycles().size()) __builtin_trap();
  }
  if (data[0] & 0x10) session.Finish();  // the input ends here, as a capture's does
  (void)session.health().Snapshot();
  (void)session.statistics().Result();
  return 0;
}
