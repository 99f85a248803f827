// The sentence log: Save Log / Stop Log, the append of completed lines.
#include <QFile>
#include <QFileDialog>
#include <QPushButton>

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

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

// One record: the line as received, then CR LF.
bool WriteRecord(std::FILE* file, const char* line, std::size_t length) {
  return std::fwrite(line, 1, length, file) == length && std::fwrite("\r\n", 1, 2, file) == 2;
}

// An empty file, or one whose last record is complete.
bool EndsOnRecordBoundary(int fd, off_t size) {
  char tail[2];
  return size == 0 || (size >= 2 && pread(fd, tail, 2, size - 2) == 2 && tail[0] == '\r' &&
                       tail[1] == '\n');
}

struct OpenedLog {
  std::FILE* file = nullptr;
  off_t size = 0;       // where the records start
  int error = 0;        // errno when file is null
  bool notRegular = false;
};

// Opens the log for appending: an existing regular file or a new one,
// without waiting for a FIFO's reader and without writing into a device.
// A file that ends inside a record gets CR LF first, so that no record is
// glued to the old text.
OpenedLog OpenLog(const QString& name) {
  const QByteArray path = QFile::encodeName(name);
  OpenedLog log;
  struct stat st {};
  if (stat(path.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
    log.notRegular = true;
    return log;
  }
  const int fd =
      open(path.constData(), O_RDWR | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    log.error = errno;
    return log;
  }
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {  // replaced since the stat above
    close(fd);
    log.notRegular = true;
    return log;
  }
  log.size = st.st_size;
  if (!EndsOnRecordBoundary(fd, log.size)) {
    if (write(fd, "\r\n", 2) != 2) {
      log.error = errno != 0 ? errno : EIO;
      (void)ftruncate(fd, log.size);
      close(fd);
      return log;
    }
    log.size += 2;
  }
  log.file = fdopen(fd, "a");
  if (!log.file) {
    log.error = errno;
    close(fd);
  }
  return log;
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
  const OpenedLog log = OpenLog(logFileName_);
  if (log.notRegular) {
    StopLog(QStringLiteral("The log file \"%1\" is not a regular file").arg(logFileName_));
    return;
  }
  if (!log.file) {
    StopLogAfterFailure("open", log.error);
    return;
  }
  LogFile = log.file;
  logSafeSize_ = log.size;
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
  struct stat st {};
  if (logWriteError_ == 0 && fstat(fileno(LogFile), &st) == 0) {
    if (st.st_nlink == 0) logWriteError_ = ENOENT;  // deleted under us: writes go nowhere
    else logSafeSize_ = st.st_size;
  }
  if (logWriteError_ != 0) StopLogAfterFailure("write", logWriteError_);
}

void TFrmTamsel::CloseLog() {
  FlushLog();  // a failure stops the log there, on the last whole tick
  if (!LogFile) return;
  const int failed = std::fclose(LogFile) != 0 ? errno : 0;
  LogFile = nullptr;
  LogActive = 0;
  btnSaveLog->setText(QStringLiteral("Save Log"));
  if (failed != 0) StopLogAfterFailure("write", failed);
}

void TFrmTamsel::StopLogAfterFailure(const char* what, int error) {
  StopLog(QStringLiteral("Cannot %1 the log file \"%2\": %3")
              .arg(QLatin1String(what), logFileName_, QString::fromLocal8Bit(std::strerror(error))));
}

void TFrmTamsel::StopLog(const QString& message) {
  if (LogFile) {
    // The file ends where the last whole tick ended: what a failed tick
    // wrote in part is cut off, what it still buffers is dropped.
    __fpurge(LogFile);
    (void)ftruncate(fileno(LogFile), logSafeSize_);
    std::fclose(LogFile);
  }
  LogFile = nullptr;
  LogActive = 0;
  logWriteError_ = 0;
  btnSaveLog->setText(QStringLiteral("Save Log"));
  toolkit::ShowErrorMessage(this, message);
}
