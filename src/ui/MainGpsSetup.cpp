// Set page actions that send set-up commands to the receiver: Set Command,
// ColdStart, and Set BaudRate with its check that sentences still arrive.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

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

  // The binary set takes the item index, the text sets the rate itself;
  // each set gets its own command with its own argument.
  const int rate = cboBaudRate->currentText().toInt();
  const struct {
    uint8_t flag;
    EditionFlags set;
    int argument;
  } commands[] = {
      {edition_.binary, BinaryEdition, cboBaudRate->currentIndex()},
      {edition_.nemerix, NemerixEdition, rate},
      {edition_.sirf, SirfEdition, rate},
  };
  for (const auto& command : commands)
    if (command.flag == 1) SendBaudRateCommand(ports_, port, command.argument, command.set);

  AddListLine(CheckSentenceArrives() == 1 ? QString::number(rate)
                                          : QStringLiteral("Set BaudRate Error"));
  SetControlsEnabled({cboBaudRate, btnSetBaudRate, btnColdStart, btnOpenPort, chkGGA, chkGLL,
                      chkGSA, chkGSV, chkRMC, chkVTG, btnSet, btnSaveLog, chkLocalTime},
                     true);
  btnABaudRate->setEnabled(false);

  // Reopen at the new rate only a port that was open: opening one that the
  // window shows as closed would hold it where Open Port cannot reach it.
  ports_.Close(port);
  if (!wasOpen) {
    EnterClosedState();  // as Close Port leaves the window
    return;
  }
  ports_.Open(port, rate);
  Timer1->start();
}

int TFrmTamsel::CheckSentenceArrives() {
  toolkit::Wait(kPauseBeforeCheckMs);
  const uint32_t n = ports_.Read(record_.selectedPort, kCheckReadMax);
  return SentenceArrived(ports_.ReceiveBuffer, n) ? 1 : 0;
}
