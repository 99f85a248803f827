#include "ui/FitText.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace fit {

namespace {

constexpr int kFloorPixels = 7;
constexpr double kFloorPoints = 5.0;

int WidestLine(const QStringList& lines, const QFontMetrics& metrics) {
  int widest = 0;
  for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
  return widest;
}

// Each line broken after ", " and "; " where it is wider than room.
QStringList Reflow(const QStringList& lines, const QFontMetrics& metrics, int room) {
  static const QRegularExpression kBreaks(QStringLiteral("(?<=[,;]) "));
  QStringList out;
  for (const QString& line : lines) {
    QString current;
    for (const QString& piece : line.split(kBreaks)) {
      const QString joined = current.isEmpty() ? piece : current + QLatin1Char(' ') + piece;
      if (!current.isEmpty() && metrics.horizontalAdvance(joined) > room) {
        out << current;
        current = piece;
      } else {
        current = joined;
      }
    }
    out << current;
  }
  return out;
}

// One step smaller, or false at the floor.
bool Smaller(QFont& font) {
  if (font.pixelSize() > 0) {
    if (font.pixelSize() <= kFloorPixels) return false;
    font.setPixelSize(font.pixelSize() - 1);
    return true;
  }
  if (font.pointSizeF() <= kFloorPoints) return false;
  font.setPointSizeF(std::max(kFloorPoints, font.pointSizeF() - 0.5));
  return true;
}

// The text laid out at width, breaking at word boundaries or, inside a
// word longer than the width, anywhere; returns the height it takes.
qreal LayOut(QTextLayout& layout, qreal width) {
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  qreal height = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    line.setPosition(QPointF(0, height));
    height += line.height();
  }
  layout.endLayout();
  return height;
}

// The height the label gives each line: a text layout's line, which can be
// a pixel taller than the font's line spacing.
int LineHeight(const QFont& font) {
  QTextLayout layout(QStringLiteral("Ag"), font);
  return static_cast<int>(std::ceil(LayOut(layout, 1000)));
}

}  // namespace

void FitInside(QLabel* label) {
  const QWidget* parent = label->parentWidget();
  QFont font = parent ? parent->font() : QApplication::font();
  const int room = label->contentsRect().width() - 2 * label->margin();
  const int height = label->contentsRect().height() - 2 * label->margin();
  const QStringList given = label->text().split(QLatin1Char('\n'));
  for (;;) {
    const QFontMetrics metrics(font);
    const QStringList lines = Reflow(given, metrics, room);
    const bool fits = WidestLine(lines, metrics) <= room &&
                      static_cast<int>(lines.size()) * LineHeight(font) <= height;
    if (fits || !Smaller(font)) {
      QStringList shown = lines;
      if (!fits)  // at the floor: what still runs over is cut with an ellipsis
        for (QString& line : shown) line = metrics.elidedText(line, Qt::ElideRight, room);
      label->setFont(font);
      label->setText(shown.join(QLatin1Char('\n')));
      return;
    }
  }
}

WrappedMessages::WrappedMessages(QListView* list) : QStyledItemDelegate(list), list_(list) {}

int WrappedMessages::Margin() const {
  return list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list_) + 1;
}

int WrappedMessages::TextWidth() const {
  return std::max(1, list_->viewport()->width() - 2 * Margin());
}

QSize WrappedMessages::sizeHint(const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  const QSize oneLine = QStyledItemDelegate::sizeHint(option, index);
  const QString text = index.data(Qt::DisplayRole).toString();
  if (!IsMessage(text)) return oneLine;
  QTextLayout layout(text, option.font);
  const int height = static_cast<int>(std::ceil(LayOut(layout, TextWidth())));
  const int extra = std::max(0, oneLine.height() - option.fontMetrics.height());
  return {std::min(oneLine.width(), TextWidth() + 2 * Margin()), height + extra};
}

void WrappedMessages::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
  QStyleOptionViewItem cell = option;
  initStyleOption(&cell, index);
  if (!IsMessage(cell.text)) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  // The cell (background, selection, focus) without its text, then the text.
  QTextLayout layout(cell.text, cell.font);
  const qreal height = LayOut(layout, TextWidth());
  cell.text.clear();
  const QWidget* widget = cell.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
  painter->save();
  const QPalette::ColorGroup group = (cell.state & QStyle::State_Enabled) != 0
                                         ? QPalette::Normal
                                         : QPalette::Disabled;
  painter->setPen(cell.palette.color(
      group, (cell.state & QStyle::State_Selected) != 0 ? QPalette::HighlightedText : QPalette::Text));
  const QRect& r = cell.rect;
  layout.draw(painter, QPointF(r.left() + Margin(), r.top() + (r.height() - height) / 2));
  painter->restore();
}

}  // namespace fit
