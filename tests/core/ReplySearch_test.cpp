/*
 * Tests the reply searches on raw reads: finding the acknowledgement, classifying a command
 * attempt by what came back, collecting the text of version replies, and spotting an NMEA
 * sentence. Each table case is copied by Exact into a block exactly as long as the read, so a
 * search that reads past count trips the sanitizer. Cat and Text build reads from fragments and
 * strings, and VersionReply lays out a version reply byte by byte. A seeded random round mixes
 * reply bytes into partial and cut replies, then checks that each search stays in bounds and
 * reports no more than the bytes hold.
 */
#include "receiver/ReplySearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The bytes exactly as long as the read: anything past the end lies in a
// separate allocation, so a read beyond count is caught by the sanitizer.
std::unique_ptr<uint8_t[]> Exact(const Bytes& b) {
  // An empty read still gets a one-byte block, and with count 0 the searches must read none of it.
  auto p = std::make_unique<uint8_t[]>(b.size() ? b.size() : 1);
  std::copy(b.begin(), b.end(), p.get());
  return p;
}

const Bytes kAck = {0x10, 0x02, 0x04, 0x38, 0xB3, 0xEB, 0x10, 0x03};

TEST(AcknowledgementSearch, Table) {
  struct Case {
    const char* name;
    Bytes bytes;
    bool found;
  } cases[] = {
      {"alone", kAck, true},
      {"after NMEA text", Cat({Text("$GPGGA,1*5A\r\n"), kAck}), true},
      {"after a lone DLE: the DLE that broke the match is no start", Cat({{0x10}, kAck}), false},
      {"after a partial match broken by a non-DLE byte", Cat({{0x10, 0x99}, kAck}),
       true},
      {"differing byte restarts past itself", {0x10, 0x02, 0x04, 0x10, 0x02, 0x04, 0x38, 0xB3,
                                               0xEB, 0x10, 0x03},
       false},
      {"same after two matched bytes", Cat({{0x10, 0x02}, kAck}), false},
      {"a byte later the restart finds it", Cat({{0x10, 0x02, 0x00}, kAck}), true},
      {"last byte missing", Bytes(kAck.begin(), kAck.end() - 1), false},
      {"only the first byte", {0x10}, false},
      {"empty", {}, false},
      {"version reply is no acknowledgement", {0x10, 0x02, 0x15, 0x40, 0, 0, 0, 0}, false},
  };
  // The search never steps back after a mismatch: it goes on past the byte that differed. In the
  // "differing byte" case the fourth byte breaks a three-byte match and the walk resumes at the
  // fifth, so the copy that began at the fourth byte is missed. A match broken by a byte that
  // cannot begin the reply, such as 10 02 00, loses nothing.
  for (const auto& c : cases) {
    auto exact = Exact(c.bytes);
    EXPECT_EQ(reply::FindAcknowledgement(exact.get(), c.bytes.size()), c.found) << c.name;
  }
}

TEST(AcknowledgementSearch, ClassifiesAttempts) {
  const Bytes nmea = Text("$GPRMC,1\r\n");
  // A null pointer with count 0 counts as silence, while bytes without the acknowledgement, such
  // as NMEA text, mean the receiver talked but did not answer.
  EXPECT_EQ(reply::ClassifyAttempt(nullptr, 0), reply::AttemptOutcome::Silent);
  EXPECT_EQ(reply::ClassifyAttempt(kAck.data(), kAck.size()),
            reply::AttemptOutcome::Acknowledged);
  EXPECT_EQ(reply::ClassifyAttempt(nmea.data(), nmea.size()), reply::AttemptOutcome::Unanswered);
}

// A version reply: header, three free bytes, zero, 13 text bytes, one more
// byte and the closing DLE ETX.
Bytes VersionReply(const std::string& text13, Bytes free3 = {0xAA, 0xBB, 0xCC}) {
  // The search accepts a reply only if byte 7 is zero, and the 13 text bytes sit at 8 to 20.
  Bytes r = {0x10, 0x02, 0x15, 0x40};
  r.insert(r.end(), free3.begin(), free3.end());
  r.push_back(0x00);
  r.insert(r.end(), text13.begin(), text13.end());
  r.insert(r.end(), {0x5A, 0x10, 0x03});
  return r;
}

TEST(VersionReplySearch, Table) {
  const std::string v1 = "GSU-7 V1.2.34";
  const std::string v2 = "BUILD 0815 XY";
  const Bytes reply1 = VersionReply(v1);
  struct Case {
    const char* name;
    Bytes bytes;
    std::string text;  // all appended text bytes
    std::size_t replies;
  } cases[] = {
      {"one reply", reply1, v1, 1},
      {"free bytes may hold DLE", VersionReply(v1, {0x10, 0x10, 0x10}), v1, 1},
      {"after NMEA text", Cat({Text("$GPGGA,1\r\n"), reply1}), v1, 1},
      {"two replies appended", Cat({reply1, VersionReply(v2)}), v1 + v2, 2},
      {"reply cut before its last text byte", Bytes(reply1.begin(), reply1.begin() + 20), "", 0},
      {"reply whose text ends the read", Bytes(reply1.begin(), reply1.begin() + 21), v1, 1},
      {"non-zero byte 7", Cat({{0x10, 0x02, 0x15, 0x40, 1, 2, 3, 0x01}, Bytes(13, 'x')}), "", 0},
      {"acknowledgement only", kAck, "", 0},
      {"empty", {}, "", 0},
  };
  // A reply counts once its 21st byte, the last text byte, is in the read; the byte after the text
  // and the closing DLE ETX need not be. Cut at 20 bytes nothing is found, but cut at 21 the whole
  // text is.
  for (const auto& c : cases) {
    auto exact = Exact(c.bytes);
    reply::VersionText text;
    reply::FindVersionReplies(exact.get(), c.bytes.size(), text);
    EXPECT_EQ(text.replies, c.replies) << c.name;
    EXPECT_EQ(std::string(text.bytes, text.bytes + text.length), c.text) << c.name;
  }
}

TEST(VersionReplySearch, WalkSkipsComparedBytesAndResumesAfterReply) {
  // A difference at byte 7 moves the next start to byte 8, where a reply
  // begins inside what looked like the first one.
  Bytes inner = VersionReply("INNER TEXT 01");
  Bytes bytes = {0x10, 0x02, 0x15, 0x40, 0, 0, 0, 0x77};
  bytes.insert(bytes.end(), inner.begin(), inner.end());
  reply::VersionText text;
  // The same text is reused below, and the counts of 1 and then 2 show that each call starts it
  // afresh rather than adding on.
  reply::FindVersionReplies(bytes.data(), bytes.size(), text);
  EXPECT_EQ(std::string(text.bytes, text.bytes + text.length), "INNER TEXT 01");

  // After a match the walk resumes 22 bytes on: a reply header placed at
  // byte 21 of the first reply is skipped, one at byte 22 is found.
  Bytes at21 = VersionReply("FIRST REPLY..");
  at21.resize(21);
  Bytes second = VersionReply("SECOND REPLY.");
  Bytes overlapping = Cat({at21, second});
  reply::FindVersionReplies(overlapping.data(), overlapping.size(), text);
  EXPECT_EQ(text.replies, 1u);
  Bytes spaced = Cat({at21, {0x00}, second});
  reply::FindVersionReplies(spaced.data(), spaced.size(), text);
  EXPECT_EQ(text.replies, 2u);
}

TEST(VersionReplySearch, ShownTextEndsAtFirstZero) {
  const Bytes bytes = Cat({VersionReply(std::string("V1.0\0abcdefgh", 13)), VersionReply(
                                                                             "SECOND-REPLY!")});
  reply::VersionText text;
  reply::FindVersionReplies(bytes.data(), bytes.size(), text);
  EXPECT_EQ(text.length, 26u);
  EXPECT_EQ(text.ShownLength(), 4u);
}

TEST(VersionReplySearch, FullReadOfRepliesFitsTheText) {
  Bytes bytes;
  // Replies cut to 22 bytes sit exactly at the stride the walk resumes at. 186 of them fill 4092
  // bytes, so all 186 texts, 2418 bytes, must fit in the text.
  while (bytes.size() + 22 <= 4096) {
    Bytes r = VersionReply("ABCDEFGHIJKLM");
    r.resize(22);
    bytes.insert(bytes.end(), r.begin(), r.end());
  }
  reply::VersionText text;
  reply::FindVersionReplies(bytes.data(), bytes.size(), text);
  EXPECT_EQ(text.replies, bytes.size() / 22);
  EXPECT_EQ(text.length, text.replies * 13);
}

TEST(SentenceArrival, DollarThenLineFeed) {
  struct Case {
    const char* bytes;
    bool found;
  } cases[] = {
      {"$GPGGA,1*5A\r\n", true},     {"junk\n$GPRMC\n", true}, {"$\n", true},
      {"$GPGGA,123456.00,48", false}, {"\n\n$GP", false},       {"no dollar\r\n", false},
      {"", false},
  };
  // A sentence counts only when a line feed follows a '$'. A line feed before the dollar, as in
  // "\n\n$GP", or a sentence cut before its line feed, is not one.
  for (const auto& c : cases) {
    const Bytes b = Text(c.bytes);
    auto exact = Exact(b);
    EXPECT_EQ(reply::ContainsSentence(exact.get(), b.size()), c.found) << c.bytes;
  }
}

}  // namespace

namespace {

// Random reads built from the reply bytes, so that partial matches and
// replies cut at the end are frequent; each exactly as long as the read.
TEST(ReplySearchRandomReads, StayWithinTheReadAndFindOnlyWhatIsThere) {
  const uint8_t alphabet[] = {0x10, 0x02, 0x04, 0x38, 0xB3, 0xEB, 0x03, 0x15, 0x40, 0x00, '$', '\n'};
  uint32_t seed = 12345;
  // A linear congruential generator with a fixed seed, so every run draws the same reads, each
  // draw 15 bits (0 to 32767).
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int round = 0; round < 3000; ++round) {
    Bytes b(next() % 64);
    for (auto& x : b) x = alphabet[next() % sizeof alphabet];
    if (next() % 4 == 0) {  // plant a reply somewhere, maybe cut short
      const Bytes r = next() % 2 ? kAck : VersionReply("ABCDEFGHIJKLM");
      const std::size_t at = next() % (b.size() + 1);
      b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), r.begin(), r.end());
      // The reply goes in anywhere from start to end, then 0 to 3 bytes are cut off the end, which
      // may cut the reply short.
      b.resize(b.size() - next() % 4);
    }
    auto exact = Exact(b);
    const bool ack = reply::FindAcknowledgement(exact.get(), b.size());
    if (ack) {
      EXPECT_NE(std::search(b.begin(), b.end(), kAck.begin(), kAck.end()), b.end());
    }
    reply::VersionText text;
    reply::FindVersionReplies(exact.get(), b.size(), text);
    // Each counted reply adds exactly 13 text bytes and needs 21 bytes of read, so no count may
    // exceed what the read could hold.
    EXPECT_EQ(text.length, text.replies * 13);
    EXPECT_LE(text.replies * 21, b.size());
    // The result is not checked; the call runs so that a read past the end shows under the
    // sanitizer.
    reply::ContainsSentence(exact.get(), b.size());
  }
}

}  // namespace
