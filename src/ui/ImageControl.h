// An image control: a widget that shows its own picture, stretched to the
// control's size. The drawing routines paint into Picture().
#pragma once
#include <QImage>
#include <QWidget>

class TImage : public QWidget {
  Q_OBJECT
 public:
  explicit TImage(QWidget* parent = nullptr);

  QImage& Picture() { return picture_; }
  const QImage& Picture() const { return picture_; }
  void SetPicture(const QImage& image);
  // Gives the picture the size of the control (keeping what fits).
  void FitPictureToControl();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
};
