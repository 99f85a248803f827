#include "ui/Application.h"

#include <csignal>
#include <exception>
#include <optional>

#include "ui/Toolkit.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Fixora"));
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowException(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    ShowException(QString());
  }
  return false;
}

void TApplication::ShowException(const QString& message) {
  toolkit::ShowErrorMessage(nullptr, message);
}

int RunApplication(int& argc, char** argv, const MainWindowFactory& createWindow) {
  // A reader gone from a pipe, or a file size limit, fail the write with
  // EPIPE or EFBIG rather than end the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  std::optional<TApplication> app;
  try {
    app.emplace(argc, argv);
    const std::unique_ptr<QWidget> window = createWindow();
    window->show();
    app->exec();
  } catch (const std::exception& e) {
    if (app) TApplication::ShowException(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    if (app) TApplication::ShowException(QString());
  }
  return 0;
}
