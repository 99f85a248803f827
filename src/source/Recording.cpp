#include "source/Recording.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace source {
namespace {

constexpr const char* kHeader = "# fixora times 1: OFFSET MONOTONIC UTC [EVENT]";
constexpr std::size_t kMaxLine = 512;  // longer lines in a times file are skipped

// Appends all of text to fd; false with errno set when it cannot.
bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    return false;
  }
  return true;
}

void AppendEntry(std::string& out, uint64_t offset, double mono, double utc, const std::string& event) {
  char line[96];
  const int n = std::snprintf(line, sizeof line, "%llu %.9f %.6f", static_cast<unsigned long long>(offset),
                              mono, utc);
  out.append(line, static_cast<std::size_t>(std::max(0, std::min(n, static_cast<int>(sizeof line) - 1))));
  if (!event.empty()) {
    out += ' ';
    for (char c : event) out += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  out += '\n';
}

}  // namespace

std::string TimesPathFor(const std::string& recordingPath) {
  const std::size_t slash = recordingPath.rfind('/');
  const std::size_t dot = recordingPath.rfind('.');
  const bool extension = dot != std::string::npos && dot > 0 &&
                         (slash == std::string::npos || dot > slash + 1);
  return (extension ? recordingPath.substr(0, dot) : recordingPath) + ".times";
}

std::string RecordingNameFor(const std::string& name) {
  std::string base = name;
  if (const std::size_t scheme = base.find("://"); scheme != std::string::npos)
    base = base.substr(0, scheme) + "-" + base.substr(scheme + 3);
  else if (const std::size_t slash = base.rfind('/'); slash != std::string::npos)
    base = base.substr(slash + 1);
  std::string out;
  for (char c : base) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || c == '.';
    out += keep ? c : '-';
  }
  if (out.empty() || out[0] == '.') out.insert(0, "receiver");
  return out.substr(0, 200) + ".raw";
}

// --- writing ---------------------------------------------------------------

bool Recorder::Start(const std::string& path, const std::string& describe) {
  Stop();
  error_.clear();
  path_ = path;
  timesPath_ = TimesPathFor(path);
  raw_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (raw_ < 0) {
    Fail(path_, errno);
    return false;
  }
  times_ = open(timesPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (times_ < 0) {
    Fail(timesPath_, errno);
    return false;
  }
  offset_ = rawWhole_ = timesWhole_ = 0;
  bytes_.clear();
  entries_ = std::string(kHeader) + "\n# source ";
  for (char c : describe) entries_ += (c >= 0x20 && c < 0x7F) ? c : '?';
  entries_ += '\n';
  return Flush(true);
}

void Recorder::Add(const uint8_t* bytes, std::size_t count, double mono, double utc) {
  if (!Active() || count == 0) return;
  AppendEntry(entries_, offset_, mono, utc, {});
  bytes_.append(reinterpret_cast<const char*>(bytes), count);
  offset_ += count;
  if (bytes_.size() >= kAppendBytes) Flush(false);
}

void Recorder::Event(const std::string& text, double mono, double utc) {
  if (!Active()) return;
  AppendEntry(entries_, offset_, mono, utc, text.empty() ? "?" : text);
}

bool Recorder::Flush(bool force) {
  if (!Active()) return false;
  if (!force && bytes_.size() < kAppendBytes) return true;
  // The bytes first: an entry never points past what the recording holds.
  if (!bytes_.empty()) {
    if (!WriteAll(raw_, bytes_)) {
      Fail(path_, errno);
      return false;
    }
    rawWhole_ += bytes_.size();
    bytes_.clear();
  }
  if (!entries_.empty()) {
    if (!WriteAll(times_, entries_)) {
      Fail(timesPath_, errno);
      return false;
    }
    timesWhole_ += entries_.size();
    entries_.clear();
  }
  return true;
}

void Recorder::Stop() {
  if (!Active()) return;
  Flush(true);
  CloseFiles();
}

void Recorder::CloseFiles() {
  if (raw_ >= 0) close(raw_);
  if (times_ >= 0) close(times_);
  raw_ = times_ = -1;
  bytes_.clear();
  entries_.clear();
}

void Recorder::Fail(const std::string& file, int error) {
  error_ = "cannot write " + file + ": " + std::strerror(error);
  // What a failed append left half written goes: the files end whole.
  if (raw_ >= 0 && ftruncate(raw_, static_cast<off_t>(rawWhole_)) != 0) {
  }
  if (times_ >= 0 && ftruncate(times_, static_cast<off_t>(timesWhole_)) != 0) {
  }
  CloseFiles();
}

// --- reading ---------------------------------------------------------------

bool RecordingReader::Open(const std::string& path, int baud, std::string& error) {
  Close();
  error_.clear();
  baud_ = baud > 0 ? baud : 4800;
  raw_ = std::fopen(path.c_str(), "rbe");
  if (!raw_) {
    error = std::strerror(errno);
    return false;
  }
  const std::string timesPath = TimesPathFor(path);
  if (timesPath != path) {
    times_ = std::fopen(timesPath.c_str(), "re");
    if (!times_ && errno != ENOENT) {
      error = timesPath + ": " + std::strerror(errno);
      Close();
      return false;
    }
  }
  offset_ = 0;
  haveNext_ = times_ && NextEntry();
  mono_ = haveNext_ ? next_.mono : 0;
  utc_ = haveNext_ ? next_.utc : 0;
  return true;
}

void RecordingReader::Close() {
  if (raw_) std::fclose(raw_);
  if (times_) std::fclose(times_);
  raw_ = times_ = nullptr;
  haveNext_ = false;
}

bool RecordingReader::NextEntry() {
  char line[kMaxLine];
  while (std::fgets(line, sizeof line, times_)) {
    const std::size_t length = std::strlen(line);
    if (length == sizeof line - 1 && line[length - 1] != '\n') {  // too long: skip the rest
      for (int c; (c = std::fgetc(times_)) != EOF && c != '\n';) {
      }
      continue;
    }
    if (line[0] == '#') continue;
    unsigned long long offset = 0;
    double mono = 0, utc = 0;
    int used = 0;
    if (std::sscanf(line, "%llu %lf %lf%n", &offset, &mono, &utc, &used) != 3 ||
        !std::isfinite(mono) || !std::isfinite(utc))
      continue;
    Entry e;
    e.offset = offset;
    e.mono = mono;
    e.utc = utc;
    std::string event(line + used);
    while (!event.empty() && (event.back() == '\n' || event.back() == '\r' || event.back() == ' '))
      event.pop_back();
    const std::size_t start = event.find_first_not_of(' ');
    e.event = start == std::string::npos ? std::string() : event.substr(start);
    next_ = std::move(e);
    return true;
  }
  return false;
}

Piece RecordingReader::Next(uint8_t* buffer, std::size_t max) {
  Piece piece;
  if (!raw_) return piece;
  // The entries that apply before the next byte: reads set the time,
  // events come out as they are.
  while (haveNext_ && next_.offset <= offset_) {
    mono_ = std::max(mono_, next_.mono);  // the clock never runs back, whatever the file says
    utc_ = next_.utc;
    if (!next_.event.empty()) {
      piece.type = Piece::Type::Event;
      piece.mono = mono_;
      piece.utc = utc_;
      piece.event = std::move(next_.event);
      haveNext_ = NextEntry();
      return piece;
    }
    haveNext_ = NextEntry();
  }
  std::size_t limit = max;
  if (!times_) {
    const std::size_t slice = std::max<std::size_t>(1, static_cast<std::size_t>(baud_) / 10 / 50);
    limit = std::min(limit, slice);
    mono_ = static_cast<double>(offset_) * 10.0 / baud_;
  } else if (haveNext_) {
    limit = static_cast<std::size_t>(std::min<uint64_t>(limit, next_.offset - offset_));
  }
  const std::size_t n = limit == 0 ? 0 : std::fread(buffer, 1, limit, raw_);
  if (n == 0) {
    if (std::ferror(raw_)) error_ = std::strerror(errno);
    return piece;  // the end; entries past it belong to bytes never written
  }
  offset_ += n;
  piece.type = Piece::Type::Bytes;
  piece.count = n;
  piece.mono = mono_;
  piece.utc = utc_;
  return piece;
}

}  // namespace source
