// Our small layer over Qt for the things the handlers need from the
// platform: the error message box, the blocking pause, the monotonic clock,
// and letting the window handle its pending messages. Tests replace the
// first three.
#pragma once
#include <QString>
#include <functional>

class QTimer;
class QWidget;

namespace toolkit {

// "Error Message" box with the error icon and one OK button.
void ShowErrorMessage(QWidget* owner, const QString& text);
using ErrorMessageHook = std::function<void(const QString& text)>;
// Replaces the box (pass nullptr to restore it).
void SetErrorMessageHook(ErrorMessageHook hook);

// Blocking pause: the window keeps painting, but no input and no timer of
// ours is handled until it is over; clicks made meanwhile come afterwards.
void Wait(int milliseconds);
using WaitHook = std::function<void(int milliseconds)>;
void SetWaitHook(WaitHook hook);
// The same pause, lasting until done() holds: for work that runs on another
// thread meanwhile. The wait hook does not replace it.
void WaitUntil(const std::function<bool()>& done);

// Host monotonic seconds (the steady clock): the clock of every time stamp
// the window takes.
double Now();
// Seconds since 1970 (the system's clock), for the times of a recording.
double UtcNow();
using ClockHook = std::function<double()>;
// Replaces the clock (pass nullptr to restore it).
void SetClockHook(ClockHook hook);

// Lets the window handle what is pending (paints, queued clicks, timers).
void ProcessPendingMessages();

// Marks a timer as one of ours, so that pauses hold it back.
void MarkAsOurTimer(QTimer* timer);

}  // namespace toolkit
