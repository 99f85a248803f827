#include "source/Recording.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>

#if defined(__SSE2__) && !defined(FIXORA_PORTABLE_SCAN)
#include <emmintrin.h>
#endif

namespace source {
namespace {

constexpr const char* kHeader = "# fixora times 1: OFFSET MONOTONIC UTC [EVENT]";
constexpr std::size_t kMaxLine = 512;  // longer lines in a times file are skipped
constexpr std::size_t kRawBuffer = 256 * 1024;
constexpr std::size_t kTimesBlock = 64 * 1024;
// Zeros after the lines read, so that a look at a line's times (kMarked
// bytes) stays inside the buffer and finds no line end past the data.
constexpr std::size_t kMarked = 48;
constexpr std::size_t kSlack = 64;
static_assert(kMarked <= kSlack);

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

// A time as written here ("1234.567890123"). When its digits make an
// integer below 2^53, that integer over a power of ten (both exact, so the
// quotient is correctly rounded) is the value from_chars gives, at a
// fraction of the cost; other forms go to from_chars.
std::from_chars_result ReadTime(const char* at, const char* end, double& value) {
  static constexpr double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7, 1e8,
                                     1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};
  auto digit = [](char c) { return static_cast<unsigned>(c - '0') < 10; };
  uint64_t digits = 0;
  const char* p = at;
  for (; p < end && digit(*p); ++p) digits = digits * 10 + static_cast<unsigned>(*p - '0');
  const auto whole = p - at;
  if (whole == 0 || p == end || *p != '.') return std::from_chars(at, end, value);
  const char* const point = p++;
  for (; p < end && digit(*p); ++p) digits = digits * 10 + static_cast<unsigned>(*p - '0');
  const auto decimals = p - point - 1;
  if (decimals == 0 || whole + decimals > 16 || digits >= (uint64_t{1} << 53))
    return std::from_chars(at, end, value);
  value = static_cast<double>(digits) / kTens[decimals];
  return {p, std::errc()};
}

// What the kMarked bytes at p are (bit i for p[i]) up to the first byte
// other than a digit, a point or a space (and possibly beyond).
struct Marks {
  uint64_t spaces = 0, points = 0, others = 0;
};

inline Marks MarksAt(const char* p) {
  Marks m;
#if defined(__SSE2__) && !defined(FIXORA_PORTABLE_SCAN)
  const __m128i space = _mm_set1_epi8(' '), point = _mm_set1_epi8('.');
  const __m128i belowDigits = _mm_set1_epi8('0'), aboveDigits = _mm_set1_epi8('9');
  auto bits = [](__m128i v) { return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v))); };
  for (std::size_t i = 0; i < kMarked; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i spaces = _mm_cmpeq_epi8(v, space), points = _mm_cmpeq_epi8(v, point);
    const __m128i notDigits = _mm_or_si128(_mm_cmplt_epi8(v, belowDigits), _mm_cmpgt_epi8(v, aboveDigits));
    m.spaces |= bits(spaces) << i;
    m.points |= bits(points) << i;
    m.others |= bits(_mm_andnot_si128(_mm_or_si128(spaces, points), notDigits)) << i;
    if (m.others != 0) break;  // up to the line's end, or the first byte that rules the line out
  }
#else
  for (std::size_t i = 0; i < kMarked; ++i) {
    const bool digit = p[i] >= '0' && p[i] <= '9';
    m.spaces |= static_cast<uint64_t>(p[i] == ' ') << i;
    m.points |= static_cast<uint64_t>(p[i] == '.') << i;
    m.others |= static_cast<uint64_t>(!digit && p[i] != '.' && p[i] != ' ') << i;
  }
#endif
  return m;
}

// A time of digits with at most one point among them: always readable.
inline bool PlainTime(uint64_t points, std::size_t length) {
  return (points & (points - 1)) == 0 && !(length == 1 && points != 0);
}

// The decimal number at the start of p (at most 19 digits, as SkimRead):
// how many digits, 0 when none. Eight at a time, the digits checked and
// combined in one word (the bytes past the data are zeros).
inline std::size_t LeadingNumber(const char* p, uint64_t& value) {
  constexpr std::size_t kMostDigits = 19;
  uint64_t x = 0;
  std::memcpy(&x, p, sizeof x);  // the first character in the lowest byte
  const uint64_t notDigits = ((x & 0xF0F0F0F0F0F0F0F0) ^ 0x3030303030303030) |
                             (((x + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0) ^ 0x3030303030303030);
  std::size_t i = notDigits == 0 ? 8 : static_cast<std::size_t>(__builtin_ctzll(notDigits)) / 8;
  if (i == 0) return 0;
  x <<= 8 * (8 - i);  // the digits in the top bytes, zeros before them
  x = ((x & 0x0F0F0F0F0F0F0F0F) * 2561) >> 8;
  x = ((x & 0x00FF00FF00FF00FF) * 6553601) >> 16;
  value = ((x & 0x0000FFFF0000FFFF) * 42949672960001) >> 32;
  for (unsigned d; i < kMostDigits && (d = static_cast<unsigned>(p[i] - '0')) < 10; ++i) value = value * 10 + d;
  return i;
}

// A read's line in the form written here ("OFFSET MONO UTC\n", the times
// plain decimals) at p, lying whole before stop (kSlack bytes after it
// readable): its length without the '\n', with its offset and a view of its
// times, as SkimRead would find them and readable; 0 for any other line.
inline std::size_t QuickRead(const char* p, const char* stop, uint64_t& offset, std::string_view& times) {
  uint64_t value = 0;
  const std::size_t i = LeadingNumber(p, value);
  if (i == 0 || p[i] != ' ') return 0;
  const char* const t = p + i + 1;
  const Marks m = MarksAt(t);
  if (m.others == 0) return 0;  // times too long
  const auto n = static_cast<std::size_t>(__builtin_ctzll(m.others));
  if (t[n] != '\n' || t + n >= stop) return 0;  // another byte, or the line goes on past the block
  const uint64_t line = (uint64_t{1} << n) - 1;
  const uint64_t spaces = m.spaces & line;
  if (spaces == 0 || (spaces & (spaces - 1)) != 0) return 0;
  const auto space = static_cast<std::size_t>(__builtin_ctzll(spaces));
  if (space == 0 || space + 1 >= n) return 0;
  if (!PlainTime(m.points & (spaces - 1), space) || !PlainTime(m.points & line & ~(spaces * 2 - 1), n - space - 1))
    return 0;
  offset = value;
  times = std::string_view(t, n);
  return i + 1 + n;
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
  // Large reads from the file, whatever the size of the pieces asked for.
  if (!rawBuffer_) rawBuffer_ = std::make_unique_for_overwrite<char[]>(kRawBuffer);
  std::setvbuf(raw_, rawBuffer_.get(), _IOFBF, kRawBuffer);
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
  if (!lines_) lines_ = std::make_unique_for_overwrite<char[]>(kTimesBlock + kMaxLine + kSlack);
  linesSize_ = lineAt_ = 0;
  skipping_ = false;
  haveNext_ = times_ && NextEntry();
  while (haveNext_ && !Readable(next_)) haveNext_ = NextEntry();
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

bool RecordingReader::NextLine(std::string_view& line, std::string_view* keep) {
  char* const lines = lines_.get();
  for (;;) {
    const char* const begin = lines + lineAt_;
    const char* const end = lines + linesSize_;
    if (const void* nl = std::memchr(begin, '\n', static_cast<std::size_t>(end - begin))) {
      const auto length = static_cast<std::size_t>(static_cast<const char*>(nl) - begin);
      lineAt_ += length + 1;
      if (skipping_ || length >= kMaxLine) {  // the end of a line too long to read
        skipping_ = false;
        continue;
      }
      line = std::string_view(begin, length);
      return true;
    }
    // No whole line left: keep the part, read on (and what keep shows of
    // the lines before, elsewhere).
    if (keep != nullptr && !std::less<const char*>()(keep->data(), lines) &&
        std::less<const char*>()(keep->data(), end)) {
      std::memcpy(kept_, keep->data(), keep->size());
      *keep = std::string_view(kept_, keep->size());
    }
    std::size_t kept = static_cast<std::size_t>(end - begin);
    if (kept >= kMaxLine) {
      skipping_ = true;
      kept = 0;
    }
    std::memmove(lines, begin, kept);
    lineAt_ = 0;
    const std::size_t n = std::fread(lines + kept, 1, kTimesBlock, times_);
    linesSize_ = kept + n;
    std::memset(lines + linesSize_, 0, kSlack);  // no digit, space or line end after the last line
    if (n > 0) continue;
    if (linesSize_ == 0 || skipping_) return false;
    line = std::string_view(lines, linesSize_);  // the last line, without its '\n'
    lineAt_ = linesSize_;
    return line.size() < kMaxLine;
  }
}

bool RecordingReader::NextEntry() {
  for (std::string_view line; NextLine(line);)
    if (ParseEntry(line, next_)) return true;
  return false;
}

bool RecordingReader::ParseEntry(std::string_view line, Entry& entry) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  if (line.empty() || line[0] == '#') return false;
  // The offset, two times (read when needed) and the event if any, separated by spaces.
  const char* at = line.data();
  const char* const end = at + line.size();
  auto skipSpaces = [&] {
    while (at < end && *at == ' ') ++at;
  };
  skipSpaces();
  const auto [next, ec] = std::from_chars(at, end, entry.offset);
  if (ec != std::errc() || next == end || *next != ' ') return false;
  at = next;
  skipSpaces();
  const char* const times = at;
  for (int field = 0; field < 2 && at < end; ++field) {
    skipSpaces();
    const void* space = std::memchr(at, ' ', static_cast<std::size_t>(end - at));
    at = space ? static_cast<const char*>(space) : end;
  }
  entry.timesLength = static_cast<std::size_t>(at - times);
  if (entry.timesLength >= sizeof entry.times) return false;
  std::memcpy(entry.times, times, entry.timesLength);
  std::string_view event(at, static_cast<std::size_t>(end - at));
  while (!event.empty() && event.front() == ' ') event.remove_prefix(1);
  entry.event.assign(event);
  entry.state = 0;
  return true;
}

bool RecordingReader::SkimRead(std::string_view line, uint64_t& offset, std::string_view& times) {
  // Up to 19 digits cannot overflow; longer offsets take the long way. The
  // line is followed by its '\n' or by the '\0' after the lines read: no digit.
  constexpr std::size_t kMostDigits = 19;
  const char* const p = line.data();
  std::size_t i = 0;
  uint64_t value = 0;
  for (unsigned d; i < kMostDigits && (d = static_cast<unsigned>(p[i] - '0')) < 10; ++i) value = value * 10 + d;
  if (i == 0 || i + 1 >= line.size() || p[i] != ' ' || p[i + 1] == ' ') return false;
  times = line.substr(i + 1);
  const void* space = std::memchr(times.data(), ' ', times.size());
  if (space == nullptr || times.size() >= sizeof Entry::times) return false;
  const auto second = static_cast<std::size_t>(static_cast<const char*>(space) - times.data()) + 1;
  if (second >= times.size() || times.back() == '\r' ||
      std::memchr(times.data() + second, ' ', times.size() - second) != nullptr)
    return false;
  offset = value;
  return true;
}

bool RecordingReader::Readable(Entry& entry) {
  if (entry.state != 0) return entry.state > 0;
  entry.state = -1;
  const char* at = entry.times;
  const char* const end = at + entry.timesLength;
  for (double* value : {&entry.mono, &entry.utc}) {
    while (at < end && *at == ' ') ++at;
    const auto [next, ec] = ReadTime(at, end, *value);
    if (ec != std::errc() || (next < end && *next != ' ') || !std::isfinite(*value)) return false;
    at = next;
  }
  if (at != end) return false;
  entry.state = 1;
  return true;
}

Piece RecordingReader::Next(uint8_t* buffer, std::size_t max, bool throughReads) {
  Piece piece;
  if (!raw_) return piece;
  // The entries that apply before the next byte: reads set the time,
  // events come out as they are; a line whose times cannot be read counts
  // for nothing.
  while (haveNext_ && (next_.offset <= offset_ || !Readable(next_))) {
    if (!Readable(next_)) {
      haveNext_ = NextEntry();
      continue;
    }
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
  if (!times_) mono_ = static_cast<double>(offset_) * 10.0 / baud_;
  piece.mono = mono_;
  piece.utc = utc_;
  const std::size_t limit = std::min<uint64_t>(max, Reach(max, throughReads) - offset_);
  const std::size_t n = limit == 0 ? 0 : std::fread(buffer, 1, limit, raw_);
  if (n == 0) {
    if (std::ferror(raw_)) error_ = std::strerror(errno);
    return Piece{};  // the end; entries past it belong to bytes never written
  }
  offset_ += n;
  piece.type = Piece::Type::Bytes;
  piece.count = n;
  return piece;
}

// The offset up to which the next piece may go: the next entry's, or
// through reads up to the next event's (the time of the last read passed
// becomes the clock's), max bytes on at most.
uint64_t RecordingReader::Reach(std::size_t max, bool throughReads) {
  const uint64_t most = offset_ + max;
  if (!times_) {
    const std::size_t slice = std::max<std::size_t>(1, static_cast<std::size_t>(baud_) / 10 / 50);
    return throughReads ? most : offset_ + std::min(max, slice);
  }
  if (!haveNext_) return most;
  uint64_t end = next_.offset;
  if (!throughReads || end >= most || !next_.event.empty()) return std::min(end, most);
  // Through the reads: only the last one's time counts (for the pieces
  // after). Plain read lines are skimmed (their offset, a view of their
  // times); the line a piece stops at is read whole.
  char passedTimes[sizeof next_.times];  // of the last entry passed that was read whole
  std::memcpy(passedTimes, next_.times, next_.timesLength);
  std::string_view lastTimes(passedTimes, next_.timesLength);
  Entry entry;
  haveNext_ = false;
  for (;;) {
    std::string_view line;
    uint64_t offset = 0;
    std::string_view times;
    // Lines as written here straight from the block, others the long way.
    const char* const at = lines_.get() + lineAt_;
    const std::size_t quick = skipping_ ? 0 : QuickRead(at, lines_.get() + linesSize_, offset, times);
    bool read = quick > 0;
    if (read) {
      line = std::string_view(at, quick);
      lineAt_ += quick + 1;
    } else {
      if (!NextLine(line, &lastTimes)) break;
      read = SkimRead(line, offset, times);
      // A line whose times cannot be read counts for nothing, as read by read.
      if (read) {
        entry.timesLength = times.size();
        std::memcpy(entry.times, times.data(), times.size());
        entry.state = 0;
        if (!Readable(entry)) continue;
      } else {
        if (!ParseEntry(line, entry) || !Readable(entry)) continue;
        offset = entry.offset;
      }
    }
    const bool passes = offset > end && offset < most && (read || entry.event.empty());
    end = std::max(end, offset);
    if (!passes) {  // out of order, past the buffer, or an event: the next piece's
      if (read) {  // what ParseEntry would make of it
        next_.offset = offset;
        next_.timesLength = times.size();
        std::memcpy(next_.times, times.data(), times.size());
        next_.event.clear();
        next_.state = 0;
      } else
        next_ = std::move(entry);
      haveNext_ = true;
      break;
    }
    if (!read) {
      std::memcpy(passedTimes, entry.times, entry.timesLength);
      times = std::string_view(passedTimes, entry.timesLength);
    }
    lastTimes = times;
  }
  Entry last;
  last.timesLength = lastTimes.size();
  std::memcpy(last.times, lastTimes.data(), lastTimes.size());
  if (Readable(last)) {
    mono_ = std::max(mono_, last.mono);
    utc_ = last.utc;
  }
  return haveNext_ ? std::min(end, most) : most;
}

}  // namespace source
