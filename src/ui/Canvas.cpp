#include "ui/Canvas.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <algorithm>

#include "ui/ImageControl.h"

namespace canvas {
namespace {

QString Installed(const QString& design, const QString& fallback) {
  return QFontDatabase::hasFamily(design) ? design : fallback;
}

QFont FontOf(const QString& family, int pixelSize) {
  QFont font(family);
  font.setPixelSize(pixelSize);
  return font;
}

// The drawing font: the design's 8 points at 96 dots per inch.
constexpr int DrawingFontPixels = 11;

}  // namespace

// The installed families do not change while the program runs: look once.
QString SansFamily() {
  static const QString family =
      Installed(QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"));
  return family;
}
QString SerifFamily() {
  // The narrower of the common serifs first: DejaVu Serif runs wide.
  static const QString family = Installed(
      QStringLiteral("MS Serif"),
      Installed(QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")));
  return family;
}
QFont SansFont(int pixelSize) { return FontOf(SansFamily(), pixelSize); }
QFont SerifFont(int pixelSize) { return FontOf(SerifFamily(), pixelSize); }

QColor ButtonFace() { return QGuiApplication::palette().color(QPalette::Button); }

Recorder* Recorder::Attach(TImage& image) {
  if (auto* existing = image.findChild<Recorder*>(QString(), Qt::FindDirectChildrenOnly))
    return existing;
  return new Recorder(&image);
}

Canvas::Canvas(TImage& image)
    : image_(image),
      painter_(&image.Picture()),
      recorder_(image.findChild<Recorder*>(QString(), Qt::FindDirectChildrenOnly)),
      metrics_(SansFont(DrawingFontPixels)) {
  painter_.setRenderHint(QPainter::Antialiasing, false);
  painter_.setFont(SansFont(DrawingFontPixels));
}

Canvas::~Canvas() {
  painter_.end();
  image_.update();
}

void Canvas::Record(Op::Kind kind, int x1, int y1, int x2, int y2, const QString& text) {
  if (recorder_) recorder_->ops.push_back({kind, x1, y1, x2, y2, text, pen_, brush_, brushStyle_, font_});
}

void Canvas::Rectangle(int x1, int y1, int x2, int y2) {
  Record(Op::Rectangle, x1, y1, x2, y2);
  const QRect r = QRect(QPoint(std::min(x1, x2), std::min(y1, y2)),
                        QPoint(std::max(x1, x2) - 1, std::max(y1, y2) - 1));
  if (r.isEmpty()) return;
  const QRect inside = r.adjusted(1, 1, -1, -1);
  if (brushStyle_ == BrushStyle::Solid && !inside.isEmpty()) painter_.fillRect(inside, brush_);
  painter_.fillRect(QRect(r.left(), r.top(), r.width(), 1), pen_);
  painter_.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), pen_);
  painter_.fillRect(QRect(r.left(), r.top(), 1, r.height()), pen_);
  painter_.fillRect(QRect(r.right(), r.top(), 1, r.height()), pen_);
}

void Canvas::Ellipse(int x1, int y1, int x2, int y2) {
  Record(Op::Ellipse, x1, y1, x2, y2);
  const QRect r = QRect(QPoint(std::min(x1, x2), std::min(y1, y2)),
                        QPoint(std::max(x1, x2) - 1, std::max(y1, y2) - 1));
  if (r.isEmpty()) return;
  painter_.setPen(QPen(pen_, 0));
  painter_.setBrush(brushStyle_ == BrushStyle::Solid ? QBrush(brush_) : QBrush(Qt::NoBrush));
  // The pen of a rectangle w x h covers w + 1 x h + 1 pixels.
  painter_.drawEllipse(r.adjusted(0, 0, -1, -1));
}

void Canvas::Line(int x1, int y1, int x2, int y2) {
  Record(Op::Line, x1, y1, x2, y2);
  if (x1 == x2 && y1 == y2) return;
  painter_.setPen(QPen(pen_, 0));
  if (x1 == x2 || y1 == y2) {
    const int dx = (x2 > x1) - (x2 < x1);
    const int dy = (y2 > y1) - (y2 < y1);
    painter_.drawLine(x1, y1, x2 - dx, y2 - dy);
  } else {
    painter_.drawLine(x1, y1, x2, y2);
  }
}

void Canvas::TextOut(int x, int y, const QString& text) {
  Record(Op::Text, x, y, x, y, text);
  const QRect box(x, y, metrics_.horizontalAdvance(text), metrics_.height());
  if (brushStyle_ == BrushStyle::Solid) painter_.fillRect(box, brush_);
  painter_.setPen(font_);
  painter_.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

}  // namespace canvas
