// Program entry: the main window under the application's message loop.
#include <memory>

#include "ui/Application.h"
#include "ui/MainGps.h"

int main(int argc, char* argv[]) {
  return RunApplication(argc, argv, [] { return std::make_unique<TFrmTamsel>(); });
}
