// Set page actions that send set-up commands to the receiver: Set Command,
// ColdStart, and Set BaudRate with its check that sentences still arrive.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "receiver/BinaryCommands.h"
#include "receiver/Commands.h"
#include "receiver/SentenceArrival.h"
#include "ui/MainGps.h"
#include "ui/Toolkit.h"

namespace {

constexpr int kPauseBeforeCommandMs = 1000;
constexpr int kPauseBeforeCheckMs = 1000;
constexpr uint32_t kCheckReadMax = 4095;
constexpr unsigned kColdReset = 3;

int Ticked(const QCheckBox* box) { return box->isChecked() ? 1 : 0; }

// The first steps of Set Command and ColdStart: stop polling so that no
// tick takes the receiver's bytes, refuse a port that is not open (the
// timer then stays stopped), and give the receiver a moment.
bool ReadyToSend(TFrmTamsel& window) {
  window.Timer1->stop();
  if (!window.Ports().IsOpen(window.Record().selectedPort)) {
    toolkit::ShowErrorMessage(QApplication::activeWindow(), QStringLiteral("Com Port Disable"));
    return false;
  }
  toolkit::Wait(kPauseBeforeCommandMs);
  return true;
}

}  // namespace

void TFrmTamsel::btnSetClick() {
  if (!ReadyToSend(*this)) return;
  Messages = {Ticked(chkGGA), Ticked(chkGLL), Ticked(chkGSA),
              Ticked(chkGSV), Ticked(chkRMC), Ticked(chkVTG)};
  SendMessageSetCommand(ports_, record_.selectedPort, Messages, edition_);
  Timer1->start();
}

void TFrmTamsel::btnColdStartClick() {
  if (!ReadyToSend(*this)) return;
  SendResetCommand(ports_, record_.selectedPort, kColdReset, edition_);
  Timer1->start();
}

void TFrmTamsel::btnSetBaudRateClick() {
  Timer1->stop();
  const int port = record_.selectedPort;
  const bool wasOpen = ports_.IsOpen(port);
  SetControlsEnabled({cboComPort, cboBaudRate, btnABaudRate, btnColdStart, btnOpenPort, chkGGA,
                      chkGLL, chkGSA, chkGSV, chkRMC, chkVTG, btnSet, btnSaveLog, chkLocalTime},
                     false);

  // The binary set takes the rate index, the text sets the rate itself;
  // each set gets its own command with its own argument. A rate the
  // binary set has no index for is not sent in that set.
  const int rate = cboBaudRate->currentText().toInt();
  const struct {
    uint8_t flag;
    EditionFlags set;
    int argument;
  } commands[] = {
      {edition_.binary, BinaryEdition, binary_set::RateIndex(rate)},
      {edition_.nemerix, NemerixEdition, rate},
      {edition_.sirf, SirfEdition, rate},
  };
  bool sent = false;
  for (const auto& command : commands) {
    if (command.flag != 1) continue;
    if (command.argument < 0) {
      AddListLine(QStringLiteral("The binary command set cannot set %1 bit/s").arg(rate));
      continue;
    }
    SendBaudRateCommand(ports_, port, command.argument, command.set);
    sent = true;
  }
  if (sent)
    AddListLine(CheckSentenceArrives() == 1 ? QString::number(rate)
                                            : QStringLiteral("Set BaudRate Error"));
  SetControlsEnabled({cboBaudRate, btnSetBaudRate, btnColdStart, btnOpenPort, chkGGA, chkGLL,
                      chkGSA, chkGSV, chkRMC, chkVTG, btnSet, btnSaveLog, chkLocalTime},
                     true);
  btnABaudRate->setEnabled(false);

  // Reopen at the new rate only a port that was open: opening one that the
  // window shows as closed would hold it where Open Port cannot reach it.
  if (!wasOpen) {
    ports_.Close(port);
    EnterClosedState();  // as Close Port leaves the window
    return;
  }
  // A receiver that was told nothing stays at its rate, and so does the port.
  if (sent) {
    ports_.Close(port);
    ports_.Open(port, rate);
    hints_.Reset();
  }
  Timer1->start();
}

int TFrmTamsel::CheckSentenceArrives() {
  toolkit::Wait(kPauseBeforeCheckMs);
  const uint32_t n = ports_.Read(record_.selectedPort, kCheckReadMax);
  return SentenceArrived(ports_.ReceiveBuffer, n) ? 1 : 0;
}
