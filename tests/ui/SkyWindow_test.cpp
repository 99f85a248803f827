// The Sky window over a real ZED-F9R capture (46 satellites) and the
// simulator's full sky (60): every satellite placed with a label that
// overlaps no other, a bar for every satellite signal, every satellite in
// the table (sortable, filtered by system); the deviation plot's circles
// where the fix statistics put them; the console's pause, filter and hex
// view beside the untouched sentence list. Screenshots of each page go to
// the snapshot folder (docs/ holds copies).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTableWidget>
#include <cmath>
#include <cstdlib>
#include <set>

#include "CaptureWindow.h"
#include "TestKit.h"
#include "WindowTestKit.h"
#include "gnss/Display.h"
#include "sim/SimScenario.h"
#include "sim/SimSentences.h"
#include "ui/ConsolePanel.h"
#include "ui/DeviationPlot.h"
#include "ui/SatelliteTable.h"
#include "ui/SatellitesPage.h"
#include "ui/SignalChart.h"
#include "ui/SkyPlot.h"
#include "ui/SkyWindow.h"
#include "ui/TestPage.h"

namespace {

constexpr int64_t kNoon = 1152532800;  // 2006-07-10 12:00:00 UTC

// The settings file goes to a folder of the test's own.
struct ConfigHome {
  testkit::TempDir dir;
  ConfigHome() { setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1); }
  ~ConfigHome() { unsetenv("XDG_CONFIG_HOME"); }
};

// A window fed with bytes, and its Sky window opened from the Satellites page.
struct SkyCase {
  ConfigHome config;
  CaptureWindow w;
  SkyWindow* sky = nullptr;

  void Open() {
    w.window->PageControl1->setCurrentWidget(w.window->TabSatellites);
    w.window->TabSatellites->btnSky->click();
    sky = w.window->Sky();
    ASSERT_NE(sky, nullptr);
    Settle();
  }
  void Settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  void ShowPage(int index) {
    sky->tabs->setCurrentIndex(index);
    Settle();
  }
  const gnss::GnssView& View() const { return w.window->Session().view(); }
};

// Epochs of the simulator's multi-GNSS output (60 satellites for Full), as
// its receiver sends them, standing still with the given noise.
std::string SimulatedEpochs(sim::Gnss gnss, int epochs, double noiseM) {
  sim::Motion motion;
  motion.still = sim::Motion::Point{48.1, 11.6, 520};
  motion.noiseM = noiseM;
  const sim::Scenario world(7, 0.0, kNoon, gnss, motion);
  std::string bytes;
  for (int t = 1; t <= epochs; ++t) {
    const sim::EpochState e = world.At(kNoon + t);
    sim::AppendSentence(bytes, sim::GgaBody(e, "GN"));
    for (const auto& body : sim::GsaBodiesPerSystem(e)) sim::AppendSentence(bytes, body);
    for (const auto& body : sim::GsvBodiesPerSignal(e)) sim::AppendSentence(bytes, body);
    sim::AppendSentence(bytes, sim::GnRmcBody(e));
  }
  return bytes;
}

QString LabelOf(const gnss::Satellite& s) { return QString::fromStdString(gnss::display::Label(s.id)); }

void ExpectEverySatelliteLabelled(SkyCase& c) {
  c.ShowPage(0);
  const auto satellites = c.View().Satellites();
  const auto& placed = c.sky->sky->Layout();
  std::set<QString> expected, labelled;
  for (const gnss::Satellite& s : satellites)
    if (gnss::display::HasPlace(s)) expected.insert(LabelOf(s));
  const QRectF area = c.sky->sky->rect();
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const auto& b = placed[i].place.box;
    EXPECT_TRUE(placed[i].place.placed) << placed[i].label.toStdString();
    EXPECT_TRUE(area.contains(QRectF(b.x, b.y, b.w, b.h))) << placed[i].label.toStdString();
    EXPECT_TRUE(area.contains(placed[i].mark)) << placed[i].label.toStdString();
    labelled.insert(placed[i].label);
    for (std::size_t k = i + 1; k < placed.size(); ++k)
      EXPECT_FALSE(b.Overlaps(placed[k].place.box))
          << placed[i].label.toStdString() << " overlaps " << placed[k].label.toStdString();
  }
  EXPECT_EQ(labelled, expected);
}

void ExpectEverySatelliteBarred(SkyCase& c) {
  c.ShowPage(1);
  const auto& laid = c.sky->chart->Layout();
  std::set<QString> barred;
  for (const auto& s : laid) barred.insert(s.label);
  for (const gnss::Satellite& s : c.View().Satellites()) EXPECT_TRUE(barred.count(LabelOf(s))) << LabelOf(s).toStdString();
  // Legible: labels of 8 px or more, none over another, all inside.
  EXPECT_GE(c.sky->chart->LabelPixels(), 8);
  const QRectF area = c.sky->chart->rect();
  for (std::size_t i = 0; i < laid.size(); ++i) {
    EXPECT_TRUE(area.contains(laid[i].labelBox)) << laid[i].label.toStdString();
    EXPECT_TRUE(area.contains(laid[i].slot)) << laid[i].label.toStdString();
    EXPECT_GE(laid[i].slot.width(), 8.0);
    for (std::size_t k = i + 1; k < laid.size(); ++k)
      EXPECT_FALSE(laid[i].labelBox.intersects(laid[k].labelBox))
          << laid[i].label.toStdString() << " / " << laid[k].label.toStdString();
  }
}

QStringList Column(const QTableWidget* table, int column) {
  QStringList texts;
  for (int row = 0; row < table->rowCount(); ++row) texts << table->item(row, column)->text();
  return texts;
}

void ExpectTableHoldsEverySatellite(SkyCase& c) {
  c.ShowPage(0);
  SatelliteTable* t = c.sky->satellites;
  const auto satellites = c.View().Satellites();
  QStringList expected;
  for (const gnss::Satellite& s : satellites) expected << LabelOf(s);
  QStringList shown = Column(t->table, SatelliteTable::Satellite);
  EXPECT_EQ(shown, expected);  // sorted by satellite: the view's order
  // Sorted by elevation, highest first.
  t->table->sortByColumn(SatelliteTable::Elevation, Qt::DescendingOrder);
  int previous = 91;
  for (const QString& text : Column(t->table, SatelliteTable::Elevation)) {
    const int e = text.isEmpty() ? -999 : text.toInt();
    EXPECT_LE(e, previous);
    previous = e;
  }
  shown = Column(t->table, SatelliteTable::Satellite);
  shown.sort();
  expected.sort();
  EXPECT_EQ(shown, expected);
  // One system at a time.
  for (int s = 0; s < gnss::kSystemCount; ++s) {
    t->cboSystem->setCurrentIndex(s + 1);
    EXPECT_EQ(t->table->rowCount(), c.View().InView(static_cast<gnss::System>(s)));
    for (const QString& name : Column(t->table, SatelliteTable::System))
      EXPECT_EQ(name, QString::fromLatin1(gnss::SystemName(static_cast<gnss::System>(s))));
  }
  t->cboSystem->setCurrentIndex(0);
  EXPECT_EQ(t->table->rowCount(), static_cast<int>(satellites.size()));
  const QFontMetrics m = t->table->fontMetrics();
  EXPECT_GE(t->table->columnWidth(SatelliteTable::System), m.horizontalAdvance(QStringLiteral("GLONASS")) + 4);
  EXPECT_GE(t->table->columnWidth(SatelliteTable::Used), m.horizontalAdvance(QStringLiteral("Used")) + 4);
  t->table->sortByColumn(SatelliteTable::Satellite, Qt::AscendingOrder);
}

void SaveSnapshots(SkyCase& c, const char* prefix) {
  ASSERT_TRUE(QDir().mkpath(QStringLiteral(FIXORA_SNAPSHOT_DIR)));
  const char* const pages[] = {"sky", "signals", "deviation", "console"};
  for (int i = 0; i < 4; ++i) {
    c.ShowPage(i);
    const QString file = QStringLiteral(FIXORA_SNAPSHOT_DIR "/%1-%2.png").arg(QLatin1String(prefix), QLatin1String(pages[i]));
    EXPECT_TRUE(c.sky->grab().save(file)) << file.toStdString();
  }
  c.ShowPage(0);
}

TEST(SkyWindow, ZedF9RCaptureEverySatelliteLabelledBarredAndListed) {
  SkyCase c;
  c.w.FeedCapture("ublox-zed-f9r.log");
  c.Open();
  EXPECT_EQ(c.sky->size(), QSize(SkyWindow::DefaultWidth, SkyWindow::DefaultHeight));
  EXPECT_GE(c.View().InView(), 40);  // the capture's last epoch holds 46
  ExpectEverySatelliteLabelled(c);
  ExpectEverySatelliteBarred(c);
  ExpectTableHoldsEverySatellite(c);
  SaveSnapshots(c, "SkyWindow-zed-f9r");
}

TEST(SkyWindow, SixtySimulatedSatellitesOnTwoSignalsEach) {
  SkyCase c;
  c.w.Feed(SimulatedEpochs(sim::Gnss::Full, 8, 0));
  c.Open();
  ASSERT_EQ(c.View().InView(), 60);
  ExpectEverySatelliteLabelled(c);
  ExpectEverySatelliteBarred(c);
  ExpectTableHoldsEverySatellite(c);
  // The simulator's Galileo and BeiDou satellites send E5a or B2a, most
  // GPS ones L5: two bands.
  c.ShowPage(1);
  std::set<int> bands;
  for (const auto& s : c.sky->chart->Layout()) bands.insert(s.band);
  EXPECT_EQ(bands.size(), 2u);
  SaveSnapshots(c, "SkyWindow-sim60");
  c.ShowPage(0);
  EXPECT_TRUE(c.sky->grab().save(QStringLiteral(FIXORA_SNAPSHOT_DIR "/sky-window.png")));
}

TEST(SkyWindow, OpensByKeyClosesWithoutSideEffectsAndKeepsItsSize) {
  SkyCase c;
  c.w.Feed(SimulatedEpochs(sim::Gnss::Multi, 4, 0));
  auto* key = c.w.window->findChild<QShortcut*>(QStringLiteral("skyShortcut"));
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->key(), QKeySequence(QStringLiteral("Ctrl+K")));
  emit key->activated();
  SkyWindow* sky = c.w.window->Sky();
  ASSERT_NE(sky, nullptr);
  EXPECT_TRUE(sky->isVisible());
  const QStringList list = ListLines(*c.w.window);
  const int page = c.w.window->PageControl1->currentIndex();
  sky->resize(1020, 760);
  c.Settle();
  sky->close();
  EXPECT_FALSE(sky->isVisible());
  EXPECT_TRUE(c.w.window->isVisible());
  EXPECT_TRUE(c.w.IsOpen());
  EXPECT_EQ(c.w.window->PageControl1->currentIndex(), page);
  EXPECT_EQ(ListLines(*c.w.window), list);
  // The window keeps receiving, and a Sky window made later has the size
  // the last one was closed at.
  c.w.Feed(SimulatedEpochs(sim::Gnss::Multi, 2, 0));
  EXPECT_NE(ListLines(*c.w.window), list);
  SkyWindow again(c.w.window->Session(), c.w.window->Console());
  EXPECT_EQ(again.size(), QSize(1020, 760));
  // Opened again, the same window shows.
  c.w.window->TabSatellites->btnSky->click();
  EXPECT_EQ(c.w.window->Sky(), sky);
  EXPECT_TRUE(sky->isVisible());
}

// The radius of the first run of the circle's colour right of the centre.
double DrawnRadius(const QImage& image, QPointF centre, QColor colour) {
  const int y = static_cast<int>(std::lround(centre.y()));
  int first = -1, last = -1;
  for (int x = static_cast<int>(centre.x()) + 1; x < image.width(); ++x) {
    const QColor p = image.pixelColor(x, y);
    const bool match = std::abs(p.red() - colour.red()) < 60 && std::abs(p.green() - colour.green()) < 60 &&
                       std::abs(p.blue() - colour.blue()) < 60 && p != QColor(Qt::white);
    if (match && first < 0) first = x;
    if (match) last = x;
    if (!match && first >= 0) break;
  }
  return first < 0 ? -1 : (first + last) / 2.0 - centre.x() + 0.5;
}

TEST(Deviation, CirclesDrawnAtTheStatisticsCepWithTheirValues) {
  SkyCase c;
  c.w.Feed(SimulatedEpochs(sim::Gnss::Multi, 150, 3.0));
  c.Open();
  c.ShowPage(2);
  const measure::PositionStatistics p = c.w.window->Session().statistics().Result().position;
  ASSERT_GT(p.fixes, 100u);
  ASSERT_GT(p.cep50, 0.5);
  DeviationPlot* plot = c.sky->deviation;
  const QImage image = plot->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QPointF centre = plot->PlotCentre();
  const double mpp = plot->MetresPerPixel();
  const double cep50 = DrawnRadius(image, centre, QColor(20, 140, 60)) * mpp;
  const double cep95 = DrawnRadius(image, centre, QColor(200, 40, 40)) * mpp;
  EXPECT_NEAR(cep50, p.cep50, 1.5 * mpp);
  EXPECT_NEAR(cep95, p.cep95, 1.5 * mpp);
  EXPECT_LE(p.cep95, plot->SpanMetres());  // the outer circle is whole
  // Its values agree with the Test page's figures.
  c.w.window->TabTest->Service(TestPage::Now());
  const QString figures = c.w.window->TabTest->labFixStatistics->text();
  EXPECT_TRUE(figures.contains(QStringLiteral("CEP50 %1 m").arg(plot->Cep50Text().section(' ', 1, 1).toDouble(), 0, 'f', 1)))
      << figures.toStdString() << " / " << plot->Cep50Text().toStdString();
  EXPECT_TRUE(figures.contains(QStringLiteral("CEP95 %1 m").arg(plot->Cep95Text().section(' ', 1, 1).toDouble(), 0, 'f', 1)))
      << figures.toStdString() << " / " << plot->Cep95Text().toStdString();
  EXPECT_TRUE(plot->CentreText().startsWith(QStringLiteral("%1 fixes about the mean position").arg(std::min<uint64_t>(p.fixes, 600))));
  // Fewer fixes plotted: the circles stay the statistics'.
  c.sky->cboDeviationFixes->setCurrentIndex(0);
  EXPECT_TRUE(plot->CentreText().startsWith(QStringLiteral("60 fixes")));
  EXPECT_DOUBLE_EQ(plot->Cep50Pixels() * plot->MetresPerPixel(), p.cep50);
  SaveSnapshots(c, "SkyWindow-static");
}

TEST(Console, PauseFilterAndHexBesideTheUntouchedSentenceList) {
  SkyCase c;
  const std::string capture = testkit::ReadFile(std::string(FIXORA_CORPUS_DIR) + "/ublox-zed-f9r.log");
  c.w.Feed(capture.substr(0, capture.size() / 2));
  c.Open();
  c.ShowPage(3);
  ConsolePanel* console = c.sky->consolePanel;
  const int shown = console->lstConsole->count();
  ASSERT_GT(shown, 100);
  // Paused: the console stands still, the sentence list goes on.
  console->btnPause->click();
  EXPECT_EQ(console->btnPause->text(), QStringLiteral("Resume"));
  const QStringList listBefore = ListLines(*c.w.window);
  const QString lastShown = console->lstConsole->item(shown - 1)->text();
  c.w.Feed(capture.substr(capture.size() / 2));
  EXPECT_EQ(console->lstConsole->count(), shown);
  EXPECT_EQ(console->lstConsole->item(shown - 1)->text(), lastShown);
  EXPECT_NE(ListLines(*c.w.window), listBefore);
  EXPECT_LE(c.w.window->lstShowNematxt->count(), TFrmTamsel::ListCapacity);
  const uint64_t since = c.w.window->Console().ReceivedWhilePaused();
  EXPECT_GT(since, 100u);
  EXPECT_TRUE(console->labStatus->text().endsWith(QStringLiteral("paused, %1 received since").arg(since)));
  // Resumed: it shows the last of everything received, as the list does.
  console->btnPause->click();
  EXPECT_EQ(console->btnPause->text(), QStringLiteral("Pause"));
  ASSERT_GT(console->lstConsole->count(), shown);
  EXPECT_EQ(console->lstConsole->item(console->lstConsole->count() - 1)->text(), ListLines(*c.w.window).last());
  // Filters: only GSV, only $GN, and a search.
  console->cboType->setEditText(QStringLiteral("GSV"));
  ASSERT_GT(console->lstConsole->count(), 0);
  for (int i = 0; i < console->lstConsole->count(); ++i)
    EXPECT_EQ(console->lstConsole->item(i)->text().mid(3, 4), QStringLiteral("GSV,"));
  console->cboType->setEditText(QString());
  console->cboSource->setEditText(QStringLiteral("$GN"));
  ASSERT_GT(console->lstConsole->count(), 0);
  for (int i = 0; i < console->lstConsole->count(); ++i)
    EXPECT_TRUE(console->lstConsole->item(i)->text().startsWith(QStringLiteral("$GN")));
  console->cboSource->setEditText(QStringLiteral("UBX"));
  console->edtSearch->setText(QStringLiteral("nav-pvt"));
  ASSERT_GT(console->lstConsole->count(), 0);
  for (int i = 0; i < console->lstConsole->count(); ++i)
    EXPECT_TRUE(console->lstConsole->item(i)->text().startsWith(QStringLiteral("[UBX NAV-PVT 92 bytes]")));
  // A frame's hex view: its list line, then its bytes sixteen a line.
  console->lstConsole->setCurrentRow(0);
  const QStringList hex = console->txtHex->toPlainText().split('\n');
  ASSERT_GE(hex.size(), 8);
  EXPECT_EQ(hex[0], QStringLiteral("[UBX NAV-PVT 92 bytes]"));
  EXPECT_TRUE(hex[1].startsWith(QStringLiteral("0000  B5 62 01 07 5C 00 "))) << hex[1].toStdString();
  EXPECT_TRUE(hex[7].startsWith(QStringLiteral("0060  "))) << hex[7].toStdString();  // 100 bytes: 7 lines
  ASSERT_TRUE(QDir().mkpath(QStringLiteral(FIXORA_SNAPSHOT_DIR)));
  EXPECT_TRUE(c.sky->grab().save(QStringLiteral(FIXORA_SNAPSHOT_DIR "/SkyWindow-console-hex.png")));
  // Clear empties the console, not the sentence list.
  const QStringList listNow = ListLines(*c.w.window);
  console->btnClear->click();
  EXPECT_EQ(console->lstConsole->count(), 0);
  EXPECT_EQ(ListLines(*c.w.window), listNow);
}

}  // namespace
