// The sentence log file on real files: records, appending after old text,
// names that are not regular files, and failures that cut the file back to
// the last whole tick.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "TestKit.h"
#include "log/SentenceLog.h"

namespace {

using namespace std::string_literals;
using logfile::SentenceLog;
using logfile::Status;

void Append(SentenceLog& log, const std::string& line) { log.Append(line.data(), line.size()); }

// The process may write at most limit bytes into any file while it lives;
// writes beyond fail with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) : previousHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &previous_);
    const rlimit small{limit, previous_.rlim_max};
    ok_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  bool ok() const { return ok_; }

 private:
  rlimit previous_{};
  void (*previousHandler_)(int);
  bool ok_ = false;
};

TEST(SentenceLogName, TxtIsAddedUnlessTheNameEndsSo) {
  const struct {
    const char* chosen;
    const char* file;
  } cases[] = {
      {"/tmp/gps", "/tmp/gps.txt"},       {"/tmp/gps.txt", "/tmp/gps.txt"},
      {"/tmp/gps.TXT", "/tmp/gps.TXT.txt"}, {"/tmp/gps.txt.bak", "/tmp/gps.txt.bak.txt"},
      {"/tmp/.txt", "/tmp/.txt"},         {"txt", "txt.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(logfile::FileNameFor(c.chosen), c.file) << c.chosen;
}

TEST(SentenceLog, RecordsAreTheLineAsReceivedThenCrLf) {
  testkit::TempDir dir;
  const std::string file = dir.File("log.txt");
  SentenceLog log;
  ASSERT_TRUE(log.Open(file).ok());
  EXPECT_TRUE(log.IsOpen());
  EXPECT_EQ(log.Path(), file);
  // An ordinary line, an empty record, raw high and NUL bytes, a lone CR.
  for (const std::string& line : {"$GPGGA,1*5A"s, ""s, "$PX,\xE9\0\xFF"s, "\r"s}) Append(log, line);
  EXPECT_TRUE(log.EndTick().ok());
  EXPECT_EQ(testkit::ReadFile(file), "$GPGGA,1*5A\r\n\r\n$PX,\xE9\0\xFF\r\n\r\r\n"s);
  Append(log, "$GPRMC,2");
  EXPECT_TRUE(log.Close().ok());
  EXPECT_FALSE(log.IsOpen());
  EXPECT_EQ(testkit::ReadFile(file), "$GPGGA,1*5A\r\n\r\n$PX,\xE9\0\xFF\r\n\r\r\n$GPRMC,2\r\n"s);

  Append(log, "$AFTER");  // a closed log writes nothing
  EXPECT_TRUE(log.EndTick().ok());
  EXPECT_TRUE(log.Close().ok());
  EXPECT_EQ(testkit::ReadFile(file).find("$AFTER"), std::string::npos);
}

TEST(SentenceLog, ALogDestroyedWhileOpenKeepsWhatItBuffered) {
  testkit::TempDir dir;
  const std::string file = dir.File("log.txt");
  {
    SentenceLog log;
    ASSERT_TRUE(log.Open(file).ok());
    Append(log, "$GPGGA,1");
  }
  EXPECT_EQ(testkit::ReadFile(file), "$GPGGA,1\r\n");
}

TEST(SentenceLog, RecordsStartOnANewLineWhateverTheFileEndedWith) {
  const struct {
    const char* before;
    const char* after;
  } cases[] = {
      {"", "$GPGGA,1*5A\r\n"},
      {"kept\r\n", "kept\r\n$GPGGA,1*5A\r\n"},
      {"kept\n", "kept\n\r\n$GPGGA,1*5A\r\n"},
      {"$GPTXT,000000606,FLOOD", "$GPTXT,000000606,FLOOD\r\n$GPGGA,1*5A\r\n"},
      {"\r", "\r\r\n$GPGGA,1*5A\r\n"},
      {"\n", "\n\r\n$GPGGA,1*5A\r\n"},
  };
  testkit::TempDir dir;
  for (const auto& c : cases) {
    const std::string file = dir.File("ends.txt");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.before;
    SentenceLog log;
    ASSERT_TRUE(log.Open(file).ok()) << testing::PrintToString(c.before);
    Append(log, "$GPGGA,1*5A");
    EXPECT_TRUE(log.Close().ok());
    EXPECT_EQ(testkit::ReadFile(file), c.after) << testing::PrintToString(c.before);
  }
}

// Anything but a regular file is refused at once, before anything is
// written: a FIFO with or without a reader (where an open for writing would
// wait), devices, a folder.
TEST(SentenceLog, NamesOtherThanARegularFileAreRefused) {
  testkit::TempDir dir;
  const std::string lonelyFifo = dir.File("lonely.txt");
  const std::string readFifo = dir.File("read.txt");
  ASSERT_EQ(mkfifo(lonelyFifo.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(readFifo.c_str(), 0600), 0);
  const int reader = open(readFifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const std::string nullLink = dir.File("null.txt");
  std::filesystem::create_symlink("/dev/null", nullLink);
  const std::string folder = dir.File("folder.txt");
  std::filesystem::create_directory(folder);
  alarm(60);  // a blocking open ends the test instead of hanging it
  for (const std::string& name : {lonelyFifo, readFifo, nullLink, "/dev/full"s, folder}) {
    SentenceLog log;
    const Status status = log.Open(name);
    EXPECT_EQ(status.kind, Status::NotRegular) << name;
    EXPECT_FALSE(log.IsOpen()) << name;
    EXPECT_EQ(logfile::Describe(status, name), "The log file \"" + name + "\" is not a regular file");
    Append(log, "$GPGGA,1*5A");
    EXPECT_TRUE(log.EndTick().ok());
  }
  alarm(0);
  char buf[16];
  EXPECT_LE(read(reader, buf, sizeof buf), 0) << "nothing reached the FIFO";
  close(reader);
}

TEST(SentenceLog, AFileThatCannotBeOpenedSaysWhy) {
  testkit::TempDir dir;
  const std::string missing = dir.File("no-such-folder/log.txt");
  SentenceLog log;
  const Status status = log.Open(missing);
  EXPECT_EQ(status.kind, Status::OpenFailed);
  EXPECT_EQ(status.error, ENOENT);
  EXPECT_FALSE(log.IsOpen());
  EXPECT_EQ(logfile::Describe(status, missing),
            "Cannot open the log file \"" + missing + "\": " + std::strerror(ENOENT));
  EXPECT_FALSE(std::filesystem::exists(dir.File("no-such-folder")));
}

// A full disk, as the kernel gives it when a file reaches the process's
// file size limit: writes stop part-way and then fail.
TEST(SentenceLog, AFullDiskClosesTheLogOnTheLastWholeTick) {
  testkit::TempDir dir;
  const std::string file = dir.File("full.txt");
  const std::string whole = "$GPGGA,1*5A\r\n";
  SentenceLog log;
  ASSERT_TRUE(log.Open(file).ok());
  Append(log, "$GPGGA,1*5A");
  ASSERT_TRUE(log.EndTick().ok());
  Status failed;
  {
    FileSizeLimit limit(whole.size() + 100);
    ASSERT_TRUE(limit.ok());
    // More than the stream buffers, so that writes reach the file within
    // the tick and fail part-way.
    for (int i = 0; i < 400; ++i) Append(log, "$GPTXT,000000606,FLOOD,PADDING,PADDING*3C");
    failed = log.EndTick();
  }
  EXPECT_EQ(failed.kind, Status::WriteFailed);
  EXPECT_EQ(failed.error, EFBIG);
  EXPECT_EQ(logfile::Describe(failed, file),
            "Cannot write the log file \"" + file + "\": " + std::strerror(EFBIG));
  EXPECT_FALSE(log.IsOpen());
  EXPECT_EQ(testkit::ReadFile(file), whole) << "the failed tick leaves nothing behind";

  // A new log on the same file goes on after the last whole record.
  ASSERT_TRUE(log.Open(file).ok());
  Append(log, "$GPRMC,2");
  EXPECT_TRUE(log.Close().ok());
  EXPECT_EQ(testkit::ReadFile(file), whole + "$GPRMC,2\r\n");
}

// Stop Log in a tick whose records cannot all be written: the same cut.
TEST(SentenceLog, CloseAfterAFailedWriteCutsBackToo) {
  testkit::TempDir dir;
  const std::string file = dir.File("full.txt");
  SentenceLog log;
  ASSERT_TRUE(log.Open(file).ok());
  Append(log, "$GPGGA,1*5A");
  ASSERT_TRUE(log.EndTick().ok());
  Status closed;
  {
    FileSizeLimit limit(20);
    ASSERT_TRUE(limit.ok());
    Append(log, "$GPGSA,A,3,04,05,09,12,,,,,,,,,2.5,1.3,2.1*39");
    closed = log.Close();
  }
  EXPECT_EQ(closed.kind, Status::WriteFailed);
  EXPECT_FALSE(log.IsOpen());
  EXPECT_EQ(testkit::ReadFile(file), "$GPGGA,1*5A\r\n");
}

TEST(SentenceLog, AFileRemovedWhileLoggingClosesTheLog) {
  testkit::TempDir dir;
  const std::string file = dir.File("vanishing.txt");
  SentenceLog log;
  ASSERT_TRUE(log.Open(file).ok());
  Append(log, "$GPGGA,1*5A");
  ASSERT_TRUE(log.EndTick().ok());
  std::filesystem::remove(file);

  Append(log, "$GPRMC,2");
  const Status status = log.EndTick();
  EXPECT_EQ(status.kind, Status::WriteFailed);
  EXPECT_EQ(status.error, ENOENT);
  EXPECT_FALSE(log.IsOpen());
  EXPECT_FALSE(std::filesystem::exists(file)) << "nothing recreates it";
}

}  // namespace
