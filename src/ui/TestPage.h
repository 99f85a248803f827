// The Test page: time-to-first-fix cycles, link health and fix statistics
// of the receiver on the open port, and the session's report. The
// measurements are the window's receiver session's; the page starts and
// stops its test, sends the resets, shows the figures and saves the report.
#pragma once
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "measure/Report.h"
#include "protocol/Probe.h"
#include "receiver/StartCommands.h"
#include "session/ReceiverSession.h"
#include "source/RecordedRun.h"

namespace source {
class PlaybackSource;
}

class COM_PORT;
class NtripPanel;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class QTreeWidget;

// On a recording played back (the port bound to a playback source), a test
// runs on the recording's own clock: the page plays the recording from its
// start, its cycles' resets are the recorded ones and their TTFFs those the
// recorded run measured; the recording then plays on, on that clock.
class TestPage : public QWidget, private source::RecordedTest {
  Q_OBJECT
 public:
  // session: the window's receiver session, which the window feeds.
  TestPage(COM_PORT& ports, CommandSet set, session::ReceiverSession& session,
           QWidget* parent = nullptr);

  // The port the window has open (-1 none) and its rate, for the resets.
  void SetPort(int index, int baud);
  // Sends a reset when a cycle waits for one, times a cycle out, and shows
  // the figures; the window calls it after every read.
  void Service(double now);
  bool Running() const { return running_; }
  // Host monotonic seconds: the clock of every time stamp the page uses.
  static double Now();
  // The clock the session is fed on: the recorded one while the page plays
  // a recording, else Now().
  double Clock() const;
  // How the page feeds the session bytes of a recording it plays (the
  // window's receive path: record, session); the session's Feed until set.
  using Feed = std::function<void(const uint8_t* bytes, std::size_t count, double now)>;
  void SetFeed(Feed feed) { feed_ = std::move(feed); }
  const session::ReceiverSession& Session() const { return session_; }
  // Shows these figures in the link health and fix statistics lines, each
  // line fitted to the page's width however long its figures grow.
  void ShowFigures(const measure::LinkHealthSnapshot& health,
                   const measure::FixStatisticsResult& statistics);
  // Listens on the device at path at every search rate, on a worker thread
  // while the window keeps painting; the page's buttons wait meanwhile and
  // its progress line tells how it went. Only when chkFindProbe is ticked is
  // the receiver found then polled for its UBX MON-VER.
  protocol::ProbedSearch FindReceiver(const std::string& path);

  QComboBox* cboStartKind;
  QComboBox* cboCommandSet;  // the resets' command set, the build's own at first
  QSpinBox* spnCycles;
  QComboBox* cboFixKind;
  QLineEdit* edtReference;          // "LAT,LON,ALT", altitude above mean sea level; empty: none
  QDoubleSpinBox* spnTtffAccuracy;  // metres from the reference that end a cycle; 0: off
  QPushButton* btnTestStart;  // "Start", "Stop" while running
  QLabel* labTestProgress;
  QTreeWidget* lstTestResults;
  QLabel* labTestSummary;
  QLabel* labLinkHealth;
  QLabel* labFixStatistics;
  QPushButton* btnTestSave;
  QPushButton* btnFindReceiver;  // the window runs the search on its selected port
  QCheckBox* chkFindProbe;       // off: the search only listens; on: it polls MON-VER too
  QPushButton* btnUbxConfigure;  // the window shows its u-blox configuration dialog
  QPushButton* btnNtrip;         // shows the RTK corrections' panel
  NtripPanel* ntripPanel;        // RTK corrections from an NTRIP caster to the open port
  QFileDialog* TestSaveDlg;
  QTimer* FastRead;  // reads the port as bytes arrive while a test runs or corrections flow

 signals:
  // A test began (true) or ended (false).
  void RunningChanged(bool running);
  // A reset of this kind ("cold") left the port at now (host monotonic s).
  void ResetWritten(const QString& kind, double now);

 private slots:
  void StartStopClick();
  void SaveClick();

 private:
  // Ends the run; complete: it ran all its cycles, else why is its stop reason.
  void Stop(const QString& why, bool complete = false);
  // The recording played back on the page's port, or nullptr.
  source::PlaybackSource* Playback() const;
  // The recording the page plays on its clock, or nullptr.
  source::PlaybackSource* Played() const;
  // A test on a recording: its cycles are its recorded resets. False with
  // the reason shown when it cannot give any.
  bool StartOnRecording(source::PlaybackSource& playing, measure::TtffOptions& options);
  // Live: the reset when one is due, the cycles' time-outs.
  void ServiceLive(double now);
  // source::RecordedTest: the session fed and ticked on the recorded clock.
  void Bytes(const uint8_t* bytes, std::size_t count, double now) override;
  void Tick(double now) override;
  double NextTick(double now) const override;
  std::string ResetDue() const override;
  void ResetSent(double now) override;
  void ShowCycles();
  void ShowFigures(double now);
  measure::Report BuildReport() const;
  bool ConfirmReplace(const QStringList& paths);

  COM_PORT& ports_;
  CommandSet set_;  // of the last run (the build's own before one)
  session::ReceiverSession& session_;
  bool running_ = false;  // a test runs: cycles, or the wait for the last fix's epoch
  int port_ = -1;
  int baud_ = 0;
  int runPort_ = -1;  // the port and rate of the last run
  int runBaud_ = 0;
  QString stopped_;  // why the last run ended early; empty when it did not
  std::size_t cyclesShown_ = 0;
  Feed feed_;
};
