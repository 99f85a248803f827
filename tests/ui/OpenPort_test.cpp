// Open Port starts a new receiver session in the real window: what the
// previous receiver sent, and what waited in the kernel before the open,
// shows nowhere (View page, record, GNSS view, link health).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <memory>

#include "TestKit.h"
#include "WindowTestKit.h"
#include "ui/MainGps.h"
#include "ui/Toolkit.h"

namespace {

using testkit::Sentence;

std::string Epoch(const char* time) {
  return Sentence(std::string("GPGGA,") + time + ",4807.038,N,01131.000,E,1,05,1.0,545.4,M,46.9,M,,") +
         Sentence("GPGSA,A,3,05,12,29,31,02,,,,,,,,2.0,1.0,1.7") +
         Sentence("GPGSV,1,1,02,05,40,100,41,12,30,200,45") +
         Sentence(std::string("GPRMC,") + time + ",A,4807.038,N,01131.000,E,0.0,0.0,151226,,,A");
}

struct OpenPort : ::testing::Test {
  testkit::PortMap map;
  testkit::PtyPair first, second;
  COM_PORT ports;
  CSatellite record;
  std::unique_ptr<TFrmTamsel> window;

  void SetUp() override {
    map.Link(1, first.SlavePath());
    map.Link(2, second.SlavePath());
    toolkit::SetErrorMessageHook([](const QString&) {});
    window = std::make_unique<TFrmTamsel>(BuildEdition, ports, record);
    window->show();
  }
  void TearDown() override {
    window.reset();
    toolkit::SetErrorMessageHook(nullptr);
  }
  void Open(int com) {
    window->cboComPort->setCurrentIndex(com - 1);
    window->btnOpenPort->click();
    ASSERT_TRUE(ports.IsOpen(com - 1));
  }
  void Close() { window->btnOpenPort->click(); }
};

TEST_F(OpenPort, TheNextReceiverStartsFromNothing) {
  Open(1);
  first.Send(Epoch("120000.00") + Epoch("120001.00"));
  window->Timer1Timer();
  ASSERT_FALSE(window->labLatTxt->text().isEmpty());
  ASSERT_TRUE(window->Gnss().CurrentFix().valid);
  ASSERT_EQ(window->Record().ggaSeen, 1);
  Close();

  Open(2);
  second.Send("\x01\x02\x03 noise at the wrong rate \x7f");
  window->Timer1Timer();
  for (const QLabel* label : {window->labDateTxt, window->labTimeTxt, window->labStatusTxt,
                              window->labSpeedTxt, window->labLatTxt, window->labLonTxt})
    EXPECT_TRUE(label->text().isEmpty()) << label->objectName().toStdString() << ": "
                                         << label->text().toStdString();
  EXPECT_EQ(window->Record().ggaSeen, 0);
  EXPECT_EQ(window->Record().latDeg, 0);
  EXPECT_EQ(window->Record().selectedPort, 1);
  EXPECT_FALSE(window->Gnss().HasData());
  const measure::LinkHealthSnapshot h = window->Session().health().Snapshot();
  EXPECT_EQ(h.lines, 0u);
  EXPECT_EQ(h.epochs, 0u);
  EXPECT_GT(h.noiseBytes, 0u);
}

TEST_F(OpenPort, InputWaitingBeforeTheOpenIsDropped) {
  first.Send(Epoch("115950.00"));  // written while no one listened
  Open(1);
  first.Send(Epoch("120000.00"));
  window->Timer1Timer();
  const QStringList lines = ListLines(*window);
  ASSERT_FALSE(lines.isEmpty());
  for (const QString& line : lines) EXPECT_FALSE(line.contains("115950")) << line.toStdString();
  EXPECT_TRUE(lines.first().startsWith("$GPGGA,120000.00")) << lines.first().toStdString();
  EXPECT_EQ(window->Session().health().Snapshot().lines, 4u);
}

}  // namespace
