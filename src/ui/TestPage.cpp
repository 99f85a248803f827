/*
 * Runs the Test page, which builds its widgets at fixed pixel positions, starts and stops
 * time-to-first-fix runs on the shared session, and shows the session's figures. StartStopClick
 * checks the options and then either prepares a played recording through StartOnRecording or
 * checks that a live reset can be built. The window calls Service after each read. On a recording,
 * Service drives it through the RecordedTest callbacks (Bytes, Tick, NextTick, ResetDue,
 * ResetSent); on a live port it uses ServiceLive. Service then adds settled cycles to the list,
 * stops a finished run and refreshes the figures. running_, runPort_, runBaud_, set_ and stopped_
 * keep the last run so that BuildReport can describe it after the port has closed.
 */
#include "ui/TestPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <future>
#include <string>

#include "cli/CommandLine.h"
#include "measure/Report.h"
#include "serial/ComPort.h"
#include "serial/DeviceMap.h"
#include "source/Playback.h"
#include "ui/Canvas.h"
#include "ui/FitText.h"
#include "ui/NtripPanel.h"
#include "ui/Toolkit.h"

namespace {

// Makes a named child widget at a fixed geometry; the page uses no layouts, so every control is
// placed by pixel.
template <typename T>
T* Make(QWidget* parent, const char* name, int x, int y, int w, int h) {
  auto* widget = new T(parent);
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(x, y, w, h);
  return widget;
}

// Places a label at x,y and sizes it to fit its text.
QLabel* Caption(QWidget* parent, const char* text, int x, int y) {
  auto* label = new QLabel(QString::fromLatin1(text), parent);
  label->move(x, y);
  label->adjustSize();
  return label;
}

constexpr int kDrainMs = 2000;  // a reset held longer by flow control is not sent
// A recording played as fast as possible gives at most this much a tick,
// so that the window keeps painting.
constexpr uint64_t kDriveBytes = 64 * 1024;

// Formats to one decimal, so 12.34 becomes "12.3 s".
QString Seconds(double s) { return QString::number(s, 'f', 1) + QStringLiteral(" s"); }

// "min / median / max" of a distribution, or "-" when nothing was measured.
QString Spread(const measure::Distribution& d, int decimals) {
  if (d.count == 0) return QStringLiteral("-");
  // With decimals 1, a min of 30, median of 35.26 and max of 40 give "30.0 / 35.3 / 40.0".
  return QStringLiteral("%1 / %2 / %3")
      .arg(d.min, 0, 'f', decimals)
      .arg(d.median, 0, 'f', decimals)
      .arg(d.max, 0, 'f', decimals);
}

}  // namespace

TestPage::TestPage(COM_PORT& ports, CommandSet set, session::ReceiverSession& session,
                   QWidget* parent)
    : QWidget(parent), ports_(ports), set_(set), session_(session),
      feed_([this](const uint8_t* bytes, std::size_t count, double now) { session_.Feed(bytes, count, now); }) {
  setObjectName(QStringLiteral("TabTest"));
  Caption(this, "Start", 8, 9);
  cboStartKind = Make<QComboBox>(this, "cboStartKind", 40, 5, 72, 20);
  // StartStopClick casts the combo index straight to StartKind, so the items must follow the order
  // of the enum.
  for (const StartKind kind : kAllStartKinds) cboStartKind->addItem(QString::fromLatin1(StartKindName(kind)));
  Caption(this, "Cycles", 116, 9);
  spnCycles = Make<QSpinBox>(this, "spnCycles", 154, 5, 44, 20);
  spnCycles->setRange(1, 1000);
  spnCycles->setValue(3);
  Caption(this, "Fix", 202, 9);
  cboFixKind = Make<QComboBox>(this, "cboFixKind", 222, 5, 45, 20);
  // StartStopClick reads index 0 as 3D and any other index as 2D.
  cboFixKind->addItems({QStringLiteral("3D"), QStringLiteral("2D")});
  btnTestStart = Make<QPushButton>(this, "btnTestStart", 272, 4, 58, 22);
  btnTestStart->setText(QStringLiteral("Start"));

  labTestProgress = Make<QLabel>(this, "labTestProgress", 8, 31, 176, 16);
  btnFindReceiver = Make<QPushButton>(this, "btnFindReceiver", 188, 28, 80, 22);
  btnFindReceiver->setText(QStringLiteral("Find receiver"));
  btnTestSave = Make<QPushButton>(this, "btnTestSave", 272, 28, 58, 22);
  btnTestSave->setText(QStringLiteral("Save..."));

  Caption(this, "Resets", 8, 58);
  cboCommandSet = Make<QComboBox>(this, "cboCommandSet", 52, 54, 76, 20);
  // As with start kinds, the index and CommandSet value are cast into each other, both here and in
  // StartStopClick.
  for (const CommandSet s : kAllCommandSets) cboCommandSet->addItem(QString::fromLatin1(CommandSetName(s)));
  cboCommandSet->setCurrentIndex(static_cast<int>(set));
  cboCommandSet->setToolTip(QStringLiteral(
      "The receiver's command set: ubx for u-blox, mtk for MediaTek ($PMTK), casic for CASIC ($PCAS)"));

  btnUbxConfigure = Make<QPushButton>(this, "btnUbxConfigure", 136, 53, 94, 22);
  btnUbxConfigure->setText(QStringLiteral("u-blox config..."));
  btnUbxConfigure->setToolTip(QStringLiteral(
      "Configure a u-blox receiver: measurement rate, constellations, messages, serial rate"));
  chkFindProbe = Make<QCheckBox>(this, "chkFindProbe", 236, 55, 56, 18);
  chkFindProbe->setText(QStringLiteral("Probe"));
  chkFindProbe->setToolTip(QStringLiteral(
      "Find receiver also polls the receiver found for its family and firmware (UBX MON-VER); "
      "unticked, the search sends nothing"));

  btnNtrip = Make<QPushButton>(this, "btnNtrip", 292, 53, 38, 22);
  btnNtrip->setText(QStringLiteral("RTK..."));
  btnNtrip->setToolTip(QStringLiteral(
      "RTK corrections from an NTRIP caster to the receiver: caster, mount point, user, password"));
  // The panel is a separate top-level window owned by the page, shown and raised when the button
  // is clicked.
  ntripPanel = new NtripPanel(ports_, session_, this);
  ntripPanel->setWindowFlag(Qt::Window);
  connect(btnNtrip, &QPushButton::clicked, this, [this] {
    ntripPanel->show();
    ntripPanel->raise();
  });
  // While corrections flow the port is read as bytes arrive, so that the
  // time to RTK fixed is as fine as the corrections' own stamps.
  connect(ntripPanel, &NtripPanel::ActiveChanged, this, [this](bool active) {
    // While a test runs, the timer is left running even when corrections stop; Stop turns it off
    // later, unless corrections are still active.
    if (active) FastRead->start();
    else if (!running_) FastRead->stop();
  });

  Caption(this, "Reference", 8, 82);
  edtReference = Make<QLineEdit>(this, "edtReference", 64, 78, 150, 20);
  edtReference->setPlaceholderText(QStringLiteral("lat,lon,alt above MSL"));
  edtReference->setToolTip(QStringLiteral(
      "The antenna's true position: degrees, degrees, metres above mean sea level (as GGA gives)"));
  Caption(this, "Within", 220, 82);
  spnTtffAccuracy = Make<QDoubleSpinBox>(this, "spnTtffAccuracy", 258, 78, 72, 20);
  spnTtffAccuracy->setRange(0, 100000);
  spnTtffAccuracy->setDecimals(1);
  spnTtffAccuracy->setSuffix(QStringLiteral(" m"));
  // The minimum of 0 shows as "any", and StartStopClick treats only values above 0 as needing a
  // reference.
  spnTtffAccuracy->setSpecialValueText(QStringLiteral("any"));
  spnTtffAccuracy->setToolTip(QStringLiteral(
      "A cycle ends at the first fix within this distance of the reference; any: the first fix"));

  lstTestResults = Make<QTreeWidget>(this, "lstTestResults", 8, 102, 322, 69);
  lstTestResults->setHeaderLabels(
      {QStringLiteral("Cycle"), QStringLiteral("TTFF"), QStringLiteral("Used"), QStringLiteral("C/N0 top 4")});
  lstTestResults->setRootIsDecorated(false);
  lstTestResults->header()->setStretchLastSection(true);
  // The first three columns get 60 pixels each, and the last column stretches.
  for (int column = 0; column < 3; ++column) lstTestResults->setColumnWidth(column, 60);

  labTestSummary = Make<QLabel>(this, "labTestSummary", 8, 174, 322, 30);
  labTestSummary->setWordWrap(true);
  labTestSummary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  labLinkHealth = Make<QLabel>(this, "labLinkHealth", 8, 207, 322, 44);
  labLinkHealth->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  labFixStatistics = Make<QLabel>(this, "labFixStatistics", 8, 255, 322, 58);
  labFixStatistics->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  TestSaveDlg = new QFileDialog(this);
  TestSaveDlg->setObjectName(QStringLiteral("TestSaveDlg"));
  TestSaveDlg->setOption(QFileDialog::DontUseNativeDialog);
  TestSaveDlg->setAcceptMode(QFileDialog::AcceptSave);
  // The page asks itself, about both files the name stands for.
  TestSaveDlg->setOption(QFileDialog::DontConfirmOverwrite);
  TestSaveDlg->setWindowTitle(QStringLiteral("Save the report (.json and .html)"));

  FastRead = new QTimer(this);
  FastRead->setObjectName(QStringLiteral("FastRead"));
  FastRead->setInterval(10);
  toolkit::MarkAsOurTimer(FastRead);

  connect(btnTestStart, &QPushButton::clicked, this, &TestPage::StartStopClick);
  connect(btnTestSave, &QPushButton::clicked, this, &TestPage::SaveClick);
  // Fills the figure labels at once; a now of 0 matters only for the corrections' age, which is
  // shown only while corrections flow.
  ShowFigures(0);
}

double TestPage::Now() { return toolkit::Now(); }

void TestPage::SetPort(int index, int baud) {
  port_ = index;
  baud_ = baud;
  // The session gets the new rate at once; StartStopClick applies it again when a run starts.
  session_.SetBaud(baud);
  // The panel is given -1 when the port is not open.
  ntripPanel->SetPort(index >= 0 && ports_.IsOpen(index) ? index : -1);
  // A run cannot go on without its port, so closing the port ends it.
  if (Running() && (index < 0 || !ports_.IsOpen(index))) Stop(QStringLiteral("Stopped: the port closed"));
}

void TestPage::StartStopClick() {
  if (Running()) {
    Stop(QStringLiteral("Stopped"));
    return;
  }
  if (port_ < 0 || !ports_.IsOpen(port_)) {
    labTestProgress->setText(QStringLiteral("Open the port first"));
    return;
  }
  measure::TtffOptions options;
  // This cast relies on the combo's items following the StartKind enum order.
  options.start = static_cast<StartKind>(cboStartKind->currentIndex());
  options.cycles = spnCycles->value();
  options.fix = cboFixKind->currentIndex() == 0 ? measure::FixKind::ThreeD : measure::FixKind::TwoD;
  const std::string reference = edtReference->text().trimmed().toStdString();
  // An empty reference leaves options.reference unset; text that does not parse stops the start
  // and shows the expected form.
  if (!reference.empty()) {
    measure::Geodetic position;
    if (!measure::ParseGeodetic(reference, position)) {
      labTestProgress->setText(QStringLiteral("Reference: lat,lon,alt"));
      return;
    }
    options.reference = position;
  }
  options.accuracyMetres = spnTtffAccuracy->value();
  // A cycle cannot be judged by distance without a reference; a value of 0 means the first fix
  // ends a cycle.
  if (options.accuracyMetres > 0 && !options.reference) {
    labTestProgress->setText(QStringLiteral("Within needs a reference"));
    return;
  }
  // The command set takes effect in set_ only after every check has passed, so a refused start
  // keeps the previous run's set.
  const auto set = static_cast<CommandSet>(cboCommandSet->currentIndex());
  double start = Now();
  // On a recording, the run's start time is the recording's clock. On a live port, the command is
  // built here only so an unsupported set or kind is refused before the run begins; ServiceLive
  // sends the resets when the session reports one due.
  if (source::PlaybackSource* playing = Playback()) {
    if (!StartOnRecording(*playing, options)) return;
    start = playing->RunNow();
  } else {
    StartCommand command;
    std::string why;
    if (!BuildStartCommand(set, options.start, command, why)) {
      labTestProgress->setText(QString::fromStdString(why));
      return;
    }
  }
  set_ = set;
  session_.SetBaud(baud_);
  session_.StartTest(options, start);
  running_ = true;
  // These keep the last run's port and rate, so the report can name them after the port changes or
  // closes.
  runPort_ = port_;
  runBaud_ = baud_;
  stopped_.clear();
  lstTestResults->clear();
  // Resetting this counter makes ShowCycles list the new run's cycles from the first.
  cyclesShown_ = 0;
  btnTestStart->setText(QStringLiteral("Stop"));
  FastRead->start();
  emit RunningChanged(true);
}

bool TestPage::StartOnRecording(source::PlaybackSource& playing, measure::TtffOptions& options) {
  // Shows the reason and returns false, so each check can return its result directly.
  auto refuse = [this](const QString& why) {
    labTestProgress->setText(why);
    labTestProgress->setToolTip(why);  // whole, however the label fits it
    fit::FitInside(labTestProgress);
    return false;
  };
  source::RecordedResets resets;
  std::string why;
  if (!source::ReadResets(playing.Path(), resets, why))
    return refuse(QStringLiteral("Cannot read the recording: ") + QString::fromStdString(why));
  if (!resets.timed) return refuse(QStringLiteral("No cycles: the recording has no times file"));
  if (resets.kinds.empty()) return refuse(QStringLiteral("No cycles: the recording holds no resets"));
  StartKind kind;
  // The first recorded reset must name a known start kind.
  if (!ParseStartKind(resets.kinds.front(), kind))
    return refuse(QStringLiteral("No cycles: the recording's resets are unknown"));
  // A run uses one start kind, so a recording with mixed resets is refused.
  for (const std::string& k : resets.kinds)
    if (k != resets.kinds.front())
      return refuse(QStringLiteral("No cycles: the recording's resets differ"));
  // The cycles the recording holds, as the page shows them.
  options.start = kind;
  // The cycle count is capped at the spin box maximum of 1000, so a recording with 1200 resets
  // gives 1000 cycles.
  options.cycles = static_cast<int>(std::min<std::size_t>(resets.kinds.size(), spnCycles->maximum()));
  cboStartKind->setCurrentIndex(static_cast<int>(kind));
  spnCycles->setValue(options.cycles);
  // If the recording cannot start, the playback source's own error is shown.
  if (!playing.StartRun()) return refuse(QString::fromStdString(playing.Error()));
  session_.NewSession();  // the recorded run from its start, as it was measured
  return true;
}

source::PlaybackSource* TestPage::Playback() const {
  if (port_ < 0 || !ports_.IsOpen(port_)) return nullptr;
  // Gives nullptr when the source bound to the port is not a playback source.
  return dynamic_cast<source::PlaybackSource*>(ports_.Bound(port_));
}

source::PlaybackSource* TestPage::Played() const {
  source::PlaybackSource* playing = Playback();
  // Unlike Playback, this gives a recording only while it is inside a run.
  return playing && playing->InRun() ? playing : nullptr;
}

double TestPage::Clock() const {
  const source::PlaybackSource* playing = Played();
  return playing ? playing->RunNow() : Now();
}

// Bytes from the recording go through feed_, so a receive path set with SetFeed sees them too.
void TestPage::Bytes(const uint8_t* bytes, std::size_t count, double now) { feed_(bytes, count, now); }

void TestPage::Tick(double now) { session_.Tick(now); }

double TestPage::NextTick(double now) const {
  // While a reset is due, the next tick is now, so the recording is not driven past the reset.
  return ResetDue().empty() ? session_.NextTick() : now;
}

std::string TestPage::ResetDue() const {
  // An empty string means no reset is due; otherwise it is the run's start kind name, and only
  // while a run is active.
  return running_ && session_.ResetDue() ? StartKindName(session_.ttff().options().start) : std::string();
}

void TestPage::ResetSent(double now) {
  // The kind is read before the session is told, because ResetDue depends on session state that
  // ResetSent may change.
  const std::string kind = ResetDue();
  session_.ResetSent(now);
  emit ResetWritten(QString::fromStdString(kind), now);
}

void TestPage::Stop(const QString& why, bool complete) {
  // A reason is kept only for an early stop of a run that was active; a complete run leaves the
  // empty value set at start.
  if (!complete && running_) stopped_ = why;
  // The session is stopped on Clock, which is the recorded time while a recording plays.
  session_.StopTest(Clock());
  running_ = false;
  // The fast reads continue while corrections flow.
  if (!ntripPanel->Active()) FastRead->stop();
  btnTestStart->setText(QStringLiteral("Start"));
  labTestProgress->setText(why);
  emit RunningChanged(false);
}

void TestPage::Service(double now) {
  ntripPanel->Service(now);
  if (source::PlaybackSource* playing = Played()) {
    std::string why;
    // The recording may end with the run's last cycle.
    if (!playing->Drive(*this, kDriveBytes, why) && running_ && !session_.CyclesDone()) {
      Stop(QStringLiteral("Stopped: ") + QString::fromStdString(why));
      fit::FitInside(labTestProgress);
    }
    // Elapsed time is then measured on the recording's clock, not the host's.
    now = playing->RunNow();
  } else {
    ServiceLive(now);
  }
  // Settled cycles are listed before the completion check, so the last cycle appears before the
  // run is reported done.
  ShowCycles();
  const measure::TtffRunner& ttff = session_.ttff();
  if (running_ && session_.CyclesDone())
    Stop(QStringLiteral("Done: %1 cycles").arg(session_.cycles().size()), true);
  else if (running_)
    labTestProgress->setText(QStringLiteral("Cycle %1 of %2, %3")
                                 .arg(ttff.CurrentCycle())
                                 .arg(ttff.options().cycles)
                                 .arg(Seconds(ttff.Elapsed(now))));
  ShowFigures(now);
}

void TestPage::ServiceLive(double now) {
  // Time-outs advance only during a run.
  if (running_) session_.Tick(now);
  if (running_ && session_.ResetDue()) {
    StartCommand command;
    std::string why;
    // The clock starts when the reset's last byte has left the port.
    if (!BuildStartCommand(set_, session_.ttff().options().start, command, why) ||
        ports_.Write(port_, command.bytes, static_cast<uint32_t>(command.length)) != 1 ||
        ports_.WaitSent(port_, kDrainMs) != 1) {
      // A failure to build, write or drain the reset ends the run; Write and WaitSent count as
      // successful only when they return 1.
      Stop(QStringLiteral("Stopped: reset not sent"));
    } else {
      // The time is taken after the drain, so the cycle is timed from the end of the reset's
      // transmission.
      const double sent = Now();
      session_.ResetSent(sent);
      emit ResetWritten(QString::fromLatin1(StartKindName(session_.ttff().options().start)), sent);
    }
  }
}

protocol::ProbedSearch TestPage::FindReceiver(const std::string& path) {
  // Start and Find stay disabled while the search runs, so neither can start twice.
  btnTestStart->setEnabled(false);
  btnFindReceiver->setEnabled(false);
  labTestProgress->setText(QStringLiteral("Searching for a receiver..."));
  // The tick box is read on the GUI thread; the worker uses only the copied path and that flag.
  auto search = std::async(std::launch::async, [path, probe = chkFindProbe->isChecked()] {
    protocol::ProbedSearch found{protocol::SearchDevice(path), {}};
    // The probe runs only if a receiver was heard, at the rate it was heard on.
    if (probe && found.result.heard) found.probed = protocol::ProbeText(path, found.result.heard->rate);
    return found;
  });
  // Polls the future with a zero timeout until it is ready, without blocking on it.
  toolkit::WaitUntil([&search] {
    return search.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  });
  const protocol::ProbedSearch found = search.get();
  const protocol::SearchResult& result = found.result;
  labTestProgress->setText(result.heard ? QStringLiteral("Receiver found at %1 bit/s").arg(result.heard->rate)
                                        : QStringLiteral("No receiver found"));
  btnTestStart->setEnabled(true);
  btnFindReceiver->setEnabled(true);
  return found;
}

void TestPage::ShowCycles() {
  const auto& cycles = session_.cycles();
  // Each settled cycle is added once, because cyclesShown_ only moves forward; unsettled cycles
  // wait for a later call.
  for (; cyclesShown_ < session_.SettledCycles(); ++cyclesShown_) {
    const measure::TtffCycle& c = cycles[cyclesShown_];
    auto* item = new QTreeWidgetItem(lstTestResults);
    item->setText(0, QString::number(c.number));
    // A fixed cycle shows its seconds; a failed one shows whether its reset was ignored or it
    // timed out.
    item->setText(1, c.fixed          ? Seconds(c.seconds)
                     : c.resetIgnored ? QStringLiteral("reset ignored")
                                      : QStringLiteral("timeout"));
    // Negative values mean nothing was measured and show as "-".
    item->setText(2, c.satsUsed >= 0 ? QString::number(c.satsUsed) : QStringLiteral("-"));
    item->setText(3, c.cn0Top4 >= 0 ? QString::number(c.cn0Top4, 'f', 1) : QStringLiteral("-"));
    lstTestResults->scrollToItem(item);
  }
  const measure::TtffSummary s = measure::SummarizeTtff(cycles);
  if (s.cycles == 0) {
    labTestSummary->setText(QStringLiteral("TTFF: no cycle yet"));
    return;
  }
  const measure::Distribution& d = s.seconds;
  const QString ignored =
      s.resetIgnored > 0 ? QStringLiteral(", %1 reset ignored").arg(s.resetIgnored) : QString();
  // failed includes cycles whose reset was ignored; with 3 failed and 1 ignored, this shows 2
  // timed out and adds ", 1 reset ignored".
  const int timedOut = s.failed - s.resetIgnored;
  labTestSummary->setText(
      d.count == 0 ? QStringLiteral("TTFF: %1 cycles, %2 timed out%3").arg(s.cycles).arg(timedOut).arg(ignored)
                   : QStringLiteral("TTFF min %1 median %2 mean %3 p95 %4 max %5 s; %6 of %7 timed out%8")
                         .arg(d.min, 0, 'f', 1)
                         .arg(d.median, 0, 'f', 1)
                         .arg(d.mean, 0, 'f', 1)
                         .arg(d.p95, 0, 'f', 1)
                         .arg(d.max, 0, 'f', 1)
                         .arg(timedOut)
                         .arg(s.cycles)
                         .arg(ignored));
}

void TestPage::ShowFigures(double now) {
  ShowFigures(session_.health().Snapshot(), session_.statistics().Result());
  const measure::RtkResult rtk = session_.rtk().Result();
  // Without corrections, the statistics label keeps only the general figures.
  if (!rtk.corrections) return;
  // While corrections go to the receiver: its RTK figures as a last line.
  QString line = rtk.timeToFixed >= 0 ? QStringLiteral("RTK fixed after %1 s").arg(rtk.timeToFixed, 0, 'f', 1)
                                      : QStringLiteral("RTK %1").arg(measure::RtkModeName(session_.rtk().LastMode()));
  if (!rtk.timesAbsent.empty())
    line += QStringLiteral(" (no time: %1)").arg(QString::fromStdString(rtk.timesAbsent));
  if (rtk.epochs > 0) line += QStringLiteral(", fixed %1 %").arg(rtk.fixedPercent, 0, 'f', 0);
  if (rtk.fixedPositions > 0) line += QStringLiteral(", CEP50 %1 m").arg(rtk.cep50, 0, 'f', 3);
  line += QStringLiteral(", corrections %1 s old").arg(session_.rtk().CorrectionAge(now), 0, 'f', 1);
  // The RTK line is added to the text just set, and the label is fitted again.
  labFixStatistics->setText(labFixStatistics->text() + QStringLiteral("\n") + line);
  fit::FitInside(labFixStatistics);
}

void TestPage::ShowFigures(const measure::LinkHealthSnapshot& h,
                           const measure::FixStatisticsResult& r) {
  labLinkHealth->setText(QString::fromStdString(measure::LinkHealthText(h)));
  const measure::PositionStatistics& p = r.position;
  labFixStatistics->setText(
      QStringLiteral("3D fix %1 % of %2 epochs\nCEP50 %3 m, CEP95 %4 m, 2DRMS %5 m, V95 %6 m\n"
                     "C/N0 top 4 (min/med/max) %7 dB-Hz\nUsed (min/med/max) %8")
          .arg(r.availabilityPercent, 0, 'f', 1)
          .arg(r.epochs)
          .arg(p.cep50, 0, 'f', 1)
          .arg(p.cep95, 0, 'f', 1)
          .arg(p.drms2, 0, 'f', 1)
          .arg(p.vertical95, 0, 'f', 1)
          .arg(Spread(r.cn0Top4, 1))
          .arg(Spread(r.satsUsed, 0)));
  // Both labels are fitted after their text is set, so long figures still fit the page's width.
  fit::FitInside(labLinkHealth);
  fit::FitInside(labFixStatistics);
}

measure::Report TestPage::BuildReport() const {
  measure::Report report;
  report.tool = "Fixora";
  report.version = cli::Version();
  report.generated = measure::UtcNow();
  measure::ReceiverReport receiver;
  // The port of the last run, even when it has closed since.
  const int port = runPort_ >= 0 ? runPort_ : port_;
  // Port index 0 is named COM1.
  receiver.name = port >= 0 ? "COM" + std::to_string(port + 1) : "none";
  if (port >= 0) receiver.device = device_map::DescribeCom(port + 1);
  if (const source::ByteSource* bound = port >= 0 ? ports_.Bound(port) : nullptr)
    receiver.name = receiver.device = bound->Describe();  // a recording, a network peer
  // The rate is the one the last run used, if there was one.
  receiver.baud = runPort_ >= 0 ? runBaud_ : baud_;
  receiver.stopped = stopped_.toStdString();
  receiver.commandSet = CommandSetName(set_);
  // Counts as a TTFF run once a run has started or any cycle exists.
  receiver.ttffRun = runPort_ >= 0 || !session_.cycles().empty();
  receiver.ttff = session_.ttff().options();
  receiver.cycles = session_.cycles();
  receiver.statistics = session_.statistics().Result();
  receiver.staticSeconds = receiver.statistics.seconds;
  receiver.scatter = session_.statistics().Scatter();
  receiver.cn0Tracks = session_.statistics().Tracks();
  receiver.health = session_.health().Snapshot();
  receiver.rtk = session_.rtk().Result();
  // Correction details are included when they were received or while the panel is active.
  if (receiver.rtk.corrections || ntripPanel->Active()) {
    receiver.corrections = ntripPanel->Source();
    receiver.correctionsState = ntripPanel->StateText(Now()).toStdString();
  }
  receiver.criteria = measure::Evaluate({}, receiver);
  report.receivers.push_back(std::move(receiver));
  return report;
}

// Asks before the report replaces files already there; true to go on.
bool TestPage::ConfirmReplace(const QStringList& paths) {
  QStringList existing;
  for (const QString& path : paths) {
    const QFileInfo info(path);
    // isSymLink also catches a link whose target is missing, which exists() reports as absent.
    if (info.exists() || info.isSymLink()) existing << info.fileName();
  }
  if (existing.isEmpty()) return true;
  QMessageBox box(QMessageBox::Question, QStringLiteral("Save the report"),
                  existing.size() == 1
                      ? QStringLiteral("%1 already exists. Replace it?").arg(existing[0])
                      : QStringLiteral("%1 already exist. Replace them?")
                            .arg(existing.join(QStringLiteral(" and "))),
                  QMessageBox::Yes | QMessageBox::No, this);
  box.setObjectName(QStringLiteral("ReplaceReportBox"));
  // The default answer is No, so pressing Enter keeps the existing files.
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

void TestPage::SaveClick() {
  // Nothing happens if the dialog is cancelled or returns no file.
  if (TestSaveDlg->exec() != QDialog::Accepted || TestSaveDlg->selectedFiles().isEmpty()) return;
  QString base = TestSaveDlg->selectedFiles().first();
  // Removes a .json and then a .html suffix, so "run.json" and "run.html.json" both give the base
  // "run", and the files become run.json and run.html.
  for (const QLatin1String ext : {QLatin1String(".json"), QLatin1String(".html")})
    if (base.endsWith(ext)) base.chop(ext.size());
  const QStringList paths = {base + QStringLiteral(".json"), base + QStringLiteral(".html")};
  if (!ConfirmReplace(paths)) return;
  const measure::Report report = BuildReport();
  const std::vector<measure::OutputFile> files = {
      {QFile::encodeName(paths[0]).toStdString(), measure::ReportJson(report)},
      {QFile::encodeName(paths[1]).toStdString(), measure::ReportHtml(report)}};
  std::string why;
  // If writing fails, the error is shown together with the base name and the reason.
  if (!measure::WriteFilesTogether(files, why)) {
    toolkit::ShowErrorMessage(this, QStringLiteral("Cannot write the report \"%1\": %2")
                                        .arg(base, QString::fromLocal8Bit(why.c_str())));
    return;
  }
  labTestProgress->setText(QStringLiteral("Report saved"));
}
