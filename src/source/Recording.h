// Raw recordings: every byte a receiver sent, as received, in a plain file
// any other tool reads as it is, and beside it NAME.times, when each read
// arrived and what the host did (resets sent), so that a run can be played
// back with its timing and its start cycles.
//
// The times file is text, one entry a line, fields separated by a space:
//   OFFSET MONOTONIC UTC            a read: the bytes from OFFSET up to the
//                                   next read's OFFSET (or the end of the
//                                   recording) arrived at MONOTONIC (host
//                                   monotonic clock, s) and UTC (s since
//                                   1970-01-01)
//   OFFSET MONOTONIC UTC EVENT...    an event after OFFSET bytes: "reset
//                                   KIND" (a reset's last byte left the
//                                   host; KIND cold, warm, hot or
//                                   full-cold), "end" (the run ended there)
// OFFSET counts bytes from 0. Lines starting with '#' are comments (the
// first says what wrote the file and the source). Readers skip lines they
// cannot read and events they do not know.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace source {

// NAME.times for the recording NAME.EXT (NAME.times for NAME).
std::string TimesPathFor(const std::string& recordingPath);

// A file name for a recording of what the user called name ("COM3",
// "/dev/ttyUSB0", "tcp://host:2000"): the name's letters, digits, '-', '_'
// and '.' kept, others '-', with ".raw"; "COM3.raw", "ttyUSB0.raw".
std::string RecordingNameFor(const std::string& name);

// Writes a recording. Bytes and entries gather in memory and go to the
// files in large appends; a failed write stops the recording, cuts the
// files back to the last whole append and says why.
class Recorder {
 public:
  static constexpr std::size_t kAppendBytes = 64 * 1024;

  Recorder() = default;
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;
  ~Recorder() { Stop(); }

  // Creates (or replaces) path and its times file; describe is the source,
  // written in the times file's first line. False with Error() when they
  // cannot be made.
  bool Start(const std::string& path, const std::string& describe);
  bool Active() const { return raw_ >= 0; }

  // count bytes read at mono (host monotonic s) and utc (s since 1970).
  void Add(const uint8_t* bytes, std::size_t count, double mono, double utc);
  // An event ("reset cold", "end") after the bytes added so far.
  void Event(const std::string& text, double mono, double utc);
  // Writes what has gathered once an append's worth has, or anything with
  // force; false when the recording is not active (any more).
  bool Flush(bool force = false);
  // Writes what is left and closes the files.
  void Stop();

  // Why the recording stopped on its own; empty while it runs or after Stop.
  const std::string& Error() const { return error_; }
  const std::string& Path() const { return path_; }
  uint64_t Bytes() const { return offset_; }

 private:
  void Fail(const std::string& file, int error);
  void CloseFiles();

  int raw_ = -1, times_ = -1;
  std::string path_, timesPath_;
  std::string bytes_, entries_;   // gathered, not yet written
  uint64_t offset_ = 0;           // bytes added so far
  uint64_t rawWhole_ = 0, timesWhole_ = 0;  // file sizes after the last whole append
  std::string error_;
};

// What a recording holds, piece by piece, in order.
struct Piece {
  enum class Type { Bytes, Event, End } type = Type::End;
  double mono = 0;         // when (the recording's monotonic clock, s)
  double utc = 0;          // when (s since 1970); 0 unknown
  std::size_t count = 0;   // Bytes: how many were copied
  std::string event;       // Event: its text
};

// Reads a recording, with its times file when there is one; without, the
// bytes come as a line at baud bit/s would have brought them (10 bits a
// byte) from time 0, in reads of 20 ms.
class RecordingReader {
 public:
  RecordingReader() = default;
  RecordingReader(const RecordingReader&) = delete;
  RecordingReader& operator=(const RecordingReader&) = delete;
  ~RecordingReader() { Close(); }

  // False with error when the recording cannot be read (its times file is
  // optional, but one that exists and cannot be read is an error).
  bool Open(const std::string& path, int baud, std::string& error);
  void Close();
  bool Timed() const { return times_ != nullptr; }

  // The next piece: at most max bytes of one read (a longer read comes in
  // several pieces with its time), an event, or the end. throughReads (for
  // playing back as fast as possible): the bytes of the reads that follow
  // come in the same piece, up to max bytes or the next event, with the
  // first read's time.
  Piece Next(uint8_t* buffer, std::size_t max, bool throughReads = false);
  // Why reading stopped early (a read error); empty at a clean end.
  const std::string& Error() const { return error_; }

 private:
  struct Entry {
    uint64_t offset = 0;
    std::string event;  // empty: a read
    // The times as written, read when first needed (reads passed through
    // as fast as possible are not): state 0 not yet, 1 read, -1 unreadable.
    char times[48];  // the first timesLength count
    std::size_t timesLength = 0;
    int state = 0;
    double mono = 0, utc = 0;
  };
  bool NextEntry();  // the next line with an offset into next_; false at its end
  // A line of the times file as an entry; false when it is none.
  static bool ParseEntry(std::string_view line, Entry& entry);
  // A read's line in the form written here ("OFFSET MONO UTC"): its offset
  // and a view of its times, as ParseEntry would find them; false for any
  // other line (which ParseEntry reads). line: as NextLine gives it.
  static bool SkimRead(std::string_view line, uint64_t& offset, std::string_view& times);
  // Reads the entry's times once; false when they cannot be read.
  static bool Readable(Entry& entry);
  // The times file's next line, without '\n'; a view of earlier lines in
  // keep stays valid (copied when the lines are read on).
  bool NextLine(std::string_view& line, std::string_view* keep = nullptr);
  uint64_t Reach(std::size_t max, bool throughReads);

  std::FILE* raw_ = nullptr;
  std::unique_ptr<char[]> rawBuffer_;  // raw_'s
  std::FILE* times_ = nullptr;
  std::unique_ptr<char[]> lines_;  // read from the times file, from lineAt_ on not yet taken
  std::size_t linesSize_ = 0, lineAt_ = 0;
  bool skipping_ = false;    // the rest of a line too long to read
  char kept_[sizeof Entry::times];  // what NextLine's keep showed, once the lines move on
  int baud_ = 4800;
  uint64_t offset_ = 0;  // bytes given so far
  bool haveNext_ = false;
  Entry next_;
  double mono_ = 0, utc_ = 0;  // of the read under way
  std::string error_;
};

}  // namespace source
