#include "ui/Toolkit.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

namespace toolkit {
namespace {

constexpr char kOurTimerProperty[] = "fixoraTimer";

ErrorMessageHook& MessageHook() {
  static ErrorMessageHook hook;
  return hook;
}

WaitHook& PauseHook() {
  static WaitHook hook;
  return hook;
}

// Swallows the timer events of our timers while a pause lasts.
class HoldOurTimers : public QObject {
 public:
  HoldOurTimers() { qApp->installEventFilter(this); }
  ~HoldOurTimers() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    return event->type() == QEvent::Timer && watched->property(kOurTimerProperty).toBool();
  }
};

}  // namespace

void ShowErrorMessage(QWidget* owner, const QString& text) {
  if (MessageHook()) {
    MessageHook()(text);
    return;
  }
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Error Message"), text, QMessageBox::Ok,
                  owner);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void SetErrorMessageHook(ErrorMessageHook hook) { MessageHook() = std::move(hook); }

void Wait(int milliseconds) {
  if (PauseHook()) {
    PauseHook()(milliseconds);
    return;
  }
  if (!qApp) {
    QThread::msleep(static_cast<unsigned long>(milliseconds));
    return;
  }
  HoldOurTimers hold;
  QDeadlineTimer deadline(milliseconds);
  while (!deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents,
                                    static_cast<int>(qMin<qint64>(deadline.remainingTime(), 20)));
    QThread::msleep(static_cast<unsigned long>(qMin<qint64>(deadline.remainingTime(), 10)));
  }
}

void SetWaitHook(WaitHook hook) { PauseHook() = std::move(hook); }

void ProcessPendingMessages() { QCoreApplication::processEvents(); }

void MarkAsOurTimer(QTimer* timer) { timer->setProperty(kOurTimerProperty, true); }

}  // namespace toolkit
