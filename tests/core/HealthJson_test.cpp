// The link health's JSON writer against the document the report writer
// built with nlohmann-json before (kept here as the reference): the same
// members in the same order, with the same types and values, for ordinary,
// empty, non-finite and extreme figures and hostile kind names.
#include "measure/HealthJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using json = nlohmann::ordered_json;
using measure::LinkHealthSnapshot;
using measure::SentenceKindHealth;

// Maps any negative figure to null and keeps zero and positive ones. NaN also becomes null because
// NaN >= 0 is false: -1 gives null, 0 gives 0, NaN gives null.
json Known(double value) { return value >= 0 ? json(value) : json(nullptr); }

// The reference: the object as it was built member by member, dumped as
// the report dumps it (bytes that are not UTF-8 replaced).
std::string ReferenceText(const LinkHealthSnapshot& h) {
  // Each kind becomes an object whose members are name, count, rejected and rateHz, in that order.
  // ordered_json keeps insertion order, so member order is part of what the tests compare.
  json kinds = json::array();
  for (const SentenceKindHealth& k : h.kinds)
    kinds.push_back({{"name", k.name}, {"count", k.count}, {"rejected", k.rejected},
                     {"rateHz", k.rateHz}});
  // epochRateHz uses > 0, so zero becomes null, unlike Known, which keeps zero. fasterThanLine is
  // null whenever loadPercent is negative or NaN. No baud member is written, so the "faster than
  // the line" case also checks that setting baud adds nothing.
  const json object = {{"lines", h.lines},
                       {"rejected", h.rejected},
                       {"noChecksum", h.noChecksum},
                       {"noiseBytes", h.noiseBytes},
                       {"tooLong", h.tooLong},
                       {"cutLines", h.cutLines},
                       {"trailingText", h.trailingText},
                       {"binaryFrames", h.binaryFrames},
                       {"epochs", h.epochs},
                       {"epochsMissed", h.epochsMissed},
                       {"epochsSkipped", h.epochsSkipped},
                       {"epochsLost", h.epochsLost},
                       {"epochRateHz", h.epochRateHz > 0 ? json(h.epochRateHz) : json(nullptr)},
                       {"bytes", h.bytes},
                       {"seconds", h.seconds},
                       {"bytesPerSecond", h.bytesPerSecond},
                       {"loadPercent", Known(h.loadPercent)},
                       {"fasterThanLine", h.loadPercent >= 0 ? json(h.fasterThanLine) : json(nullptr)},
                       {"kinds", kinds}};
  // Writes compact output with no indent and ensure_ascii off, so valid UTF-8 passes through raw.
  // Invalid bytes get U+FFFD instead of throwing. nlohmann dumps NaN and infinities as null.
  return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The arguments follow the member order of SentenceKindHealth used by the braced initialiser:
// name, count, rejected, rateHz.
SentenceKindHealth Kind(std::string name, uint64_t count, uint64_t rejected, double rate) {
  return {std::move(name), count, rejected, rate};
}

// what labels the case in SCOPED_TRACE, so a failure names the snapshot that caused it.
struct Case {
  const char* what;
  LinkHealthSnapshot health;
};

std::vector<Case> Cases() {
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  std::vector<Case> cases;
  // Leaves every member at its default, so the writer must match the reference on an untouched
  // snapshot.
  cases.push_back({"nothing counted yet", {}});

  LinkHealthSnapshot typical;
  typical.lines = 20;
  typical.rejected = 1;
  typical.noChecksum = 2;
  typical.noiseBytes = 33;
  typical.tooLong = 1;
  typical.cutLines = 3;
  typical.trailingText = 4;
  typical.binaryFrames = 5;
  typical.epochs = 3;
  typical.epochsMissed = 3;
  typical.epochsSkipped = 1;
  typical.epochsLost = 2;
  typical.epochRateHz = 1.0;
  typical.bytes = 4096;
  typical.seconds = 3.0;
  // These figures are set directly, not derived by the writer. 4096 bytes over 3.0 seconds gives
  // 1365.333…, which needs all its digits to round-trip.
  typical.bytesPerSecond = 1365.3333333333333;
  typical.loadPercent = 28.444444444444443;
  // Rates follow count over 3 seconds: GPGGA 3/3 = 1.0, GPGSV 8/3 = 2.666…, GPRMC 2/3 = 0.666….
  // "other" has all 7 of its lines rejected.
  typical.kinds = {Kind("GPGGA", 3, 0, 1.0), Kind("GPGSV", 8, 1, 2.6666666666666665),
                   Kind("GPRMC", 2, 0, 0.6666666666666666), Kind("invalid", 1, 0, 0),
                   Kind("other", 7, 7, 0.1)};
  cases.push_back({"a receiver's figures", typical});

  LinkHealthSnapshot pty = typical;
  pty.bytesPerSecond = 4230;
  // A load above 100 is still >= 0, so fasterThanLine is written as true rather than null.
  pty.loadPercent = 881.25;
  pty.baud = 4800;
  pty.fasterThanLine = true;
  cases.push_back({"faster than the line", pty});

  LinkHealthSnapshot odd;
  // The largest uint64_t is above 2^53. It stays exact only if both writers keep it an unsigned
  // integer.
  odd.lines = odd.bytes = odd.noiseBytes = kMax;
  // Infinity passes epochRateHz > 0 and is dumped as null. NaN loadPercent nulls both loadPercent
  // and fasterThanLine. Negative zero checks that the sign is spelt as the reference spells it.
  odd.epochRateHz = kInf;
  odd.seconds = kNan;
  odd.bytesPerSecond = -kInf;
  odd.loadPercent = kNan;
  odd.kinds = {Kind("A", kMax, kMax, kNan), Kind("B", 0, 0, kInf), Kind("C", 1, 0, -0.0)};
  cases.push_back({"not finite and the largest counts", odd});

  LinkHealthSnapshot extreme;
  // Holds the smallest subnormal, the largest double, 0.1 + 0.2 (not 0.3, so 17 digits) and zero
  // load. Zero load keeps loadPercent as 0 and writes fasterThanLine.
  extreme.epochRateHz = 1e-300;
  extreme.seconds = 1e15;
  extreme.bytesPerSecond = 123456789012345.6;
  extreme.loadPercent = 0;
  extreme.kinds = {Kind("D", 1, 0, 5e-324), Kind("E", 1, 0, 1.7976931348623157e308),
                   Kind("F", 1, 0, 1e-7), Kind("G", 1, 0, 1e16), Kind("H", 1, 0, 0.1 + 0.2)};
  cases.push_back({"extreme magnitudes", extreme});

  LinkHealthSnapshot hostile;
  // Covers quotes, backslashes, control bytes, embedded NULs (hence the explicit lengths), an
  // empty name, and bytes that are not UTF-8. All must come out as one parseable string each.
  hostile.kinds = {
      Kind("\"quoted\"", 1, 0, 0), Kind("back\\slash/", 1, 0, 0),
      Kind("\b\f\n\r\t", 1, 0, 0), Kind("\x01\x1f\x7f", 1, 0, 0),
      Kind(std::string("NUL\0in\0side", 11), 1, 0, 0), Kind(std::string(1, '\0'), 1, 0, 0),
      Kind("", 1, 0, 0),
      Kind("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x9b\xb0", 1, 0, 0),  // well-formed UTF-8
      Kind("latin \xe9t\xe9", 1, 0, 0), Kind("\xff\xfe\x80\xbf", 1, 0, 0),
      Kind("overlong \xc0\xaf \xe0\x80\xaf \xc1\xbf", 1, 0, 0),
      Kind("surrogate \xed\xa0\x80 beyond \xf4\x90\x80\x80 \xf5\x80", 1, 0, 0),
      Kind("cut \xe2\x82" "A \xf0\x9f\x98", 1, 0, 0), Kind("end \xe2\x82", 1, 0, 0),
      Kind("end \xf0", 1, 0, 0)};
  cases.push_back({"hostile kind names", hostile});
  return cases;
}

TEST(HealthJson, SameDocumentAsTheReferenceWriter) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    std::string text = "prefix ";  // appended, not replaced
    measure::AppendHealthJson(text, c.health);
    // rfind at position 0 is a starts-with test: the prefix survives and the object follows it
    // directly.
    ASSERT_EQ(text.rfind("prefix {", 0), 0u) << text;
    // Drops the seven characters of "prefix " so only the object is parsed.
    text.erase(0, 7);
    const std::string reference = ReferenceText(c.health);
    json written, expected;
    // The strict parser refuses raw control bytes and malformed UTF-8.
    ASSERT_NO_THROW(written = json::parse(text)) << text;
    ASSERT_NO_THROW(expected = json::parse(reference)) << reference;
    // Member order counts, since ordered_json objects compare in order. == treats 1 and 1.0 as
    // equal, which is why the dump check below is also needed.
    EXPECT_EQ(written, expected) << text << "\n" << reference;
    // Dumped again, the numbers keep their kind (a double stays a double).
    EXPECT_EQ(written.dump(), expected.dump());
    // No kind may be dropped or merged, even the empty and NUL-only names.
    EXPECT_EQ(written["kinds"].size(), c.health.kinds.size());
  }
}

// Where the figures print alike, so does the text: a receiver's ordinary
// health reads as it did, byte for byte.
TEST(HealthJson, OrdinaryFiguresWrittenAsBefore) {
  for (const Case& c : Cases()) {
    // This case is skipped here but still covered by the value comparison above.
    if (std::string(c.what) == "extreme magnitudes") continue;  // exponents are spelt differently
    SCOPED_TRACE(c.what);
    std::string text;
    measure::AppendHealthJson(text, c.health);
    // The text starts empty here, so the whole output must equal the reference dump.
    EXPECT_EQ(text, ReferenceText(c.health));
  }
}

TEST(HealthJson, NamesEscapedAndReplaced) {
  const std::pair<std::string, std::string> names[] = {
      {"\"a\\b\"", R"("\"a\\b\"")"},
      {std::string("x\0y\x1f", 4), R"("x\u0000y\u001f")"},
      {"\b\f\n\r\t\x7f", "\"\\b\\f\\n\\r\\t\x7f\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"\xe9t\xe9", "\"\xef\xbf\xbdt\xef\xbf\xbd\""},
      {"\xe2\x82" "A", "\"\xef\xbf\xbd" "A\""},           // one U+FFFD for the cut sequence
      {"\xe0\x80\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},  // overlong: each byte
      {"\xf0\x9f\x98", "\"\xef\xbf\xbd\""},
  };
  for (const auto& [name, expected] : names) {
    LinkHealthSnapshot h;
    h.kinds = {Kind(name, 1, 0, 0)};
    std::string text;
    measure::AppendHealthJson(text, h);
    // Eight is the length of {"name": so at points at the opening quote. The slice ends before
    // ,"count", giving exactly the written string.
    const std::size_t at = text.find("{\"name\":") + 8;
    EXPECT_EQ(text.substr(at, text.find(",\"count\"", at) - at), expected);
  }
}

}  // namespace
