// Raw recordings: the cost of recording an hour at 115200 bit/s (what
// fixora-check and the window spend per read: the bytes and a times entry
// gathered, written in 64 KiB appends), and playing a recording back
// through the receiver session (read by read, and as fast as possible),
// beside fixora-replay's way of reading the same bytes (large reads cut
// into 4096-byte ticks).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "Epoch.h"
#include "session/ReceiverSession.h"
#include "source/Playback.h"
#include "source/Recording.h"

namespace {

// One second of the receiver the benchmarks feed.
std::string Second() {
  std::string s;
  for (const char* line : bench::kEpoch) (s += line) += "\r\n";
  return s;
}

// 115200 bit/s: 11520 bytes a second, read every 20 ms (fixora-check's
// gathering while standing still) in reads of 230 bytes.
constexpr double kBytesPerSecond = 11520;
constexpr std::size_t kReadBytes = 230;
constexpr double kReadInterval = kReadBytes / kBytesPerSecond;

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::string Stream(std::size_t bytes) {
  const std::string second = Second();
  std::string s;
  s.reserve(bytes + second.size());
  while (s.size() < bytes) s += second;
  s.resize(bytes);
  return s;
}

std::string TempPath(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/" + name + "-" + std::to_string(getpid()) + ".raw";
}

// One recorded hour at 115200 bit/s per iteration, written to a real file.
// "core_percent" is the CPU time it took as a share of the hour.
void BM_RecordHourAt115200(benchmark::State& state) {
  const std::size_t hourBytes = static_cast<std::size_t>(kBytesPerSecond * 3600);
  const std::string stream = Stream(hourBytes);
  const std::string path = TempPath("fixora-bench-record");
  double cpu = 0;
  for (auto _ : state) {
    const double start = CpuSeconds();
    source::Recorder rec;
    if (!rec.Start(path, "bench")) state.SkipWithError(rec.Error().c_str());
    double t = 1000;
    for (std::size_t at = 0; at < stream.size(); at += kReadBytes, t += kReadInterval)
      rec.Add(reinterpret_cast<const uint8_t*>(stream.data()) + at,
              std::min(kReadBytes, stream.size() - at), t, 1.7e9 + t);
    rec.Stop();
    cpu += CpuSeconds() - start;
  }
  state.counters["core_percent"] = cpu / static_cast<double>(state.iterations()) / 3600.0 * 100.0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(hourBytes));
  std::remove(path.c_str());
  std::remove(source::TimesPathFor(path).c_str());
}
BENCHMARK(BM_RecordHourAt115200)->Unit(benchmark::kMillisecond)->Iterations(3);

// A ten-minute recording at 115200 bit/s with its times file.
const std::string& TenMinutes() {
  static const std::string path = [] {
    const std::string p = TempPath("fixora-bench-playback");
    const std::string stream = Stream(static_cast<std::size_t>(kBytesPerSecond * 600));
    source::Recorder rec;
    rec.Start(p, "bench");
    double t = 1000;
    for (std::size_t at = 0; at < stream.size(); at += kReadBytes, t += kReadInterval)
      rec.Add(reinterpret_cast<const uint8_t*>(stream.data()) + at,
              std::min(kReadBytes, stream.size() - at), t, 0);
    rec.Stop();
    return p;
  }();
  return path;
}

// Every recorded read fed on its own at its recorded time (how fixora-check
// plays a recording back, on the recorded clock, at any speed).
void BM_PlaybackReadByRead(benchmark::State& state) {
  const std::string& path = TenMinutes();
  std::vector<uint8_t> buffer(4096);
  std::size_t bytes = 0;
  for (auto _ : state) {
    session::ReceiverSession session;
    source::RecordingReader reader;
    std::string why;
    if (!reader.Open(path, 115200, why)) state.SkipWithError(why.c_str());
    for (;;) {
      const source::Piece p = reader.Next(buffer.data(), buffer.size());
      if (p.type == source::Piece::Type::End) break;
      if (p.type != source::Piece::Type::Bytes) continue;
      session.Feed(buffer.data(), p.count, p.mono);
      bytes += p.count;
    }
    benchmark::DoNotOptimize(session.record().ggaSeen);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_PlaybackReadByRead)->Unit(benchmark::kMillisecond);

// Played back as fast as possible as the window does: a playback source
// read into the port table's 4096-byte buffer, each read fed to the session.
void BM_PlaybackAsFastAsPossible(benchmark::State& state) {
  const std::string& path = TenMinutes();
  std::vector<uint8_t> buffer(4096);
  std::size_t bytes = 0;
  for (auto _ : state) {
    session::ReceiverSession session;
    source::PlaybackSource playback(path, 0, 115200);
    if (!playback.Open()) state.SkipWithError(playback.Error().c_str());
    double now = 1;
    for (std::size_t n; (n = playback.Read(buffer.data(), buffer.size())) > 0; now += 0.01) {
      session.Feed(buffer.data(), n, now);
      bytes += n;
    }
    benchmark::DoNotOptimize(session.record().ggaSeen);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_PlaybackAsFastAsPossible)->Unit(benchmark::kMillisecond);

// The same bytes read as fixora-replay reads a capture: 256 KiB reads cut
// into 4096-byte ticks, without a clock.
void BM_ReplayWayOfReading(benchmark::State& state) {
  const std::string& path = TenMinutes();
  std::vector<uint8_t> block(std::size_t{1} << 18);
  std::size_t bytes = 0;
  for (auto _ : state) {
    session::ReceiverSession session;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    for (ssize_t n; (n = read(fd, block.data(), block.size())) > 0;)
      for (ssize_t at = 0; at < n; at += 4096) {
        const std::size_t count = static_cast<std::size_t>(std::min<ssize_t>(4096, n - at));
        session.Feed(block.data() + at, count, -1);
        bytes += count;
      }
    close(fd);
    benchmark::DoNotOptimize(session.record().ggaSeen);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ReplayWayOfReading)->Unit(benchmark::kMillisecond);

}  // namespace
