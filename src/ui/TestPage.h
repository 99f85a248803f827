// The Test page: time-to-first-fix cycles, link health and fix statistics
// of the receiver on the open port, and the session's report. The
// measurements are the core's (measure::SessionTap); the page sends the
// resets, shows the figures and saves the report.
#pragma once
#include <QString>
#include <QStringList>
#include <QWidget>

#include "measure/Report.h"
#include "measure/SessionTap.h"
#include "protocol/Search.h"
#include "receiver/StartCommands.h"

class COM_PORT;
class QComboBox;
class QDoubleSpinBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class QTreeWidget;

class TestPage : public QWidget {
  Q_OBJECT
 public:
  // view: the GNSS view of the window's receive path; next: the window's
  // own line sink, which the page's tap hands every line on to.
  TestPage(COM_PORT& ports, CommandSet set, const gnss::GnssView& view, nmea::LineSink& next,
           QWidget* parent = nullptr);

  // The sink the window's receive path feeds, and the time stamp of each
  // chunk read (host monotonic seconds) before it is assembled.
  nmea::LineSink& Tap() { return tap_; }
  void ChunkRead(std::size_t bytes, double now) { tap_.Chunk(bytes, now); }
  // The port the window has open (-1 none) and its rate, for the resets.
  void SetPort(int index, int baud);
  // Sends a reset when a cycle waits for one, times a cycle out, and shows
  // the figures; the window calls it after every read.
  void Service(double now);
  bool Running() const { return tap_.ttff.Running(); }
  // Host monotonic seconds: the clock of every time stamp the page uses.
  static double Now();
  const measure::SessionTap& Session() const { return tap_; }
  // Shows these figures in the link health and fix statistics lines, each
  // line fitted to the page's width however long its figures grow.
  void ShowFigures(const measure::LinkHealthSnapshot& health,
                   const measure::FixStatisticsResult& statistics);
  // Listens on the device at path at every search rate, on a worker thread
  // while the window keeps painting; the page's buttons wait meanwhile and
  // its progress line tells how it went.
  protocol::SearchResult FindReceiver(const std::string& path);

  QComboBox* cboStartKind;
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
  QFileDialog* TestSaveDlg;
  QTimer* FastRead;  // reads the port as bytes arrive while a test runs

 signals:
  // A test began (true) or ended (false).
  void RunningChanged(bool running);

 private slots:
  void StartStopClick();
  void SaveClick();

 private:
  // Ends the run; complete: it ran all its cycles, else why is its stop reason.
  void Stop(const QString& why, bool complete = false);
  void ShowCycles();
  void ShowFigures(double now);
  measure::Report BuildReport() const;
  bool ConfirmReplace(const QStringList& paths);

  COM_PORT& ports_;
  CommandSet set_;
  measure::SessionTap tap_;
  int port_ = -1;
  int baud_ = 0;
  int runPort_ = -1;  // the port and rate of the last run
  int runBaud_ = 0;
  QString stopped_;  // why the last run ended early; empty when it did not
  std::size_t cyclesShown_ = 0;
  bool runShown_ = false;  // the page shows a run under way ("Stop"), until Stop()
};
