// The main window (unit MainGps): the Set, View, Satellites and About pages, their
// controls, and the handlers that wire them to the port table, the record,
// the commands and the log. The logic that tests call lives in fixora_core.
#pragma once
#include <QString>
#include <QWidget>

#include <string>

#include "gnss/GnssView.h"
#include "log/Console.h"
#include "log/SentenceLog.h"
#include "nmea/Dispatch.h"
#include "nmea/Readouts.h"
#include "nmea/Satellite.h"
#include "receiver/Edition.h"
#include "receiver/FirmwareText.h"
#include "receiver/MessageFlags.h"
#include "serial/ComPort.h"
#include "serial/LinkAdvice.h"
#include "session/ReceiverSession.h"
#include "source/Recording.h"

namespace source {
class PlaybackSource;
}

class QCheckBox;
class QComboBox;
class QFileDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTimer;
class SatellitesPage;
class SkyWindow;
class TImage;
class TestPage;
class UbxConfigDialog;

// The two record objects of the program, constructed in this order.
extern COM_PORT ComPort;
extern CSatellite Satellite;

class TFrmTamsel : public QWidget, private session::SessionObserver {
  Q_OBJECT
 public:
  static constexpr int ListCapacity = 60;
  // The port table's index for a source typed in the Com Port box (a
  // recording, a network peer, a device path): beyond every COM name listed.
  static constexpr int SourceIndex = COM_PORT::PortCount - 1;

  explicit TFrmTamsel(EditionFlags edition = BuildEdition, COM_PORT& ports = ComPort,
                      CSatellite& record = Satellite, QWidget* parent = nullptr);
  ~TFrmTamsel() override;

  // --- controls, named as their object names ------------------------------
  QTabWidget* PageControl1;
  QWidget* TabStGpsSet;
  QWidget* TabStView;
  SatellitesPage* TabSatellites;
  QWidget* TabAbout;
  TestPage* TabTest;
  UbxConfigDialog* UbxConfigDlg;

  QLabel* labComPort;
  QComboBox* cboComPort;
  QLabel* labBandRate;
  QComboBox* cboBaudRate;
  QPushButton* btnABaudRate;
  QPushButton* btnSetBaudRate;
  QPushButton* btnScanPrt;
  QPushButton* btnColdStart;
  QPushButton* btnOpenPort;
  QGroupBox* gbMsgCmd;
  QCheckBox* chkGGA;
  QCheckBox* chkGLL;
  QCheckBox* chkGSA;
  QCheckBox* chkGSV;
  QCheckBox* chkRMC;
  QCheckBox* chkVTG;
  QPushButton* btnSet;
  QPushButton* btnSaveLog;
  QPushButton* btnRecord;     // Record / Stop: a raw recording of what the port sends
  QPushButton* btnPlayPause;  // Pause / Play a recording played back (in ScanPort's place)
  QPushButton* btnStepEpoch;  // one epoch of a paused recording
  QCheckBox* chkLocalTime;
  QListWidget* lstShowNematxt;

  TImage* ImgCirSat;
  TImage* ImageSNR;
  QLabel* labDate;
  QLabel* labTime;
  QLabel* LabStatus;
  QLabel* labSpeed;
  QLabel* labLan;
  QLabel* labLon;
  QLabel* labDateTxt;
  QLabel* labTimeTxt;
  QLabel* labStatusTxt;
  QLabel* labSpeedTxt;
  QLabel* labLonTxt;
  QLabel* labLatTxt;
  QLabel* labspeedkmhr;

  TImage* ImgLoadIcon;
  QLabel* labGpsVer;
  QLabel* labFirewarmVer;
  QLabel* labInc;
  QLabel* labWebsite;
  QLabel* labMail;
  QFrame* LineBev;
  QLabel* labAddress;
  QLabel* labTel;
  QLabel* labFax;
  QLabel* labShowDate;
  QLineEdit* Edit1;

  QTimer* Timer1;
  QFileDialog* SaveDlg;
  QFileDialog* OpenDlg;
  QFileDialog* RecordDlg;

  // --- fields --------------------------------------------------------------
  int PortOpenResult = 0;
  QString TimeText;
  QString DateText;
  QString FixModeText;
  QString SpeedText;
  QString LonText;
  QString LatText;
  logfile::SentenceLog LogFile;  // open while logging
  source::Recorder Recording;    // active while recording
  MessageFlags Messages;

  const EditionFlags& Edition() const { return edition_; }
  COM_PORT& Ports() { return ports_; }
  CSatellite& Record() { return record_; }
  // Fed from the same tick as the record.
  const gnss::GnssView& Gnss() const { return gnss_; }
  // The receive path: record, GNSS view and the measurements.
  const session::ReceiverSession& Session() const { return session_; }
  // The lines and frames received, for the Sky window's console.
  console::Console& Console() { return console_; }
  // The Sky window (Satellites page, Sky..., or Ctrl+K), made when first
  // opened; null before.
  void OpenSkyWindow();
  SkyWindow* Sky() const { return skyWindow_; }

 public slots:
  void FormShow();
  void FormClose();
  void cboComPortChange();
  void btnOpenPortClick();
  void Timer1Timer();
  void btnSaveLogClick();
  void chkLocalTimeClick();
  void btnSetClick();
  void btnColdStartClick();
  void btnSetBaudRateClick();
  void btnScanPrtClick();
  void btnABaudRateClick();
  void btnFindReceiverClick();
  void btnRecordClick();
  void btnPlayPauseClick();
  void btnStepEpochClick();

 public:
  void ApplyEditionTitles();
  void ShowReadouts();
  // The View page from the GNSS view, while the record cannot show it.
  void ShowGnssView();
  // The View page as before any receiver spoke (a new session).
  void ClearViewPage();
  void DrawSkyBackground();
  void DrawSkySatellites();
  void DrawSignalChart();
  void QueryFirmwareVersion();
  void ScanPorts(int rate);
  int CheckSentenceArrives();

  // Adds a line to the sentence list, which never holds more than
  // ListCapacity items: the oldest goes first.
  void AddListLine(const QString& text);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateSetPage();
  void CreateViewPage();
  void CreateAboutPage();
  void ConnectHandlers();
  void EnterClosedState();
  // The index Open Port opens: the COM name chosen in the box, or the
  // source typed there, bound to SourceIndex. False, with the reason in
  // the list, when the text names nothing that can be read.
  bool ChooseSource();
  // The index the tick reads.
  int ReadIndex() const;
  // The recording played back on the open port, or nullptr.
  source::PlaybackSource* Playback() const;
  // Pause and Step in ScanPort's place while a recording plays.
  void ShowPlaybackControls();
  // The source's own news for the list, and the recording's append.
  void ServiceSource();
  void StopRecording(const QString& why);
  // Marks that an epoch began (Step goes to the next one).
  void EpochStarted(const nmea::EpochMark& epoch) override;
  // Reads what the port holds and feeds it to the session (list, log,
  // record, GNSS view, the Test page's measurements).
  uint32_t ReadAndAssemble();  // the bytes read
  // While a test sends resets, the Set page's own commands wait.
  void TestRunningChanged(bool running);
  void SetControlsEnabled(std::initializer_list<QWidget*> controls, bool enabled);
  void SetDiscoveryControlsEnabled(bool enabled);
  void ShowReadoutTexts(const readouts::Texts& texts);

  // Per completed line: list, firmware text, log (session::SessionObserver).
  void LineCompleted(const char* line, std::size_t length) override;
  // Per binary frame: its one readable line in the list; never logged.
  void BinaryFrame(const frame::BinaryFrame& frame) override;
  void UbxFirmware(const frame::BinaryFrame& frame);
  // The open port moved to another rate (the configuration changed the
  // receiver's); false when the port cannot run at it.
  bool SwitchPortRate(int baud);
  void ShowLastListLine();
  void DetectFirmwareText(const char* line, std::size_t length);
  // End of a tick: what the tick logged reaches the file.
  void FlushLog();
  void CloseLog();
  // The Save Log caption from the log's state, and the message of a failure.
  void ShowLogStatus(const logfile::Status& status);
  // The hint of a tick that brought noise or nothing, and why an open failed.
  void ShowTickHint(uint32_t bytes);
  void ShowOpenFailure(int port);
  bool SourceOpening() const;

  EditionFlags edition_;
  COM_PORT& ports_;
  CSatellite& record_;
  session::ReceiverSession session_;  // owns the receive path over record_
  const gnss::GnssView& gnss_;        // the session's
  bool shown_ = false;
  bool portOpen_ = false;  // Open Port opened the selected port; "Close Port" shows
  // The source opened is still being reached (a network peer looked up and
  // connected to): if it closes now, its open has failed.
  bool sourceOpening_ = false;
  bool gnssReadoutsShown_ = false;  // the readouts last came from the GNSS view
  std::string statusText_ = readouts::StatusPlaceholder;  // the status readout, without its age
  firmware::VersionText firmwareVersion_;  // of the current tick
  // A receiver heard speaking UBX is asked once per opening for MON-VER,
  // whose answer shows as its firmware version.
  bool monVerAsked_ = false;
  link_advice::TickHints hints_;
  std::size_t tickSentences_ = 0;  // sentences and binary frames listed in the current tick
  bool epochStarted_ = false;      // since Step began
  console::Console console_;
  SkyWindow* skyWindow_ = nullptr;
};
