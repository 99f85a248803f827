/*
 * Builds the Sky window's four tabs over a read-only receiver session and keeps only the visible
 * tab up to date. The constructor assembles the pages, connects tab changes and the fix-count box
 * to a refresh, restores the stored size and refreshes once. showEvent refreshes again, and
 * closeEvent stores the size before the base class handles the close. Refresh picks the page by
 * tab index, so the order in which the constructor adds tabs must match the cases of its switch.
 */
#include "ui/SkyWindow.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "session/ReceiverSession.h"
#include "ui/ConsolePanel.h"
#include "ui/DeviationPlot.h"
#include "ui/SatelliteTable.h"
#include "ui/SignalChart.h"
#include "ui/SkyPlot.h"

namespace {

// $XDG_CONFIG_HOME/fixora/fixora.ini, beside the port map.
QSettings Settings() {
  return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("fixora"), QStringLiteral("fixora"));
}

constexpr const char* kSizeKey = "sky/size";

}  // namespace

SkyWindow::SkyWindow(const session::ReceiverSession& session, console::Console& console, QWidget* parent)
    : QWidget(parent, Qt::Window), session_(session) {
  setObjectName(QStringLiteral("SkyWindow"));
  setWindowTitle(QStringLiteral("Sky"));
  tabs = new QTabWidget;
  tabs->setObjectName(QStringLiteral("skyTabs"));

  sky = new SkyPlot;
  satellites = new SatelliteTable;
  auto* skyPage = new QSplitter(Qt::Horizontal);
  skyPage->addWidget(sky);
  skyPage->addWidget(satellites);
  skyPage->setStretchFactor(0, 3);
  skyPage->setStretchFactor(1, 2);
  skyPage->setSizes({520, 360});
  tabs->addTab(skyPage, QStringLiteral("Sky"));

  chart = new SignalChart;
  tabs->addTab(chart, QStringLiteral("Signals"));

  deviation = new DeviationPlot;
  cboDeviationFixes = new QComboBox;
  cboDeviationFixes->setObjectName(QStringLiteral("cboDeviationFixes"));
  // Each item keeps its count as item data, which RefreshDeviation reads back, so the text shown
  // and the number used are the same.
  for (int n : {60, 300, 600, 1800, 3600}) cboDeviationFixes->addItem(QString::number(n), n);
  // Index 2 makes 600 fixes the default.
  cboDeviationFixes->setCurrentIndex(2);
  auto* deviationPage = new QWidget;
  auto* deviationBar = new QHBoxLayout;
  deviationBar->addWidget(new QLabel(QStringLiteral("Last fixes")));
  deviationBar->addWidget(cboDeviationFixes);
  deviationBar->addStretch(1);
  auto* deviationLayout = new QVBoxLayout(deviationPage);
  deviationLayout->addLayout(deviationBar);
  deviationLayout->addWidget(deviation, 1);
  tabs->addTab(deviationPage, QStringLiteral("Deviation"));
  connect(cboDeviationFixes, &QComboBox::currentIndexChanged, this, [this] { RefreshDeviation(); });

  consolePanel = new ConsolePanel(console);
  tabs->addTab(consolePanel, QStringLiteral("Console"));

  // Changing tabs refreshes at once, because a page that was hidden during earlier refreshes may
  // be out of date.
  connect(tabs, &QTabWidget::currentChanged, this, [this] { Refresh(); });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(tabs);
  const QSize size = Settings().value(QString::fromLatin1(kSizeKey), QSize(DefaultWidth, DefaultHeight)).toSize();
  // If the stored value cannot convert to a valid, non-empty size, the window falls back to 900 by
  // 700.
  resize(size.isValid() && !size.isEmpty() ? size : QSize(DefaultWidth, DefaultHeight));
  Refresh();
}

void SkyWindow::Refresh() {
  // Only the page in sight is brought up to date; another is when it is chosen.
  const auto view = session_.view().Satellites();
  // The cases follow the order of addTab: 0 is Sky, 1 is Signals, 2 is Deviation, and any other
  // index is Console.
  switch (tabs->currentIndex()) {
    case 0:
      sky->SetSatellites(view);
      satellites->SetSatellites(view);
      break;
    case 1: chart->SetSatellites(view); break;
    case 2: RefreshDeviation(); break;
    default: consolePanel->Refresh(); break;
  }
}

void SkyWindow::RefreshDeviation() {
  const measure::FixStatistics& statistics = session_.statistics();
  // The box's item data is the count; at the default index 2, n is 600.
  const auto n = static_cast<std::size_t>(cboDeviationFixes->currentData().toInt());
  deviation->SetFixes(statistics.Recent(n), statistics.Result().position);
}

void SkyWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Refresh();
}

void SkyWindow::closeEvent(QCloseEvent* event) {
  // The size is saved before the base class handles the close.
  SaveSize();
  QWidget::closeEvent(event);
}

void SkyWindow::SaveSize() const { Settings().setValue(QString::fromLatin1(kSizeKey), size()); }
