// Texts that fit where they are shown: labels whose figures can grow, and
// the sentence list's messages, which wrap inside the list instead of
// running past its right edge.
#pragma once
#include <QStyledItemDelegate>

class QLabel;
class QListView;

namespace fit {

// Fits the label's text inside the label: a line wider than the label
// breaks after ", " or "; ", and where the lines are then too many for its
// height the font gets smaller (down to a floor, where what still runs over
// is elided). Starts from the parent's font. Call after each setText.
void FitInside(QLabel* label);

// Draws the list's messages (lines that are not sentences) wrapped at the
// list's visible width, at word boundaries or anywhere in a long word such
// as a device path; sentences stay on one line, as received.
class WrappedMessages : public QStyledItemDelegate {
 public:
  explicit WrappedMessages(QListView* list);
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

  static bool IsMessage(const QString& text) { return !text.startsWith(QLatin1Char('$')); }

 private:
  int TextWidth() const;  // room for a message's text beside the cell's margins
  int Margin() const;

  QListView* list_;
};

}  // namespace fit
