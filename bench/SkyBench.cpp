// The Sky window's drawing cost with the simulator's full sky (60
// satellites, 2 signals on most), at its default size: each frame takes
// the next epoch into the session (not timed), then the window reads the
// session and paints the page in sight (timed). At 10 Hz, a frame's CPU
// time in ms divided by 10 is the share of one core in per cent.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QTabWidget>
#include <cstdlib>
#include <string>
#include <vector>

#include "log/Console.h"
#include "session/ReceiverSession.h"
#include "sim/SimScenario.h"
#include "sim/SimSentences.h"
#include "ui/SkyWindow.h"

namespace {

constexpr int64_t kStart = 1152532800;  // a fixed day
constexpr int kEpochs = 600;

std::vector<std::string> Epochs() {
  sim::Motion motion;
  motion.still = sim::Motion::Point{48.1, 11.6, 520};
  motion.noiseM = 2.0;
  const sim::Scenario world(7, 0.0, kStart, sim::Gnss::Full, motion);
  std::vector<std::string> epochs;
  for (int t = 1; t <= kEpochs; ++t) {
    const sim::EpochState e = world.At(kStart + t);
    std::string bytes;
    sim::AppendSentence(bytes, sim::GgaBody(e, "GN"));
    for (const auto& body : sim::GsaBodiesPerSystem(e)) sim::AppendSentence(bytes, body);
    for (const auto& body : sim::GsvBodiesPerSignal(e)) sim::AppendSentence(bytes, body);
    sim::AppendSentence(bytes, sim::GnRmcBody(e));
    epochs.push_back(std::move(bytes));
  }
  return epochs;
}

// The session as a window's observer fills the console.
struct ConsoleFeed : session::SessionObserver {
  console::Console console;
  void LineCompleted(const char* line, std::size_t length) override { console.AddLine(line, length); }
};

// whole: the page painted whole into an image every frame (the worst
// case); otherwise what a shown window does, its event loop repainting
// what the refresh marked as changed.
void Draw(benchmark::State& state, bool whole) {
  static const std::vector<std::string> epochs = Epochs();
  session::ReceiverSession session;
  ConsoleFeed feed;
  session.SetObserver(&feed);
  std::size_t next = 0;
  auto feedEpoch = [&] {
    const std::string& bytes = epochs[next++ % epochs.size()];
    session.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), -1);
  };
  for (int i = 0; i < 60; ++i) feedEpoch();  // a minute of fixes for the deviation plot
  SkyWindow window(session, feed.console);
  window.resize(SkyWindow::DefaultWidth, SkyWindow::DefaultHeight);
  window.tabs->setCurrentIndex(static_cast<int>(state.range(0)));
  window.show();
  QApplication::processEvents();
  QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    state.PauseTiming();
    feedEpoch();
    state.ResumeTiming();
    window.Refresh();
    if (whole) window.render(&image);
    else QApplication::processEvents();
    benchmark::DoNotOptimize(image.bits());
  }
  state.SetLabel(window.tabs->tabText(window.tabs->currentIndex()).toStdString() + ", " +
                 std::to_string(session.view().InView()) + " satellites");
}

void Repaint(benchmark::State& state) { Draw(state, false); }
void RenderWhole(benchmark::State& state) { Draw(state, true); }
BENCHMARK(Repaint)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(RenderWhole)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
