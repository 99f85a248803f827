// The Sky window's console: the lines and binary frames the receiver sends,
// with pause (what is shown stands still while everything goes on being
// received, counted and logged), resume, clear, a filter by source (talker
// or protocol) and type, a search, and the hex view of the selected entry.
#pragma once
#include <QWidget>
#include <cstdint>

#include "log/Console.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

class ConsolePanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int ShownCapacity = static_cast<int>(console::Console::Capacity);

  ConsolePanel(console::Console& console, QWidget* parent = nullptr);

  // Shows what came since the last refresh (nothing new while paused).
  void Refresh();

  QPushButton* btnPause;  // "Pause" / "Resume"
  QPushButton* btnClear;
  QComboBox* cboSource;   // editable: "", GP, GN, ..., UBX
  QComboBox* cboType;     // editable: "", GGA, GSV, ..., NAV-PVT
  QLineEdit* edtSearch;
  QListWidget* lstConsole;
  QPlainTextEdit* txtHex;
  QLabel* labStatus;

 private:
  console::Filter CurrentFilter() const;
  void Rebuild();
  void Append(const std::vector<const console::Entry*>& entries);
  void ShowSelected();
  void ShowStatus();

  console::Console& console_;
  uint64_t lastShown_ = 0;  // number of the last entry looked at
};
