// Sources by name, raw recordings and their playback: the address table,
// recordings that come back byte for byte with their times and events,
// a recording cut mid-frame, writes that fail, and the playback's pace.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "TestKit.h"
#include "serial/ComPort.h"
#include "source/Address.h"
#include "source/Playback.h"
#include "source/Recording.h"
#include "source/Sources.h"

namespace {

using source::Address;
using source::Kind;

TEST(SourceAddress, NamesParseOrSayWhyNotOnOneLine) {
  struct Case {
    const char* text;
    bool ok;
    Kind kind;
    const char* pathOrHost;
    int portOrCom;
    double speed;
    const char* error;  // a part of the message
  } cases[] = {
      {"COM3", true, Kind::Com, "", 3, 1, ""},
      {"com12", true, Kind::Com, "", 12, 1, ""},
      {"COM0", true, Kind::Device, "COM0", 0, 1, ""},  // as before: no COM name, a path
      {"/dev/ttyUSB0", true, Kind::Device, "/dev/ttyUSB0", 0, 1, ""},
      {"file:///tmp/a.raw", true, Kind::File, "/tmp/a.raw", 0, 1, ""},
      {"file://rel/a.raw?speed=2.5", true, Kind::File, "rel/a.raw", 0, 2.5, ""},
      {"file:///a?speed=max", true, Kind::File, "/a", 0, 0, ""},
      {"file://", false, Kind::File, "", 0, 1, "needs a path"},
      {"file:///a?speed=0", false, Kind::File, "", 0, 1, "above 0"},
      {"file:///a?speed=-1", false, Kind::File, "", 0, 1, "above 0"},
      {"file:///a?speed=nan", false, Kind::File, "", 0, 1, "above 0"},
      {"file:///a?speed=2x", false, Kind::File, "", 0, 1, "above 0"},
      {"file:///a?rate=2", false, Kind::File, "", 0, 1, "unknown option 'rate=2'"},
      {"tcp://gw.local:2000", true, Kind::Tcp, "gw.local", 2000, 1, ""},
      {"tcp://[::1]:2000", true, Kind::Tcp, "::1", 2000, 1, ""},
      {"tcp://::1:2000", false, Kind::Tcp, "", 0, 1, "in brackets"},
      {"tcp://host", false, Kind::Tcp, "", 0, 1, "port is missing"},
      {"tcp://:2000", false, Kind::Tcp, "", 0, 1, "needs a host"},
      {"tcp://host:0", false, Kind::Tcp, "", 0, 1, "1 to 65535"},
      {"tcp://host:65536", false, Kind::Tcp, "", 0, 1, "1 to 65535"},
      {"tcp://host:20x", false, Kind::Tcp, "", 0, 1, "1 to 65535"},
      {"tcp://[::1]2000", false, Kind::Tcp, "", 0, 1, "after the host"},
      {"tcp://[::1:2000", false, Kind::Tcp, "", 0, 1, "without its ']'"},
      {"udp://:10110", true, Kind::Udp, "", 10110, 1, ""},
      {"udp://127.0.0.1:10110", true, Kind::Udp, "127.0.0.1", 10110, 1, ""},
      {"udp://", false, Kind::Udp, "", 0, 1, "port is missing"},
      {"gpsd://localhost", true, Kind::Gpsd, "localhost", 2947, 1, ""},
      {"gpsd://localhost:3000", true, Kind::Gpsd, "localhost", 3000, 1, ""},
      {"gpsd://", false, Kind::Gpsd, "", 0, 1, "needs a host"},
      {"ftp://x", false, Kind::Device, "", 0, 1, "unknown kind of source 'ftp://'"},
      {"", false, Kind::Device, "", 0, 1, "no source given"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Address a;
    std::string error;
    ASSERT_EQ(source::ParseAddress(c.text, a, error), c.ok) << error;
    if (!c.ok) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      EXPECT_EQ(error.find('\n'), std::string::npos);
      continue;
    }
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(a.kind, c.kind);
    if (c.kind == Kind::Com) {
      EXPECT_EQ(a.com, c.portOrCom);
    } else if (c.kind == Kind::Device || c.kind == Kind::File) {
      EXPECT_EQ(a.path, c.pathOrHost);
      EXPECT_EQ(a.speed, c.speed);
    } else {
      EXPECT_EQ(a.host, c.pathOrHost);
      EXPECT_EQ(a.port, c.portOrCom);
    }
  }
}

TEST(SourceAddress, NamesOfRecordingsAndTheirTimesFiles) {
  EXPECT_EQ(source::RecordingNameFor("COM3"), "COM3.raw");
  EXPECT_EQ(source::RecordingNameFor("/dev/ttyUSB0"), "ttyUSB0.raw");
  EXPECT_EQ(source::RecordingNameFor("tcp://gw:2000"), "tcp-gw-2000.raw");
  EXPECT_EQ(source::RecordingNameFor("file:///x/../y.raw"), "file--x-..-y.raw.raw");
  EXPECT_EQ(source::RecordingNameFor("/dev/.."), "receiver...raw");
  EXPECT_EQ(source::TimesPathFor("/a/COM3.raw"), "/a/COM3.times");
  EXPECT_EQ(source::TimesPathFor("/a.b/field"), "/a.b/field.times");
  EXPECT_EQ(source::TimesPathFor("/a/.hidden"), "/a/.hidden.times");
}

// Every byte and entry read back from a recording, pieces as they come.
struct ReadBack {
  std::string bytes;
  std::vector<source::Piece> pieces;
};

ReadBack ReadAll(const std::string& path, int baud = 4800, std::size_t max = 4096,
                 bool throughReads = false) {
  source::RecordingReader reader;
  std::string error;
  ReadBack out;
  EXPECT_TRUE(reader.Open(path, baud, error)) << error;
  std::vector<uint8_t> buffer(max);
  for (;;) {
    source::Piece p = reader.Next(buffer.data(), buffer.size(), throughReads);
    if (p.type == source::Piece::Type::End) break;
    if (p.type == source::Piece::Type::Bytes)
      out.bytes.append(reinterpret_cast<const char*>(buffer.data()), p.count);
    out.pieces.push_back(std::move(p));
  }
  return out;
}

// Binary bytes of every value, in reads larger than an append.
std::string Pattern(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 9)) & 0xFF);
  return s;
}

TEST(Recording, ComesBackByteForByteWithItsReadTimesAndEvents) {
  testkit::TempDir dir;
  const std::string path = dir.File("COM3.raw");
  const std::vector<std::string> reads = {Pattern(100, 1), Pattern(70000, 2), Pattern(1, 3),
                                          Pattern(5000, 4)};
  {
    source::Recorder rec;
    ASSERT_TRUE(rec.Start(path, "/dev/pts/7")) << rec.Error();
    rec.Event("start", 99.5, 1.7e9);
    double t = 100.0;
    for (const std::string& r : reads) {
      rec.Add(reinterpret_cast<const uint8_t*>(r.data()), r.size(), t, 1.7e9 + t);
      if (&r == &reads[1]) rec.Event("reset cold", t + 0.25, 1.7e9 + t + 0.25);
      t += 0.5;
    }
    rec.Event("end", t, 1.7e9 + t);
  }  // stopped with what it gathered
  std::string all;
  for (const std::string& r : reads) all += r;
  EXPECT_EQ(testkit::ReadFile(path), all);
  EXPECT_EQ(testkit::ReadFile(dir.File("COM3.times")).rfind("# fixora times 1", 0), 0u);

  const ReadBack back = ReadAll(path);
  EXPECT_EQ(back.bytes, all);
  // The events where they were, each read's bytes with its own time (a
  // read longer than a piece in several pieces of that time).
  std::vector<std::string> events;
  double last = -1;
  std::size_t offset = 0;
  for (const source::Piece& p : back.pieces) {
    EXPECT_GE(p.mono, last);
    last = p.mono;
    if (p.type == source::Piece::Type::Event) {
      events.push_back(p.event + "@" + std::to_string(offset) + "@" + std::to_string(p.mono));
      continue;
    }
    const std::size_t read = offset < 100 ? 0 : offset < 70100 ? 1 : offset < 70101 ? 2 : 3;
    EXPECT_DOUBLE_EQ(p.mono, 100.0 + 0.5 * static_cast<double>(read)) << offset;
    offset += p.count;
  }
  EXPECT_EQ(events, (std::vector<std::string>{"start@0@99.500000", "reset cold@70100@100.750000",
                                              "end@75101@102.000000"}));
}

// Each event with the number of bytes before it.
std::vector<std::string> EventsAt(const ReadBack& back) {
  std::vector<std::string> events;
  std::size_t offset = 0;
  for (const source::Piece& p : back.pieces) {
    if (p.type == source::Piece::Type::Event) events.push_back(p.event + "@" + std::to_string(offset));
    offset += p.count;
  }
  return events;
}

TEST(Recording, ReadThroughItsReadsAPieceGoesUpToTheNextEventWithItsFirstReadsTime) {
  testkit::TempDir dir;
  const std::string path = dir.File("many.raw");
  // Reads of 1 to 300 bytes, 0.01 s apart, with events among them; the
  // times file longer than the blocks it is read in.
  std::string all;
  std::vector<std::pair<std::size_t, double>> reads;  // where each begins, and when
  {
    source::Recorder rec;
    ASSERT_TRUE(rec.Start(path, "COM1"));
    rec.Event("start", 9.0, 0);
    double t = 10.0;
    for (unsigned i = 0; i < 3000; ++i, t += 0.01) {
      const std::string r = Pattern(1 + (i * 37) % 300, i);
      reads.emplace_back(all.size(), t);
      rec.Add(reinterpret_cast<const uint8_t*>(r.data()), r.size(), t, 0);
      all += r;
      if (i == 150 || i == 151 || i == 390 || i == 2500) rec.Event("reset hot", t + 0.005, 0);
    }
    rec.Event("end", t, 0);
  }
  const std::vector<std::string> events = EventsAt(ReadAll(path));
  ASSERT_EQ(events.size(), 6u);
  auto timeAt = [&](std::size_t offset) {
    auto r = std::upper_bound(reads.begin(), reads.end(), std::make_pair(offset, 1e9));
    return std::prev(r)->second;
  };
  for (const std::size_t max : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{1} << 20}) {
    SCOPED_TRACE(max);
    const ReadBack back = ReadAll(path, 4800, max, true);
    EXPECT_EQ(back.bytes, all);
    EXPECT_EQ(EventsAt(back), events);
    std::size_t offset = 0;
    for (std::size_t i = 0; i < back.pieces.size(); ++i) {
      const source::Piece& p = back.pieces[i];
      if (p.type != source::Piece::Type::Bytes) continue;
      EXPECT_NEAR(p.mono, timeAt(offset), 1e-9) << offset;  // as written: 9 decimals
      offset += p.count;
      // As large as the buffer unless an event or the end follows.
      if (p.count < max) {
        const bool last = i + 1 == back.pieces.size();
        EXPECT_TRUE(last || back.pieces[i + 1].type == source::Piece::Type::Event) << offset;
      }
    }
  }
  // Without a times file: pieces as large as the buffer.
  ASSERT_EQ(std::rename(dir.File("many.times").c_str(), dir.File("gone").c_str()), 0);
  const ReadBack plain = ReadAll(path, 4800, 4096, true);
  EXPECT_EQ(plain.bytes, all);
  ASSERT_EQ(plain.pieces.size(), (all.size() + 4095) / 4096);
  EXPECT_EQ(plain.pieces[1].mono, 4096 * 10.0 / 4800);
}

// A times file of every kind of line, over several of the reader's blocks:
// reads as written and in other spacings, events readable or not, comments,
// garbage, offsets out of order or too long, times too long to be read.
std::string MixedTimes(std::size_t lines, std::size_t& rawSize) {
  std::string times = "# fixora times 1\n";
  uint64_t offset = 0;
  double t = 100;
  uint32_t seed = 12345;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  const char* const events[] = {"reset cold", "reset hot", "end", "7"};
  for (std::size_t i = 0; i < lines; ++i, t += 0.013) {
    offset += next() % 40;
    char mono[32], utc[32];
    std::snprintf(mono, sizeof mono, "%.9f", t);
    std::snprintf(utc, sizeof utc, "%.6f", 1.7e9 + t);
    const std::string o = std::to_string(offset), m = mono, u = utc;
    switch (const unsigned kind = next() % 100; kind) {
      case 0: times += o + "  " + m + " " + u + "\n"; break;
      case 1: times += o + " " + m + " " + u + "\r\n"; break;
      case 2: times += o + " " + m + " " + u + "   \n"; break;
      case 3: times += " " + o + " " + m + " " + u + "\n"; break;
      case 4: times += o + " " + m + " " + u + " " + events[next() % 4] + "\n"; break;
      case 5: times += o + " nan " + u + " reset warm\n"; break;
      case 6: times += "# a comment " + o + "\n"; break;
      case 7: times += "garbage " + o + "\n"; break;
      case 8: times += std::to_string(offset / 2) + " " + m + " " + u + "\n"; break;  // out of order
      case 9: times += "123456789012345678901234 " + m + " " + u + "\n"; break;
      case 10: times += o + " " + m + "000000000000000000000 " + u + "000000\n"; break;
      case 11: times += o + " " + m + "\n"; break;  // no UTC: unreadable
      default: times += o + " " + m + " " + u + "\n"; break;
    }
  }
  rawSize = offset + 17;
  return times;
}

// As fast as possible the same bytes come with the same events at the same
// places as read by read, whatever the times file holds.
TEST(Recording, ReadThroughAgreesWithReadByReadOnAnyTimesFile) {
  testkit::TempDir dir;
  const std::string path = dir.File("mixed.raw");
  std::size_t rawSize = 0;
  const std::string times = MixedTimes(6000, rawSize);
  ASSERT_GT(times.size(), 3u * 64 * 1024);
  {
    FILE* f = std::fopen(dir.File("mixed.times").c_str(), "wb");
    std::fwrite(times.data(), 1, times.size(), f);
    std::fclose(f);
    f = std::fopen(path.c_str(), "wb");
    const std::string raw = Pattern(rawSize, 5);
    std::fwrite(raw.data(), 1, raw.size(), f);
    std::fclose(f);
  }
  const ReadBack oneByOne = ReadAll(path, 4800, 1);
  const std::vector<std::string> events = EventsAt(oneByOne);
  ASSERT_GT(events.size(), 30u);
  for (const std::size_t max : {std::size_t{1}, std::size_t{5}, std::size_t{333}, std::size_t{4096},
                                std::size_t{1} << 20}) {
    SCOPED_TRACE(max);
    const ReadBack through = ReadAll(path, 4800, max, true);
    EXPECT_EQ(through.bytes, oneByOne.bytes);
    EXPECT_EQ(EventsAt(through), events);
  }
}

// A line whose times cannot be read counts for nothing, read by read or
// through the reads: its offset moves no event that follows it out of
// order, and its time is no piece's.
TEST(Recording, ALineWhoseTimesCannotBeReadCountsForNothing) {
  const char* const unreadable[] = {
      "100 abc 1.0",             // in the form written here, but no number
      "100 1.0 1.0.0",           // two points
      "100 nan 1.0 reset warm",  // an event
      "100  abc 1.0",            // spaced otherwise
  };
  for (const char* bad : unreadable) {
    SCOPED_TRACE(bad);
    testkit::TempDir dir;
    const std::string path = dir.File("bad.raw");
    {
      FILE* f = std::fopen(dir.File("bad.times").c_str(), "wb");
      std::fprintf(f, "# fixora times 1\n0 1.0 1.0\n10 1.5 1.5\n%s\n50 2.0 2.0 reset cold\n60 2.5 2.5\n", bad);
      std::fclose(f);
      f = std::fopen(path.c_str(), "wb");
      const std::string raw = Pattern(200, 6);
      std::fwrite(raw.data(), 1, raw.size(), f);
      std::fclose(f);
    }
    for (const bool through : {false, true}) {
      for (const std::size_t max : {std::size_t{7}, std::size_t{4096}}) {
        SCOPED_TRACE(std::to_string(max) + (through ? " through" : " read by read"));
        const ReadBack back = ReadAll(path, 4800, max, through);
        EXPECT_EQ(back.bytes.size(), 200u);
        EXPECT_EQ(EventsAt(back), std::vector<std::string>{"reset cold@50"});
        std::size_t offset = 0;
        for (const source::Piece& p : back.pieces) {
          if (p.type != source::Piece::Type::Bytes) continue;
          const double recorded = offset < 10 ? 1.0 : offset < 50 ? 1.5 : offset < 60 ? 2.0 : 2.5;
          EXPECT_EQ(p.mono, recorded) << offset;  // through reads: the first one's
          offset += p.count;
        }
      }
    }
  }
}

TEST(Recording, TimesAreReadAsWrittenWhateverTheirForm) {
  testkit::TempDir dir;
  const std::string path = dir.File("forms.raw");
  // Times in every form a number may take, ascending; some lines end in
  // CR LF or hold more spaces; enough lines to span several blocks of the
  // file, the last without its line end.
  const std::vector<std::string> forms = {
      "0.000000001",         "0.1",
      "5",                   "5.",
      "1e3",                 "98765.4321098765",
      "123456.123456789",    "8890425.801851938",  // its digits times 1e-9 would be off by one bit
      "9007199.254740991",   "9007199.254740993",
      "820096754.067760436", "1700000000.1234567",  // its digits as a double would be off
      "1700000000.123456789012"};
  std::string times = "# fixora times 1\n", raw;
  std::size_t offset = 0;
  for (std::size_t i = 0; i < 6500; ++i, ++offset) {
    const std::string& form = forms[std::min(i / 500, forms.size() - 1)];
    times += std::to_string(offset) + (i % 3 == 0 ? "  " : " ") + form + " " + form;
    times += i + 1 == 6500 ? "" : i % 2 ? "\r\n" : "\n";
    raw += static_cast<char>('a' + i % 26);
  }
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(raw.data(), 1, raw.size(), f);
    std::fclose(f);
    f = std::fopen(dir.File("forms.times").c_str(), "wb");
    std::fwrite(times.data(), 1, times.size(), f);
    std::fclose(f);
  }
  const ReadBack back = ReadAll(path);
  EXPECT_EQ(back.bytes, raw);
  ASSERT_EQ(back.pieces.size(), 6500u);
  for (std::size_t i = 0; i < back.pieces.size(); i += 250) {
    const std::string& form = forms[std::min(i / 500, forms.size() - 1)];
    double expected = 0;
    std::from_chars(form.data(), form.data() + form.size(), expected);
    EXPECT_EQ(back.pieces[i].mono, expected) << form;
    EXPECT_EQ(back.pieces[i].utc, expected) << form;
  }
}

TEST(Recording, CutMidFrameKeepsEveryEarlierByteAndDropsTimesPastTheEnd) {
  testkit::TempDir dir;
  const std::string path = dir.File("cut.raw");
  const std::string a = testkit::Sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
  const std::string b = testkit::Sentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
  {
    source::Recorder rec;
    ASSERT_TRUE(rec.Start(path, "COM1"));
    rec.Add(reinterpret_cast<const uint8_t*>(a.data()), a.size(), 1.0, 0);
    rec.Add(reinterpret_cast<const uint8_t*>(b.data()), b.size(), 2.0, 0);
  }
  // Cut in the middle of the second sentence, as a pulled plug would.
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(a.size() + 10)), 0);
  const ReadBack back = ReadAll(path);
  EXPECT_EQ(back.bytes, a + b.substr(0, 10));
  ASSERT_EQ(back.pieces.size(), 2u);
  EXPECT_EQ(back.pieces[1].mono, 2.0);
}

TEST(Recording, WithoutTimesTheBytesComeAtTheLineRate) {
  testkit::TempDir dir;
  const std::string path = dir.File("plain.nmea");
  const std::string bytes = Pattern(2000, 9);
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  const ReadBack back = ReadAll(path, 9600);
  EXPECT_EQ(back.bytes, bytes);
  // 9600 bit/s: 960 bytes a second, in reads of 19 bytes (20 ms).
  std::size_t offset = 0;
  for (const source::Piece& p : back.pieces) {
    ASSERT_EQ(p.type, source::Piece::Type::Bytes);
    EXPECT_LE(p.count, 19u);
    EXPECT_DOUBLE_EQ(p.mono, static_cast<double>(offset) / 960.0);
    offset += p.count;
  }
}

TEST(Recording, HostileTimesFilesNeitherStopNorTurnBackTheClock) {
  testkit::TempDir dir;
  const std::string path = dir.File("x.raw");
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("abcdefghij", f);
    std::fclose(f);
    f = std::fopen(dir.File("x.times").c_str(), "wb");
    std::fputs("# comment\n0 5.0 0\ngarbage line\n3 4.0 0\n4 nan 0\n", f);
    std::fputs(("5 6.0 0 " + std::string(2000, 'e') + "\n").c_str(), f);  // too long: skipped
    std::fputs("6 7.0 0 reset cold\n99999999999 8.0 0\n", f);
    std::fclose(f);
  }
  const ReadBack back = ReadAll(path);
  EXPECT_EQ(back.bytes, "abcdefghij");
  std::string shape;
  for (const source::Piece& p : back.pieces)
    shape += p.type == source::Piece::Type::Event ? "[" + p.event + "]"
                                                  : std::to_string(p.count) + "@" + std::to_string(static_cast<int>(p.mono)) + " ";
  EXPECT_EQ(shape, "3@5 3@5 [reset cold]4@7 ");
}

TEST(Recording, AWriteThatFailsStopsTheRecordingAndSaysWhy) {
  testkit::TempDir dir;
  // A recording whose raw file leads to a device that is always full.
  ASSERT_EQ(symlink("/dev/full", dir.File("full.raw").c_str()), 0);
  source::Recorder rec;
  ASSERT_TRUE(rec.Start(dir.File("full.raw"), "COM1"));
  const std::string bytes = Pattern(1000, 1);
  rec.Add(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 1, 0);
  EXPECT_TRUE(rec.Active());  // gathered, not yet written
  EXPECT_FALSE(rec.Flush(true));
  EXPECT_FALSE(rec.Active());
  EXPECT_NE(rec.Error().find("full.raw: No space left on device"), std::string::npos) << rec.Error();
  rec.Add(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 2, 0);  // ignored
  EXPECT_FALSE(rec.Flush(true));

  // A folder that cannot be written to: the start fails with why.
  source::Recorder none;
  EXPECT_FALSE(none.Start(dir.File("missing/x.raw"), "COM1"));
  EXPECT_NE(none.Error().find("No such file or directory"), std::string::npos) << none.Error();
}

TEST(Recording, AnAppendCutShortByTheFileSizeLimitLeavesTheEarlierAppendsWhole) {
  testkit::TempDir dir;
  const std::string path = dir.File("limit.raw");
  source::Recorder rec;
  ASSERT_TRUE(rec.Start(path, "COM1"));
  const std::string first = Pattern(source::Recorder::kAppendBytes, 1);
  rec.Add(reinterpret_cast<const uint8_t*>(first.data()), first.size(), 1, 0);  // one append
  ASSERT_TRUE(rec.Active());
  // The next append crosses the limit: part of it would be written.
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  const auto previous = signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = first.size() + 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string second = Pattern(source::Recorder::kAppendBytes, 2);
  rec.Add(reinterpret_cast<const uint8_t*>(second.data()), second.size(), 2, 0);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, previous);
  EXPECT_FALSE(rec.Active());
  EXPECT_NE(rec.Error().find("limit.raw"), std::string::npos) << rec.Error();
  EXPECT_EQ(testkit::ReadFile(path), first);
  const ReadBack back = ReadAll(path);
  EXPECT_EQ(back.bytes, first);
}

// A playback on a clock the test sets.
struct ClockedPlayback {
  double now = 1000;
  source::PlaybackSource play;
  ClockedPlayback(const std::string& path, double speed)
      : play(path, speed, 4800, [this] { return now; }) {}
  std::string Read() {
    std::string out;
    uint8_t buffer[64];
    for (std::size_t n; (n = play.Read(buffer, sizeof buffer)) > 0;)
      out.append(reinterpret_cast<const char*>(buffer), n);
    return out;
  }
};

std::string RecordThree(const testkit::TempDir& dir) {
  const std::string path = dir.File("three.raw");
  source::Recorder rec;
  EXPECT_TRUE(rec.Start(path, "COM1"));
  rec.Add(reinterpret_cast<const uint8_t*>("aaa"), 3, 10.0, 0);
  rec.Add(reinterpret_cast<const uint8_t*>("bbb"), 3, 12.0, 0);
  rec.Event("reset warm", 12.5, 0);
  rec.Add(reinterpret_cast<const uint8_t*>("ccc"), 3, 14.0, 0);
  rec.Stop();
  return path;
}

TEST(Playback, KeepsTheRecordedPaceTimesItsSpeed) {
  testkit::TempDir dir;
  const std::string path = RecordThree(dir);
  ClockedPlayback p(path, 2.0);
  ASSERT_TRUE(p.play.Open()) << p.play.Error();
  EXPECT_EQ(p.Read(), "aaa");
  EXPECT_DOUBLE_EQ(p.play.WakeAt(p.now), 1001.0);  // 2 s recorded at 2x
  p.now = 1000.99;
  EXPECT_EQ(p.Read(), "");
  p.now = 1001.0;
  EXPECT_EQ(p.Read(), "bbb");
  EXPECT_EQ(p.play.TakeEvents(), std::vector<std::string>{"reset warm"});  // after "bbb"
  p.now = 1002.0;
  EXPECT_EQ(p.Read(), "ccc");
  EXPECT_TRUE(p.play.TakeEvents().empty());
  EXPECT_EQ(p.Read(), "");
  EXPECT_TRUE(p.play.Ended());
  EXPECT_TRUE(p.play.IsOpen());  // the last state stays on show
  EXPECT_EQ(p.play.TakeNotice(), "end of the recording");
  EXPECT_EQ(p.play.TakeNotice(), "");
  EXPECT_EQ(p.play.WakeAt(p.now), std::numeric_limits<double>::infinity());
}

TEST(Playback, AsFastAsPossibleEverythingWaitsAtOnceUpToEachEvent) {
  testkit::TempDir dir;
  ClockedPlayback p(RecordThree(dir), 0);
  ASSERT_TRUE(p.play.Open());
  uint8_t buffer[64];
  ASSERT_EQ(p.play.Read(buffer, sizeof buffer), 6u);  // never both sides of an event
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), 6), "aaabbb");
  EXPECT_EQ(p.play.TakeEvents(), std::vector<std::string>{"reset warm"});
  EXPECT_EQ(p.Read(), "ccc");
  EXPECT_TRUE(p.play.Ended());
}

TEST(Playback, PausedItStepsOneRecordedReadAtATimeAndGoesOnFromThere) {
  testkit::TempDir dir;
  ClockedPlayback p(RecordThree(dir), 1.0);
  ASSERT_TRUE(p.play.Open());
  p.play.Pause(true);
  p.now += 100;
  EXPECT_EQ(p.Read(), "");
  p.play.Step();
  EXPECT_EQ(p.Read(), "aaa");
  p.play.Step();
  EXPECT_EQ(p.Read(), "bbb");  // not due for 2 s, but stepped
  p.play.Pause(false);
  EXPECT_EQ(p.Read(), "");  // "ccc" comes 2 s after "bbb", counted from now
  p.now += 1.9;
  EXPECT_EQ(p.Read(), "");
  p.now += 0.1;
  EXPECT_EQ(p.Read(), "ccc");
}

TEST(Playback, BoundToAPortIndexItReadsThroughThePortTable) {
  testkit::TempDir dir;
  const std::string path = RecordThree(dir);
  static COM_PORT ports;  // large: not on the stack
  Address a;
  std::string error;
  ASSERT_TRUE(source::ParseAddress("file://" + path + "?speed=max", a, error));
  ports.Bind(40, source::MakeSource(a, 4800, error));
  ASSERT_NE(ports.Bound(40), nullptr) << error;
  EXPECT_FALSE(ports.IsOpen(40));
  ASSERT_EQ(ports.Open(40, 4800), 1);
  EXPECT_TRUE(ports.IsOpen(40));
  EXPECT_EQ(ports.Read(40, 4), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ports.ReceiveBuffer)), "aaab");
  EXPECT_EQ(ports.Write(40, "x", 1), 0);  // a recording takes nothing
  ports.Close(40);
  EXPECT_FALSE(ports.IsOpen(40));
  ports.Unbind(40);
  EXPECT_EQ(ports.Bound(40), nullptr);

  // A recording that is not there: the open fails with the reason.
  ASSERT_TRUE(source::ParseAddress("file://" + dir.File("none.raw"), a, error));
  ports.Bind(41, source::MakeSource(a, 4800, error));
  EXPECT_EQ(ports.Open(41, 4800), 0);
  EXPECT_EQ(ports.OpenErrorText(41), "No such file or directory");
  ports.Unbind(41);
}

TEST(Sources, UnmappedComNamesSaySo) {
  testkit::PortMap map;  // an empty map: COM99 leads nowhere
  Address com;
  std::string error;
  ASSERT_TRUE(source::ParseAddress("COM99", com, error));
  EXPECT_EQ(source::MakeSource(com, 4800, error), nullptr);
  EXPECT_EQ(error, "no device is mapped to this COM name");
}

}  // namespace
