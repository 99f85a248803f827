#include "ui/NtripPanel.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>
#include <poll.h>

#include "serial/ComPort.h"
#include "session/ReceiverSession.h"
#include "ui/TestPage.h"

namespace {

template <typename T>
T* Named(QWidget* parent, const char* name) {
  auto* widget = new T(parent);
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

}  // namespace

NtripPanel::NtripPanel(COM_PORT& ports, session::ReceiverSession& session, QWidget* parent)
    : QDialog(parent), ports_(ports), session_(session) {
  setObjectName(QStringLiteral("NtripPanel"));
  setWindowTitle(QStringLiteral("RTK corrections (NTRIP)"));
  edtNtripCaster = Named<QLineEdit>(this, "edtNtripCaster");
  edtNtripCaster->setPlaceholderText(QStringLiteral("caster.example.org"));
  spnNtripPort = Named<QSpinBox>(this, "spnNtripPort");
  spnNtripPort->setRange(1, 65535);
  spnNtripPort->setValue(2101);
  edtNtripMount = Named<QLineEdit>(this, "edtNtripMount");
  edtNtripUser = Named<QLineEdit>(this, "edtNtripUser");
  edtNtripPassword = Named<QLineEdit>(this, "edtNtripPassword");
  edtNtripPassword->setEchoMode(QLineEdit::Password);
  btnNtripConnect = Named<QPushButton>(this, "btnNtripConnect");
  btnNtripConnect->setText(QStringLiteral("Connect"));
  labNtripState = Named<QLabel>(this, "labNtripState");
  labNtripState->setWordWrap(true);
  labNtripState->setMinimumWidth(300);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Caster"), edtNtripCaster);
  form->addRow(QStringLiteral("Port"), spnNtripPort);
  form->addRow(QStringLiteral("Mount point"), edtNtripMount);
  form->addRow(QStringLiteral("User"), edtNtripUser);
  form->addRow(QStringLiteral("Password"), edtNtripPassword);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(btnNtripConnect);
  layout->addWidget(labNtripState);
  connect(btnNtripConnect, &QPushButton::clicked, this, &NtripPanel::ConnectClick);
}

NtripPanel::~NtripPanel() = default;

void NtripPanel::SetPort(int index) {
  port_ = index;
  if (port_ < 0 && client_) {
    Disconnect();
    labNtripState->setText(QStringLiteral("The port was closed: the corrections stopped."));
  }
}

void NtripPanel::ConnectClick() {
  if (client_) {
    Disconnect();
    labNtripState->setText(QStringLiteral("Disconnected."));
    return;
  }
  if (port_ < 0) {
    labNtripState->setText(QStringLiteral("Open the receiver's port first."));
    return;
  }
  ntrip::ClientOptions options;
  const std::string url = "ntrip://" + edtNtripCaster->text().trimmed().toStdString() + ":" +
                          std::to_string(spnNtripPort->value()) + "/" +
                          edtNtripMount->text().trimmed().toStdString();
  std::string why;
  if (!ntrip::ParseUrl(url, options.mount, why) || options.mount.mount.empty()) {
    labNtripState->setText(QString::fromStdString(why.empty() ? "No mount point." : why));
    return;
  }
  options.credentials.user = edtNtripUser->text().toStdString();
  options.credentials.password = edtNtripPassword->text().toStdString();
  source_ = ntrip::UrlOf(options.mount);
  options.ggaInterval = 10;  // network RTK casters want the rover's position
  client_ = std::make_unique<ntrip::Client>(std::move(options));
  client_->Start(TestPage::Now());
  btnNtripConnect->setText(QStringLiteral("Disconnect"));
  SetControlsEnabled(false);
  Service(TestPage::Now());
  emit ActiveChanged(true);
}

void NtripPanel::Disconnect() {
  Unwatch();
  client_.reset();
  btnNtripConnect->setText(QStringLiteral("Connect"));
  SetControlsEnabled(true);
  emit ActiveChanged(false);
}

void NtripPanel::Watch() {
  const int fd = client_ ? client_->Fd() : -1;
  if (fd != watchedFd_) {
    Unwatch();
    if (fd < 0) return;
    watchedFd_ = fd;
    readable_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    writable_ = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    for (QSocketNotifier* n : {readable_, writable_})
      connect(n, &QSocketNotifier::activated, this, [this] { Forward(TestPage::Now()); });
  }
  if (fd < 0) return;
  const short events = client_->Events();
  readable_->setEnabled((events & POLLIN) != 0);
  writable_->setEnabled((events & POLLOUT) != 0);
}

void NtripPanel::Unwatch() {
  // Perhaps from within the notifier's own signal: it goes once that returns.
  for (QSocketNotifier* n : {readable_, writable_}) {
    if (n == nullptr) continue;
    n->setEnabled(false);
    n->deleteLater();
  }
  readable_ = writable_ = nullptr;
  watchedFd_ = -1;
}

void NtripPanel::SetControlsEnabled(bool enabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{edtNtripCaster, spnNtripPort, edtNtripMount,
                                                    edtNtripUser, edtNtripPassword})
    w->setEnabled(enabled);
}

void NtripPanel::Service(double now) {
  if (!client_) return;
  const gnss::Fix& fix = session_.view().CurrentFix();
  if (fix.valid && std::isfinite(fix.lat) && std::isfinite(fix.lon) && fix.time.HasTime())
    client_->SetRoverPosition(fix.lat, fix.lon, std::isfinite(fix.altMSL) ? fix.altMSL : 0,
                              fix.time.hour * 3600.0 + fix.time.minute * 60.0 + fix.time.second +
                                  fix.time.millis / 1000.0);
  Forward(now);
  labNtripState->setText(StateText(now));
}

void NtripPanel::Forward(double now) {
  if (!client_) return;
  client_->Pump(now, [&](const uint8_t* bytes, std::size_t n) {
    if (port_ < 0) return;
    if (ports_.Write(port_, bytes, static_cast<uint32_t>(n)) > 0) session_.CorrectionsSent(n, now);
  });
  Watch();
}

QString NtripPanel::StateText(double now) const {
  return client_ ? QString::fromStdString(client_->StatusLine(now)) : QString();
}
