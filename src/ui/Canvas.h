// The drawing surface of an image control: pen, brush and font colour, and
// the few primitives the View page draws with, painted onto the control's
// picture. A recorder attached to the control keeps every primitive drawn.
#pragma once
#include <QColor>
#include <QFont>
#include <QObject>
#include <QFontMetrics>
#include <QPainter>
#include <QString>
#include <vector>

class TImage;

namespace canvas {

// Installed families nearest to the window's design fonts.
QString SansFamily();   // "MS Sans Serif", else DejaVu Sans
QString SerifFamily();  // "MS Serif", else Liberation Serif, else DejaVu Serif
QFont SansFont(int pixelSize);
QFont SerifFont(int pixelSize);

// The system colour of button faces: the background of the drawings.
QColor ButtonFace();

enum class BrushStyle { Solid, Clear };

// One primitive as it was called, with the drawing state at that moment.
struct Op {
  enum Kind { Rectangle, Ellipse, Line, Text } kind;
  int x1, y1, x2, y2;  // text: x1, y1 is the top-left corner
  QString text;
  QColor pen;
  QColor brush;
  BrushStyle brushStyle;
  QColor font;
};

// Attached to an image control, collects what every later canvas of that
// control draws.
class Recorder : public QObject {
  Q_OBJECT
 public:
  static Recorder* Attach(TImage& image);
  std::vector<Op> ops;

 private:
  using QObject::QObject;
};

class Canvas {
 public:
  // Paints on image.Picture(), which must already have its size; the
  // control repaints when the canvas goes.
  explicit Canvas(TImage& image);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  void SetPenColor(const QColor& c) { pen_ = c; }
  void SetBrushColor(const QColor& c) { brush_ = c; }
  void SetBrushStyle(BrushStyle s) { brushStyle_ = s; }
  void SetFontColor(const QColor& c) { font_ = c; }

  // Bounding corners in either order; the right and bottom edges are
  // excluded. Outline in the pen colour, inside in the brush when solid.
  void Rectangle(int x1, int y1, int x2, int y2);
  void Ellipse(int x1, int y1, int x2, int y2);
  // From the first point up to, not including, the second.
  void Line(int x1, int y1, int x2, int y2);
  // Text with its top-left corner at (x, y), on the brush when solid.
  void TextOut(int x, int y, const QString& text);

 private:
  void Record(Op::Kind kind, int x1, int y1, int x2, int y2, const QString& text = {});

  TImage& image_;
  QPainter painter_;
  Recorder* recorder_;
  QFontMetrics metrics_;
  QColor pen_ = Qt::black;
  QColor brush_ = Qt::white;
  BrushStyle brushStyle_ = BrushStyle::Solid;
  QColor font_ = Qt::black;
};

}  // namespace canvas
