// The window for the offscreen window tests that read recordings and other
// sources typed in its Com Port box: on a clock the test sets, with its
// error messages gathered, its waits skipped and its ticks run by the test.
#pragma once
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <string>

#include "ui/MainGps.h"
#include "ui/TestPage.h"
#include "ui/Toolkit.h"

namespace testkit {

class PlaybackWindow {
 public:
  explicit PlaybackWindow(double startClock = 2000) : clock(startClock) {
    toolkit::SetErrorMessageHook([this](const QString& text) { messages << text; });
    toolkit::SetWaitHook([](int) {});
    toolkit::SetClockHook([this] { return clock; });
    window = std::make_unique<TFrmTamsel>(SirfEdition, ports, record);
    window->show();
    page = window->findChild<TestPage*>("TabTest");
  }
  ~PlaybackWindow() {
    window->close();
    window.reset();
    toolkit::SetErrorMessageHook(nullptr);
    toolkit::SetWaitHook(nullptr);
    toolkit::SetClockHook(nullptr);
  }
  PlaybackWindow(const PlaybackWindow&) = delete;
  PlaybackWindow& operator=(const PlaybackWindow&) = delete;

  template <typename T>
  T* Find(const char* name) const {
    T* w = window->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // Types text in the Com Port box (at baud, when given) and clicks Open Port.
  void Open(const std::string& text, const char* baud = nullptr) {
    if (baud != nullptr) Find<QComboBox>("cboBaudRate")->setCurrentText(QLatin1String(baud));
    Find<QComboBox>("cboComPort")->setEditText(QString::fromStdString(text));
    Find<QPushButton>("btnOpenPort")->click();
    window->Timer1->stop();  // the test runs the ticks
  }
  // Ticks with the clock moving step seconds each, until the Test page's
  // test is over; false when it is not after that many ticks.
  bool RunTest(double step, int ticks = 5000) {
    for (int i = 0; i < ticks && page->Running(); ++i) {
      clock += step;
      window->Timer1Timer();
    }
    return !page->Running();
  }
  std::string Progress() const { return Find<QLabel>("labTestProgress")->text().toStdString(); }

  double clock;
  COM_PORT ports;
  CSatellite record;
  QStringList messages;
  std::unique_ptr<TFrmTamsel> window;
  TestPage* page = nullptr;
};

}  // namespace testkit
