#include "ui/ImageControl.h"

#include <QPainter>

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::SetPicture(const QImage& image) {
  picture_ = image;
  update();
}

void TImage::FitPictureToControl() {
  if (picture_.size() == size()) return;
  QImage resized(size(), QImage::Format_RGB32);
  resized.fill(palette().color(QPalette::Button));
  if (!picture_.isNull()) {
    QPainter p(&resized);
    p.drawImage(0, 0, picture_);
  }
  picture_ = resized;
  update();
}

void TImage::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter p(this);
  p.drawImage(rect(), picture_);
}
