#include "ui/SatellitesPage.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "gnss/GnssView.h"
#include "gnss/SatellitesText.h"
#include "ui/Canvas.h"

namespace {

constexpr int TextPixels = 11;
constexpr int RowHeight = 15;

enum Column { System, Satellite, Elevation, Azimuth, Used, Signals, ColumnCount };

struct ColumnSpec {
  const char* title;
  int width;  // the last column takes what is left
};
constexpr ColumnSpec Columns[ColumnCount] = {
    {"System", 58}, {"Sat.", 34}, {"El.", 28}, {"Az.", 30}, {"Used", 34}, {"C/N0 dB-Hz", 0},
};

QLabel* PanelRow(QGridLayout* grid, const char* caption, const char* name) {
  const int row = grid->rowCount();
  grid->addWidget(new QLabel(QString::fromUtf8(caption)), row, 0);
  auto* value = new QLabel(QStringLiteral("-"));
  value->setObjectName(QString::fromLatin1(name));
  value->setTextInteractionFlags(Qt::TextSelectableByMouse);
  grid->addWidget(value, row, 1);
  return value;
}

QTableWidget* MakeTable() {
  auto* table = new QTableWidget(0, ColumnCount);
  table->setObjectName(QStringLiteral("tblSatellites"));
  for (int c = 0; c < ColumnCount; ++c) {
    table->setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromLatin1(Columns[c].title)));
    if (Columns[c].width > 0) table->setColumnWidth(c, Columns[c].width);
  }
  table->horizontalHeader()->setStretchLastSection(true);
  table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  table->verticalHeader()->setVisible(false);
  table->verticalHeader()->setMinimumSectionSize(RowHeight);
  table->verticalHeader()->setDefaultSectionSize(RowHeight);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setWordWrap(false);
  table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  return table;
}

void SetCell(QTableWidget* table, int row, int column, const std::string& text) {
  const QString value = QString::fromStdString(text);
  QTableWidgetItem* item = table->item(row, column);
  if (!item) {
    item = new QTableWidgetItem;
    table->setItem(row, column, item);
  }
  if (item->text() != value) {
    item->setText(value);
    item->setToolTip(column == Signals ? value : QString());
  }
}

}  // namespace

SatellitesPage::SatellitesPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TabSatellites"));
  setFont(canvas::SansFont(TextPixels));
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(1);
  grid->setColumnStretch(1, 1);
  labUtcTxt = PanelRow(grid, "UTC", "labUtcTxt");
  labPositionTxt = PanelRow(grid, "Position", "labPositionTxt");
  labAltitudeTxt = PanelRow(grid, "Altitude", "labAltitudeTxt");
  labFixModeTxt = PanelRow(grid, "Fix", "labFixModeTxt");
  labSatsTxt = PanelRow(grid, "Used/seen", "labSatsTxt");
  labSatsTxt->setWordWrap(true);
  labDopTxt = PanelRow(grid, "DOP", "labDopTxt");
  labErrorsTxt = PanelRow(grid, "Error (1\u03c3)", "labErrorsTxt");
  labFixAgeTxt = PanelRow(grid, "Fix age", "labFixAgeTxt");
  tblSatellites = MakeTable();

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(6, 4, 6, 4);
  page->setSpacing(4);
  page->addLayout(grid);
  page->addWidget(tblSatellites, 1);
}

void SatellitesPage::Show(const gnss::GnssView& view, int64_t nowMs) {
  const gnss::page::Panel panel = gnss::page::PanelOf(view, nowMs);
  const std::pair<QLabel*, const std::string*> texts[] = {
      {labUtcTxt, &panel.utc},         {labPositionTxt, &panel.position},
      {labAltitudeTxt, &panel.altitude}, {labFixModeTxt, &panel.mode},
      {labSatsTxt, &panel.satellites},  {labDopTxt, &panel.dop},
      {labErrorsTxt, &panel.errors},    {labFixAgeTxt, &panel.age},
  };
  for (const auto& [label, text] : texts) label->setText(QString::fromStdString(*text));
  ShowRows(view);
}

void SatellitesPage::ShowRows(const gnss::GnssView& view) {
  const auto satellites = view.Satellites();
  tblSatellites->setRowCount(static_cast<int>(satellites.size()));
  int row = 0;
  for (const gnss::Satellite& satellite : satellites) {
    const gnss::page::Row r = gnss::page::RowOf(satellite);
    const std::string* cells[ColumnCount] = {&r.system, &r.satellite, &r.elevation,
                                             &r.azimuth, &r.used, &r.cn0};
    for (int c = 0; c < ColumnCount; ++c) SetCell(tblSatellites, row, c, *cells[c]);
    ++row;
  }
}
