/*
 * Draws C/N0 bars for the satellites' signals, one plot per frequency band, with each bar coloured
 * by its system and pale when unused. SetSatellites turns the satellites into per-band bars and
 * marks the layout dirty only when those bars differ from the last set; resizeEvent marks it dirty
 * too. Layout lazily rebuilds the slot, fill and label rectangles and the label size when dirty,
 * and otherwise returns the cached slots. paintEvent calls Layout first, then paints the band
 * titles, dB-Hz axes, legend, and each slot's bar, value and label.
 */
#include "ui/SignalChart.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "gnss/Display.h"
#include "ui/Canvas.h"
#include "ui/SkyStyle.h"

namespace {

constexpr double kAxisWidth = 44;   // left of the bars: the dB-Hz scale
constexpr double kTitleHeight = 16; // above each band: its name
// Label font pixel range: labels start at 11 and shrink toward 8 only when turned.
constexpr int kMaxLabelPixels = 11;
constexpr int kMinLabelPixels = 8;

// Compares in order, band by band and bar by bar, on id, signal, C/N0 and used, so any difference,
// including a reordering, counts as a change.
bool SameBars(const std::vector<gnss::sky::BandBars>& a, const std::vector<gnss::sky::BandBars>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].band != b[i].band || a[i].bars.size() != b[i].bars.size()) return false;
    for (std::size_t k = 0; k < a[i].bars.size(); ++k) {
      const auto& x = a[i].bars[k];
      const auto& y = b[i].bars[k];
      if (x.id != y.id || x.signalId != y.signalId || x.cn0 != y.cn0 || x.used != y.used) return false;
    }
  }
  return true;
}

// A negative C/N0 shows as "-"; Layout clamps the bar itself to zero height.
QString ValueText(int cn0) { return cn0 >= 0 ? QString::number(cn0) : QStringLiteral("-"); }

}  // namespace

SignalChart::SignalChart(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("signalChart"));
  setMinimumSize(300, 200);
  // paintEvent fills its whole rect with white first, so Qt need not clear the background.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void SignalChart::SetSatellites(std::span<const gnss::Satellite> satellites) {
  auto bands = gnss::sky::SignalBars(satellites);
  // Unchanged bars keep the cached layout and skip the repaint.
  if (SameBars(bands, bands_)) return;
  bands_ = std::move(bands);
  dirty_ = true;
  update();
}

void SignalChart::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Only marks the layout stale; Qt repaints after a resize, and the Layout call in paintEvent
  // rebuilds it.
  dirty_ = true;
}

const std::vector<SignalChart::Slot>& SignalChart::Layout() {
  if (!dirty_) return slots_;
  dirty_ = false;
  slots_.clear();
  plots_.clear();
  // The axis top is set even with no bands, so paintEvent always reads a current value.
  axisTop_ = gnss::sky::AxisTop(bands_);
  if (bands_.empty()) return slots_;
  // most starts at 1 so slotWidth stays finite when every band is empty; the band with the most
  // bars sets one slot width for all bands.
  std::size_t most = 1;
  for (const auto& b : bands_) most = std::max(most, b.bars.size());
  const double plotWidth = width() - kAxisWidth - 8;
  // E.g. at width 880, plotWidth = 880 - 44 - 8 = 828; with at most 20 bars per band, each slot is
  // 41.4 pixels wide.
  const double slotWidth = plotWidth / static_cast<double>(most);
  // Labels as large as the slots let them be, upright while "G32" fits.
  labelPixels_ = kMaxLabelPixels;
  QFontMetricsF m(canvas::SansFont(labelPixels_));
  // Labels turn upward when the sample "C63" plus 2 pixels is wider than a slot.
  turned_ = m.horizontalAdvance(QStringLiteral("C63")) + 2 > slotWidth;
  // Only turned labels shrink: the font drops a pixel at a time until its line height fits the
  // slot width or it reaches 8.
  while (turned_ && labelPixels_ > kMinLabelPixels && m.height() > slotWidth) {
    --labelPixels_;
    m = QFontMetricsF(canvas::SansFont(labelPixels_));
  }
  // Turned text runs vertically, so the room under and over the plot is a text width rather than a
  // line height; unturned, a 13-pixel line gives 15 for both.
  const double labelRoom = turned_ ? m.horizontalAdvance(QStringLiteral("C63")) + 4 : m.height() + 2;
  const double valueRoom = turned_ ? m.horizontalAdvance(QStringLiteral("55")) + 4 : m.height() + 2;
  const double bandHeight = static_cast<double>(height()) / static_cast<double>(bands_.size());
  for (std::size_t b = 0; b < bands_.size(); ++b) {
    // E.g. height 620 with two bands gives bandHeight 310; band 0's plot runs from 0 + 16 + 15 =
    // 31 down to 310 - 15 - 2 = 293, so it is 262 pixels tall, and never less than 10.
    const double top = b * bandHeight + kTitleHeight + valueRoom;
    const double bottom = (b + 1) * bandHeight - labelRoom - 2;
    const QRectF plot(kAxisWidth, top, plotWidth, std::max(10.0, bottom - top));
    plots_.push_back(plot);
    for (std::size_t k = 0; k < bands_[b].bars.size(); ++k) {
      const gnss::sky::Bar& bar = bands_[b].bars[k];
      const QRectF slot(plot.left() + k * slotWidth, plot.top(), slotWidth, plot.height());
      // C/N0 is clamped to 0..axisTop_, so a negative value gives an empty bar and one above the
      // axis stops at its top.
      const double level = std::clamp(static_cast<double>(bar.cn0), 0.0, static_cast<double>(axisTop_));
      const double h = plot.height() * level / axisTop_;
      // The gap between bars is 15% of the slot, at least one pixel; at 41.4 that is 6.21, leaving
      // 35.19 for a bar centred in its slot.
      const double gap = std::max(1.0, slotWidth * 0.15);
      const QRectF fill(slot.left() + gap / 2, plot.bottom() - h, slotWidth - gap, h);
      const QString label = QString::fromStdString(gnss::display::Label(bar.id));
      const double textW = m.horizontalAdvance(label);
      // A turned label box is one line wide and one text long, centred under the slot; an upright
      // one is centred and one line tall. Both start 2 pixels below the plot.
      const QRectF labelBox = turned_ ? QRectF(slot.center().x() - m.height() / 2, plot.bottom() + 2, m.height(), textW)
                                      : QRectF(slot.center().x() - textW / 2, plot.bottom() + 2, textW, m.height());
      slots_.push_back({label, bar, slot, fill, labelBox, static_cast<int>(b)});
    }
  }
  return slots_;
}

void SignalChart::paintEvent(QPaintEvent*) {
  // Layout comes first because it sets labelPixels_, which labelFont is built from.
  const std::vector<Slot>& laid = Layout();
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  const QFont axisFont = canvas::SansFont(10);
  const QFont labelFont = canvas::SansFont(labelPixels_);
  const QFontMetricsF am(axisFont);
  const QFontMetricsF lm(labelFont);
  // With no bands, Layout has left slots_ and plots_ empty, and only the message is drawn.
  if (bands_.empty()) {
    p.setPen(QColor(120, 120, 120));
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("No satellites"));
    return;
  }
  for (std::size_t b = 0; b < plots_.size(); ++b) {
    const QRectF& plot = plots_[b];
    p.setFont(canvas::SansFont(11));
    p.setPen(QColor(30, 30, 30));
    // The band title's baseline sits 12 pixels below the top of the band's share of the height,
    // inside the 16-pixel title room.
    p.drawText(QPointF(4, b * (height() / static_cast<double>(bands_.size())) + 12),
               QString::fromLatin1(gnss::sky::BandName(bands_[b].band)) + QStringLiteral("  C/N0 dB-Hz"));
    p.setFont(axisFont);
    // Gridlines and tick numbers every 10 dB-Hz from 0 up to axisTop_, with the numbers
    // right-aligned 6 pixels left of the axis.
    for (int v = 0; v <= axisTop_; v += 10) {
      const double y = plot.bottom() - plot.height() * v / axisTop_;
      p.setPen(QColor(228, 228, 228));
      p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
      p.setPen(QColor(90, 90, 90));
      p.drawLine(QPointF(plot.left() - 4, y), QPointF(plot.left(), y));
      const QString text = QString::number(v);
      p.drawText(QPointF(plot.left() - 6 - am.horizontalAdvance(text), y + am.ascent() / 2 - 1), text);
    }
    p.setPen(QColor(90, 90, 90));
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    p.drawLine(plot.bottomLeft(), plot.topLeft());
  }
  // What the fills mean, at the top right.
  p.setFont(axisFont);
  const QString usedText = QStringLiteral("used"), unusedText = QStringLiteral("not used");
  // Built right to left: "not used" ends 8 pixels from the right edge with its pale sample 14
  // pixels before it, then "used" and a solid sample 24 pixels further left.
  double x = width() - 8 - am.horizontalAdvance(unusedText);
  const QColor sample = sky_style::SystemColour(gnss::System::GPS);
  p.setPen(sample);
  p.setBrush(sky_style::Pale(sample));
  p.drawRect(QRectF(x - 14, 4, 10, 10));
  p.setPen(QColor(30, 30, 30));
  p.drawText(QPointF(x, 4 + am.ascent()), unusedText);
  x -= 24 + am.horizontalAdvance(usedText);
  p.fillRect(QRectF(x - 14, 4, 10, 10), sample);
  p.drawText(QPointF(x, 4 + am.ascent()), usedText);
  p.setFont(labelFont);
  for (const Slot& s : laid) {
    const QColor colour = sky_style::SystemColour(s.bar.id.system);
    p.fillRect(s.fill, s.bar.used ? colour : sky_style::Pale(colour));
    // Unused bars get an outline in the full colour, one pixel narrower so its right edge stays on
    // the fill.
    if (!s.bar.used) {
      p.setPen(colour);
      p.setBrush(Qt::NoBrush);
      p.drawRect(s.fill.adjusted(0, 0, -1, 0));
    }
    const QString value = ValueText(s.bar.cn0);
    p.setPen(QColor(20, 20, 20));
    // Turned text is moved and rotated by -90 so it reads upward: the value starts 2 pixels above
    // the bar, and the label starts at its box's bottom and runs up toward the plot. save and
    // restore keep each rotation from affecting the next draw.
    if (turned_) {
      p.save();
      p.translate(s.slot.center().x() + lm.ascent() / 2 - 1, s.fill.top() - 2);
      p.rotate(-90);
      p.drawText(QPointF(0, 0), value);
      p.restore();
      p.save();
      p.translate(s.labelBox.left() + lm.ascent(), s.labelBox.top() + s.labelBox.height());
      p.rotate(-90);
      p.drawText(QPointF(0, 0), s.label);
      p.restore();
    } else {
      // Upright, the value is centred over the bar with its descent clear of the bar's top, and
      // the label's baseline sits one ascent below its box top.
      const double w = lm.horizontalAdvance(value);
      p.drawText(QPointF(s.slot.center().x() - w / 2, s.fill.top() - 2 - lm.descent()), value);
      p.drawText(QPointF(s.labelBox.left(), s.labelBox.top() + lm.ascent()), s.label);
    }
  }
}
