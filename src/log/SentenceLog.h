// The sentence log file: every completed line appended as one record (the
// line, then CR LF) to a regular file chosen by the user. The unit owns the
// file: opening it safely, the per-tick flush, and on a failure cutting the
// file back to the end of its last whole tick.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace logfile {

// The file name for a name chosen in the dialog: ".txt" added unless it
// already ends so.
std::string FileNameFor(const std::string& chosen);

// What went wrong; error is the errno of Open and Write failures.
struct Status {
  enum Kind { Ok, NotRegular, OpenFailed, WriteFailed } kind = Ok;
  int error = 0;
  bool ok() const { return kind == Ok; }
};

// The message the window shows for a failure on the file at path.
std::string Describe(const Status& status, const std::string& path);

class SentenceLog {
 public:
  SentenceLog() = default;
  ~SentenceLog();  // closes the file, with what it buffers
  SentenceLog(const SentenceLog&) = delete;
  SentenceLog& operator=(const SentenceLog&) = delete;

  // Starts logging to path, appending: an existing regular file or a new
  // one, without waiting for a FIFO's reader and without writing into a
  // device. A file that ends inside a record gets CR LF first, so that no
  // record is glued to the old text. Call only while closed.
  Status Open(const std::string& path);
  bool IsOpen() const { return file_ != nullptr; }
  const std::string& Path() const { return path_; }

  // One record, buffered. A failure is kept for the end of the tick, and
  // nothing more is written before then.
  void Append(const char* line, std::size_t length);
  // The end of a tick: what it appended reaches the file. On failure the
  // log closes, cut back to where its last whole tick ended.
  Status EndTick();
  // Stop Log: ends the tick and closes the file.
  Status Close();

 private:
  Status Fail(int error);

  std::FILE* file_ = nullptr;
  std::string path_;
  off_t safeSize_ = 0;  // the file's size after its last whole tick
  int writeError_ = 0;  // errno of a failed record in the current tick
};

}  // namespace logfile
