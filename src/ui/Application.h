// The application object and the program's run: shows what escapes an event
// handler, the window's creation or the message loop in the error box.
#pragma once
#include <QApplication>
#include <QWidget>
#include <functional>
#include <memory>

class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
  // The application's own display of an exception's message.
  static void ShowException(const QString& message);
};

using MainWindowFactory = std::function<std::unique_ptr<QWidget>()>;

// The program entry's work: ignores the signals that would end the process
// on a failed write (the write reports the error instead), creates the
// application object and the main window, shows it and runs the message
// loop. What escapes is shown while the application object still lives.
// Returns 0.
int RunApplication(int& argc, char** argv, const MainWindowFactory& createWindow);
