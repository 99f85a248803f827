// Program entry: creates the main window and runs the message loop.
#include <exception>

#include "ui/Application.h"
#include "ui/MainGps.h"

int main(int argc, char* argv[]) {
  try {
    TApplication app(argc, argv);
    TFrmTamsel FrmTamsel;
    FrmTamsel.show();
    app.exec();
  } catch (const std::exception& e) {
    TApplication::ShowException(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    TApplication::ShowException(QString());
  }
  return 0;
}
