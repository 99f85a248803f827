// View page: readouts, sky plot and signal chart, from the record or,
// while the record cannot show them, from the GNSS view. The status says
// when the fix it shows is old.
#include <QCheckBox>
#include <algorithm>
#include <QLabel>

#include "gnss/Display.h"
#include "nmea/Dispatch.h"
#include "nmea/Readouts.h"
#include "ui/Canvas.h"
#include "ui/GnssDrawing.h"
#include "ui/ImageControl.h"
#include "ui/MainGps.h"
#include "ui/TestPage.h"
#include "ui/Toolkit.h"

using canvas::BrushStyle;
using canvas::Canvas;

namespace {

constexpr int Slots = CSatellite::Slots;
const QColor Black(0, 0, 0);
const QColor White(255, 255, 255);
const QColor Blue(0, 0, 255);
const QColor Red(255, 0, 0);

// Sky plot sizes: horizon ring radius 70 about the centre.
constexpr int SkySide = 180;
constexpr int ReadoutWidth = 80;  // of the value labels, as laid out at start-up
constexpr int DiscRadius = 10;

QPoint SkyPoint(int width, int height, int azimuth, int elevation) {
  const auto p = gnss::display::SkyPoint(width, height, azimuth, elevation);
  return {p.x, p.y};
}

// Matching of the slots' PRNs against the used PRNs, for one drawing.
struct UsedMatch {
  bool matched[Slots] = {};
  uint8_t pending[Slots] = {};
  bool anyUsed = false;

  // Calls drawUsed(j) for every slot holding usedPrn; the others not yet
  // matched keep their PRN as pending.
  template <typename DrawUsed>
  void Match(const CSatellite& sat, uint8_t usedPrn, DrawUsed drawUsed) {
    for (int j = 0; j < Slots; ++j) {
      if (sat.prn[j] == usedPrn) {
        drawUsed(j);
        matched[j] = true;
        pending[j] = 0;
        anyUsed = true;
      } else if (!matched[j]) {
        pending[j] = sat.prn[j];
      }
    }
  }
};

}  // namespace

// --- readouts ----------------------------------------------------------------

void TFrmTamsel::ShowReadouts() {
  if (!nmea::AllSentencesSeen(record_)) return;
  if (gnssReadoutsShown_) {
    // Back to the record's labels: its status, its widths.
    statusText_ = readouts::StatusPlaceholder;
    for (QLabel* label : {labLatTxt, labLonTxt}) label->resize(ReadoutWidth, label->height());
    gnssReadoutsShown_ = false;
  }
  ShowReadoutTexts(readouts::Format(record_, chkLocalTime->isChecked()));
}

void TFrmTamsel::ShowReadoutTexts(const readouts::Texts& texts) {
  DateText = QString::fromStdString(texts.date);
  labDateTxt->setText(DateText);
  TimeText = QString::fromStdString(texts.time);
  labTimeTxt->setText(TimeText);
  FixModeText = QString::fromStdString(texts.fixMode);
  if (texts.status) statusText_ = texts.status;
  // A fix shown when none has come for a while says it is old.
  const auto nowMs = static_cast<int64_t>(TabTest->Clock() * 1000);  // the session's clock
  labStatusTxt->setText(QString::fromStdString(gnss::display::StatusWithAge(statusText_, gnss_.FixAgeMs(nowMs))));
  SpeedText = QString::fromStdString(texts.speed);
  labSpeedTxt->setText(SpeedText);
  LatText = QString::fromStdString(texts.lat);
  labLatTxt->setText(LatText);
  LonText = QString::fromStdString(texts.lon);
  labLonTxt->setText(LonText);
}

void TFrmTamsel::ClearViewPage() {
  for (QString* text : {&DateText, &TimeText, &FixModeText, &SpeedText, &LatText, &LonText}) text->clear();
  for (QLabel* label : {labDateTxt, labTimeTxt, labStatusTxt, labSpeedTxt, labLatTxt, labLonTxt})
    label->clear();
  for (QLabel* label : {labLatTxt, labLonTxt}) label->resize(ReadoutWidth, label->height());
  gnssReadoutsShown_ = false;
  DrawSkyBackground();
  DrawSignalChart();  // of the record just emptied: no bars
}

void TFrmTamsel::ShowGnssView() {
  if (gnss::display::ViewSource(record_, gnss_) != gnss::display::Source::Gnss) return;
  ShowReadoutTexts(gnss::display::Readouts(gnss_.CurrentFix(), chkLocalTime->isChecked()));
  gnssReadoutsShown_ = true;
  // A three-digit west longitude is wider than the record's labels.
  for (QLabel* label : {labLatTxt, labLonTxt})
    label->resize(std::max(ReadoutWidth, label->sizeHint().width()), label->height());
  DrawGnssSkySatellites(*ImgCirSat, gnss_);
  ImageSNR->move(ImageSNR->x(), ImgCirSat->width() + 20);
  DrawGnssSignalChart(*ImageSNR, gnss_);
}

void TFrmTamsel::chkLocalTimeClick() {
  labTime->setText(chkLocalTime->isChecked() ? QStringLiteral("Local Time: ")
                                             : QStringLiteral("GMT Time:"));
}


// --- sky plot ----------------------------------------------------------------

void TFrmTamsel::DrawSkyBackground() {
  ImgCirSat->resize(SkySide, SkySide);
  ImgCirSat->FitPictureToControl();
  const int w = ImgCirSat->width();
  const int h = ImgCirSat->height();
  Canvas c(*ImgCirSat);
  c.SetFontColor(Black);
  c.SetPenColor(canvas::ButtonFace());
  c.SetBrushColor(canvas::ButtonFace());
  c.SetBrushStyle(BrushStyle::Solid);
  c.Rectangle(0, 0, w, h);
  c.SetPenColor(Black);
  c.Line(20, h / 2, w - 20, h / 2);
  c.Line(w / 2, 20, w / 2, h - 20);
  c.TextOut(5, h / 2 - 5, QStringLiteral("W"));
  c.TextOut(w - 20, h / 2 - 5, QStringLiteral("E"));
  c.TextOut(w / 2 - 5, 5, QStringLiteral("N"));
  c.TextOut(w / 2 - 5, h - 20, QStringLiteral("S"));
  c.SetBrushStyle(BrushStyle::Clear);
  c.Ellipse(20, 20, w - 20, w - 20);  // horizon
  c.Ellipse(55, 55, w - 55, w - 55);  // elevation 45
}

void TFrmTamsel::DrawSkySatellites() {
  const int w = ImgCirSat->width();
  const int h = ImgCirSat->height();
  Canvas c(*ImgCirSat);
  auto disc = [&](int slot, const QColor& fill, const QColor& label) {
    const QPoint p = SkyPoint(w, h, record_.azimuth[slot], record_.elevation[slot]);
    c.SetBrushColor(fill);
    c.SetBrushStyle(BrushStyle::Solid);
    c.Ellipse(p.x() - DiscRadius, p.y() - DiscRadius, p.x() + DiscRadius, p.y() + DiscRadius);
    c.SetBrushStyle(BrushStyle::Clear);
    c.SetFontColor(label);
    const int prn = record_.prn[slot];
    if (prn >= 1 && prn <= 9) c.TextOut(p.x() - 4, p.y() - 7, QString::number(prn));
    if (prn >= 10 && prn <= 99) c.TextOut(p.x() - 7, p.y() - 7, QString::number(prn));
  };
  auto unused = [&](int slot) {
    if (record_.snr[slot] != 0) {
      disc(slot, Red, White);
    } else {
      disc(slot, canvas::ButtonFace(), Black);
    }
  };

  UsedMatch used;
  for (uint8_t usedPrn : record_.usedPrn) {
    if (usedPrn != 0) used.Match(record_, usedPrn, [&](int j) { disc(j, Blue, White); });
  }
  for (int k = 0; k < Slots; ++k) {
    const uint8_t prn = used.anyUsed ? used.pending[k] : record_.prn[k];
    if (prn != 0) unused(k);
  }
}

// --- signal chart ------------------------------------------------------------

void TFrmTamsel::DrawSignalChart() {
  ImageSNR->move(ImageSNR->x(), ImgCirSat->width() + 20);
  const int w = ImageSNR->width();
  const int h = ImageSNR->height();
  const int baseline = h - 20;
  Canvas c(*ImageSNR);
  c.SetFontColor(Black);
  c.SetPenColor(canvas::ButtonFace());
  c.SetBrushColor(canvas::ButtonFace());
  c.SetBrushStyle(BrushStyle::Solid);
  c.Rectangle(0, 0, w, h);
  for (int i = 0; i < Slots; ++i) {
    const int prn = record_.prn[i];
    if ((prn >= 1 && prn < 32) || prn == 47) c.TextOut(15 + 25 * i, h - 17, QString::number(prn));
  }

  // A bar as tall as the SNR, cleared above y = 10, with the SNR written in.
  auto bar = [&](int slot, const QColor& colour) {
    const int left = 10 + 25 * slot;
    const int top = baseline - record_.snr[slot];
    c.SetPenColor(canvas::ButtonFace());
    c.SetBrushColor(colour);
    c.SetBrushStyle(BrushStyle::Solid);
    c.Rectangle(left, baseline, left + 20, top);
    c.SetBrushColor(canvas::ButtonFace());
    c.Rectangle(left, 10, left + 20, top);
    if (record_.snr[slot] != 0) {
      c.SetFontColor(White);
      c.SetBrushStyle(BrushStyle::Clear);
      c.TextOut(13 + 25 * slot, h - 35, QString::number(record_.snr[slot]));
    }
  };

  UsedMatch used;
  for (int i = 0; i < Slots; ++i) {
    if (record_.prn[i] == 0) {
      const int left = 10 + 25 * i;
      c.SetPenColor(canvas::ButtonFace());
      c.SetBrushColor(canvas::ButtonFace());
      c.SetBrushStyle(BrushStyle::Solid);
      c.Rectangle(left, 10, left + 20, baseline);
    }
    if (record_.usedPrn[i] != 0) used.Match(record_, record_.usedPrn[i], [&](int j) { bar(j, Blue); });
    for (int k = 0; k < Slots; ++k) {
      const uint8_t prn = used.anyUsed ? used.pending[k] : record_.prn[k];
      if (prn != 0) bar(k, Red);
    }
  }
}
