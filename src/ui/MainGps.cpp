#include "ui/MainGps.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>
#include <chrono>

#include "cli/CommandLine.h"
#include "frame/Frames.h"
#include "nmea/Checksum.h"
#include "serial/DeviceMap.h"
#include "serial/ReadAll.h"
#include "ubx/UbxConfig.h"
#include "ui/Canvas.h"
#include "ui/FitText.h"
#include "ui/TestPage.h"
#include "ui/UbxConfigDialog.h"
#include "ui/ImageControl.h"
#include "ui/SatellitesPage.h"
#include "ui/SkyWindow.h"
#include "ui/Toolkit.h"

COM_PORT ComPort;
CSatellite Satellite;

namespace {

template <typename T>
T* Make(QWidget* parent, const char* name, const QString& text = {}) {
  auto* w = new T(parent);
  w->setObjectName(QString::fromLatin1(name));
  if constexpr (requires { w->setText(text); }) {
    if (!text.isNull()) w->setText(text);
  }
  return w;
}

// The command set the window's receiver commands speak first.
CommandSet CommandSetOf(const EditionFlags& edition) {
  if (edition.binary == 1) return CommandSet::Binary;
  if (edition.nemerix == 1) return CommandSet::Nemerix;
  return CommandSet::Sirf;
}

// The COM port list: each name's tool tip says where it leads, worked out as
// the list opens, so that a link made after start-up shows.
class PortCombo : public QComboBox {
 public:
  using QComboBox::QComboBox;
  void showPopup() override {
    ShowPortToolTips(this);
    QComboBox::showPopup();
  }
  static void ShowPortToolTips(QComboBox* combo) {
    for (int i = 0; i < combo->count(); ++i)
      combo->setItemData(i, QString::fromStdString(device_map::ComToolTip(i + 1)),
                         Qt::ToolTipRole);
  }
};

// A title with the program's version (the project's, from CMakeLists.txt)
// in place of %1.
QString WithVersion(const char* title) {
  return QString::fromLatin1(title).arg(QString::fromLatin1(cli::Version()));
}

QFileDialog* MakeDialog(QWidget* parent, const char* name, QFileDialog::AcceptMode mode) {
  auto* dialog = new QFileDialog(parent);
  dialog->setObjectName(QString::fromLatin1(name));
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(mode);
  dialog->setNameFilter(QStringLiteral("*.txt"));
  return dialog;
}

}  // namespace

TFrmTamsel::TFrmTamsel(EditionFlags edition, COM_PORT& ports, CSatellite& record,
                       QWidget* parent)
    : QWidget(parent), edition_(edition), ports_(ports), record_(record), session_(record),
      gnss_(session_.view()) {
  session_.SetObserver(this);
  setObjectName(QStringLiteral("FrmTamsel"));
  setWindowTitle(WithVersion("Tolvic Fixora %1"));
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  resize(352, 348);
  setFont(canvas::SansFont(11));
  // The window icon, built into the program: icons/fixora-16.png and -32.png
  // are rendered from packaging/fixora.svg (rsvg-convert -w N -h N).
  Q_INIT_RESOURCE(Icons);
  QIcon icon;
  icon.addFile(QStringLiteral(":/ui/icons/fixora-16.png"), QSize(16, 16));
  icon.addFile(QStringLiteral(":/ui/icons/fixora-32.png"), QSize(32, 32));
  setWindowIcon(icon);

  PageControl1 = Make<QTabWidget>(this, "PageControl1");
  PageControl1->setGeometry(0, 0, 352, 348);
  TabStGpsSet = Make<QWidget>(nullptr, "TabStGpsSet");
  TabStView = Make<QWidget>(nullptr, "TabStView");
  TabSatellites = new SatellitesPage;
  TabAbout = Make<QWidget>(nullptr, "TabAbout");
  PageControl1->addTab(TabStGpsSet, QStringLiteral("Set"));
  PageControl1->addTab(TabStView, QStringLiteral("View"));
  PageControl1->addTab(TabSatellites, QStringLiteral("Satellites"));
  TabTest = new TestPage(ports_, CommandSetOf(edition_), session_);
  PageControl1->addTab(TabTest, QStringLiteral("Test"));
  PageControl1->addTab(TabAbout, QStringLiteral("About"));
  PageControl1->setCurrentWidget(TabStGpsSet);
  for (QWidget* page : {TabStGpsSet, TabStView, static_cast<QWidget*>(TabSatellites),
                        static_cast<QWidget*>(TabTest), TabAbout}) {
    QPalette colours = page->palette();
    colours.setColor(QPalette::Window, canvas::ButtonFace());
    page->setPalette(colours);
    page->setAutoFillBackground(true);
  }

  CreateSetPage();
  CreateViewPage();
  CreateAboutPage();

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(1000);
  toolkit::MarkAsOurTimer(Timer1);
  SaveDlg = MakeDialog(this, "SaveDlg", QFileDialog::AcceptSave);
  OpenDlg = MakeDialog(this, "OpenDlg", QFileDialog::AcceptOpen);
  RecordDlg = MakeDialog(this, "RecordDlg", QFileDialog::AcceptSave);
  RecordDlg->setNameFilter(QStringLiteral("*.raw"));
  RecordDlg->setDefaultSuffix(QStringLiteral("raw"));

  ConnectHandlers();
}

TFrmTamsel::~TFrmTamsel() = default;  // a log still open is closed with what it buffers

void TFrmTamsel::CreateSetPage() {
  QWidget* page = TabStGpsSet;
  labComPort = Make<QLabel>(page, "labComPort", QStringLiteral("Com Port"));
  cboComPort = Make<PortCombo>(page, "cboComPort");
  labBandRate = Make<QLabel>(page, "labBandRate", QStringLiteral("Baud Rate"));
  cboBaudRate = Make<QComboBox>(page, "cboBaudRate");
  btnABaudRate = Make<QPushButton>(page, "btnABaudRate", QStringLiteral("Check BaudRate"));
  btnABaudRate->setHidden(true);
  btnABaudRate->setGeometry(8, 0, 89, 22);
  btnABaudRate->setFont(canvas::SansFont(9));
  btnSetBaudRate = Make<QPushButton>(page, "btnSetBaudRate", QStringLiteral("Set BaudRate"));
  btnScanPrt = Make<QPushButton>(page, "btnScanPrt", QStringLiteral("ScanPort"));
  btnColdStart = Make<QPushButton>(page, "btnColdStart", QStringLiteral("ColdStart"));
  btnOpenPort = Make<QPushButton>(page, "btnOpenPort", QStringLiteral("Open Port"));
  gbMsgCmd = Make<QGroupBox>(page, "gbMsgCmd");
  gbMsgCmd->setTitle(QStringLiteral("Message  Command"));
  chkGGA = Make<QCheckBox>(gbMsgCmd, "chkGGA", QStringLiteral("GGA"));
  chkGLL = Make<QCheckBox>(gbMsgCmd, "chkGLL", QStringLiteral("GLL"));
  chkGSA = Make<QCheckBox>(gbMsgCmd, "chkGSA", QStringLiteral("GSA"));
  chkGSV = Make<QCheckBox>(gbMsgCmd, "chkGSV", QStringLiteral("GSV"));
  chkRMC = Make<QCheckBox>(gbMsgCmd, "chkRMC", QStringLiteral("RMC"));
  chkVTG = Make<QCheckBox>(gbMsgCmd, "chkVTG", QStringLiteral("VTG"));
  btnSet = Make<QPushButton>(gbMsgCmd, "btnSet", QStringLiteral("Set Command"));
  btnSaveLog = Make<QPushButton>(page, "btnSaveLog", QStringLiteral("Save Log"));
  btnRecord = Make<QPushButton>(page, "btnRecord", QStringLiteral("Record"));
  btnRecord->setFont(canvas::SansFont(8));
  btnRecord->setToolTip(QStringLiteral("Record every byte the port sends, as received"));
  btnPlayPause = Make<QPushButton>(page, "btnPlayPause", QStringLiteral("Pause"));
  btnPlayPause->setHidden(true);
  btnStepEpoch = Make<QPushButton>(page, "btnStepEpoch", QStringLiteral("Step"));
  btnStepEpoch->setHidden(true);
  btnStepEpoch->setToolTip(QStringLiteral("Pause and play the recording up to the next epoch"));
  chkLocalTime = Make<QCheckBox>(page, "chkLocalTime", QStringLiteral("Local  Time"));
  chkLocalTime->setFont(canvas::SerifFont(16));
  // A recording or a network source is typed here beside the COM names.
  cboComPort->setEditable(true);
  cboComPort->setInsertPolicy(QComboBox::NoInsert);
  cboComPort->setToolTip(QStringLiteral(
      "A COM name, or a source: file://PATH[?speed=N|max], tcp://HOST:PORT, udp://:PORT, "
      "gpsd://HOST[:PORT], a device path"));
  lstShowNematxt = Make<QListWidget>(page, "lstShowNematxt");
  lstShowNematxt->setSelectionMode(QAbstractItemView::MultiSelection);
  // Messages wrap inside the list; the rows' heights then differ.
  lstShowNematxt->setItemDelegate(new fit::WrappedMessages(lstShowNematxt));
  lstShowNematxt->setResizeMode(QListView::Adjust);
}

void TFrmTamsel::CreateViewPage() {
  QWidget* page = TabStView;
  ImgCirSat = Make<TImage>(page, "ImgCirSat");
  ImageSNR = Make<TImage>(page, "ImageSNR");
  labDate = Make<QLabel>(page, "labDate", QStringLiteral("Date:"));
  labTime = Make<QLabel>(page, "labTime", QStringLiteral("GMT Time:"));
  LabStatus = Make<QLabel>(page, "LabStatus", QStringLiteral("Status:"));
  labSpeed = Make<QLabel>(page, "labSpeed", QStringLiteral("Speed :"));
  labLan = Make<QLabel>(page, "labLan", QStringLiteral("Lat. (N)  "));
  labLon = Make<QLabel>(page, "labLon", QStringLiteral("Lon.(E)  "));
  labDateTxt = Make<QLabel>(page, "labDateTxt");
  labTimeTxt = Make<QLabel>(page, "labTimeTxt");
  labStatusTxt = Make<QLabel>(page, "labStatusTxt");
  labSpeedTxt = Make<QLabel>(page, "labSpeedTxt");
  labLonTxt = Make<QLabel>(page, "labLonTxt");
  labLatTxt = Make<QLabel>(page, "labLatTxt");
  labspeedkmhr = Make<QLabel>(page, "labspeedkmhr", QStringLiteral("Km/hr"));
  labspeedkmhr->resize(40, 13);
  for (QLabel* caption : {labDate, labTime, LabStatus, labSpeed, labLan, labLon})
    caption->setFont(canvas::SansFont(15));
}

void TFrmTamsel::CreateAboutPage() {
  QWidget* page = TabAbout;
  ImgLoadIcon = Make<TImage>(page, "ImgLoadIcon");
  labGpsVer = Make<QLabel>(page, "labGpsVer", WithVersion("Fixora Ver %1"));
  labFirewarmVer = Make<QLabel>(page, "labFirewarmVer", QStringLiteral("Firmware Version :"));
  labFirewarmVer->setFont(canvas::SansFont(11));
  labInc = Make<QLabel>(page, "labInc", QStringLiteral("Seabrant"));
  labInc->setHidden(true);
  labWebsite = Make<QLabel>(page, "labWebsite", QStringLiteral("Web Site : www.example.com"));
  labMail = Make<QLabel>(page, "labMail", QStringLiteral("Email: support@example.com"));
  LineBev = Make<QFrame>(page, "LineBev");
  LineBev->setFrameShape(QFrame::HLine);
  LineBev->setFrameShadow(QFrame::Sunken);
  LineBev->resize(320, 2);
  labAddress = Make<QLabel>(page, "labAddress", QStringLiteral("Address"));
  labAddress->setHidden(true);
  labTel = Make<QLabel>(page, "labTel", QStringLiteral("Tel:"));
  labTel->setHidden(true);
  labFax = Make<QLabel>(page, "labFax", QStringLiteral("Fax:"));
  labFax->setHidden(true);
  labShowDate = Make<QLabel>(page, "labShowDate", QStringLiteral("Date:2005/12/19"));
  Edit1 = Make<QLineEdit>(page, "Edit1", QStringLiteral("Edit1"));
  Edit1->setHidden(true);
  Edit1->setGeometry(8, 248, 313, 21);
}

void TFrmTamsel::ConnectHandlers() {
  connect(cboComPort, &QComboBox::currentIndexChanged, this, &TFrmTamsel::cboComPortChange);
  connect(btnOpenPort, &QPushButton::clicked, this, &TFrmTamsel::btnOpenPortClick);
  connect(Timer1, &QTimer::timeout, this, &TFrmTamsel::Timer1Timer);
  connect(btnSaveLog, &QPushButton::clicked, this, &TFrmTamsel::btnSaveLogClick);
  connect(chkLocalTime, &QCheckBox::clicked, this, &TFrmTamsel::chkLocalTimeClick);
  connect(btnSet, &QPushButton::clicked, this, &TFrmTamsel::btnSetClick);
  connect(btnColdStart, &QPushButton::clicked, this, &TFrmTamsel::btnColdStartClick);
  connect(btnSetBaudRate, &QPushButton::clicked, this, &TFrmTamsel::btnSetBaudRateClick);
  connect(btnScanPrt, &QPushButton::clicked, this, &TFrmTamsel::btnScanPrtClick);
  connect(btnABaudRate, &QPushButton::clicked, this, &TFrmTamsel::btnABaudRateClick);
  connect(btnRecord, &QPushButton::clicked, this, &TFrmTamsel::btnRecordClick);
  connect(btnPlayPause, &QPushButton::clicked, this, &TFrmTamsel::btnPlayPauseClick);
  connect(btnStepEpoch, &QPushButton::clicked, this, &TFrmTamsel::btnStepEpochClick);
  connect(TabTest, &TestPage::ResetWritten, this, [this](const QString& kind, double now) {
    Recording.Event("reset " + kind.toStdString(), now, toolkit::UtcNow());
  });
  // A recording the Test page plays on its own clock comes the same way as a port's bytes.
  TabTest->SetFeed([this](const uint8_t* bytes, std::size_t count, double now) {
    if (Recording.Active()) Recording.Add(bytes, count, now, toolkit::UtcNow());
    session_.Feed(bytes, count, now);
  });
  connect(TabTest->FastRead, &QTimer::timeout, this, [this] {
    ReadAndAssemble();
    if (TabTest->Running()) TabTest->Service(TestPage::Now());  // corrections alone: the tick shows
  });
  connect(TabTest, &TestPage::RunningChanged, this, &TFrmTamsel::TestRunningChanged);
  connect(TabTest->btnFindReceiver, &QPushButton::clicked, this, &TFrmTamsel::btnFindReceiverClick);
  UbxConfigDlg = new UbxConfigDialog(ports_, [this](int baud) { return SwitchPortRate(baud); }, this);
  connect(UbxConfigDlg, &UbxConfigDialog::ReadNow, this, [this] { ReadAndAssemble(); });
  connect(TabSatellites->btnSky, &QPushButton::clicked, this, &TFrmTamsel::OpenSkyWindow);
  auto* skyKey = new QShortcut(QKeySequence(QStringLiteral("Ctrl+K")), this);
  skyKey->setObjectName(QStringLiteral("skyShortcut"));
  connect(skyKey, &QShortcut::activated, this, &TFrmTamsel::OpenSkyWindow);
  connect(TabTest->btnUbxConfigure, &QPushButton::clicked, this, [this] {
    UbxConfigDlg->SetPort(portOpen_ ? record_.selectedPort : -1);
    UbxConfigDlg->show();
    UbxConfigDlg->raise();
  });
}

void TFrmTamsel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shown_) return;
  shown_ = true;
  FormShow();
}

void TFrmTamsel::closeEvent(QCloseEvent* event) {
  FormClose();
  QWidget::closeEvent(event);
}

void TFrmTamsel::ApplyEditionTitles() {
  if (edition_.binary == 1) {
    labGpsVer->setText(WithVersion("Fixora %1"));
    setWindowTitle(WithVersion("Tolvic Fixora %1"));
    btnSetBaudRate->setVisible(true);
  }
  if (edition_.nemerix == 1) {
    labGpsVer->setText(WithVersion("Fixora %1.1 for NemeriX"));
    setWindowTitle(WithVersion("Tolvic Fixora %1.1 for NemeriX"));
    btnSetBaudRate->setVisible(true);
  }
  if (edition_.sirf == 1) {
    labGpsVer->setText(WithVersion("Seabrant Fixora %1"));
    setWindowTitle(WithVersion("Seabrant Fixora %1"));
    btnSetBaudRate->setVisible(false);
  }
}

void TFrmTamsel::SetControlsEnabled(std::initializer_list<QWidget*> controls, bool enabled) {
  for (QWidget* control : controls) control->setEnabled(enabled);
}

void TFrmTamsel::AddListLine(const QString& text) {
  while (lstShowNematxt->count() >= ListCapacity) delete lstShowNematxt->takeItem(0);
  lstShowNematxt->addItem(text);
}

// --- receive poll loop -------------------------------------------------------

void TFrmTamsel::cboComPortChange() {
  record_.selectedPort = static_cast<uint16_t>(cboComPort->currentIndex());
}

void TFrmTamsel::btnOpenPortClick() {
  btnSetBaudRate->setEnabled(true);
  if (portOpen_) {  // the port that is open, whatever the box shows
    EnterClosedState();
    return;
  }
  cboComPortChange();
  if (!ChooseSource()) {
    toolkit::ShowErrorMessage(nullptr, QStringLiteral("ComPort Close"));
    return;
  }
  const bool portChosen = record_.selectedPort != 0xFFFF;
  const bool rateChosen = cboBaudRate->currentText() != QLatin1String("None");
  if (portChosen && rateChosen) {
    PortOpenResult = ports_.Open(record_.selectedPort, cboBaudRate->currentText().toInt());
    if (PortOpenResult != 0) {
      portOpen_ = true;
      hints_.Reset();
      Timer1->start();
      btnABaudRate->setEnabled(false);
      btnOpenPort->setText(QStringLiteral("Close Port"));
      cboComPort->setEnabled(false);
      btnScanPrt->setEnabled(false);
      ports_.DiscardInput(record_.selectedPort);  // stale bytes are not the receiver's present
      session_.NewSession();  // nothing of the previous receiver stays
      monVerAsked_ = false;
      UbxConfigDlg->SetPort(record_.selectedPort);
      ClearViewPage();
      QueryFirmwareVersion();
      lstShowNematxt->clear();
      TabTest->SetPort(record_.selectedPort, cboBaudRate->currentText().toInt());
      ShowPlaybackControls();
      sourceOpening_ = SourceOpening();
    } else {
      ShowOpenFailure(record_.selectedPort);
      toolkit::ShowErrorMessage(nullptr, QStringLiteral("ComPort Close"));
    }
  } else {
    if (!portChosen && !rateChosen)
      toolkit::ShowErrorMessage(nullptr, QStringLiteral("Com Port && BandRate Error!"));
    if (portChosen && !rateChosen)
      toolkit::ShowErrorMessage(nullptr, QStringLiteral("BandRate Error!"));
    if (!portChosen && rateChosen)
      toolkit::ShowErrorMessage(nullptr, QStringLiteral("Com Port Error!"));
  }
}

void TFrmTamsel::EnterClosedState() {
  ports_.Close(record_.selectedPort);
  TabTest->SetPort(-1, 0);  // a test under way stops first
  UbxConfigDlg->SetPort(-1);  // and so does a configuration
  Timer1->stop();
  portOpen_ = false;
  sourceOpening_ = false;
  btnOpenPort->setText(QStringLiteral("Open Port"));
  SetControlsEnabled({cboComPort, cboBaudRate, btnABaudRate}, true);
  btnSetBaudRate->setEnabled(false);
  btnScanPrt->setEnabled(true);
  PortOpenResult = 0;
  ShowPlaybackControls();
}

uint32_t TFrmTamsel::ReadAndAssemble() {
  const int index = ReadIndex();
  firmwareVersion_.Clear();
  const double now = TestPage::Now();
  tickSentences_ = 0;
  const uint32_t n = serial::ReadAllWaiting(ports_, index, serial::TickReadBudget, [this, now](uint32_t count) {
    if (Recording.Active()) Recording.Add(ports_.ReceiveBuffer, count, now, toolkit::UtcNow());
    session_.Feed(ports_.ReceiveBuffer, count, now);
  });
  FlushLog();
  return n;
}

void TFrmTamsel::TestRunningChanged(bool running) {
  SetControlsEnabled(
      {btnSet, btnColdStart, btnSetBaudRate, btnOpenPort, cboBaudRate, TabTest->btnFindReceiver},
      !running);
  ShowPlaybackControls();
}

void TFrmTamsel::Timer1Timer() {
  const int index = ReadIndex();
  const uint32_t n = ReadAndAssemble();
  ServiceSource();
  ShowReadouts();
  DrawSkyBackground();
  if (nmea::AllSentencesSeen(record_)) {
    DrawSkySatellites();
    DrawSignalChart();
  } else {
    ShowGnssView();
  }
  TabSatellites->Show(gnss_, static_cast<int64_t>(TabTest->Clock() * 1000),  // the view's clock
                      session_.UbxSeen() ? &session_.ubx() : nullptr);
  if (skyWindow_ && skyWindow_->isVisible()) skyWindow_->Refresh();
  // The port table closes a port whose device has gone (unplugged): say so
  // instead of showing "Close Port" for a dead port.
  if (portOpen_ && !ports_.IsOpen(index)) {
    if (sourceOpening_) {  // a peer that could not be reached: as a failed open
      ShowOpenFailure(index);
      EnterClosedState();
      toolkit::ShowErrorMessage(nullptr, QStringLiteral("ComPort Close"));
    } else {
      EnterClosedState();
      AddListLine(QStringLiteral("ComPort Close"));
    }
  }
  sourceOpening_ = SourceOpening();
  TabTest->Service(TestPage::Now());
  ShowTickHint(n);
}

void TFrmTamsel::ShowTickHint(uint32_t bytes) {
  const int port = record_.selectedPort;
  if (!ports_.IsOpen(port) || ports_.Bound(port)) return;  // a source says what it has itself
  const link_advice::Hint hint = hints_.Tick(bytes, tickSentences_);
  const int com = port + 1;
  if (hint == link_advice::Hint::OnlyNoise)
    AddListLine(QString::fromStdString(
        link_advice::OnlyNoiseText(static_cast<int>(ports_.LineSettings[port].BaudRate))));
  if (hint == link_advice::Hint::NothingReceived)
    AddListLine(QString::fromStdString(
        link_advice::NothingReceivedText(com, device_map::DescribeCom(com))));
}

void TFrmTamsel::ShowOpenFailure(int port) {
  if (const source::ByteSource* bound = ports_.Bound(port)) {
    AddListLine(QString::fromStdString(cli::Printable(bound->Describe()) + ": " +
                                       cli::Printable(ports_.OpenErrorText(port))));
    return;
  }
  const int com = port + 1;
  const std::string device = device_map::DescribeCom(com);
  const std::string path = device_map::PathForCom(com);
  AddListLine(QString::fromStdString(link_advice::OpenFailure(
      "COM" + std::to_string(com), device, ports_.OpenError[port], link_advice::OwningGroup(path))));
}

void TFrmTamsel::OpenSkyWindow() {
  if (!skyWindow_) skyWindow_ = new SkyWindow(session_, console_, this);
  skyWindow_->show();
  skyWindow_->raise();
  skyWindow_->activateWindow();
}

void TFrmTamsel::LineCompleted(const char* line, std::size_t length) {
  console_.AddLine(line, length);
  if (length > 0 && line[0] == '$') {
    ++tickSentences_;
    QString text = QString::fromLatin1(line, static_cast<qsizetype>(length));
    text.replace(QChar(u'\0'), QChar(0x2400));  // a NUL shows as its control picture
    AddListLine(text);
    DetectFirmwareText(line, length);
    if (UbxConfigDlg->Running() && nmea::CheckLine(line, length) == nmea::ChecksumState::Valid)
      UbxConfigDlg->Heard(TestPage::Now());
  }
  ShowLastListLine();
  LogFile.Append(line, length);  // while logging
}

// One readable list line instead of the frame's bytes; the log takes NMEA
// lines only.
void TFrmTamsel::BinaryFrame(const frame::BinaryFrame& frame) {
  ++tickSentences_;  // a frame whose checksum holds: the baud rate is right
  console_.AddFrame(frame);
  AddListLine(QString::fromStdString(frame::Describe(frame)));
  ShowLastListLine();
  if (UbxConfigDlg->Running()) UbxConfigDlg->Frame(frame, TestPage::Now());
  else if (frame.protocol == frame::Protocol::Ubx) UbxFirmware(frame);
}

bool TFrmTamsel::SwitchPortRate(int baud) {
  const int port = record_.selectedPort;
  ports_.Close(port);
  if (ports_.Open(port, baud) == 0) {
    EnterClosedState();
    return false;
  }
  cboBaudRate->setCurrentText(QString::number(baud));
  hints_.Reset();
  session_.SetBaud(baud);
  TabTest->SetPort(port, baud);
  return true;
}

// The firmware query of a u-blox receiver: MON-VER polled once it is heard
// speaking UBX (nothing goes to a receiver that does not), its answer shown
// as the firmware version with the protocol version.
void TFrmTamsel::UbxFirmware(const frame::BinaryFrame& frame) {
  const uint8_t* f = frame.bytes;
  ubx::Version version;
  if (f[2] == ubx::kMonVerType.cls && f[3] == ubx::kMonVerType.id &&
      ubx::ParseMonVer(f + 6, frame.length - 8, version)) {
    QString text = QStringLiteral("Firmware Version: ") + QString::fromStdString(version.software);
    if (version.protocol > 0) text += QStringLiteral(", protocol %1").arg(version.protocol, 0, 'f', 2);
    labFirewarmVer->setText(text);
    return;
  }
  if (monVerAsked_ || !portOpen_ || TabTest->Running()) return;
  monVerAsked_ = true;
  uint8_t poll[ubx::kFrameOverhead];
  ubx::WriteFrame(ubx::kMonVerType, nullptr, 0, poll);
  ports_.Write(record_.selectedPort, poll, sizeof poll);
}

void TFrmTamsel::ShowLastListLine() {
  if (lstShowNematxt->count() > 0) {
    lstShowNematxt->setCurrentRow(lstShowNematxt->count() - 1, QItemSelectionModel::NoUpdate);
  }
}
