// The sentence log's buttons: Save Log / Stop Log and the messages of a
// failed log. The file itself is logfile::SentenceLog's.
#include <QFile>
#include <QFileDialog>
#include <QPushButton>

#include "ui/MainGps.h"
#include "ui/Toolkit.h"

void TFrmTamsel::btnSaveLogClick() {
  if (LogFile.IsOpen()) {
    CloseLog();
    return;
  }
  // Records are appended to the chosen file: nothing is replaced.
  SaveDlg->setOption(QFileDialog::DontConfirmOverwrite);
  if (SaveDlg->exec() != QDialog::Accepted || SaveDlg->selectedFiles().isEmpty()) return;
  const std::string chosen = QFile::encodeName(SaveDlg->selectedFiles().first()).toStdString();
  ShowLogStatus(LogFile.Open(logfile::FileNameFor(chosen)));
}

void TFrmTamsel::FormClose() {
  if (LogFile.IsOpen()) CloseLog();
  Recording.Stop();
}

void TFrmTamsel::FlushLog() { ShowLogStatus(LogFile.EndTick()); }

void TFrmTamsel::CloseLog() { ShowLogStatus(LogFile.Close()); }

void TFrmTamsel::ShowLogStatus(const logfile::Status& status) {
  btnSaveLog->setText(LogFile.IsOpen() ? QStringLiteral("Stop Log") : QStringLiteral("Save Log"));
  if (!status.ok())
    toolkit::ShowErrorMessage(
        this, QString::fromLocal8Bit(logfile::Describe(status, LogFile.Path())));
}
