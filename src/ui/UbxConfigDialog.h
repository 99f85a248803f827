// The u-blox configuration dialog: settings typed as key = value lines (the
// form of fixora-check --configure's file), Apply, and each command's
// outcome as it comes. It drives a ubx::ConfigRun on the window's open port;
// the window reads the port when the dialog asks and hands it the UBX
// frames and intact lines it reads.
#pragma once
#include <QDialog>
#include <functional>
#include <memory>

#include "frame/Frames.h"
#include "ubx/UbxConfigRun.h"

class COM_PORT;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTimer;

class UbxConfigDialog : public QDialog {
  Q_OBJECT
 public:
  // switchRate: moves the window's port to this rate; false when it cannot.
  UbxConfigDialog(COM_PORT& ports, std::function<bool(int)> switchRate, QWidget* parent = nullptr);

  // The window's open port (-1 none).
  void SetPort(int index) { port_ = index; }
  bool Running() const { return run_ != nullptr; }
  // What the window read while a run is under way.
  void Frame(const frame::BinaryFrame& frame, double now);
  void Heard(double now);
  // After the window's read: writes what is due, follows a change of rate,
  // times out, shows the outcomes.
  void Service(double now);

  QPlainTextEdit* edtUbxSettings;
  QPushButton* btnUbxApply;
  QListWidget* lstUbxOutcomes;
  QLabel* labUbxState;
  QTimer* UbxRead;  // asks the window to read while a run is under way

 signals:
  void ReadNow();

 private slots:
  void ApplyClick();

 private:
  void Show();
  void End();

  COM_PORT& ports_;
  std::function<bool(int)> switchRate_;
  int port_ = -1;
  std::unique_ptr<ubx::ConfigRun> run_;
  std::size_t shown_ = 0;
};
