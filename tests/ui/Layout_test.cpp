// The window as FormShow lays it out, read back by object name.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontInfo>
#include <QIcon>
#include <QImage>
#include <QScreen>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>

#include "ui/ImageControl.h"
#include "ui/MainGps.h"

namespace {

// ExpectPlaces skips the width or height check for a field set to this value, so only the position
// of a self-sizing control is compared.
constexpr int Auto = -1;  // sized by the control itself

// Expected geometry of one widget found by object name; left and top are compared with x() and
// y(), which Qt measures from the widget's parent.
struct Place {
  const char* name;
  int left, top, width, height;
};

// Each test gets a freshly built, shown window; window is declared after ports and record, so it
// is destroyed before the objects it was given.
struct LayoutFixture : ::testing::Test {
  COM_PORT ports;
  CSatellite record;
  std::unique_ptr<TFrmTamsel> window;

  void SetUp() override {
    // Shown so that frame geometry, screen, visibility and posted layout events act on a real
    // laid-out window.
    window = std::make_unique<TFrmTamsel>(SirfEdition, ports, record);
    window->show();
  }
  // findChild searches the whole window tree; a missing name records a failure naming it and
  // yields nullptr.
  QWidget* Widget(const char* name) {
    auto* w = window->findChild<QWidget*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // A widget that is not found is skipped, since Widget has already reported it; SCOPED_TRACE tags
  // every mismatch with the widget's name.
  void ExpectPlaces(std::initializer_list<Place> places) {
    for (const Place& p : places) {
      QWidget* w = Widget(p.name);
      if (!w) continue;
      SCOPED_TRACE(p.name);
      EXPECT_EQ(w->x(), p.left);
      EXPECT_EQ(w->y(), p.top);
      if (p.width != Auto) {
        EXPECT_EQ(w->width(), p.width);
      }
      if (p.height != Auto) {
        EXPECT_EQ(w->height(), p.height);
      }
    }
  }
  // Used to place a value label right after its auto-sized caption.
  int Width(const char* name) { return Widget(name)->width(); }
};

TEST_F(LayoutFixture, WindowAndSetPage) {
  // frameGeometry includes the window frame, so 360 by 375 is the outer size, not the client area.
  EXPECT_EQ(window->frameGeometry().size(), QSize(360, 375));
  auto* pages = window->findChild<QTabWidget*>("PageControl1");
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages->geometry(), QRect(5, 0, 340, 340));

  // Set-page controls are expected at offsets from the page's origin in PageControl1 coordinates,
  // e.g. labComPort at (l + 5, t - 5), while entries with plain numbers are compared with their
  // own parent's origin.
  const QPoint set = window->TabStGpsSet->mapTo(pages, QPoint(0, 0));
  const int l = set.x(), t = set.y();
  ExpectPlaces({
      {"labComPort", l + 5, t - 5, 55, 16},     {"cboComPort", l + 75, t - 5, 95, 20},
      {"labBandRate", l + 5, t + 25, 63, 16},   {"cboBaudRate", l + 75, t + 25, 95, 20},
      {"btnABaudRate", 8, t + 50, 89, 22},      {"btnSetBaudRate", 8, t + 50, 168, 22},
      {"btnScanPrt", 8, t + 75, 168, 22},       {"btnColdStart", 8, t + 100, 168, 22},
      {"btnOpenPort", 8, t + 125, 168, 22},     {"gbMsgCmd", 190, t - 10, 130, 113},
      {"btnSaveLog", 190, 130, 130, 22},        {"btnSet", 10, 85, 100, 22},
      {"chkGGA", 10, 15, 50, 17},               {"chkGSA", 10, 40, 50, 17},
      {"chkGSV", 10, 65, 50, 17},               {"chkRMC", 70, 40, 50, 17},
      {"chkGLL", 70, 15, 50, 17},               {"chkVTG", 70, 65, 50, 17},
      {"chkLocalTime", 190, 155, 100, 15},      {"lstShowNematxt", 8, 180, 310, 125},
  });
  // Only GGA, GSA, GSV and RMC start checked; GLL, VTG and local time start off.
  for (const char* name : {"chkGGA", "chkGSA", "chkGSV", "chkRMC"})
    EXPECT_TRUE(window->findChild<QCheckBox*>(name)->isChecked()) << name;
  for (const char* name : {"chkGLL", "chkVTG", "chkLocalTime"})
    EXPECT_FALSE(window->findChild<QCheckBox*>(name)->isChecked()) << name;

  // The rates must come in this order with 4800 chosen at start.
  auto* baud = window->findChild<QComboBox*>("cboBaudRate");
  QStringList rates;
  for (int i = 0; i < baud->count(); ++i) rates << baud->itemText(i);
  EXPECT_EQ(rates, (QStringList{"4800", "9600", "19200", "38400", "57600", "115200"}));
  EXPECT_EQ(baud->currentText(), "4800");
  auto* com = window->findChild<QComboBox*>("cboComPort");
  // The port list runs COM1 to COM20 with COM1 chosen.
  EXPECT_EQ(com->count(), 20);
  EXPECT_EQ(com->currentText(), "COM1");
  EXPECT_EQ(com->itemText(19), "COM20");
  // Set Baud Rate starts disabled.
  EXPECT_FALSE(Widget("btnSetBaudRate")->isEnabled());
}

// Each value label starts where its caption ends; labTimeTxt alone has a further 5-pixel gap.
TEST_F(LayoutFixture, ViewPageCaptionsValuesAndImages) {
  ExpectPlaces({
      {"ImgCirSat", 0, 0, 180, 180},
      {"ImageSNR", 0, 180, 320, 100},
      {"labDate", 180, 10, Auto, Auto},
      {"labDateTxt", 180 + Width("labDate"), 12, 80, 25},
      {"labTime", 180, 40, Auto, Auto},
      {"labTimeTxt", 180 + Width("labTime") + 5, 42, 80, 25},
      {"LabStatus", 180, 70, Auto, Auto},
      {"labStatusTxt", 180 + Width("LabStatus"), 72, 80, 25},
      {"labSpeed", 180, 100, Auto, Auto},
      {"labSpeedTxt", 180 + Width("labSpeed"), 102, 80, 25},
      {"labspeedkmhr", 270, 102, 40, 13},
      {"labLon", 180, 130, Auto, Auto},
      {"labLonTxt", 180 + Width("labLon"), 132, 80, 25},
      {"labLan", 180, 160, Auto, Auto},
      {"labLatTxt", 180 + Width("labLan"), 162, 80, 25},
  });
  // The captions size themselves to their text in their 15-pixel font.
  for (const char* name : {"labDate", "labTime", "LabStatus", "labSpeed", "labLon", "labLan"}) {
    // Trimmed so that only visible characters set the minimum caption width.
    auto* label = window->findChild<QLabel*>(name);
    EXPECT_EQ(label->font().pixelSize(), 15) << name;
    // A size equal to sizeHint shows the caption sized itself to its text.
    EXPECT_EQ(label->size(), label->sizeHint()) << name;
    EXPECT_GE(label->width(), QFontMetrics(label->font()).horizontalAdvance(label->text().trimmed()))
        << name;
  }
  // Each image control's picture matches its 180 by 180 and 320 by 100 size.
  EXPECT_EQ(window->ImgCirSat->Picture().size(), QSize(180, 180));
  EXPECT_EQ(window->ImageSNR->Picture().size(), QSize(320, 100));
}

TEST_F(LayoutFixture, AboutPage) {
  ExpectPlaces({
      {"ImgLoadIcon", 20, 30, 70, 50},   {"labGpsVer", 100, 30, Auto, 50},
      {"labFirewarmVer", 100, 60, Auto, 50}, {"LineBev", 10, 90, 320, 2},
      {"labWebsite", 50, 120, Auto, 50}, {"labMail", 50, 160, Auto, 50},
      {"labInc", 100, 100, Auto, 50},    {"labAddress", 100, 130, 220, 30},
      {"labTel", 100, 220, 120, 20},     {"labFax", 100, 240, 120, 50},
      {"labShowDate", 230, 280, Auto, Auto}, {"Edit1", 8, 248, 313, 21},
  });
  // Expected point size and visibility for each About-page text; isVisibleTo is judged against
  // TabAbout, so the result does not depend on which tab is current.
  struct Text {
    const char* name;
    int points;
    bool visible;
  } texts[] = {
      {"labGpsVer", 15, true},  {"labFirewarmVer", 10, true}, {"labWebsite", 10, true},
      {"labMail", 10, true},    {"labInc", 10, false},        {"labAddress", 10, false},
      {"labTel", 10, false},    {"labFax", 10, false},
  };
  for (const auto& t : texts) {
    auto* label = window->findChild<QLabel*>(t.name);
    EXPECT_EQ(label->font().pointSize(), t.points) << t.name;
    EXPECT_EQ(label->isVisibleTo(window->TabAbout), t.visible) << t.name;
  }
  EXPECT_EQ(window->labShowDate->text(), "Build:   2006/07/07");
  // Auto-size labels follow later texts: the edition title, a firmware text.
  window->PageControl1->setCurrentWidget(window->TabAbout);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(window->labGpsVer->text(), "Seabrant Fixora " FIXORA_PROJECT_VERSION);
  EXPECT_EQ(window->labGpsVer->width(), window->labGpsVer->sizeHint().width());
  // The longer firmware text must widen the label while its height stays fixed at 50.
  const int before = window->labFirewarmVer->width();
  window->labFirewarmVer->setText("Firmware Version : GSW3.2.4_3.1.00.12-SDK003P1.00a");
  QCoreApplication::sendPostedEvents();
  EXPECT_GT(window->labFirewarmVer->width(), before);
  EXPECT_EQ(window->labFirewarmVer->height(), 50);
  EXPECT_TRUE(window->labWebsite->text().startsWith("Web Site : "));
  EXPECT_TRUE(window->labMail->text().startsWith("Email: "));
  EXPECT_TRUE(window->labTel->text().startsWith("Tel: "));
  EXPECT_TRUE(window->labFax->text().startsWith("Fax: "));
  // The address spans exactly two lines.
  EXPECT_EQ(window->labAddress->text().count('\n'), 1);
  // The maker's picture, decoded from the JPEG built into the program.
  const QImage& picture = window->ImgLoadIcon->Picture();
  // The decoded picture is 140 by 100, larger than the 70 by 50 control that holds it.
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.size(), QSize(140, 100));
}

TEST_F(LayoutFixture, FontsFallBackToInstalledFaces) {
  // The window font is either found exactly or falls back to DejaVu Sans, at 11 pixels.
  EXPECT_TRUE(QFontInfo(window->font()).exactMatch() ||
              QFontInfo(window->font()).family() == "DejaVu Sans")
      << QFontInfo(window->font()).family().toStdString();
  EXPECT_EQ(window->font().pixelSize(), 11);
  const QFont serif = window->chkLocalTime->font();
  // The local-time serif font may resolve to any of these three families, and its size must stay
  // between 12 and 16 pixels.
  EXPECT_TRUE(QStringList({"MS Serif", "Liberation Serif", "DejaVu Serif"}).contains(QFontInfo(serif).family()))
      << QFontInfo(serif).family().toStdString();
  EXPECT_LE(serif.pixelSize(), 16);
  EXPECT_GE(serif.pixelSize(), 12) << "still a readable caption";
}

// The window keeps its size, stands at the centre of its screen, and shows
// its own icon in both sizes.
TEST_F(LayoutFixture, FixedSizeCentredWithItsOwnIcon) {
  // Minimum and maximum both equal the size, so the attempt to grow by 100 by 80 is refused.
  const QSize size = window->size();
  EXPECT_EQ(window->minimumSize(), size);
  EXPECT_EQ(window->maximumSize(), size);
  window->resize(size + QSize(100, 80));
  EXPECT_EQ(window->size(), size);

  ASSERT_NE(window->screen(), nullptr);
  // A Manhattan distance of at most 1 allows for rounding when a size is odd.
  const QPoint centre = window->screen()->availableGeometry().center();
  EXPECT_LE((window->frameGeometry().center() - centre).manhattanLength(), 1)
      << window->frameGeometry().center().x() << "," << window->frameGeometry().center().y();

  const QIcon icon = window->windowIcon();
  // The icon must offer both 16 and 32 pixels, each identical to the matching resource image.
  for (const int side : {16, 32}) {
    SCOPED_TRACE(side);
    EXPECT_TRUE(icon.availableSizes().contains(QSize(side, side)));
    const QImage own(QStringLiteral(":/ui/icons/fixora-%1.png").arg(side));
    ASSERT_EQ(own.size(), QSize(side, side));
    // Both sides are converted to one format so that the comparison is of pixels.
    const auto premultiplied = QImage::Format_ARGB32_Premultiplied;  // as pixmaps hold it
    EXPECT_EQ(icon.pixmap(side, side).toImage().convertToFormat(premultiplied),
              own.convertToFormat(premultiplied));
  }
}

// The whole "Local  Time" caption fits in the box beside the indicator.
TEST_F(LayoutFixture, LocalTimeCaptionFitsItsBox) {
  QCheckBox* box = window->chkLocalTime;
  // The caption holds two spaces between its words.
  ASSERT_EQ(box->text(), "Local  Time");
  // The option is built the way the check box paints itself, so the style returns the same
  // contents rectangle beside the indicator.
  QStyleOptionButton option;
  option.initFrom(box);
  option.text = box->text();
  const QRect room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
  const int textWidth = QFontMetrics(box->font()).horizontalAdvance(box->text());
  EXPECT_LE(textWidth, room.width()) << "font " << QFontInfo(box->font()).family().toStdString()
                                     << " " << box->font().pixelSize() << " px";
  // The text room must also end inside the widget's own width.
  EXPECT_LE(room.right(), box->width() - 1);
}

}  // namespace
