#include "ui/SatelliteTable.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <array>
#include <vector>

#include "gnss/Display.h"
#include "gnss/SatellitesText.h"

namespace {

constexpr int kSortKey = Qt::UserRole + 1;

const char* const kTitles[SatelliteTable::ColumnCount] = {"System", "Sat.", "El.", "Az.",
                                                          "Used", "C/N0", "Signals (dB-Hz)"};
// The widest text each column but the last holds.
const char* const kWidest[SatelliteTable::ColumnCount - 1] = {"GLONASS", "C188", "-90", "359",
                                                              "Used", "55"};

// Sorted by its key (a number, or system and number), not by its text.
class SortItem : public QTableWidgetItem {
 public:
  bool operator<(const QTableWidgetItem& other) const override {
    const QVariant a = data(kSortKey), b = other.data(kSortKey);
    if (a.typeId() == QMetaType::Int && b.typeId() == QMetaType::Int) return a.toInt() < b.toInt();
    return text() < other.text();
  }
};

int SatelliteKey(gnss::SatelliteId id) { return static_cast<int>(id.system) * 256 + id.svid; }

void SetCell(QTableWidget* table, int row, int column, const QString& text, int key) {
  auto* item = new SortItem;
  item->setText(text);
  item->setData(kSortKey, key);
  table->setItem(row, column, item);
}

}  // namespace

SatelliteTable::SatelliteTable(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("satelliteTable"));
  cboSystem = new QComboBox;
  cboSystem->setObjectName(QStringLiteral("cboSkySystem"));
  cboSystem->addItem(QStringLiteral("All systems"), -1);
  for (int s = 0; s < gnss::kSystemCount; ++s)
    cboSystem->addItem(QString::fromLatin1(gnss::SystemName(static_cast<gnss::System>(s))), s);
  table = new QTableWidget(0, ColumnCount);
  table->setObjectName(QStringLiteral("tblSkySatellites"));
  for (int c = 0; c < ColumnCount; ++c)
    table->setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromLatin1(kTitles[c])));
  table->horizontalHeader()->setStretchLastSection(true);
  table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  table->verticalHeader()->setVisible(false);
  table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 4);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setWordWrap(false);
  table->setSortingEnabled(true);
  table->sortByColumn(Satellite, Qt::AscendingOrder);
  auto* filter = new QHBoxLayout;
  filter->addWidget(new QLabel(QStringLiteral("Show")));
  filter->addWidget(cboSystem);
  filter->addStretch(1);
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->addLayout(filter);
  page->addWidget(table, 1);
  connect(cboSystem, &QComboBox::currentIndexChanged, this, [this] { Fill(); });
  FitColumns();
}

void SatelliteTable::FitColumns() {
  const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1) + 8;
  for (int c = 0; c + 1 < ColumnCount; ++c) {
    const int text = table->fontMetrics().horizontalAdvance(QString::fromLatin1(kWidest[c])) + margins;
    table->setColumnWidth(c, std::max(text, table->horizontalHeader()->sectionSizeHint(c)));
  }
}

void SatelliteTable::SetSatellites(std::span<const gnss::Satellite> satellites) {
  satellites_.assign(satellites.begin(), satellites.end());
  Fill();
}

namespace {

// A row's texts and sort keys.
struct RowCells {
  QString text[SatelliteTable::ColumnCount];
  int key[SatelliteTable::ColumnCount];
};

RowCells CellsOf(const gnss::Satellite& s) {
  const gnss::page::Row r = gnss::page::RowOf(s);
  const int key = SatelliteKey(s.id);
  const bool placed = gnss::display::HasPlace(s);
  const int cn0 = s.StrongestCn0();
  return {{QString::fromStdString(r.system), QString::fromStdString(r.satellite),
           QString::fromStdString(r.elevation), QString::fromStdString(r.azimuth),
           s.used ? QStringLiteral("Used") : QString(), cn0 >= 0 ? QString::number(cn0) : QStringLiteral("-"),
           QString::fromStdString(r.cn0)},
          {static_cast<int>(s.id.system), key, placed ? s.elevation : -999, placed ? s.azimuth : -999,
           s.used ? 1 : 0, cn0, key}};
}

}  // namespace

void SatelliteTable::Fill() {
  const int system = cboSystem->currentData().toInt();
  std::vector<const gnss::Satellite*> shown;
  for (const gnss::Satellite& s : satellites_)
    if (system < 0 || static_cast<int>(s.id.system) == system) shown.push_back(&s);
  if (UpdateInPlace(shown)) return;
  // Rows are refilled in place, so the scroll position stays.
  table->setSortingEnabled(false);
  table->setRowCount(static_cast<int>(shown.size()));
  int row = 0;
  for (const gnss::Satellite* satellite : shown) {
    const RowCells cells = CellsOf(*satellite);
    for (int c = 0; c < ColumnCount; ++c) SetCell(table, row, c, cells.text[c], cells.key[c]);
    ++row;
  }
  table->setSortingEnabled(true);
}

// The same satellites as the rows: only the cells whose text changed are
// set (the rows keep their order, and the view repaints those cells).
bool SatelliteTable::UpdateInPlace(const std::vector<const gnss::Satellite*>& shown) {
  if (table->rowCount() != static_cast<int>(shown.size())) return false;
  std::vector<int> rowOf(gnss::kSystemCount * 256, -1);
  for (int row = 0; row < table->rowCount(); ++row) {
    const QTableWidgetItem* item = table->item(row, Satellite);
    if (!item) return false;
    const int key = item->data(kSortKey).toInt();
    if (key < 0 || key >= static_cast<int>(rowOf.size())) return false;
    rowOf[key] = row;
  }
  std::vector<std::array<QTableWidgetItem*, ColumnCount>> items;
  for (const gnss::Satellite* s : shown) {
    const int row = rowOf[SatelliteKey(s->id)];
    if (row < 0) return false;
    std::array<QTableWidgetItem*, ColumnCount> cells;
    for (int c = 0; c < ColumnCount; ++c) cells[c] = table->item(row, c);
    items.push_back(cells);
  }
  // Item pointers stay with their rows however a change re-sorts them.
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const RowCells cells = CellsOf(*shown[i]);
    for (int c = 0; c < ColumnCount; ++c) {
      QTableWidgetItem* item = items[i][c];
      if (item->data(kSortKey).toInt() != cells.key[c]) item->setData(kSortKey, cells.key[c]);
      if (item->text() != cells.text[c]) item->setText(cells.text[c]);
    }
  }
  return true;
}
