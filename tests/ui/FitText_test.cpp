// Texts that must show whole in the font the machine has: the Test page's
// figures however long they grow, the Satellites table's columns, and the
// Set page list's messages.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QTextLayout>
#include <cmath>
#include <string>

#include "CaptureWindow.h"
#include "gnss/Systems.h"
#include "serial/LinkAdvice.h"
#include "ui/SatellitesPage.h"
#include "ui/TestPage.h"

namespace {

// The room a label has for a line of text.
int Room(const QLabel* label) { return label->contentsRect().width() - 2 * label->margin(); }

// The height of one line of text as the label lays it out (a text
// layout's line, which can be a pixel taller than the font's line spacing).
int LaidOutLineHeight(const QFont& font) {
  QTextLayout layout(QStringLiteral("Ag"), font);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLineWidth(1000);
  layout.endLayout();
  return static_cast<int>(std::ceil(line.height()));
}

// Each line of the label fits its width in the font it is drawn with, and
// the lines, as laid out, fit its height.
void ExpectLinesFit(const QLabel* label) {
  const QFontMetrics metrics(label->font());
  const QStringList lines = label->text().split('\n');
  for (const QString& line : lines)
    EXPECT_LE(metrics.horizontalAdvance(line), Room(label))
        << label->objectName().toStdString() << ": " << line.toStdString();
  EXPECT_LE(lines.size() * LaidOutLineHeight(label->font()), label->contentsRect().height())
      << label->text().toStdString();
}

// A cell's text has the style's focus frame margin and one pixel on each
// side, and the grid line.
int CellMargins(const QTableWidget* table) {
  return 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1) + 1;
}

measure::LinkHealthSnapshot Health(uint64_t count) {
  measure::LinkHealthSnapshot h;
  h.lines = h.rejected = h.noChecksum = h.tooLong = h.noiseBytes = h.epochs = h.epochsMissed =
      count;
  h.epochsSkipped = count / 2;  // the longest words: both kinds of missed epochs,
  h.epochsLost = count - count / 2;  // and a load no serial line carries
  h.epochRateHz = 10;
  h.loadPercent = 2400;
  h.baud = 4800;
  h.fasterThanLine = true;
  return h;
}

measure::FixStatisticsResult Statistics(double metres, uint64_t epochs) {
  measure::FixStatisticsResult r;
  r.epochs = r.fixes3d = epochs;
  r.availabilityPercent = 100;
  r.position.cep50 = r.position.cep95 = r.position.drms2 = r.position.vertical95 = metres;
  r.cn0Top4 = {epochs, 12.5, 38.25, 40, 45, 51.5};
  r.satsUsed = {epochs, 4, 12, 12, 20, 32};
  return r;
}

TEST(FitText, TestPageFiguresShowWholeHoweverLongTheyGrow) {
  CaptureWindow w;
  TestPage* page = w.window->TabTest;
  w.window->PageControl1->setCurrentWidget(page);
  const struct {
    uint64_t count;
    double metres;
  } cases[] = {
      {8, 1.0},                // a short session
      {4'294'967'295, 99999.9},  // a week at 115200 bit/s, a receiver far from its mean
      {1'000'000, 12345.6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    page->ShowFigures(Health(c.count), Statistics(c.metres, c.count));
    for (const QLabel* label : {page->labLinkHealth, page->labFixStatistics}) {
      ExpectLinesFit(label);
      EXPECT_FALSE(label->text().contains(QChar(0x2026))) << "nothing elided";
    }
    EXPECT_TRUE(page->labLinkHealth->text().contains(QString::number(c.count) + " too long"));
    EXPECT_TRUE(page->labLinkHealth->text().contains("lost on the link"));
    EXPECT_TRUE(page->labLinkHealth->text().endsWith(
        "Load 2400 % (faster than 4800 bit/s can carry: not a serial line)"));
    EXPECT_TRUE(page->labFixStatistics->text().contains(
        QStringLiteral("V95 %1 m").arg(c.metres, 0, 'f', 1)));
    page->grab().save(QStringLiteral(FIXORA_SNAPSHOT_DIR "/TabTest-figures-%1.png").arg(c.count));
  }
  // Short figures that fit in the page's font keep it.
  page->ShowFigures(Health(8), Statistics(1.0, 8));
  const QFontMetrics pageFont(page->font());
  bool fitsAsIs = true;
  for (const QString& line : page->labFixStatistics->text().split('\n'))
    fitsAsIs = fitsAsIs && pageFont.horizontalAdvance(line) <= Room(page->labFixStatistics);
  if (fitsAsIs) {
    EXPECT_EQ(page->labFixStatistics->font(), page->font());
  }
}

TEST(FitText, SatellitesTableColumnsHoldTheirTitlesAndEveryText) {
  CaptureWindow w;
  w.FeedCapture("ublox-zed-f9r.log");  // GPS, GLONASS, Galileo and BeiDou
  const QTableWidget* table = w.window->TabSatellites->tblSatellites;
  w.window->PageControl1->setCurrentWidget(w.window->TabSatellites);
  ASSERT_GT(table->rowCount(), 0);
  const QHeaderView* header = table->horizontalHeader();
  const QFontMetrics metrics(table->font());
  const int last = table->columnCount() - 1;
  for (int c = 0; c <= last; ++c)
    EXPECT_LE(header->sectionSizeHint(c), header->sectionSize(c))
        << table->horizontalHeaderItem(c)->text().toStdString();
  for (int row = 0; row < table->rowCount(); ++row)
    for (int c = 0; c < last; ++c) {  // the last column's full text is its tool tip
      const QString text = table->item(row, c)->text();
      EXPECT_LE(metrics.horizontalAdvance(text) + CellMargins(table), table->columnWidth(c))
          << text.toStdString();
    }
  // Every system's name, not only those of this capture.
  for (int s = 0; s < gnss::kSystemCount; ++s) {
    const QString name = QString::fromLatin1(gnss::SystemName(static_cast<gnss::System>(s)));
    EXPECT_LE(metrics.horizontalAdvance(name) + CellMargins(table), table->columnWidth(0))
        << name.toStdString();
  }
  // The columns stand inside the table, with the last one's title whole.
  int before = 0;
  for (int c = 0; c < last; ++c) before += table->columnWidth(c);
  EXPECT_LE(before + header->sectionSizeHint(last), table->viewport()->width());
  w.window->TabSatellites->grab().save(QStringLiteral(FIXORA_SNAPSHOT_DIR "/TabSatellites-columns.png"));
}

TEST(FitText, ListMessagesWrapInsideTheList) {
  CaptureWindow w;
  QListWidget* list = w.window->lstShowNematxt;
  list->clear();
  const QString messages[] = {
      QString::fromStdString(link_advice::OnlyNoiseText(115200)),
      QStringLiteral("COM3 /dev/serial/by-id/usb-u-blox_AG_-_www.u-blox.com_u-blox_GNSS_"
                     "receiver-if00-port0: no receiver heard at any rate"),
      QStringLiteral("Searching COM12 (/dev/ttyUSB7) at 115200 down to 4800 bit/s..."),
  };
  for (const QString& message : messages) w.window->AddListLine(message);
  QCoreApplication::sendPostedEvents();
  list->doItemsLayout();
  EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0) << "nothing runs past the right edge";
  const QFontMetrics metrics(list->font());
  const int room = list->viewport()->width();
  for (int i = 0; i < list->count(); ++i) {
    const QString text = list->item(i)->text();
    const QRect row = list->visualItemRect(list->item(i));
    EXPECT_LE(row.right(), room) << text.toStdString();
    const int lines = static_cast<int>(std::ceil(double(metrics.horizontalAdvance(text)) / room));
    EXPECT_GE(row.height(), lines * metrics.lineSpacing()) << text.toStdString();
  }
  // Sentences stay one line each, as received.
  const QString sentence = QString::fromStdString(testkit::Sentence(
      "GPGSV,3,1,12,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45")).trimmed();
  w.window->AddListLine(sentence);
  list->doItemsLayout();
  EXPECT_LT(list->visualItemRect(list->item(list->count() - 1)).height(),
            2 * metrics.lineSpacing());
  EXPECT_EQ(list->item(list->count() - 1)->text(), sentence);
  w.window->TabStGpsSet->grab().save(QStringLiteral(FIXORA_SNAPSHOT_DIR "/TabStGpsSet-messages.png"));
}

}  // namespace
