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

#include "Epoch.h"
#include "frame/Framer.h"

#include "gnss/GnssView.h"
#include "nmea/Dispatch.h"
#include "session/ReceiverSession.h"

#ifdef FIXORA_MINMEA
extern "C" {
#include "minmea.h"
}
#endif

namespace {

using bench::kDecodedPerEpoch;
using bench::kEpoch;
using bench::kEpochLines;

// A capture of tests/data/corpus, whole.
std::string ReadCapture(const char* name) {
  std::ifstream in(std::string(FIXORA_CORPUS_DIR) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Real sentences of a capture in the proportions GGA:GSA:GSV:RMC =
// 1:1:3:1: each epoch's GGA, the first GSA after it, a whole three-part GSV
// sequence (the capture's sequences taken in turn: receivers send GSV less
// often than once an epoch), and the epoch's RMC. 0: bu353s4.log (a GPS
// receiver, GP talker); 1: ublox-neo-m9n-nmea.log (GPS, GLONASS, Galileo
// and BeiDou; GN, GL and GA talkers).
std::vector<std::string> RealMix(int which) {
  const std::string capture = ReadCapture(which == 0 ? "bu353s4.log" : "ublox-neo-m9n-nmea.log");
  std::vector<std::string> lines, ggas, gsas, rmcs;
  for (std::size_t at = 0, end; (end = capture.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string line = capture.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 11 && line[0] == '$') lines.push_back(line);
  }
  std::vector<std::vector<std::string>> gsvs;
  bool gsaTaken = true;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string type = lines[i].substr(3, 3);
    if (type == "GGA") {
      ggas.push_back(lines[i]);
      gsaTaken = false;
    } else if (type == "GSA" && !gsaTaken) {
      gsas.push_back(lines[i]);
      gsaTaken = true;
    } else if (type == "RMC") {
      rmcs.push_back(lines[i]);
    } else if (lines[i].compare(3, 8, "GSV,3,1,") == 0 && i + 2 < lines.size() &&
               lines[i + 1].compare(3, 8, "GSV,3,2,") == 0 && lines[i + 2].compare(3, 8, "GSV,3,3,") == 0) {
      gsvs.push_back({lines[i], lines[i + 1], lines[i + 2]});
    }
  }
  std::vector<std::string> mix;
  const std::size_t epochs = std::min({ggas.size(), gsas.size(), rmcs.size()});
  for (std::size_t e = 0; e < epochs && !gsvs.empty(); ++e) {
    mix.push_back(ggas[e]);
    mix.push_back(gsas[e]);
    for (const std::string& gsv : gsvs[e % gsvs.size()]) mix.push_back(gsv);
    mix.push_back(rmcs[e]);
  }
  return mix;
}

void Dispatch(CSatellite& sat, const char* line, std::size_t length) {
  benchmark::DoNotOptimize(nmea::DispatchLine(sat, line, length));  // in place, as the framer hands it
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
// session (framer, epoch clock, link health, view, record, statistics) fed
// one "line\r\n" at a time.
enum Readers { kRecord, kView, kSession };

const std::vector<std::string>& Mix(int which) {
  static const std::vector<std::string> mixes[2] = {RealMix(0), RealMix(1)};
  return mixes[which];
}

void PerSentence(benchmark::State& state, std::size_t sentences) {
  state.counters["per_sentence"] = benchmark::Counter(
      static_cast<double>(sentences), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetLabel((state.range(0) == 0 ? "GP, " : "multi, ") + std::to_string(sentences) + " sentences");
}

// Time per sentence of a 1:1:3:1 mix of real sentences (RealMix); Arg 0
// the GPS receiver's (which the record decodes), 1 the multi-constellation
// one's (which only the view decodes).
void BM_Mix(benchmark::State& state, Readers readers) {
  const std::vector<std::string>& lines = Mix(static_cast<int>(state.range(0)));
  std::vector<std::string> framed;
  for (const std::string& line : lines) framed.push_back(line + "\r\n");
  CSatellite sat;
  gnss::GnssView view;
  static session::ReceiverSession session;
  session.NewSession();
  double now = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (readers == kView) {
        benchmark::DoNotOptimize(view.FeedLine(lines[i].data(), lines[i].size()));
      } else if (readers == kSession) {
        session.Feed(reinterpret_cast<const uint8_t*>(framed[i].data()), framed[i].size(), now);
        now += 1.0 / 6;
      } else {
        Dispatch(sat, lines[i].data(), lines[i].size());
      }
    }
    benchmark::ClobberMemory();
  }
  PerSentence(state, lines.size());
}
BENCHMARK_CAPTURE(BM_Mix, record, kRecord)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_Mix, view, kView)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_Mix, session, kSession)->Arg(0)->Arg(1);

#ifdef FIXORA_MINMEA
// minmea on the same sentences in the same process: the sentence's kind
// with its checksum test (strict), then its parser.
void BM_MixMinmea(benchmark::State& state) {
  const std::vector<std::string>& lines = Mix(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (const std::string& line : lines) {
      const char* text = line.c_str();
      switch (minmea_sentence_id(text, true)) {
        case MINMEA_SENTENCE_GGA: {
          minmea_sentence_gga frame;
          benchmark::DoNotOptimize(minmea_parse_gga(&frame, text));
          break;
        }
        case MINMEA_SENTENCE_GSA: {
          minmea_sentence_gsa frame;
          benchmark::DoNotOptimize(minmea_parse_gsa(&frame, text));
          break;
        }
        case MINMEA_SENTENCE_GSV: {
          minmea_sentence_gsv frame;
          benchmark::DoNotOptimize(minmea_parse_gsv(&frame, text));
          break;
        }
        case MINMEA_SENTENCE_RMC: {
          minmea_sentence_rmc frame;
          benchmark::DoNotOptimize(minmea_parse_rmc(&frame, text));
          break;
        }
        default: break;
      }
    }
    benchmark::ClobberMemory();
  }
  PerSentence(state, lines.size());
}
BENCHMARK(BM_MixMinmea)->Arg(0)->Arg(1);
#endif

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
const std::string& Capture(int which) {
  static const std::string captures[2] = {
      ReadCapture("quectel-l76k-nmea.log"), ReadCapture("ublox-zed-f9r.log")};
  return captures[which];
}

struct FrameCounter : frame::FrameSink {
  explicit FrameCounter(CSatellite* record) : record(record) {}
  void Line(const char* line, std::size_t length) override {
    ++lines;
    if (record) benchmark::DoNotOptimize(nmea::DispatchLine(*record, line, length));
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
