#include "ui/UbxConfigDialog.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "serial/ComPort.h"
#include "ui/TestPage.h"
#include "ui/Toolkit.h"

namespace {

// The window's port runs at the rates of its Baud Rate list.
bool WindowRate(int baud) {
  for (const int rate : {4800, 9600, 19200, 38400, 57600, 115200})
    if (rate == baud) return true;
  return false;
}

}  // namespace

UbxConfigDialog::UbxConfigDialog(COM_PORT& ports, std::function<bool(int)> switchRate,
                                 QWidget* parent)
    : QDialog(parent), ports_(ports), switchRate_(std::move(switchRate)) {
  setObjectName(QStringLiteral("UbxConfigDlg"));
  setWindowTitle(QStringLiteral("u-blox configuration"));
  auto* layout = new QVBoxLayout(this);
  edtUbxSettings = new QPlainTextEdit(this);
  edtUbxSettings->setObjectName(QStringLiteral("edtUbxSettings"));
  edtUbxSettings->setPlaceholderText(QStringLiteral(
      "rate = 5\nglonass = off\nuart1.GSV = off\nusb.NAV-PVT = on\nbaud = 38400\nsave = yes"));
  edtUbxSettings->setToolTip(QStringLiteral(
      "key = value lines: rate (1, 5, 10 Hz), baud, gps/sbas/galileo/beidou/qzss/glonass "
      "(on, off), PORT.MESSAGE (uart1.GGA, usb.NAV-PVT: on, off, N), save (yes, no)"));
  btnUbxApply = new QPushButton(QStringLiteral("Apply"), this);
  btnUbxApply->setObjectName(QStringLiteral("btnUbxApply"));
  lstUbxOutcomes = new QListWidget(this);
  lstUbxOutcomes->setObjectName(QStringLiteral("lstUbxOutcomes"));
  labUbxState = new QLabel(this);
  labUbxState->setObjectName(QStringLiteral("labUbxState"));
  labUbxState->setWordWrap(true);
  layout->addWidget(edtUbxSettings, 2);
  layout->addWidget(btnUbxApply);
  layout->addWidget(lstUbxOutcomes, 3);
  layout->addWidget(labUbxState);
  resize(420, 360);

  UbxRead = new QTimer(this);
  UbxRead->setObjectName(QStringLiteral("UbxRead"));
  UbxRead->setInterval(20);
  toolkit::MarkAsOurTimer(UbxRead);
  connect(UbxRead, &QTimer::timeout, this, [this] {
    emit ReadNow();
    Service(TestPage::Now());
  });
  connect(btnUbxApply, &QPushButton::clicked, this, &UbxConfigDialog::ApplyClick);
}

void UbxConfigDialog::ApplyClick() {
  if (Running()) return;
  if (port_ < 0 || !ports_.IsOpen(port_)) {
    labUbxState->setText(QStringLiteral("Open the port first"));
    return;
  }
  ubx::Settings settings;
  std::string why;
  if (!ubx::ParseSettings(edtUbxSettings->toPlainText().toStdString(), settings, why)) {
    labUbxState->setText(QString::fromStdString(why));
    return;
  }
  if (settings.baud > 0 && !WindowRate(settings.baud)) {
    labUbxState->setText(QStringLiteral("baud: the window's port runs at 4800 to 115200 bit/s"));
    return;
  }
  run_ = std::make_unique<ubx::ConfigRun>(settings);
  shown_ = 0;
  lstUbxOutcomes->clear();
  labUbxState->setText(QStringLiteral("Asking for MON-VER..."));
  btnUbxApply->setEnabled(false);
  UbxRead->start();
}

void UbxConfigDialog::Frame(const frame::BinaryFrame& frame, double now) {
  if (!run_) return;
  if (frame.protocol != frame::Protocol::Ubx) return run_->Heard(now);
  run_->Frame(frame.bytes[2], frame.bytes[3], frame.bytes + 6, frame.length - 8, now);
}

void UbxConfigDialog::Heard(double now) {
  if (run_) run_->Heard(now);
}

void UbxConfigDialog::Service(double now) {
  if (!run_) return;
  if (port_ < 0 || !ports_.IsOpen(port_)) {
    Show();
    End();
    labUbxState->setText(QStringLiteral("Stopped: the port closed"));
    return;
  }
  const std::vector<uint8_t> frame = run_->TakeDue(now);
  if (!frame.empty()) ports_.Write(port_, frame.data(), static_cast<uint32_t>(frame.size()));
  if (const int baud = run_->TakeRateSwitch(); baud > 0 && !switchRate_(baud)) {
    Show();
    End();
    labUbxState->setText(QStringLiteral("Stopped: the port cannot run at %1 bit/s").arg(baud));
    return;
  }
  run_->Tick(now);
  Show();
  if (!run_->Done()) return;
  int commands = 0, failed = 0;
  for (const auto& o : run_->Outcomes()) {
    if (o.what == "MON-VER") continue;
    ++commands;
    failed += o.result == ubx::ConfigRun::Result::Acknowledged ? 0 : 1;
  }
  const QString state = run_->Passed()
                            ? QStringLiteral("Done: %1 of %1 commands acknowledged").arg(commands)
                        : commands == 0 ? QStringLiteral("FAIL: no answer to MON-VER")
                                        : QStringLiteral("FAIL: %1 of %2 commands failed").arg(failed).arg(commands);
  End();
  labUbxState->setText(state);
}

void UbxConfigDialog::Show() {
  for (; shown_ < run_->Outcomes().size(); ++shown_) {
    const ubx::ConfigRun::Outcome& o = run_->Outcomes()[shown_];
    lstUbxOutcomes->addItem(QString::fromStdString(o.what + ": " + ubx::ConfigRun::ResultText(o)));
  }
}

void UbxConfigDialog::End() {
  UbxRead->stop();
  run_.reset();
  btnUbxApply->setEnabled(true);
}
