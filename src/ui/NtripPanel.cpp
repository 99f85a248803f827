#include "ui/NtripPanel.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <poll.h>
#include <sys/prctl.h>

#include "measure/Statistics.h"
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

// A field of the caster's table as shown: a hostile caster's may be long.
QString Shown(const std::string& field) {
  constexpr std::size_t kLongest = 60;
  if (field.size() <= kLongest) return QString::fromStdString(field);
  return QString::fromStdString(field.substr(0, kLongest)) + QChar(0x2026);
}

enum Column { kMount, kIdentifier, kFormat, kSystems, kNetwork, kCountry, kPosition, kDistance, kGga, kLogin, kColumns };

}  // namespace

// --- the client's socket --------------------------------------------------------

void NtripPanel::Watch::Follow(const ntrip::Client& client) {
  const int fd = client.Fd();
  if (fd != fd_) {
    Stop();
    if (fd < 0) return;
    fd_ = fd;
    readable_ = new QSocketNotifier(fd, QSocketNotifier::Read, owner_);
    writable_ = new QSocketNotifier(fd, QSocketNotifier::Write, owner_);
    for (QSocketNotifier* n : {readable_, writable_}) QObject::connect(n, &QSocketNotifier::activated, owner_, ready_);
  }
  const short events = client.Events();
  readable_->setEnabled((events & POLLIN) != 0);
  writable_->setEnabled((events & POLLOUT) != 0);
}

void NtripPanel::Watch::Stop() {
  // Perhaps from within the notifier's own signal: it goes once that returns.
  for (QSocketNotifier* n : {readable_, writable_}) {
    if (n == nullptr) continue;
    n->setEnabled(false);
    n->deleteLater();
  }
  readable_ = writable_ = nullptr;
  fd_ = -1;
}

// --- the panel ---------------------------------------------------------------------

NtripPanel::NtripPanel(COM_PORT& ports, session::ReceiverSession& session, QWidget* parent)
    : QDialog(parent),
      ports_(ports),
      session_(session),
      watch_(this, [this] { Forward(TestPage::Now()); }),
      listWatch_(this, [this] { PumpListing(TestPage::Now()); }) {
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
  btnNtripList = Named<QPushButton>(this, "btnNtripList");
  btnNtripList->setText(QStringLiteral("List mount points"));
  btnNtripList->setToolTip(QStringLiteral("Fetch the caster's source table; choose a stream for the mount point"));
  lstNtripMounts = Named<QTreeWidget>(this, "lstNtripMounts");
  lstNtripMounts->setColumnCount(kColumns);
  lstNtripMounts->setHeaderLabels({QStringLiteral("Mount point"), QStringLiteral("Identifier"),
                                   QStringLiteral("Format"), QStringLiteral("Systems"), QStringLiteral("Network"),
                                   QStringLiteral("Country"), QStringLiteral("Position"),
                                   QStringLiteral("Distance"), QStringLiteral("GGA"), QStringLiteral("Login")});
  lstNtripMounts->setRootIsDecorated(false);
  lstNtripMounts->setUniformRowHeights(true);
  lstNtripMounts->setMinimumHeight(160);
  lstNtripMounts->hide();
  labNtripState = Named<QLabel>(this, "labNtripState");
  labNtripState->setWordWrap(true);
  labNtripState->setMinimumWidth(300);
  listTimer_ = new QTimer(this);
  listTimer_->setInterval(250);
  connect(listTimer_, &QTimer::timeout, this, [this] { PumpListing(TestPage::Now()); });

  auto* mountRow = new QHBoxLayout;
  mountRow->addWidget(edtNtripMount, 1);
  mountRow->addWidget(btnNtripList);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Caster"), edtNtripCaster);
  form->addRow(QStringLiteral("Port"), spnNtripPort);
  form->addRow(QStringLiteral("Mount point"), mountRow);
  form->addRow(QStringLiteral("User"), edtNtripUser);
  form->addRow(QStringLiteral("Password"), edtNtripPassword);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(lstNtripMounts, 1);
  layout->addWidget(btnNtripConnect);
  layout->addWidget(labNtripState);
  connect(btnNtripConnect, &QPushButton::clicked, this, &NtripPanel::ConnectClick);
  connect(btnNtripList, &QPushButton::clicked, this, &NtripPanel::ListClick);
  connect(lstNtripMounts, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item) { MountChosen(item); });
  connect(lstNtripMounts, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { MountChosen(item); });
}

NtripPanel::~NtripPanel() = default;

void NtripPanel::SetPort(int index) {
  port_ = index;
  if (port_ < 0 && client_) {
    Disconnect();
    labNtripState->setText(QStringLiteral("The port was closed: the corrections stopped."));
  }
}

bool NtripPanel::CasterFromFields(const std::string& mount, ntrip::Mount& out) {
  const std::string url = "ntrip://" + edtNtripCaster->text().trimmed().toStdString() + ":" +
                          std::to_string(spnNtripPort->value()) + "/" + mount;
  std::string why;
  if (ntrip::ParseUrl(url, out, why)) return true;
  labNtripState->setText(QString::fromStdString(why));
  return false;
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
  if (!CasterFromFields(edtNtripMount->text().trimmed().toStdString(), options.mount)) return;
  if (options.mount.mount.empty()) {
    labNtripState->setText(QStringLiteral("No mount point."));
    return;
  }
  options.credentials.user = edtNtripUser->text().toStdString();
  options.credentials.password = edtNtripPassword->text().toStdString();
  // The window now holds a password: no core file of it.
  if (!options.credentials.password.empty()) prctl(PR_SET_DUMPABLE, 0);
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
  watch_.Stop();
  client_.reset();
  btnNtripConnect->setText(QStringLiteral("Connect"));
  SetControlsEnabled(true);
  emit ActiveChanged(false);
}

void NtripPanel::SetControlsEnabled(bool enabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{edtNtripCaster, spnNtripPort, edtNtripMount,
                                                    edtNtripUser, edtNtripPassword, lstNtripMounts})
    w->setEnabled(enabled);
  btnNtripList->setEnabled(enabled && !lister_);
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
  watch_.Follow(*client_);
}

QString NtripPanel::StateText(double now) const {
  return client_ ? QString::fromStdString(client_->StatusLine(now)) : QString();
}

// --- the source table -------------------------------------------------------------

void NtripPanel::ListClick() {
  if (lister_) return;
  ntrip::ClientOptions options;
  if (!CasterFromFields("", options.mount)) return;
  // No credentials: a source table is public.
  lister_ = std::make_unique<ntrip::Client>(std::move(options));
  btnNtripList->setEnabled(false);
  labNtripState->setText(QStringLiteral("Listing the mount points of %1...")
                             .arg(QString::fromStdString(ntrip::UrlOf(lister_->mount()))));
  listTimer_->start();
  lister_->Start(TestPage::Now());
  PumpListing(TestPage::Now());
}

void NtripPanel::PumpListing(double now) {
  if (!lister_) return;
  lister_->Pump(now, {});
  const QString url = QString::fromStdString(ntrip::UrlOf(lister_->mount()));
  const QString why = QString::fromStdString(lister_->Reason());
  switch (lister_->state()) {
    case ntrip::State::Listed: {
      const std::size_t n = lister_->Table().streams.size();
      ShowStreams(lister_->Table());
      QString said = QStringLiteral("%1 lists %2 mount point%3").arg(url).arg(n).arg(n == 1 ? "" : "s");
      if (!why.isEmpty()) said += QStringLiteral(" (%1)").arg(why);
      EndListing(said + QStringLiteral("."));
      return;
    }
    case ntrip::State::Streaming:
      EndListing(QStringLiteral("Cannot list the mount points of %1: it sent a stream, not its source table.").arg(url));
      return;
    case ntrip::State::Failed:
    case ntrip::State::Retrying:
    case ntrip::State::Idle:
      EndListing(QStringLiteral("Cannot list the mount points of %1: %2.").arg(url, why));
      return;
    default:
      listWatch_.Follow(*lister_);
  }
}

void NtripPanel::EndListing(const QString& said) {
  listWatch_.Stop();
  listTimer_->stop();
  lister_.reset();
  btnNtripList->setEnabled(!client_);
  labNtripState->setText(said);
}

void NtripPanel::ShowStreams(const ntrip::SourceTable& table) {
  const gnss::Fix& fix = session_.view().CurrentFix();
  const bool here = fix.valid && std::isfinite(fix.lat) && std::isfinite(fix.lon);
  struct Row {
    const ntrip::StreamRecord* stream;
    double km;  // from the receiver's fix; -1 unknown
  };
  std::vector<Row> rows;
  rows.reserve(table.streams.size());
  for (const ntrip::StreamRecord& s : table.streams) {
    const bool placed = std::isfinite(s.lat) && std::isfinite(s.lon) && (s.lat != 0 || s.lon != 0);
    double km = -1;
    if (here && placed) {  // straight through the earth: near enough to choose by
      const measure::Enu d = measure::ToEnu({fix.lat, fix.lon, 0}, {s.lat, s.lon, 0});
      km = std::sqrt(d.east * d.east + d.north * d.north + d.up * d.up) / 1000;
    }
    rows.push_back({&s, km});
  }
  // The nearest first when the receiver has a fix; the caster's order otherwise.
  if (here)
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
      return (a.km >= 0) != (b.km >= 0) ? a.km >= 0 : a.km < b.km;
    });
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(rows.size()));
  for (const Row& row : rows) {
    const ntrip::StreamRecord& s = *row.stream;
    auto* item = new QTreeWidgetItem;
    item->setText(kMount, Shown(s.mount));
    item->setData(kMount, Qt::UserRole, QString::fromStdString(s.mount));
    item->setText(kIdentifier, Shown(s.identifier));
    item->setText(kFormat, Shown(s.formatDetails.empty() ? s.format : s.format + " (" + s.formatDetails + ")"));
    item->setText(kSystems, Shown(s.navSystem));
    item->setText(kNetwork, Shown(s.network));
    item->setText(kCountry, Shown(s.country));
    if (std::isfinite(s.lat) && std::isfinite(s.lon))
      item->setText(kPosition, QStringLiteral("%1, %2").arg(s.lat, 0, 'f', 2).arg(s.lon, 0, 'f', 2));
    if (row.km >= 0) item->setText(kDistance, QStringLiteral("%1 km").arg(row.km, 0, 'f', row.km < 10 ? 1 : 0));
    item->setText(kGga, s.nmea ? QStringLiteral("yes") : QStringLiteral("no"));
    item->setText(kLogin, s.authentication == "N" ? QStringLiteral("none")
                          : s.authentication == "B" ? QStringLiteral("basic")
                          : s.authentication == "D" ? QStringLiteral("digest")
                                                    : Shown(s.authentication));
    items.push_back(item);
  }
  lstNtripMounts->clear();
  lstNtripMounts->addTopLevelItems(items);
  for (int c = 0; c < kColumns; ++c) lstNtripMounts->resizeColumnToContents(c);
  lstNtripMounts->show();
}

void NtripPanel::MountChosen(QTreeWidgetItem* item) {
  if (item == nullptr || client_) return;
  edtNtripMount->setText(item->data(kMount, Qt::UserRole).toString());
}
