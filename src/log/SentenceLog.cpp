/*
 * Appends each line plus CR LF to a stdio stream over an O_APPEND descriptor. Append only buffers
 * and latches the first error. EndTick flushes, and on success records the file's size as the safe
 * point; on any failure, Fail discards the buffer, truncates the file back to that point and
 * closes it. Open accepts only a regular file and starts on a record boundary.
 */
#include "log/SentenceLog.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace logfile {

namespace {

// An empty file, or one whose last record is complete.
bool EndsOnRecordBoundary(int fd, off_t size) {
  // pread reads the last two bytes without moving the offset. A one-byte file counts as ending
  // inside a record.
  char tail[2];
  return size == 0 || (size >= 2 && pread(fd, tail, 2, size - 2) == 2 && tail[0] == '\r' &&
                       tail[1] == '\n');
}

bool WriteRecord(std::FILE* file, const char* line, std::size_t length) {
  return std::fwrite(line, 1, length, file) == length && std::fwrite("\r\n", 1, 2, file) == 2;
}

Status Failed(Status::Kind kind, int error) { return Status{kind, error}; }

}  // namespace

std::string FileNameFor(const std::string& chosen) {
  constexpr std::string_view suffix = ".txt";
  return chosen.ends_with(suffix) ? chosen : chosen + std::string(suffix);
}

std::string Describe(const Status& status, const std::string& path) {
  switch (status.kind) {
    case Status::Ok: return {};
    case Status::NotRegular: return "The log file \"" + path + "\" is not a regular file";
    case Status::OpenFailed:
    case Status::WriteFailed: break;
  }
  const char* what = status.kind == Status::OpenFailed ? "open" : "write";
  return std::string("Cannot ") + what + " the log file \"" + path + "\": " +
         std::strerror(status.error);
}

SentenceLog::~SentenceLog() {
  if (file_) std::fclose(file_);
}

Status SentenceLog::Open(const std::string& path) {
  path_ = path;
  writeError_ = 0;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return Failed(Status::NotRegular, 0);
  // O_NONBLOCK keeps a FIFO from blocking the open, and O_NOCTTY keeps a terminal from becoming
  // the controlling one. The fstat below rejects a path replaced between the two checks.
  const int fd =
      open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return Failed(Status::OpenFailed, errno);
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {  // replaced since the stat above
    close(fd);
    return Failed(Status::NotRegular, 0);
  }
  off_t size = st.st_size;
  if (!EndsOnRecordBoundary(fd, size)) {
    // A partly written CR LF is truncated away, so the file is left as it was found.
    if (write(fd, "\r\n", 2) != 2) {
      const int error = errno != 0 ? errno : EIO;
      (void)ftruncate(fd, size);
      close(fd);
      return Failed(Status::OpenFailed, error);
    }
    size += 2;
  }
  // fdopen takes over fd only on success, so fd is closed by hand on failure.
  file_ = fdopen(fd, "a");
  if (!file_) {
    const int error = errno;
    close(fd);
    return Failed(Status::OpenFailed, error);
  }
  safeSize_ = size;
  return {};
}

void SentenceLog::Append(const char* line, std::size_t length) {
  if (!file_ || writeError_ != 0) return;
  // errno may be 0 after a short fwrite, so EIO keeps the latch nonzero and later Appends skip.
  if (!WriteRecord(file_, line, length)) writeError_ = errno != 0 ? errno : EIO;
}

Status SentenceLog::EndTick() {
  if (!file_) return {};
  if (writeError_ == 0 && std::fflush(file_) != 0) writeError_ = errno;
  struct stat st {};
  if (writeError_ == 0 && fstat(fileno(file_), &st) == 0) {
    if (st.st_nlink == 0) writeError_ = ENOENT;  // deleted under us: writes go nowhere
    else safeSize_ = st.st_size;
  }
  return writeError_ != 0 ? Fail(writeError_) : Status{};
}

Status SentenceLog::Close() {
  // If EndTick failed, Fail has already closed the stream, so its status is returned unchanged.
  if (const Status ended = EndTick(); !ended.ok() || !file_) return ended;
  const int error = std::fclose(file_) != 0 ? errno : 0;
  file_ = nullptr;
  return error != 0 ? Failed(Status::WriteFailed, error) : Status{};
}

Status SentenceLog::Fail(int error) {
  // The file ends where the last whole tick ended: what a failed tick wrote
  // in part is cut off, what it still buffers is dropped.
  __fpurge(file_);
  (void)ftruncate(fileno(file_), safeSize_);
  // The buffer was purged before truncating, so this fclose has nothing left to write past
  // safeSize_. writeError_ is reset for a later Open.
  std::fclose(file_);
  file_ = nullptr;
  writeError_ = 0;
  return Failed(Status::WriteFailed, error);
}

}  // namespace logfile
