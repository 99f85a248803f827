// The Sky window: a second, resizable window over the same session as the
// main window's pages, with the sky plot and satellite table, the signal
// chart per band, the deviation plot of the fix statistics and the
// console. It only reads the session; closing it hides it and changes
// nothing else. Its size is remembered between runs.
#pragma once
#include <QWidget>

class ConsolePanel;
class DeviationPlot;
class QComboBox;
class QTabWidget;
class SatelliteTable;
class SignalChart;
class SkyPlot;
namespace console {
class Console;
}
namespace session {
class ReceiverSession;
}

class SkyWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int DefaultWidth = 900;
  static constexpr int DefaultHeight = 700;

  SkyWindow(const session::ReceiverSession& session, console::Console& console, QWidget* parent = nullptr);

  // Reads the session again (the main window's tick).
  void Refresh();

  QTabWidget* tabs;
  SkyPlot* sky;
  SatelliteTable* satellites;
  SignalChart* chart;
  DeviationPlot* deviation;
  QComboBox* cboDeviationFixes;  // how many of the last fixes are plotted
  ConsolePanel* consolePanel;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void SaveSize() const;
  void RefreshDeviation();

  const session::ReceiverSession& session_;
};
