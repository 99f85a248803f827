// The application object: shows what escapes an event handler in an error
// box and lets the message loop go on.
#pragma once
#include <QApplication>

class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
  // The application's own display of an exception's message.
  static void ShowException(const QString& message);
};
