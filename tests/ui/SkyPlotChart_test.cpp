// Sky plot and signal chart: the primitives drawn on the two images, and
// pixels of the rendered pictures.
#include <gtest/gtest.h>

#include <QLabel>

#include "ui/Canvas.h"
#include "ui/ImageControl.h"
#include "ui/MainGps.h"

// Checks what the window draws on its sky plot and signal-chart images: which canvas operations
// each pass records, and the pixels of the pictures they render. The fixture builds a TFrmTamsel
// over a CSatellite record and attaches a Recorder to each image control. Tests write satellite
// slots and used PRNs into the record with Fill. Tick then marks all four sentence kinds seen,
// clears the recorded ops and runs one Timer1Timer pass. Tests compare the recorded ops (kind,
// corners, text, pen, brush, font) and pixels against tables of expected values, and PrintTo lets
// gtest print a failing QColor by its name.
inline void PrintTo(const QColor& c, std::ostream* os) { *os << c.name().toStdString(); }

namespace {

using canvas::BrushStyle;
using canvas::Op;

// Exact colours, compared with equality against recorded ops and picture pixels; the tests show
// Blue filling discs and bars of used PRNs and Red those with signal only.
const QColor Black(0, 0, 0);
const QColor White(255, 255, 255);
const QColor Blue(0, 0, 255);
const QColor Red(255, 0, 0);

struct Sat {
  int prn, elevation, azimuth, snr;
};

struct DrawingFixture : ::testing::Test {
  COM_PORT ports;
  CSatellite record;
  std::unique_ptr<TFrmTamsel> window;
  canvas::Recorder* sky = nullptr;
  canvas::Recorder* chart = nullptr;

  void SetUp() override {
    window = std::make_unique<TFrmTamsel>(SirfEdition, ports, record);
    window->show();
    // SkyBackground expects exactly the nine ops of one DrawSkyBackground call, so whatever was
    // drawn before attaching is not in the recording.
    sky = canvas::Recorder::Attach(*window->ImgCirSat);
    chart = canvas::Recorder::Attach(*window->ImageSNR);
  }
  // Slots and used entries are written from index 0 in list order; any later slot keeps its
  // earlier contents, which is why the last part of SkyDiscColoursLabelsAndOrder zeroes slots 2 to
  // 4 itself.
  void Fill(std::initializer_list<Sat> sats, std::initializer_list<int> used) {
    int slot = 0;
    for (const Sat& s : sats) {
      record.prn[slot] = static_cast<uint8_t>(s.prn);
      record.elevation[slot] = static_cast<uint16_t>(s.elevation);
      record.azimuth[slot] = static_cast<uint16_t>(s.azimuth);
      record.snr[slot] = static_cast<uint8_t>(s.snr);
      ++slot;
    }
    int i = 0;
    for (int prn : used) record.usedPrn[i++] = static_cast<uint8_t>(prn);
  }
  // One poll tick with all four sentence kinds seen, recording afresh.
  void Tick() {
    record.ggaSeen = record.gsaSeen = record.gsvSeen = record.rmcSeen = 1;
    // Clearing first leaves only this pass's ops, so tests can count them and index them from the
    // start.
    sky->ops.clear();
    chart->ops.clear();
    window->Timer1Timer();
  }
  // Keeps recording order, which the tests rely on when they index discs and labels.
  static std::vector<Op> OfKind(const std::vector<Op>& ops, Op::Kind kind) {
    std::vector<Op> out;
    for (const Op& op : ops) {
      if (op.kind == kind) out.push_back(op);
    }
    return out;
  }
  QColor SkyPixel(int x, int y) { return window->ImgCirSat->Picture().pixelColor(x, y); }
  QColor ChartPixel(int x, int y) { return window->ImageSNR->Picture().pixelColor(x, y); }
};

TEST_F(DrawingFixture, SkyBackground) {
  window->DrawSkyBackground();
  const QColor face = canvas::ButtonFace();
  struct Expected {
    Op::Kind kind;
    int x1, y1, x2, y2;
    const char* text;
    QColor pen;
    BrushStyle brush;
  } expected[] = {
      {Op::Rectangle, 0, 0, 180, 180, "", face, BrushStyle::Solid},
      {Op::Line, 20, 90, 160, 90, "", Black, BrushStyle::Solid},
      {Op::Line, 90, 20, 90, 160, "", Black, BrushStyle::Solid},
      {Op::Text, 5, 85, 5, 85, "W", Black, BrushStyle::Solid},
      {Op::Text, 160, 85, 160, 85, "E", Black, BrushStyle::Solid},
      {Op::Text, 85, 5, 85, 5, "N", Black, BrushStyle::Solid},
      {Op::Text, 85, 160, 85, 160, "S", Black, BrushStyle::Solid},
      {Op::Ellipse, 20, 20, 160, 160, "", Black, BrushStyle::Clear},
      {Op::Ellipse, 55, 55, 125, 125, "", Black, BrushStyle::Clear},
  };
  ASSERT_EQ(sky->ops.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const Op& op = sky->ops[i];
    const auto& e = expected[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(op.kind, e.kind);
    // Comparing as arrays reports all four corners in one failure message.
    EXPECT_EQ((std::array{op.x1, op.y1, op.x2, op.y2}), (std::array{e.x1, e.y1, e.x2, e.y2}));
    EXPECT_EQ(op.text, e.text);
    EXPECT_EQ(op.pen, e.pen);
    EXPECT_EQ(op.brushStyle, e.brush);
    // Compass letters are drawn in black on a face-coloured background, matching the rectangle
    // behind them.
    if (op.kind == Op::Text) {
      EXPECT_EQ(op.font, Black);
      EXPECT_EQ(op.brush, face);
    }
  }
  EXPECT_EQ(SkyPixel(0, 0), face);
  EXPECT_EQ(SkyPixel(90, 90), Black);    // axes cross
  EXPECT_EQ(SkyPixel(20, 90), Black);    // axis start
  EXPECT_EQ(SkyPixel(100, 100), face);   // inside the rings, nothing drawn
  EXPECT_EQ(SkyPixel(90, 19), face);     // above the horizon ring
  EXPECT_EQ(SkyPixel(175, 175), face);
}

TEST_F(DrawingFixture, SkyPointsOfTheWorkedPositions) {
  struct Case {
    int azimuth, elevation, x, y;
  } cases[] = {
      {90, 0, 160, 90},  {0, 0, 90, 21},   {180, 0, 90, 159},   {270, 0, 21, 90},
      {45, 45, 114, 66}, {135, 30, 123, 122}, {77, 90, 90, 90}, {300, 90, 90, 90},
      {90, 135, 55, 90},  // beyond the zenith: mirrored through the centre
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.azimuth << "/" << c.elevation);
    Fill({{5, c.elevation, c.azimuth, 40}}, {});
    Tick();
    const auto discs = OfKind(sky->ops, Op::Ellipse);
    // The first two ellipses are the horizon and inner rings from the background, so index 2 is
    // the satellite's disc.
    ASSERT_EQ(discs.size(), 3u);  // two rings, one disc
    const Op& d = discs[2];
    EXPECT_EQ((std::array{d.x1, d.y1, d.x2, d.y2}),
              (std::array{c.x - 10, c.y - 10, c.x + 10, c.y + 10}));
    // Seven pixels below the centre lies inside the radius-10 disc, which is red: SNR 40 with no
    // used PRNs.
    EXPECT_EQ(SkyPixel(c.x, c.y + 7), Red);
  }
}

// Discs come first for the used PRNs in usedPrn order, skipping 99 and drawing 7 twice, then for
// the unused slots in slot order. PRN 120 with SNR 20 is red, and PRN 20 with SNR 0 has the face
// colour.
TEST_F(DrawingFixture, SkyDiscColoursLabelsAndOrder) {
  Fill({{12, 45, 45, 40},     // used
        {7, 30, 135, 0},      // used, no signal: still blue
        {30, 0, 90, 35},      // signal, not used
        {20, 0, 270, 0},      // no signal, not used
        {120, 90, 0, 20}},    // no label above 99
       {7, 12, 99, 7});       // 99 is in no slot; 7 twice
  Tick();
  const QColor face = canvas::ButtonFace();
  struct Disc {
    int x, y;
    QColor fill;
  } discs[] = {{123, 122, Blue}, {114, 66, Blue}, {123, 122, Blue},
               {160, 90, Red},   {21, 90, face},  {90, 90, Red}};
  const auto ellipses = OfKind(sky->ops, Op::Ellipse);
  ASSERT_EQ(ellipses.size(), 2 + std::size(discs));
  for (std::size_t i = 0; i < std::size(discs); ++i) {
    const Op& e = ellipses[2 + i];
    SCOPED_TRACE(i);
    EXPECT_EQ(e.x1, discs[i].x - 10);
    EXPECT_EQ(e.y1, discs[i].y - 10);
    EXPECT_EQ(e.brush, discs[i].fill);
    EXPECT_EQ(e.brushStyle, BrushStyle::Solid);
    EXPECT_EQ(e.pen, Black);
  }
  struct Label {
    const char* text;
    int x, y;
    QColor font;
  } labels[] = {{"7", 119, 115, White},  {"12", 107, 59, White}, {"7", 119, 115, White},
                {"30", 153, 83, White},  {"20", 14, 83, Black}};
  auto texts = OfKind(sky->ops, Op::Text);
  texts.erase(texts.begin(), texts.begin() + 4);  // the compass letters
  ASSERT_EQ(texts.size(), std::size(labels));
  for (std::size_t i = 0; i < std::size(labels); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(texts[i].text, labels[i].text);
    EXPECT_EQ(texts[i].x1, labels[i].x);
    EXPECT_EQ(texts[i].y1, labels[i].y);
    EXPECT_EQ(texts[i].font, labels[i].font);
    EXPECT_EQ(texts[i].brushStyle, BrushStyle::Clear);
  }
  EXPECT_EQ(SkyPixel(114, 73), Blue);
  EXPECT_EQ(SkyPixel(160, 97), Red);
  EXPECT_EQ(SkyPixel(21, 97), face);
  EXPECT_EQ(SkyPixel(90, 90), Red);  // PRN 120 has no label; its disc covers the axes

  // No used PRN in any slot: the discs go by signal alone.
  Fill({{12, 45, 45, 40}, {7, 30, 135, 0}}, {0, 0, 0, 0});
  // Fill wrote only slots 0 and 1, so slots 2 to 4 still hold PRNs from the first call.
  record.prn[2] = record.prn[3] = record.prn[4] = 0;
  Tick();
  // With nothing used, PRN 12 turns red, and PRN 7 (SNR 0) now shows face where it was blue.
  EXPECT_EQ(SkyPixel(114, 73), Red);
  EXPECT_EQ(SkyPixel(123, 129), face);
}

TEST_F(DrawingFixture, NothingButTheBackgroundUntilAllFourKindsSeen) {
  Fill({{12, 45, 45, 40}}, {12});
  // rmcSeen is left unset, so this pass draws only the background, leaves the chart untouched and
  // keeps ImageSNR at y 180. A full Tick moves it to 200.
  record.ggaSeen = record.gsaSeen = record.gsvSeen = 1;
  window->Timer1Timer();
  EXPECT_EQ(OfKind(sky->ops, Op::Ellipse).size(), 2u);
  EXPECT_TRUE(chart->ops.empty());
  EXPECT_EQ(window->ImageSNR->y(), 180);
  Tick();
  EXPECT_EQ(window->ImageSNR->y(), 200);
}

// Column j is centred at x = 12 + 25j, with its PRN number at (15 + 25j, 83) and its SNR text at
// (13 + 25j, 65). A higher SNR starts the bar higher: 45 reaches row 36 and 70 reaches row 11,
// while 99 stops at row 10. Every bar ends at row 78.
TEST_F(DrawingFixture, SignalBars) {
  Fill({{3, 0, 0, 45},      // used, blue
        {47, 0, 0, 70},     // red, numbered
        {32, 0, 0, 99},     // red, no number
        {0, 0, 0, 0},       // empty slot
        {120, 0, 0, 0},     // used, no signal: no visible bar
        {9, 0, 0, 12}},     // red
       {3, 120, 0, 200});   // 200 is in no slot
  Tick();
  const QColor face = canvas::ButtonFace();
  struct Column {
    int top;  // first coloured row; 80 when no bar shows
    QColor colour;
    const char* number;
    const char* snr;
  } columns[] = {
      {36, Blue, "3", "45"}, {11, Red, "47", "70"}, {10, Red, nullptr, "99"},
      {80, face, nullptr, nullptr}, {80, face, nullptr, nullptr}, {69, Red, "9", "12"},
  };
  const auto texts = OfKind(chart->ops, Op::Text);
  for (int j = 0; j < static_cast<int>(std::size(columns)); ++j) {
    const Column& c = columns[j];
    SCOPED_TRACE(j);
    const int x = 12 + 25 * j;
    EXPECT_EQ(ChartPixel(x, 9), face);
    if (c.top < 80) {
      EXPECT_EQ(ChartPixel(x, c.top - 1), face);
      EXPECT_EQ(ChartPixel(x, c.top), c.colour);
      EXPECT_EQ(ChartPixel(x, 78), c.colour);
    } else {
      EXPECT_EQ(ChartPixel(x, 50), face);
      EXPECT_EQ(ChartPixel(x, 78), face);
    }
    EXPECT_EQ(ChartPixel(x, 79), face);  // bar outline in the background colour
    auto at = [&](int tx, int ty) {
      for (const Op& t : texts) {
        if (t.x1 == tx && t.y1 == ty) return t.text.toStdString();
      }
      return std::string();
    };
    EXPECT_EQ(at(15 + 25 * j, 83), c.number ? c.number : "");
    EXPECT_EQ(at(13 + 25 * j, 65), c.snr ? c.snr : "");
  }
  for (const Op& t : texts) {
    // SNR values, printed over the bars at y 65, are white, and PRN numbers are black.
    EXPECT_EQ(t.font, t.y1 == 65 ? White : Black) << t.text.toStdString();
  }
  // Column 6 (x 162) follows the six filled slots and stays blank at mid-height.
  EXPECT_EQ(ChartPixel(12 + 25 * 6, 50), face);  // slots beyond the record stay empty
}

TEST_F(DrawingFixture, SignalBarsAllRedWithoutUsedSatellites) {
  // The used PRN 8 matches no slot, so every bar is drawn red.
  Fill({{3, 0, 0, 45}, {5, 0, 0, 30}}, {8});
  Tick();
  EXPECT_EQ(ChartPixel(12, 40), Red);
  EXPECT_EQ(ChartPixel(37, 60), Red);

  // Twelve numbered PRNs fill the number row from x = 15 to x = 290.
  for (int j = 0; j < CSatellite::Slots; ++j) record.prn[j] = static_cast<uint8_t>(j + 1);
  Tick();
  std::vector<int> xs;
  for (const Op& t : OfKind(chart->ops, Op::Text)) {
    if (t.y1 == 83) xs.push_back(t.x1);
  }
  ASSERT_EQ(xs.size(), 12u);
  EXPECT_EQ(xs.front(), 15);
  EXPECT_EQ(xs.back(), 290);
}

}  // namespace
