// A window with COM2 open on a pty, fed with a real receiver's capture
// through the poll tick, one port read's worth of bytes per tick.
#pragma once
#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <memory>
#include <string>

#include "TestKit.h"
#include "ui/MainGps.h"
#include "ui/Toolkit.h"

struct CaptureWindow {
  // The slave's line discipline holds 4095 bytes: one chunk per tick.
  static constexpr std::size_t ChunkBytes = 4000;

  testkit::PortMap map;
  testkit::PtyPair pty;
  COM_PORT ports;
  CSatellite record;
  std::unique_ptr<TFrmTamsel> window;

  CaptureWindow() {
    map.Link(2, pty.SlavePath());
    toolkit::SetErrorMessageHook([](const QString&) {});
    toolkit::SetWaitHook([](int) {});
    window = std::make_unique<TFrmTamsel>(SirfEdition, ports, record);
    window->show();
    window->cboComPort->setCurrentIndex(1);
    window->btnOpenPort->click();
    window->Timer1->stop();  // the test runs the ticks
  }
  ~CaptureWindow() {
    window.reset();
    toolkit::SetErrorMessageHook(nullptr);
    toolkit::SetWaitHook(nullptr);
  }
  CaptureWindow(const CaptureWindow&) = delete;
  CaptureWindow& operator=(const CaptureWindow&) = delete;

  bool IsOpen() { return ports.IsOpen(1); }

  void Feed(const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size(); at += ChunkBytes) {
      pty.Send(bytes.substr(at, ChunkBytes));
      window->Timer1Timer();
    }
  }
  void FeedCapture(const std::string& name) {
    Feed(testkit::ReadFile(std::string(FIXORA_CORPUS_DIR) + "/" + name));
  }

  // The page as it shows when its tab is chosen (without the tab bar).
  QImage Grab(QWidget* page) {
    window->PageControl1->setCurrentWidget(page);
    QCoreApplication::sendPostedEvents();
    return page->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
};
