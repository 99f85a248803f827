// The receive path per sentence (checksum gate, flag and decoder, as the
// dispatch runs them) and per 4096-byte tick (assembly and dispatch).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "measure/LinkHealth.h"
#include "nmea/LineAssembler.h"

namespace {

// One second of a receiver with twelve satellites in view: GGA, GSA, three
// GSV, RMC, and GLL and VTG, which are listed but not decoded.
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

struct NullSink : nmea::LineSink {
  std::size_t lines = 0;
  void LineCompleted(const char*, std::size_t) override { ++lines; }
};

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

void BM_Tick(benchmark::State& state) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(TickStream().data());
  const std::size_t ticks = TickStream().size() / kTick;
  CSatellite sat;
  NullSink sink;
  std::size_t t = 0;
  for (auto _ : state) {
    nmea::AssembleBytes(sat, bytes + t * kTick, kTick, sink);
    t = (t + 1) % ticks;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTick));
  benchmark::DoNotOptimize(sink.lines);
}
BENCHMARK(BM_Tick);

// The same tick with the link health counted on the way.
void BM_TickWithHealth(benchmark::State& state) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(TickStream().data());
  const std::size_t ticks = TickStream().size() / kTick;
  CSatellite sat;
  NullSink sink;
  measure::LinkHealth health;
  measure::HealthTap tap(health, sink);
  std::size_t t = 0;
  double now = 0;
  for (auto _ : state) {
    health.Chunk(kTick, now += 1);
    nmea::AssembleBytes(sat, bytes + t * kTick, kTick, tap);
    t = (t + 1) % ticks;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTick));
  benchmark::DoNotOptimize(sink.lines);
}
BENCHMARK(BM_TickWithHealth);

}  // namespace
