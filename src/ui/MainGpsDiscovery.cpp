// Port scan, receiver search, baud rate check, firmware version query and
// firmware text.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <iterator>
#include <string>

#include "cli/CommandLine.h"
#include "protocol/Probe.h"
#include "protocol/Search.h"
#include "receiver/Commands.h"
#include "receiver/FirmwareText.h"
#include "receiver/ReplySearch.h"
#include "serial/DeviceMap.h"
#include "ui/MainGps.h"
#include "ui/TestPage.h"
#include "ui/Toolkit.h"

namespace {

constexpr int kScannedPorts = 20;
constexpr int kScanPauseMs = 1500;
constexpr int kReplyPauseMs = 2000;
constexpr uint32_t kScanReadMax = 4096;
constexpr uint32_t kAttemptReadMax = 4095;
constexpr uint32_t kVersionReadMax = 4096;

enum class Restore : uint8_t { None, A, B };

// What the baud-rate check does after one attempt: the list lines, the
// controls it restores, and whether the check ends there.
struct AttemptAction {
  const char* lines[3];
  Restore restore;
  bool ends;
};

// Outcome of one attempt: NotOpened, then the outcomes of the read.
enum Outcome : uint8_t { NotOpened, Silent, Acknowledged, Unanswered, OutcomeCount };

struct RateAttempt {
  int rate;
  int comboItem;  // selected in cboBaudRate when acknowledged
  AttemptAction action[OutcomeCount];
};

constexpr RateAttempt kAttempts[] = {
    {4800,
     0,
     {
         {{"Com Port Close"}, Restore::A, false},
         {{"No DUDIVO"}, Restore::A, false},
         {{"BaudRate is 4800"}, Restore::A, true},
         {{}, Restore::None, false},
     }},
    {9600,
     1,
     {
         {{"Com Port Close"}, Restore::A, true},
         {{"No DUDIVO"}, Restore::B, true},
         {{"BaudRate is 9600"}, Restore::A, true},
         {{"BaudRate Out of Range 4800~9600", "Please Try 19200~38400", "Or incorrect HardWare"},
          Restore::A,
          true},
     }},
};

Outcome ToOutcome(reply::AttemptOutcome o) {
  switch (o) {
    case reply::AttemptOutcome::Silent: return Silent;
    case reply::AttemptOutcome::Acknowledged: return Acknowledged;
    case reply::AttemptOutcome::Unanswered: break;
  }
  return Unanswered;
}

// One attempt of the check: open, query, wait, one read, close.
Outcome AttemptAtRate(COM_PORT& ports, int port, int rate) {
  if (ports.Open(port, rate) == 0) return NotOpened;
  SendVersionQuery(ports, port);
  toolkit::Wait(kReplyPauseMs);
  const uint32_t n = ports.Read(port, kAttemptReadMax);
  const Outcome outcome = ToOutcome(reply::ClassifyAttempt(ports.ReceiveBuffer, n));
  ports.Close(port);
  return outcome;
}

}  // namespace

// The Set page controls that the scan and the check hold disabled.
void TFrmTamsel::SetDiscoveryControlsEnabled(bool enabled) {
  SetControlsEnabled({btnABaudRate, btnSetBaudRate, cboComPort, cboBaudRate, btnColdStart,
                      btnOpenPort, chkGGA, chkGLL, chkGSA, chkGSV, chkRMC, chkVTG, btnSet,
                      btnSaveLog, chkLocalTime, btnScanPrt},
                     enabled);
}

// --- port scan ---------------------------------------------------------------

void TFrmTamsel::btnScanPrtClick() {
  SetDiscoveryControlsEnabled(false);
  lstShowNematxt->clear();
  AddListLine(QStringLiteral("Search GPS....."));
  const QString rateText = cboBaudRate->currentText();
  AddListLine(rateText + QStringLiteral("bps:"));
  ScanPorts(rateText.toInt());
  // Set BaudRate stays disabled: no port is open after a scan.
  SetDiscoveryControlsEnabled(true);
  btnSetBaudRate->setEnabled(false);
}

void TFrmTamsel::ScanPorts(int rate) {
  int found = 0;
  for (int port = 0; port < kScannedPorts; ++port) {
    toolkit::ProcessPendingMessages();
    if (ports_.Open(port, rate) == 0) continue;
    toolkit::Wait(kScanPauseMs);
    const uint32_t n = ports_.Read(port, kScanReadMax);
    if (reply::ContainsSentence(ports_.ReceiveBuffer, n)) {
      ++found;
      AddListLine(QStringLiteral("Scan Port : COM%1  GPS Available").arg(port + 1));
    }
    ports_.Close(port);
  }
  if (found == 0) AddListLine(QStringLiteral("NO GPS Available"));
  AddListLine(QStringLiteral("Search Done"));
}

// --- baud rate check -----------------------------------------------------------

void TFrmTamsel::btnABaudRateClick() {
  lstShowNematxt->clear();
  AddListLine(QStringLiteral("Wait.........."));
  Timer1->stop();
  SetDiscoveryControlsEnabled(false);
  toolkit::ProcessPendingMessages();
  for (const RateAttempt& attempt : kAttempts) {
    if (&attempt != &kAttempts[0]) toolkit::ProcessPendingMessages();
    const Outcome outcome = AttemptAtRate(ports_, record_.selectedPort, attempt.rate);
    const AttemptAction& action = attempt.action[outcome];
    if (outcome == Acknowledged) cboBaudRate->setCurrentIndex(attempt.comboItem);
    for (const char* line : action.lines)
      if (line) AddListLine(QString::fromLatin1(line));
    if (action.restore != Restore::None) {
      SetDiscoveryControlsEnabled(true);
      btnSetBaudRate->setEnabled(action.restore == Restore::B);
    }
    if (action.ends) return;
  }
}

// --- receiver search -----------------------------------------------------------

// Listens on the selected port at every rate, selects the rate a receiver
// speaks at and lists what it is; with Probe ticked, also what it answers
// to a MON-VER poll (nothing is sent otherwise). The search needs the device for itself: a
// port the window holds is closed for it and opened again afterwards (at the
// found rate); a running test is not interrupted.
void TFrmTamsel::btnFindReceiverClick() {
  if (TabTest->Running()) {
    AddListLine(QStringLiteral("Stop the test first: the search needs the port for itself."));
    return;
  }
  const int com = cboComPort->currentIndex() + 1;
  const std::string path = device_map::PathForCom(com);
  const std::string device = device_map::DescribeCom(com);
  const bool reopen = portOpen_;
  if (reopen) EnterClosedState();
  SetDiscoveryControlsEnabled(false);
  AddListLine(QStringLiteral("Searching COM%1 (%2) at %3 down to %4 bit/s...")
                  .arg(com)
                  .arg(QString::fromStdString(device))
                  .arg(protocol::SearchRates[0])
                  .arg(std::end(protocol::SearchRates)[-1]));
  const protocol::ProbedSearch found = TabTest->FindReceiver(path);
  const protocol::SearchResult& result = found.result;
  if (result.heard) cboBaudRate->setCurrentText(QString::number(result.heard->rate));
  SetDiscoveryControlsEnabled(true);
  btnSetBaudRate->setEnabled(false);  // closed, until it opens again
  if (reopen) btnOpenPortClick();
  AddListLine(QString::fromStdString(
      protocol::OutcomeLine("COM" + std::to_string(com), device, path, result) + cli::Printable(found.probed)));
}

// --- firmware version --------------------------------------------------------

void TFrmTamsel::QueryFirmwareVersion() {
  toolkit::ProcessPendingMessages();
  if (edition_.binary != 1) return;
  const int port = record_.selectedPort;
  SendVersionQuery(ports_, port);
  toolkit::Wait(kReplyPauseMs);
  const uint32_t n = ports_.Read(port, kVersionReadMax);
  reply::VersionText text;
  reply::FindVersionReplies(ports_.ReceiveBuffer, n, text);
  if (text.replies == 0) return;
  labFirewarmVer->setText(
      QStringLiteral("Firmware Version: ") +
      QString::fromLatin1(reinterpret_cast<const char*>(text.bytes),
                          static_cast<qsizetype>(text.ShownLength())));
}

void TFrmTamsel::DetectFirmwareText(const char* line, std::size_t length) {
  const std::string_view text(line, length);
  const firmware::Detection d = firmware::Detect(
      text, edition_, static_cast<int>(labFirewarmVer->text().size()), firmwareVersion_);
  if (!d.matched) return;
  Edit1->setText(QString::fromLatin1(line, static_cast<qsizetype>(length)));
  if (!d.setCaption) return;
  const std::string_view version = firmwareVersion_.View();
  labFirewarmVer->setText(QString::fromLatin1(d.prefix) +
                          QString::fromLatin1(version.data(),
                                              static_cast<qsizetype>(version.size())));
}
