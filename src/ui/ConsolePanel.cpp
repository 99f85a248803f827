#include "ui/ConsolePanel.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

QComboBox* FilterCombo(const char* name, std::initializer_list<const char*> items) {
  auto* combo = new QComboBox;
  combo->setObjectName(QString::fromLatin1(name));
  combo->setEditable(true);
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->addItem(QString());
  for (const char* item : items) combo->addItem(QString::fromLatin1(item));
  combo->setMinimumContentsLength(8);
  return combo;
}

QString Shown(const std::string& text) {
  QString shown = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  shown.replace(QChar(u'\0'), QChar(0x2400));  // a NUL shows as its control picture
  return shown;
}

}  // namespace

ConsolePanel::ConsolePanel(console::Console& console, QWidget* parent)
    : QWidget(parent), console_(console) {
  setObjectName(QStringLiteral("consolePanel"));
  btnPause = new QPushButton(QStringLiteral("Pause"));
  btnPause->setObjectName(QStringLiteral("btnConsolePause"));
  btnClear = new QPushButton(QStringLiteral("Clear"));
  btnClear->setObjectName(QStringLiteral("btnConsoleClear"));
  cboSource = FilterCombo("cboConsoleSource", {"GP", "GN", "GL", "GA", "GB", "BD", "GQ", "GI", "P", "UBX", "RTCM3", "SiRF"});
  cboType = FilterCombo("cboConsoleType", {"GGA", "GSA", "GSV", "RMC", "GNS", "GLL", "VTG", "ZDA", "GST",
                                           "TXT", "NAV-PVT", "NAV-SAT", "NAV-SIG"});
  edtSearch = new QLineEdit;
  edtSearch->setObjectName(QStringLiteral("edtConsoleSearch"));
  edtSearch->setPlaceholderText(QStringLiteral("Search"));
  edtSearch->setClearButtonEnabled(true);
  labStatus = new QLabel;
  labStatus->setObjectName(QStringLiteral("labConsoleStatus"));
  lstConsole = new QListWidget;
  lstConsole->setObjectName(QStringLiteral("lstConsole"));
  lstConsole->setUniformItemSizes(true);
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  lstConsole->setFont(fixed);
  txtHex = new QPlainTextEdit;
  txtHex->setObjectName(QStringLiteral("txtConsoleHex"));
  txtHex->setReadOnly(true);
  txtHex->setFont(fixed);
  txtHex->setLineWrapMode(QPlainTextEdit::NoWrap);
  txtHex->setPlaceholderText(QStringLiteral("Select a line or frame to see its bytes"));

  auto* bar = new QHBoxLayout;
  bar->addWidget(btnPause);
  bar->addWidget(btnClear);
  bar->addSpacing(12);
  bar->addWidget(new QLabel(QStringLiteral("Source")));
  bar->addWidget(cboSource);
  bar->addWidget(new QLabel(QStringLiteral("Type")));
  bar->addWidget(cboType);
  bar->addWidget(edtSearch, 1);
  auto* split = new QSplitter(Qt::Vertical);
  split->addWidget(lstConsole);
  split->addWidget(txtHex);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 1);
  auto* page = new QVBoxLayout(this);
  page->addLayout(bar);
  page->addWidget(split, 1);
  page->addWidget(labStatus);

  connect(btnPause, &QPushButton::clicked, this, [this] {
    if (console_.Paused()) console_.Resume();
    else console_.Pause();
    btnPause->setText(console_.Paused() ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    Rebuild();
  });
  connect(btnClear, &QPushButton::clicked, this, [this] {
    console_.Clear();
    Rebuild();
  });
  connect(cboSource, &QComboBox::currentTextChanged, this, [this] { Rebuild(); });
  connect(cboType, &QComboBox::currentTextChanged, this, [this] { Rebuild(); });
  connect(edtSearch, &QLineEdit::textChanged, this, [this] { Rebuild(); });
  connect(lstConsole, &QListWidget::currentRowChanged, this, [this] { ShowSelected(); });
  Rebuild();
}

console::Filter ConsolePanel::CurrentFilter() const {
  return {cboSource->currentText().trimmed().toStdString(), cboType->currentText().trimmed().toStdString(),
          edtSearch->text().toStdString()};
}

void ConsolePanel::Rebuild() {
  lstConsole->clear();
  txtHex->clear();
  lastShown_ = 0;
  Append(console_.Shown(CurrentFilter()));
  lastShown_ = console_.Received();
  ShowStatus();
}

void ConsolePanel::Refresh() {
  if (!console_.Paused()) {
    Append(console_.Shown(CurrentFilter(), lastShown_));
    lastShown_ = console_.Received();
  }
  ShowStatus();
}

void ConsolePanel::Append(const std::vector<const console::Entry*>& entries) {
  if (entries.empty()) return;
  // The list follows what comes while it is scrolled to its end.
  const QScrollBar* scroll = lstConsole->verticalScrollBar();
  const bool atEnd = scroll->value() >= scroll->maximum();
  lstConsole->setUpdatesEnabled(false);
  for (const console::Entry* e : entries) {
    auto* item = new QListWidgetItem(Shown(e->text));
    item->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(e->number));
    if (e->frame) item->setForeground(QColor(20, 90, 160));
    lstConsole->addItem(item);
  }
  if (lstConsole->count() > ShownCapacity) lstConsole->model()->removeRows(0, lstConsole->count() - ShownCapacity);
  lstConsole->setUpdatesEnabled(true);
  if (atEnd && !console_.Paused()) lstConsole->scrollToBottom();
}

void ConsolePanel::ShowSelected() {
  const QListWidgetItem* item = lstConsole->currentItem();
  const console::Entry* e = item ? console_.Find(item->data(Qt::UserRole).toULongLong()) : nullptr;
  if (!e) {
    txtHex->clear();
    return;
  }
  const std::string dump = e->frame ? console::HexDump(e->bytes.data(), e->bytes.size())
                                    : console::HexDump(reinterpret_cast<const uint8_t*>(e->text.data()), e->text.size());
  txtHex->setPlainText(Shown(e->text) + QStringLiteral("\n") + QString::fromLatin1(dump.c_str()));
}

void ConsolePanel::ShowStatus() {
  QString text = QStringLiteral("%1 shown, %2 received").arg(lstConsole->count()).arg(console_.Received());
  if (console_.Paused())
    text += QStringLiteral("; paused, %1 received since").arg(console_.ReceivedWhilePaused());
  labStatus->setText(text);
}
