// The receive path per sentence (checksum gate, flag and decoder, as the
// dispatch runs them), the GNSS view's cost beside the record's, and the
// whole receiver session (framer, epoch clock, link health, view, record,
// statistics) per sentence and per 4096-byte tick.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frame/Framer.h"

#include "gnss/GnssView.h"
#include "nmea/Dispatch.h"
#include "session/ReceiverSession.h"

namespace {

// One second of a receiver with twelve satellites in view (bu353s4.log of
// tests/data/corpus): GGA, GSA, three GSV, RMC, and GLL and VTG, which are
// listed but not decoded.
const char* const kEpoch[] = {
    "$GPGGA,030719.000,3747.0873,S,17518.8938,E,1,08,1.1,59.9,M,23.7,M,,0000*7D",
    "$GPGSA,A,3,17,28,06,01,30,20,26,13,,,,,1.8,1.1,1.5*33",
    "$GPGSV,3,1,12,17,72,207,32,28,59,095,31,06,35,347,25,01,29,132,23*7B",
    "$GPGSV,3,2,12,30,23,011,29,20,17,069,20,26,09,293,23,13,07,304,10*7C",
    "$GPGSV,3,3,12,11,12,132,04,08,38,008,,02,35,348,,03,14,091,*73",
    "$GPRMC,030719.000,A,3747.0873,S,17518.8938,E,0.69,181.39,311214,,,A*7D",
    "$GPGLL,3747.0873,S,17518.8938,E,030719.000,A,A*43",
    "$GPVTG,181.39,T,,M,0.69,N,1.3,K,A*02",
};
constexpr int kEpochLines = sizeof kEpoch / sizeof kEpoch[0];
constexpr int kDecodedPerEpoch = 6;

// Sentences of a multi-constellation receiver (ublox-neo-m9n-nmea.log of
// tests/data/corpus) in the same proportions, GGA:GSA:GSV:RMC = 1:1:3:1, the
// GSV a whole sequence.
const char* const kMultiMix[] = {
    "$GNGGA,223745.00,3806.62964,N,12237.61382,W,2,12,0.54,83.1,M,-29.5,M,,0000*44",
    "$GNGSA,A,3,29,20,18,16,51,13,44,26,,,,,0.99,0.54,0.83,1*0E",
    "$GAGSV,3,1,10,03,44,149,40,05,42,071,39,08,08,190,,09,06,034,,7*74",
    "$GAGSV,3,2,10,13,11,292,,15,56,322,39,21,10,318,,27,24,268,26,7*75",
    "$GAGSV,3,3,10,30,14,215,16,36,08,098,,7*79",
    "$GNRMC,223745.00,A,3806.62964,N,12237.61382,W,0.040,,110720,,,D,V*0E",
};
constexpr int kMixLines = 6;

void Dispatch(CSatellite& sat, const char* line, std::size_t length) {
  std::memcpy(sat.lineBuf, line, length + 1);  // as the assembly leaves it
  benchmark::DoNotOptimize(nmea::DispatchLine(sat, length));
}

// One sentence of the epoch: Arg is its index.
void BM_Sentence(benchmark::State& state) {
  const char* line = kEpoch[state.range(0)];
  const std::size_t length = std::strlen(line);
  state.SetLabel(std::string(line + 3, 3));
  CSatellite sat;
  for (auto _ : state) {
    Dispatch(sat, line, length);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Sentence)->DenseRange(0, kEpochLines - 1);

// The whole epoch; "per_decoded" is the time per decoded sentence.
void BM_Epoch(benchmark::State& state) {
  std::size_t lengths[kEpochLines];
  for (int i = 0; i < kEpochLines; ++i) lengths[i] = std::strlen(kEpoch[i]);
  CSatellite sat;
  for (auto _ : state) {
    for (int i = 0; i < kEpochLines; ++i) Dispatch(sat, kEpoch[i], lengths[i]);
    benchmark::ClobberMemory();
  }
  state.counters["per_decoded"] = benchmark::Counter(
      kDecodedPerEpoch, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Epoch);

// Who reads the mix: the record alone, the GNSS view alone, or the whole
// session (line assembly of "line\r\n", epoch clock, health, view, record).
enum Readers { kRecord, kView, kSession };

// Time per sentence of a 1:1:3:1 mix of real sentences; Arg 0 the GPS
// receiver's (which the record decodes), 1 the multi-constellation one's
// (which only the view decodes). On a 2-core AMD EPYC VM at -O2
// (2026-12-15): GPS mix, record 73 ns, view 125 ns, both 138 ns; multi
// mix, view 123 ns, both 85 ns. minmea on the same lines, checksum test
// included, measured out of tree in the same process: 250-275 ns.
void BM_Mix(benchmark::State& state, Readers readers) {
  const char* const* lines = state.range(0) == 0 ? kEpoch : kMultiMix;
  state.SetLabel(state.range(0) == 0 ? "GP" : "multi");
  std::size_t lengths[kMixLines];
  std::string framed[kMixLines];
  for (int i = 0; i < kMixLines; ++i) {
    lengths[i] = std::strlen(lines[i]);
    framed[i] = std::string(lines[i]) + "\r\n";
  }
  CSatellite sat;
  gnss::GnssView view;
  static session::ReceiverSession session;
  double now = 0;
  for (auto _ : state) {
    for (int i = 0; i < kMixLines; ++i) {
      if (readers == kView) {
        benchmark::DoNotOptimize(view.FeedLine(lines[i], lengths[i]));
      } else if (readers == kSession) {
        session.Feed(reinterpret_cast<const uint8_t*>(framed[i].data()), framed[i].size(), now);
      } else {
        Dispatch(sat, lines[i], lengths[i]);
      }
    }
    now += 1;
    benchmark::ClobberMemory();
  }
  state.counters["per_sentence"] = benchmark::Counter(
      kMixLines, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(BM_Mix, record, kRecord)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_Mix, view, kView)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_Mix, session, kSession)->Arg(0)->Arg(1);

// The poll tick's work on a full 4096-byte read of the epoch stream.
constexpr std::size_t kTick = 4096;

// The epoch repeated over 64 ticks' worth of bytes.
const std::string& TickStream() {
  static const std::string stream = [] {
    std::string s;
    while (s.size() < 64 * kTick)
      for (const char* line : kEpoch) (s += line) += "\r\n";
    return s;
  }();
  return stream;
}

// The whole session on each tick's bytes.
void BM_Tick(benchmark::State& state) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(TickStream().data());
  const std::size_t ticks = TickStream().size() / kTick;
  static session::ReceiverSession session;
  std::size_t t = 0;
  double now = 0;
  for (auto _ : state) {
    session.Feed(bytes + t * kTick, kTick, now += 0.25);
    t = (t + 1) % ticks;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTick));
  benchmark::DoNotOptimize(session.health().Lines());
}
BENCHMARK(BM_Tick);

// ---- The framer on real captures ----------------------------------------
// Arg 0: quectel-l76k-nmea.log (NMEA only, 133 KB); Arg 1:
// ublox-zed-f9r.log (NMEA with UBX and RTCM 3 frames, 158 KB), fed in
// 4096-byte reads. "split" only splits the stream; "record" also
// dispatches each line to the record, as the receive path does.
// A capture of tests/data/corpus, whole.
std::string ReadCapture(const char* name) {
  std::ifstream in(std::string(FIXORA_CORPUS_DIR) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::string& Capture(int which) {
  static const std::string captures[2] = {
      ReadCapture("quectel-l76k-nmea.log"), ReadCapture("ublox-zed-f9r.log")};
  return captures[which];
}

struct FrameCounter : frame::FrameSink {
  explicit FrameCounter(CSatellite* record) : record(record) {}
  void Line(const char*, std::size_t length) override {
    ++lines;
    if (record) benchmark::DoNotOptimize(nmea::DispatchLine(*record, length));
  }
  void Binary(const frame::BinaryFrame&) override { ++frames; }
  CSatellite* record;
  std::size_t lines = 0, frames = 0;
};

void CaptureCounters(benchmark::State& state, std::size_t lines) {
  const auto& capture = Capture(static_cast<int>(state.range(0)));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * capture.size()));
  state.counters["per_line"] = benchmark::Counter(
      static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetLabel(state.range(0) == 0 ? "NMEA" : "NMEA+UBX+RTCM3");
}

void BM_FramerCapture(benchmark::State& state, bool dispatch) {
  const auto& capture = Capture(static_cast<int>(state.range(0)));
  const auto* bytes = reinterpret_cast<const uint8_t*>(capture.data());
  CSatellite sat;
  frame::Framer framer({sat.lineActive, sat.lineLength, sat.lineBuf, CSatellite::LineCapacity});
  FrameCounter sink(dispatch ? &sat : nullptr);
  for (auto _ : state) {
    sink.lines = 0;
    for (std::size_t at = 0; at < capture.size(); at += kTick)
      framer.Feed(bytes + at, std::min(kTick, capture.size() - at), sink);
    framer.Finish(sink);
  }
  CaptureCounters(state, sink.lines);
}
BENCHMARK_CAPTURE(BM_FramerCapture, split, false)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_FramerCapture, record, true)->Arg(0)->Arg(1);

// The whole receiver session on the same reads.
void BM_SessionCapture(benchmark::State& state) {
  const auto& capture = Capture(static_cast<int>(state.range(0)));
  const auto* bytes = reinterpret_cast<const uint8_t*>(capture.data());
  static session::ReceiverSession session;
  uint64_t lines = 0;
  double now = 0;
  for (auto _ : state) {
    session.NewSession();
    for (std::size_t at = 0; at < capture.size(); at += kTick)
      session.Feed(bytes + at, std::min(kTick, capture.size() - at), now += 0.25);
    session.Finish();
    lines = session.health().Lines();
  }
  CaptureCounters(state, lines);
}
BENCHMARK(BM_SessionCapture)->Arg(0)->Arg(1);

}  // namespace
