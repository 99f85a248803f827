// The sentence log: Save Log / Stop Log, the append of completed lines.
#include <QFile>
#include <QFileDialog>
#include <QPushButton>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "ui/MainGps.h"
#include "ui/Toolkit.h"

namespace {

// The chosen name with ".txt" added, unless it already ends so.
QString LogFileNameFor(const QString& chosen) {
  const QLatin1String suffix(".txt");
  return chosen.endsWith(suffix) ? chosen : chosen + suffix;
}

// The file was deleted under us: what we write would go nowhere.
bool LogFileRemoved(std::FILE* file) {
  struct stat st {};
  return fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 0;
}

// One record: the line as received, then CR LF.
bool WriteRecord(std::FILE* file, const char* line, std::size_t length) {
  return std::fwrite(line, 1, length, file) == length && std::fwrite("\r\n", 1, 2, file) == 2;
}

}  // namespace

void TFrmTamsel::btnSaveLogClick() {
  const QString caption = btnSaveLog->text();
  if (caption == QLatin1String("Stop Log")) {
    CloseLog();
    return;
  }
  if (caption != QLatin1String("Save Log")) return;
  // Records are appended to the chosen file: nothing is replaced.
  SaveDlg->setOption(QFileDialog::DontConfirmOverwrite);
  if (SaveDlg->exec() != QDialog::Accepted || SaveDlg->selectedFiles().isEmpty()) return;
  logFileName_ = LogFileNameFor(SaveDlg->selectedFiles().first());
  LogFile = std::fopen(QFile::encodeName(logFileName_).constData(), "a");
  if (!LogFile) {
    StopLogAfterFailure("open", errno);
    return;
  }
  logWriteError_ = 0;
  btnSaveLog->setText(QStringLiteral("Stop Log"));
  LogActive = 1;
}

void TFrmTamsel::FormClose() {
  if (LogFile) CloseLog();
}

void TFrmTamsel::AppendLogRecord(const char* line, std::size_t length) {
  if (LogActive != 1 || !LogFile) return;
  if (WriteRecord(LogFile, line, length)) return;
  // Reported once the tick's lines are done (FlushLog).
  logWriteError_ = errno;
  LogActive = 0;
}

void TFrmTamsel::FlushLog() {
  if (!LogFile) return;
  if (logWriteError_ == 0 && std::fflush(LogFile) != 0) logWriteError_ = errno;
  if (logWriteError_ == 0 && LogFileRemoved(LogFile)) logWriteError_ = ENOENT;
  if (logWriteError_ != 0) StopLogAfterFailure("write", logWriteError_);
}

void TFrmTamsel::CloseLog() {
  const int failed = std::fclose(LogFile) != 0 ? errno : 0;
  LogFile = nullptr;
  LogActive = 0;
  btnSaveLog->setText(QStringLiteral("Save Log"));
  if (failed != 0) StopLogAfterFailure("write", failed);
}

void TFrmTamsel::StopLogAfterFailure(const char* what, int error) {
  if (LogFile) std::fclose(LogFile);
  LogFile = nullptr;
  LogActive = 0;
  logWriteError_ = 0;
  btnSaveLog->setText(QStringLiteral("Save Log"));
  toolkit::ShowErrorMessage(this, QStringLiteral("Cannot %1 the log file \"%2\": %3")
                                      .arg(QLatin1String(what), logFileName_,
                                           QString::fromLocal8Bit(std::strerror(error))));
}
