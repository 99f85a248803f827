#include "ui/Toolkit.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <chrono>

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

ClockHook& TheClockHook() {
  static ClockHook hook;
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

// The loop of every pause: paints, no input, none of our timers, until the
// deadline passes or done() holds.
void Pause(const QDeadlineTimer& deadline, const std::function<bool()>& done) {
  HoldOurTimers hold;
  constexpr qint64 kSliceMs = 10;
  while (!deadline.hasExpired() && !(done && done())) {
    const qint64 left = deadline.isForever() ? kSliceMs : deadline.remainingTime();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents,
                                    static_cast<int>(qMin<qint64>(left, 2 * kSliceMs)));
    QThread::msleep(static_cast<unsigned long>(qMin<qint64>(left, kSliceMs)));
  }
}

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
  Pause(QDeadlineTimer(milliseconds), nullptr);
}

void WaitUntil(const std::function<bool()>& done) {
  if (!qApp) {
    while (!done()) QThread::msleep(10);
    return;
  }
  Pause(QDeadlineTimer(QDeadlineTimer::Forever), done);
}

void SetWaitHook(WaitHook hook) { PauseHook() = std::move(hook); }

double Now() {
  if (TheClockHook()) return TheClockHook()();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double UtcNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void SetClockHook(ClockHook hook) { TheClockHook() = std::move(hook); }

void ProcessPendingMessages() { QCoreApplication::processEvents(); }

void MarkAsOurTimer(QTimer* timer) { timer->setProperty(kOurTimerProperty, true); }

}  // namespace toolkit
