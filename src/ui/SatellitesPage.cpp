/*
 * Builds the Satellites page and refreshes it from a GNSS view. The page has a grid of caption and
 * value rows for the fix, a Sky button, and a six-column satellite table below them. The
 * constructor makes the rows with PanelRow, hides the three receiver rows, builds the table with
 * MakeTable and sizes its columns; changeEvent sizes the columns again when the font or style
 * changes. Show fills the fix rows from the panel texts and shows or hides the receiver rows.
 * ShowRows then writes one table row per satellite through SetCell, which reuses items and only
 * touches a cell whose text changed. Column titles and widest texts come from one static table
 * that ColumnOf reads.
 */
#include "ui/SatellitesPage.h"

#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <string>
#include <vector>

#include "gnss/Display.h"
#include "gnss/GnssView.h"
#include "gnss/SatellitesText.h"
#include "ui/Canvas.h"
#include "ubx/UbxReadings.h"

namespace {

constexpr int TextPixels = 11;
// RowHeight is both the minimum and the default section size, so every row is held at 15 pixels.
constexpr int RowHeight = 15;

// Indexes ColumnOf's table and the cells in ShowRows, in the same order; ColumnCount, which is 6,
// sizes the table.
enum Column { System, Satellite, Elevation, Azimuth, Used, Signals, ColumnCount };

// A column of the satellite table: its title, and the widest texts its
// cells can hold, from which its width follows in the table's own font.
struct SatelliteColumn {
  const char* title;
  std::vector<std::string> widest;  // empty: the last column, which takes what is left
};

// One name per system, in enum order from 0 to kSystemCount - 1; the System column must fit each
// of them.
std::vector<std::string> SystemNames() {
  std::vector<std::string> names;
  for (int s = 0; s < gnss::kSystemCount; ++s)
    names.emplace_back(gnss::SystemName(static_cast<gnss::System>(s)));
  return names;
}

// Each system's label for satellite number 188 is taken as a widest text for the Sat. column.
std::vector<std::string> SatelliteLabels() {
  std::vector<std::string> labels;
  for (int s = 0; s < gnss::kSystemCount; ++s)
    labels.push_back(gnss::display::Label({static_cast<gnss::System>(s), 188}));
  return labels;
}

const SatelliteColumn& ColumnOf(int column) {
  // Built once, on the first call, and shared by every later call; column must be 0 to ColumnCount
  // - 1.
  static const SatelliteColumn columns[ColumnCount] = {
      {"System", SystemNames()}, {"Sat.", SatelliteLabels()}, {"El.", {"-90"}},
      {"Az.", {"359"}},          {"Used", {"yes"}},           {"C/N0 dB-Hz", {}},
  };
  return columns[column];
}

// Wide enough for the title and for each of the widest texts with the
// cell's margins (the style's focus frame margin and one pixel, on each
// side) and the grid line.
int ColumnWidth(const QTableWidget* table, int column) {
  const SatelliteColumn& c = ColumnOf(column);
  // With a focus frame margin of 2, margins = 2 * (2 + 1) + 1 = 7 pixels.
  const int margins =
      2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1) + 1;
  // Starts from the header's own hint, so a title longer than every text still fits; e.g. a
  // 20-pixel "359" plus 7 pixels of margins needs 27, which wins only if the hint is smaller.
  int width = table->horizontalHeader()->sectionSizeHint(column);
  for (const std::string& text : c.widest)
    width = std::max(width, table->fontMetrics().horizontalAdvance(QString::fromStdString(text)) +
                                margins);
  return width;
}

// Appends a caption and a "-" value on the grid's next row and returns the value label; the
// caption is stored on the value as its "caption" property so ShowRow can hide both together.
QLabel* PanelRow(QGridLayout* grid, const char* caption, const char* name) {
  const int row = grid->rowCount();
  auto* captionLabel = new QLabel(QString::fromUtf8(caption));
  grid->addWidget(captionLabel, row, 0);
  auto* value = new QLabel(QStringLiteral("-"));
  value->setProperty("caption", QVariant::fromValue(static_cast<QObject*>(captionLabel)));
  value->setObjectName(QString::fromLatin1(name));
  value->setTextInteractionFlags(Qt::TextSelectableByMouse);
  grid->addWidget(value, row, 1);
  return value;
}

// Made without a parent, because the constructor's layout takes it; there are zero rows until
// ShowRows sets the count.
QTableWidget* MakeTable() {
  auto* table = new QTableWidget(0, ColumnCount);
  table->setObjectName(QStringLiteral("tblSatellites"));
  // The last column stretches over the remaining width, which is why FitColumns sets every column
  // but that one.
  table->horizontalHeader()->setStretchLastSection(true);
  table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  for (int c = 0; c < ColumnCount; ++c)
    table->setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromLatin1(ColumnOf(c).title)));
  table->verticalHeader()->setVisible(false);
  table->verticalHeader()->setMinimumSectionSize(RowHeight);
  table->verticalHeader()->setDefaultSectionSize(RowHeight);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setWordWrap(false);
  table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  return table;
}

// A panel row's value and its caption (the label before it in the grid).
void ShowRow(QLabel* value, bool shown) {
  value->setVisible(shown);
  // If the value has no caption property, or the property holds no QLabel, only the value's
  // visibility changes.
  if (auto* caption = qobject_cast<QLabel*>(value->property("caption").value<QObject*>())) caption->setVisible(shown);
}

// An existing item is reused, so refreshing the same view does not replace items.
void SetCell(QTableWidget* table, int row, int column, const std::string& text) {
  const QString value = QString::fromStdString(text);
  QTableWidgetItem* item = table->item(row, column);
  if (!item) {
    item = new QTableWidgetItem;
    table->setItem(row, column, item);
  }
  // Only a changed text is written, so an unchanged cell is left alone. Only the last column's
  // cells (Signals, titled C/N0) carry their text as a tooltip; every other cell's tooltip is
  // cleared.
  if (item->text() != value) {
    item->setText(value);
    item->setToolTip(column == Signals ? value : QString());
  }
}

}  // namespace

SatellitesPage::SatellitesPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TabSatellites"));
  // Setting the font sends a font change before the table exists, which is the case FitColumns'
  // guard covers.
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
  labAccuracyTxt = PanelRow(grid, "Accuracy", "labAccuracyTxt");
  labFrontEndTxt = PanelRow(grid, "Antenna", "labFrontEndTxt");
  labFrontEndTxt->setWordWrap(true);
  labFirmwareTxt = PanelRow(grid, "Firmware", "labFirmwareTxt");
  labFirmwareTxt->setWordWrap(true);
  // The receiver rows stay hidden until Show gets a UBX receiver state with text for them.
  for (QLabel* label : {labAccuracyTxt, labFrontEndTxt, labFirmwareTxt}) ShowRow(label, false);
  tblSatellites = MakeTable();
  btnSky = new QPushButton(QStringLiteral("Sky..."));
  btnSky->setObjectName(QStringLiteral("btnSky"));
  btnSky->setToolTip(QStringLiteral("Open the Sky window (Ctrl+K)"));
  // The Sky button sits in grid column 2, spanning the first two rows, to the right of the values.
  grid->addWidget(btnSky, 0, 2, 2, 1, Qt::AlignTop | Qt::AlignRight);

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(6, 4, 6, 4);
  page->setSpacing(4);
  page->addLayout(grid);
  page->addWidget(tblSatellites, 1);
  // Called after the table sits in this page's layout, so it measures in the page font it now
  // inherits.
  FitColumns();
}

void SatellitesPage::FitColumns() {
  if (!tblSatellites) return;  // a font set before the table is made
  // c + 1 < ColumnCount skips the last, stretching column.
  for (int c = 0; c + 1 < ColumnCount; ++c)
    tblSatellites->setColumnWidth(c, ColumnWidth(tblSatellites, c));
}

void SatellitesPage::changeEvent(QEvent* event) {
  // The base class goes first; then the widths are recomputed, since the font metrics and the
  // focus frame margin may both have changed.
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) FitColumns();
}

void SatellitesPage::Show(const gnss::GnssView& view, int64_t nowMs, const ubx::ReceiverState* ubx) {
  const gnss::page::Panel panel = gnss::page::PanelOf(view, nowMs);
  const std::pair<QLabel*, const std::string*> texts[] = {
      {labUtcTxt, &panel.utc},         {labPositionTxt, &panel.position},
      {labAltitudeTxt, &panel.altitude}, {labFixModeTxt, &panel.mode},
      {labSatsTxt, &panel.satellites},  {labDopTxt, &panel.dop},
      {labErrorsTxt, &panel.errors},    {labFixAgeTxt, &panel.age},
  };
  // The eight fix rows are set every time, whatever the receiver; the string pointers stay valid
  // because panel lives until Show returns.
  for (const auto& [label, text] : texts) label->setText(QString::fromStdString(*text));
  // What only a UBX receiver says, where it said it.
  const std::string frontEnd = ubx ? ubx::FrontEndText(*ubx) : std::string();
  const std::string firmware = ubx ? std::string(ubx->firmware) : std::string();
  const std::pair<QLabel*, const std::string*> receiver[] = {
      {labAccuracyTxt, &panel.accuracy}, {labFrontEndTxt, &frontEnd}, {labFirmwareTxt, &firmware}};
  // A receiver row shows only with a UBX state and non-empty text, but its text is written even
  // when hidden. Without ubx, frontEnd and firmware are empty, and accuracy is hidden too even
  // though it comes from the panel.
  for (const auto& [label, text] : receiver) {
    ShowRow(label, ubx != nullptr && !text->empty());
    label->setText(QString::fromStdString(*text));
  }
  ShowRows(view);
}

void SatellitesPage::ShowRows(const gnss::GnssView& view) {
  const auto satellites = view.Satellites();
  // Setting the row count first drops rows for satellites no longer listed and adds empty rows,
  // whose items SetCell creates.
  tblSatellites->setRowCount(static_cast<int>(satellites.size()));
  int row = 0;
  for (const gnss::Satellite& satellite : satellites) {
    const gnss::page::Row r = gnss::page::RowOf(satellite);
    // Six pointers in Column order; r outlives their use within this iteration.
    const std::string* cells[ColumnCount] = {&r.system, &r.satellite, &r.elevation,
                                             &r.azimuth, &r.used, &r.cn0};
    for (int c = 0; c < ColumnCount; ++c) SetCell(tblSatellites, row, c, *cells[c]);
    ++row;
  }
}
