// Run-time layout of the window, the combo contents, the readout
// placeholders and the About page.
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>

#include "nmea/Readouts.h"
#include "ui/Canvas.h"
#include "ui/ImageControl.h"
#include "ui/MainGps.h"

namespace {

// The maker's details shown (or kept hidden) on the About page.
constexpr const char* MakerAddress = "7 Example Quay, Harbour Park\nExample City 10001";
constexpr const char* MakerTelephone = "+1 555 0100";
constexpr const char* MakerFax = "+1 555 0199";
constexpr const char* AboutPicture = ":/ui/AboutLogo.jpg";
constexpr const char* BuildDate = " 2006/07/07";

// Labels that size themselves to their text, in their own font, also when
// the text changes later (edition title, firmware version): a changed text
// asks the visible page for a new layout, and a hidden page fits its labels
// when it is shown.
constexpr const char* AutoSizeProperty = "fixoraAutoSize";
enum class AutoSize { Both = 1, Width = 2 };

void FitLabel(QLabel* label) {
  const QSize hint = label->sizeHint();
  if (label->property(AutoSizeProperty).toInt() == static_cast<int>(AutoSize::Width)) {
    label->resize(hint.width(), label->height());
  } else {
    label->resize(hint);
  }
}

class AutoSizeLabels : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) {
      for (QLabel* label : watched->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (label->property(AutoSizeProperty).isValid()) FitLabel(label);
      }
    }
    return false;
  }
};

void WatchAutoSizeLabels(QWidget* page) {
  page->installEventFilter(new AutoSizeLabels(page));
}

void PlaceAuto(QLabel* label, int left, int top) {
  label->setProperty(AutoSizeProperty, static_cast<int>(AutoSize::Both));
  FitLabel(label);
  label->move(left, top);
}

// Auto width, fixed height; the text stands at the top.
void PlaceAutoWidth(QLabel* label, int left, int top, int height) {
  label->setProperty(AutoSizeProperty, static_cast<int>(AutoSize::Width));
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setGeometry(left, top, label->sizeHint().width(), height);
}

void PlaceFixed(QLabel* label, int left, int top, int width, int height) {
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setGeometry(left, top, width, height);
}

// The check box's font made smaller, if need be, until its whole caption
// fits beside the indicator: whatever face stands in for the design's.
void FitCaption(QCheckBox* box) {
  QStyleOptionButton option;
  option.initFrom(box);
  option.text = box->text();
  const int room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box).width();
  QFont font = box->font();
  while (font.pixelSize() > 6 && QFontMetrics(font).horizontalAdvance(box->text()) > room)
    font.setPixelSize(font.pixelSize() - 1);
  box->setFont(font);
}

void SetPointSize(QWidget* w, int points) {
  QFont font = canvas::SansFont(1);
  font.setPointSize(points);
  w->setFont(font);
}

}  // namespace

void TFrmTamsel::FormShow() {
  // Window and page control; the outer size includes the frame. The window
  // keeps that size and stands at the centre of its screen.
  resize(QSize(360, 375) - (frameGeometry().size() - geometry().size()));
  setFixedSize(size());
  if (const QScreen* shownOn = screen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(shownOn->availableGeometry().center());
    move(frame.topLeft());
  }
  PageControl1->setGeometry(5, PageControl1->y(), 340, 340);

  // Sky plot, drawn empty once.
  DrawSkyBackground();

  // Set page, positions relative to where the page stands in the control.
  const QPoint set = TabStGpsSet->mapTo(PageControl1, QPoint(0, 0));
  labComPort->setGeometry(set.x() + 5, set.y() - 5, 55, 16);
  cboComPort->setGeometry(set.x() + 75, set.y() - 5, 95, 20);
  for (int i = 1; i <= 20; ++i) cboComPort->addItem(QStringLiteral("COM%1").arg(i));
  cboComPort->setCurrentIndex(0);
  labBandRate->setGeometry(set.x() + 5, labComPort->y() + 30, 63, 16);
  cboBaudRate->setGeometry(set.x() + 75, set.y() + 25, 95, 20);
  cboBaudRate->addItems({QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("19200"),
                         QStringLiteral("38400"), QStringLiteral("57600"),
                         QStringLiteral("115200")});
  cboBaudRate->setCurrentIndex(0);
  btnABaudRate->setGeometry(btnABaudRate->x(), cboBaudRate->y() + 25, 89, 22);
  btnSetBaudRate->setGeometry(8, cboBaudRate->y() + 25, 168, 22);
  btnScanPrt->setGeometry(8, cboBaudRate->y() + 50, 168, 22);
  btnColdStart->setGeometry(8, btnABaudRate->y() + 50, 168, 22);
  btnOpenPort->setGeometry(8, btnColdStart->y() + 25, 168, 22);
  gbMsgCmd->setGeometry(190, cboComPort->y() - 5, 130, 113);
  btnSaveLog->setGeometry(190, 130, 130, 22);
  btnRecord->setGeometry(292, 152, 40, 20);
  btnPlayPause->setGeometry(8, btnScanPrt->y(), 82, 22);
  btnStepEpoch->setGeometry(94, btnScanPrt->y(), 82, 22);
  btnSet->setGeometry(10, 85, 100, 22);
  chkGGA->setGeometry(10, 15, 50, 17);
  chkGGA->setChecked(true);
  chkGSA->setGeometry(10, 40, 50, 17);
  chkGSA->setChecked(true);
  chkGSV->setGeometry(10, 65, 50, 17);
  chkGSV->setChecked(true);
  chkRMC->setGeometry(70, 40, 50, 17);
  chkRMC->setChecked(true);
  chkGLL->setGeometry(70, 15, 50, 17);
  chkVTG->setGeometry(70, 65, 50, 17);
  chkLocalTime->setGeometry(190, 155, 100, 15);
  FitCaption(chkLocalTime);

  // View page: captions at the right of the sky plot, values beside them.
  WatchAutoSizeLabels(TabStView);
  const int w = ImgCirSat->width();
  PlaceAuto(labDate, w, 10);
  PlaceFixed(labDateTxt, w + labDate->width(), 12, 80, 25);
  labDateTxt->setText(QString::fromLatin1(readouts::DatePlaceholder));
  PlaceAuto(labTime, w, 40);
  PlaceFixed(labTimeTxt, w + labTime->width() + 5, 42, 80, 25);
  labTimeTxt->setText(QString::fromLatin1(readouts::TimePlaceholder));
  PlaceAuto(LabStatus, w, 70);
  PlaceFixed(labStatusTxt, w + LabStatus->width(), 72, 80, 25);
  labStatusTxt->setText(QString::fromLatin1(readouts::StatusPlaceholder));
  PlaceAuto(labSpeed, w, 100);
  PlaceFixed(labSpeedTxt, w + labSpeed->width(), 102, 80, 25);
  labSpeedTxt->setText(QString::fromLatin1(readouts::SpeedPlaceholder));
  PlaceFixed(labspeedkmhr, w + 90, 102, 40, labspeedkmhr->height());
  PlaceAuto(labLon, w, 130);
  PlaceFixed(labLonTxt, w + labLon->width(), 132, 80, 25);
  labLonTxt->setText(QString::fromLatin1(readouts::PositionPlaceholder));
  PlaceAuto(labLan, w, 160);
  PlaceFixed(labLatTxt, w + labLan->width(), 162, 80, 25);
  labLatTxt->setText(QString::fromLatin1(readouts::PositionPlaceholder));
  lstShowNematxt->setGeometry(8, 180, 310, 125);
  ImageSNR->setGeometry(0, ImgCirSat->height(), 320, 100);
  ImageSNR->FitPictureToControl();

  // About page.
  WatchAutoSizeLabels(TabAbout);
  ImgLoadIcon->setGeometry(20, 30, 70, 50);
  Q_INIT_RESOURCE(About);
  ImgLoadIcon->SetPicture(QImage(QString::fromLatin1(AboutPicture), "JPEG"));
  SetPointSize(labGpsVer, 15);
  PlaceAutoWidth(labGpsVer, 100, 30, 50);
  SetPointSize(labFirewarmVer, 10);
  PlaceAutoWidth(labFirewarmVer, 100, 60, 50);
  LineBev->setGeometry(10, 90, 320, LineBev->height());
  SetPointSize(labWebsite, 10);
  PlaceAutoWidth(labWebsite, 50, 120, 50);
  SetPointSize(labMail, 10);
  PlaceAutoWidth(labMail, 50, 160, 50);
  SetPointSize(labInc, 10);
  PlaceAutoWidth(labInc, 100, 100, 50);
  SetPointSize(labAddress, 10);
  labAddress->setText(QString::fromLatin1(MakerAddress));
  PlaceFixed(labAddress, 100, 130, 220, 30);
  SetPointSize(labTel, 10);
  labTel->setText(QStringLiteral("Tel: ") + QString::fromLatin1(MakerTelephone));
  PlaceFixed(labTel, 100, 220, 120, 20);
  SetPointSize(labFax, 10);
  labFax->setText(QStringLiteral("Fax: ") + QString::fromLatin1(MakerFax));
  PlaceFixed(labFax, 100, 240, 120, 50);

  btnSetBaudRate->setEnabled(false);
  labShowDate->setText(QStringLiteral("Build:  ") + QString::fromLatin1(BuildDate));
  PlaceAuto(labShowDate, 230, 280);

  ApplyEditionTitles();
}
