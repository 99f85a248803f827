// The window with receivers the record cannot show alone (multi-GNSS, mixed
// talkers): real captures through the poll tick, read back from the View
// page's labels and drawings and from the Satellites page.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QScrollBar>
#include <QTableWidget>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>

#include "CaptureWindow.h"
#include "TestKit.h"
#include "gnss/Display.h"
#include "nmea/Dispatch.h"
#include "nmea/Readouts.h"
#include "session/ReceiverSession.h"
#include "ui/Canvas.h"
#include "ui/ImageControl.h"
#include "ui/SatellitesPage.h"
#include "ui/Toolkit.h"

namespace {

using canvas::Op;
using testkit::Sentence;

QStringList Readouts(const TFrmTamsel& w) {
  return {w.labDateTxt->text(), w.labTimeTxt->text(), w.labStatusTxt->text(),
          w.labSpeedTxt->text(), w.labLatTxt->text(),  w.labLonTxt->text()};
}

const QStringList Placeholders{"2004/00/00", "00:00:00", "No Fix", "0000", "00000000", "00000000"};

QString Cell(const QTableWidget* table, int row, int column) {
  const QTableWidgetItem* item = table->item(row, column);
  return item ? item->text() : QString();
}

std::vector<Op> Texts(const std::vector<Op>& ops) {
  std::vector<Op> out;
  for (const Op& op : ops) {
    if (op.kind == Op::Text || op.kind == Op::TextUpwards) out.push_back(op);
  }
  return out;
}

// Degrees of a View page readout such as -37:-47 '-5.3".
double DegreesOfReadout(const QString& text) {
  long long degrees = 0, minutes = 0;
  double seconds = 0;
  EXPECT_EQ(std::sscanf(text.toLatin1().constData(), "%lld:%lld '%lf\"", &degrees, &minutes, &seconds), 3)
      << text.toStdString();
  return static_cast<double>(degrees) + static_cast<double>(minutes) / 60 + seconds / 3600;
}

// The final fix of gpsd's decode: the last TPV line of the capture's .chk.
struct GpsdFix {
  int mode = 0;
  std::string time;  // ISO 8601
  double lat = NAN;
  double lon = NAN;
};

std::string JsonValue(const std::string& line, const std::string& key) {
  const std::string tag = "\"" + key + "\":";
  const auto at = line.find(tag);
  if (at == std::string::npos) return {};
  auto begin = at + tag.size();
  if (line[begin] == '"') return line.substr(begin + 1, line.find('"', begin + 1) - begin - 1);
  return line.substr(begin, line.find_first_of(",}", begin) - begin);
}

GpsdFix LastGpsdFix(const std::string& capture) {
  std::ifstream in(std::string(FIXORA_CORPUS_DIR) + "/chk/" + capture + ".chk");
  std::string line, last;
  while (std::getline(in, line)) {
    if (line.find("\"class\":\"TPV\"") != std::string::npos) last = line;
  }
  GpsdFix fix;
  if (last.empty()) return fix;
  fix.mode = std::atoi(JsonValue(last, "mode").c_str());
  fix.time = JsonValue(last, "time");
  if (!JsonValue(last, "lat").empty()) fix.lat = std::stod(JsonValue(last, "lat"));
  if (!JsonValue(last, "lon").empty()) fix.lon = std::stod(JsonValue(last, "lon"));
  return fix;
}

// Seconds of the day of "hh:mm:ss" or "h:m:s" text.
int SecondOfDay(const std::string& text) {
  int h = 0, m = 0, s = 0;
  EXPECT_EQ(std::sscanf(text.c_str(), "%d:%d:%d", &h, &m, &s), 3) << text;
  return h * 3600 + m * 60 + s;
}

// Apart by at most one epoch of a 1 Hz receiver: gpsd's last report may be
// of the epoch before the capture's last sentences.
void ExpectWithinASecond(int a, int b) {
  const int apart = std::abs(a - b);
  EXPECT_LE(std::min(apart, 86400 - apart), 1) << a << " " << b;
}

// The window's clock, set by the test for as long as it lives.
struct TestClock {
  double seconds = 1000;
  TestClock() { toolkit::SetClockHook([this] { return seconds; }); }
  ~TestClock() { toolkit::SetClockHook(nullptr); }
  TestClock(const TestClock&) = delete;
  TestClock& operator=(const TestClock&) = delete;
};

TEST(MultiGnssWindow, ViewPageLeavesItsPlaceholdersAndDrawsEverySystem) {
  CaptureWindow w;
  ASSERT_TRUE(w.IsOpen());
  w.FeedCapture("ublox-neo-m9n-nmea.log");
  const gnss::GnssView& view = w.window->Gnss();
  ASSERT_FALSE(nmea::AllSentencesSeen(w.record));  // GN and other talkers only
  EXPECT_NE(Readouts(*w.window), Placeholders);
  EXPECT_EQ(w.window->labStatusTxt->text(), "3D");
  EXPECT_EQ(w.window->labLatTxt->text(), "38:6 '37.8\"");
  EXPECT_EQ(w.window->labLonTxt->text(), "-122:-37 '-36.9\"");

  // One more tick redraws the sky and the chart from the view.
  auto* sky = canvas::Recorder::Attach(*w.window->ImgCirSat);
  auto* chart = canvas::Recorder::Attach(*w.window->ImageSNR);
  w.window->Timer1Timer();
  std::set<QString> skyLabels, chartLabels, expectedSky, expectedChart;
  for (const Op& op : Texts(sky->ops)) skyLabels.insert(op.text);
  for (const Op& op : Texts(chart->ops)) chartLabels.insert(op.text);
  for (const gnss::Satellite& s : view.Satellites()) {
    const QString label = QString::fromStdString(gnss::display::Label(s.id));
    if (gnss::display::HasPlace(s)) expectedSky.insert(label);
    if (gnss::display::HasSignal(s)) expectedChart.insert(label);
  }
  for (const char* compass : {"W", "E", "N", "S"}) skyLabels.erase(QString::fromLatin1(compass));
  EXPECT_EQ(skyLabels, expectedSky);
  EXPECT_EQ(chartLabels, expectedChart);
  std::set<QChar> letters;
  for (const QString& label : chartLabels) letters.insert(label[0]);
  EXPECT_EQ(letters, (std::set<QChar>{'G', 'R', 'E', 'C', 'S'}));
  EXPECT_GT(chartLabels.size(), 12u);  // more than twelve: the narrow chart
  EXPECT_EQ(w.window->ImageSNR->y(), 200);
}

TEST(MultiGnssWindow, SatellitesPageListsEverySatelliteSortedBySystemAndNumber) {
  CaptureWindow w;
  w.FeedCapture("ublox-zed-f9r.log");
  const gnss::GnssView& view = w.window->Gnss();
  const QTableWidget* table = w.window->TabSatellites->tblSatellites;
  ASSERT_EQ(table->rowCount(), view.InView());
  std::map<QString, int> perSystem;
  const QStringList systemOrder{"GPS", "GLONASS", "Galileo", "BeiDou", "QZSS", "NavIC", "SBAS"};
  std::pair<int, int> previous{-1, 0};
  for (int row = 0; row < table->rowCount(); ++row) {
    const QString system = Cell(table, row, 0);
    ++perSystem[system];
    const std::pair<int, int> key{static_cast<int>(systemOrder.indexOf(system)),
                                  Cell(table, row, 1).mid(1).toInt()};
    EXPECT_GE(key.first, 0) << system.toStdString();
    EXPECT_LT(previous, key) << row;
    previous = key;
  }
  for (const char* system : {"GPS", "GLONASS", "Galileo", "BeiDou"}) {
    EXPECT_GT(perSystem[system], 0) << system;
  }
  // A satellite tracked on two bands shows both signals.
  bool twoSignals = false;
  for (int row = 0; row < table->rowCount(); ++row)
    twoSignals |= Cell(table, row, 5).contains("E1-BC") && Cell(table, row, 5).contains("E5b");
  EXPECT_TRUE(twoSignals);
  EXPECT_EQ(w.window->TabSatellites->labFixModeTxt->text().left(2), "3D");
  // The table fits the window and scrolls.
  w.Grab(w.window->TabSatellites);
  const QRect page = w.window->TabSatellites->rect();
  EXPECT_TRUE(page.contains(table->geometry())) << table->geometry().bottom();
  EXPECT_GT(table->verticalScrollBar()->maximum(), 0);
}

TEST(MultiGnssWindow, EveryCaptureWithAFixShowsItOnBothPages) {
  int captures = 0;
  for (const char* capture :
       {"GPSmap-76S.log", "bu303b-nofix.log", "bu353-glonass.log", "bu353s4.log", "et-332.log",
        "gp-320fw-2019-04-07-coldboot.log", "gpslim236.log", "haicom-305N.log",
        "holux-gm-210.log", "mtk-3301.log", "neo-m8n.log", "pharos-360.log",
        "quectel-l76k-nmea.log", "quectelLC79D.log", "ublox-8.log", "ublox-neo-m9n-nmea.log",
        "ublox-zed-f9r.log"}) {
    const GpsdFix gpsd = LastGpsdFix(capture);
    if (gpsd.mode < 2) continue;
    ++captures;
    SCOPED_TRACE(capture);
    CaptureWindow w;
    w.FeedCapture(capture);
    const TFrmTamsel& win = *w.window;

    // View page: the readouts hold the position to their 0.1" and the time.
    EXPECT_NE(win.labStatusTxt->text(), "No Fix");
    EXPECT_NEAR(DegreesOfReadout(win.labLatTxt->text()), gpsd.lat, 0.06 / 3600);
    EXPECT_NEAR(DegreesOfReadout(win.labLonTxt->text()), gpsd.lon, 0.06 / 3600);
    ExpectWithinASecond(SecondOfDay(win.labTimeTxt->text().toStdString()),
                        SecondOfDay(gpsd.time.substr(11, 8)));

    // Satellites page: decimal degrees, UTC with date.
    const SatellitesPage& page = *win.TabSatellites;
    double lat = 0, lon = 0;
    char ns = 0, ew = 0;
    ASSERT_EQ(std::sscanf(page.labPositionTxt->text().toUtf8().constData(), "%lf\u00b0 %c %lf\u00b0 %c",
                          &lat, &ns, &lon, &ew),
              4)
        << page.labPositionTxt->text().toStdString();
    EXPECT_NEAR(ns == 'S' ? -lat : lat, gpsd.lat, 2e-6);
    EXPECT_NEAR(ew == 'W' ? -lon : lon, gpsd.lon, 2e-6);
    const std::string utc = page.labUtcTxt->text().toStdString();
    ExpectWithinASecond(SecondOfDay(utc.substr(11, 8)), SecondOfDay(gpsd.time.substr(11, 8)));
    // gpsd moves the date of this receiver's old firmware past a GPS week
    // roll-over; Fixora shows the date the receiver sent.
    if (std::string(capture) != "neo-m8n.log") {
      EXPECT_EQ(utc.substr(0, 10), gpsd.time.substr(0, 10));
    }
    EXPECT_TRUE(page.labFixModeTxt->text().startsWith("2D") ||
                page.labFixModeTxt->text().startsWith("3D"))
        << page.labFixModeTxt->text().toStdString();
    EXPECT_GT(page.tblSatellites->rowCount(), 0);
  }
  EXPECT_EQ(captures, 12);
}

// fixora-replay's readouts come from gnss::display::PageReadouts: on every
// capture they are the View page's labels, tick for tick.
TEST(MultiGnssWindow, PageReadoutsAreTheLabelsOfEveryCapture) {
  for (const char* capture :
       {"GPSmap-76S.log", "bu353-glonass.log", "bu353s4.log", "gp-320fw-2019-04-07-coldboot.log",
        "holux-gm-210.log", "neo-m8n.log", "quectel-l76k-nmea.log", "quectelLC79D.log", "ublox-8.log",
        "ublox-neo-m9n-nmea.log", "ublox-zed-f9r.log"}) {
    SCOPED_TRACE(capture);
    TestClock clock;  // stopped: no fix grows old
    CaptureWindow w;
    session::ReceiverSession session;
    gnss::display::PageReadouts page(false);
    const std::string bytes = testkit::ReadFile(std::string(FIXORA_CORPUS_DIR) + "/" + capture);
    for (std::size_t at = 0; at < bytes.size(); at += CaptureWindow::ChunkBytes) {
      const std::string chunk = bytes.substr(at, CaptureWindow::ChunkBytes);
      w.Feed(chunk);
      session.Feed(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size(), -1);
      page.Tick(session.record(), session.view());
      const readouts::Panel& p = page.Texts();
      ASSERT_EQ(Readouts(*w.window), (QStringList{QString::fromStdString(p.date), QString::fromStdString(p.time),
                                                  QString::fromStdString(p.status), QString::fromStdString(p.speed),
                                                  QString::fromStdString(p.lat), QString::fromStdString(p.lon)}))
          << "at byte " << at;
    }
  }
}

TEST(MixedTalkers, GnssViewUntilTheRecordHasAllFourThenTheRecord) {
  CaptureWindow w;
  // GP GGA with GN RMC and GSA: the record never sees GP RMC or GSA.
  w.Feed(Sentence("GPGGA,081429.00,4404.13902,N,12118.85371,W,1,08,1.0,1139.6,M,-21.3,M,,") +
         Sentence("GNRMC,081429.00,A,4404.13902,N,12118.85371,W,12.3,,260514,,,A") +
         Sentence("GNGSA,A,2,05,07,,,,,,,,,,,1.6,0.9,1.3") +
         Sentence("GPGSV,1,1,02,05,40,083,46,07,62,035,44") + Sentence("GLGSV,1,1,01,70,35,120,30"));
  EXPECT_EQ(Readouts(*w.window), (QStringList{"2014/5/26", "8:14:29", "2D", "22.8", "44:4 '8.3\"",
                                              "-121:-18 '-51.2\""}));
  EXPECT_EQ(w.window->TabSatellites->tblSatellites->rowCount(), 3);
  EXPECT_GT(w.window->labLonTxt->width(), 80);  // the whole longitude shows

  // Once GP GSA and RMC come too, the record shows what it always showed:
  // its GSA without a mode leaves the status at its start-up text.
  w.Feed(Sentence("GPGSA,A,,05,07,,,,,,,,,,,1.6,0.9,1.3") +
         Sentence("GPRMC,081430.00,A,4404.13902,N,12118.85371,W,0.0,,260514,,,A"));
  ASSERT_TRUE(nmea::AllSentencesSeen(w.record));
  EXPECT_EQ(Readouts(*w.window), (QStringList{"2014/5/26", "8:14:30", "No Fix", "0.0", "44:4 '8.3\"",
                                              "-121:-18 '-51.2\""}));
  EXPECT_EQ(w.window->labLonTxt->width(), 80);
}

TEST(SatellitesPageAge, StaleTwoSecondsAfterTheLastValidFix) {
  gnss::GnssView view;
  view.SetNow(5000);
  const std::string line = Sentence("GNRMC,081429.00,A,4404.13902,N,12118.85371,W,0.0,,260514,,,A");
  view.FeedLine(line.data(), line.size() - 2);
  SatellitesPage page;
  page.Show(view, 6500);
  EXPECT_EQ(page.labFixAgeTxt->text(), "1.5 s");
  page.Show(view, 7500);
  EXPECT_EQ(page.labFixAgeTxt->text(), "stale (2 s)");
}

// Only noise after a fix (a wrong rate): a few seconds on, the View page's
// status says the fix it shows is old; the other readouts stay as they were.
// The same whether the page shows the record (a GPS receiver) or the view.
TEST(ViewPageStatus, OldFixSaysSoUntilAValidFixComes) {
  const auto epoch = [](int second, const std::string& talker) {
    const std::string t = "08143" + std::to_string(second) + ".00";
    return testkit::Sentence(talker + "GGA," + t + ",4404.13902,N,12118.85371,W,1,08,1.0,1139.6,M,-21.3,M,,") +
           testkit::Sentence(talker + "GSA,A,3,05,07,09,12,,,,,,,,,1.6,0.9,1.3") + testkit::Sentence("GPGSV,1,1,02,05,40,083,46,07,62,035,44") +
           testkit::Sentence(talker + "RMC," + t + ",A,4404.13902,N,12118.85371,W,12.3,,260514,,,A");
  };
  const std::string noise(300, '\x55');
  for (const char* talker : {"GP", "GN"}) {
    SCOPED_TRACE(talker);
    TestClock clock;
    CaptureWindow w;
    w.Feed(epoch(0, talker));
    ASSERT_EQ(nmea::AllSentencesSeen(w.record), std::string(talker) == "GP");
    const QStringList current = Readouts(*w.window);
    EXPECT_EQ(current[2], "3D");
    clock.seconds += 2;
    w.Feed(noise);
    EXPECT_EQ(Readouts(*w.window), current);  // two seconds: still current
    clock.seconds += 0.5;
    w.Feed(noise);
    QStringList old = current;
    old[2] = "3D (old)";
    EXPECT_EQ(Readouts(*w.window), old);
    clock.seconds += 60;
    w.Feed(noise);
    EXPECT_EQ(Readouts(*w.window), old);
    // A valid fix again: current.
    w.Feed(epoch(1, talker));
    EXPECT_EQ(w.window->labStatusTxt->text(), "3D");
    EXPECT_EQ(w.window->labTimeTxt->text(), "8:14:31");
  }
}

// Pictures for people to look at: a multi-GNSS sky with few and with many
// satellites, and the Satellites page of a multi-GNSS and a GPS-only receiver.
TEST(Snapshot, MultiGnssViewAndSatellitesPages) {
  const QString dir = QStringLiteral(FIXORA_SNAPSHOT_DIR);
  ASSERT_TRUE(QDir().mkpath(dir));
  for (const char* capture : {"bu353-glonass.log", "ublox-zed-f9r.log", "quectel-l76k-nmea.log",
                              "bu353s4.log"}) {
    CaptureWindow w;
    w.FeedCapture(capture);
    for (QWidget* page : {w.window->TabStView, static_cast<QWidget*>(w.window->TabSatellites)}) {
      const QImage shot = w.Grab(page);
      EXPECT_EQ(shot.size(), page->size());
      const QString file = dir + "/" + page->objectName() + "-" + capture + ".png";
      EXPECT_TRUE(shot.save(file)) << file.toStdString();
    }
  }
}

}  // namespace
