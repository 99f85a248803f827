// End-to-end fixture: a fixora-sim process on a real pty, linked as COM1 in
// the test's own port-map directory, and the real window on the offscreen
// platform. The window's pauses run in real time against the receiver.
#pragma once
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestKit.h"
#include "WindowTestKit.h"
#include "ui/MainGps.h"
#include "ui/Toolkit.h"

namespace e2e {

// fixora-sim started with its port linked in portsDir; stopped (SIGTERM)
// when this goes. stderrPath: where the simulator's messages go; empty
// leaves them on ours.
class SimProcess : public testkit::SimProcess {
 public:
  SimProcess(const std::string& portsDir, std::vector<std::string> args,
             const std::string& stderrPath = {})
      : testkit::SimProcess(FIXORA_SIM_PATH, portsDir, std::move(args), stderrPath) {}
};

class SimWindow : public ::testing::Test {
 protected:
  testkit::PortMap map;
  COM_PORT ports;
  CSatellite record;
  QStringList messages;
  QStringList listed;  // every line added to the list since Watch()
  std::unique_ptr<SimProcess> sim;
  std::unique_ptr<TFrmTamsel> window;
  std::string simStderr;  // set before Start to keep the simulator's messages in a file

  // The receiver as COM1 with the given options, and a window of the edition.
  void Start(EditionFlags edition, std::vector<std::string> simArgs) {
    sim = std::make_unique<SimProcess>(map.Dir(), std::move(simArgs), simStderr);
    ASSERT_TRUE(sim->Started()) << "fixora-sim printed: " << sim->Banner();
    toolkit::SetErrorMessageHook([this](const QString& text) { messages << text; });
    window = std::make_unique<TFrmTamsel>(edition, ports, record);
    window->show();
    QObject::connect(window->lstShowNematxt->model(), &QAbstractItemModel::rowsInserted,
                     window.get(), [this](const QModelIndex&, int first, int last) {
                       for (int i = first; i <= last; ++i)
                         listed << window->lstShowNematxt->item(i)->text();
                     });
  }

  void TearDown() override {
    if (window) {
      window->Timer1->stop();
      window->close();
      window.reset();
    }
    for (int i = 0; i < 20; ++i) ports.Close(i);
    sim.reset();
    toolkit::SetErrorMessageHook(nullptr);
  }

  // Lets the window run (its timer ticks) until pred holds or ms pass.
  bool RunUntil(const std::function<bool()>& pred, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
      if (clock.elapsed() > ms) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(10);
    }
    return true;
  }
  void RunFor(int ms) {
    RunUntil([] { return false; }, ms);
  }

  QStringList ListLines() const { return ::ListLines(*window); }
  static int CountStarting(const QStringList& lines, const char* head) {
    int n = 0;
    for (const auto& l : lines) n += l.startsWith(QLatin1String(head)) ? 1 : 0;
    return n;
  }

  void SelectBaud(const char* rate) { window->cboBaudRate->setCurrentText(QLatin1String(rate)); }
  // Open Port on COM1 at the chosen rate.
  void OpenCom1() {
    window->cboComPort->setCurrentIndex(0);
    window->btnOpenPort->click();
    ASSERT_EQ(window->btnOpenPort->text(), "Close Port") << messages.join(", ").toStdString();
  }
  // Runs until the next tick has listed at least one line, then clears the
  // record of listed lines.
  bool NextTickListed(int ms = 3000) {
    listed.clear();
    return RunUntil([this] { return !listed.isEmpty(); }, ms);
  }
};

}  // namespace e2e
