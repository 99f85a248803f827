// fixora-check --list and --find with names from outside: device paths,
// link targets and descriptions that hold terminal commands or bytes that
// are not UTF-8 reach neither the terminal nor the JSON raw.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "TestKit.h"
#include "check/CheckFind.h"

namespace {

const std::string kTitle = "\x1b]0;owned\x07";  // sets the terminal's title

// Builds a device whose path, by-id link and description carry terminal control sequences and
// bytes that are not valid UTF-8. Only its COM name is plain.
check::ListedDevice Hostile() {
  check::ListedDevice d;
  d.device.path = "/dev/tty" + kTitle;
  d.device.byId = {"/dev/serial/by-id/usb-\x1b[2J-if00"};
  d.device.description = "GNSS \xff\xfe receiver \xc2\x9b" "31m";
  d.comNames = {"COM9"};
  return d;
}

std::string Read(std::FILE* f) {
  // Rewinding is needed because the stream sits at its end after the program's writes. The bytes
  // are then read one at a time up to EOF.
  std::rewind(f);
  std::string text;
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  return text;
}

TEST(CheckList, LinesEscapeWhatWouldCommandTheTerminal) {
  const std::string line = check::ListLine(Hostile());
  // No raw control byte may survive. Each one must appear as the text \x followed by two hex
  // digits, as the expected line shows.
  for (const char raw : {'\x1b', '\x07', '\xff', '\x9b'})
    EXPECT_EQ(line.find(raw), std::string::npos) << "byte " << int{static_cast<unsigned char>(raw)};
  EXPECT_EQ(line,
            "COM9 \xe2\x86\x92 /dev/tty\\x1b]0;owned\\x07 \xe2\x80\x94 GNSS \\xff\\xfe receiver "
            "\\xc2\\x9b31m [/dev/serial/by-id/usb-\\x1b[2J-if00]");
}

TEST(CheckList, JsonReplacesBytesThatAreNotUtf8) {
  std::string text;
  // Building the JSON must not throw on invalid UTF-8.
  ASSERT_NO_THROW(text = check::ListJson({Hostile()}));
  const auto list = nlohmann::json::parse(text);
  ASSERT_EQ(list.size(), 1u);
  // The two invalid bytes are each replaced by a three-byte sequence. The valid two-byte sequence
  // after "receiver" is kept, because it is well-formed text.
  EXPECT_EQ(list[0]["description"], "GNSS \xef\xbf\xbd\xef\xbf\xbd receiver \xc2\x9b" "31m");
  EXPECT_EQ(list[0]["device"], "/dev/tty" + kTitle) << "valid text stays as it is, escaped by JSON";
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
}

TEST(CheckFind, OutcomeLinesEscapeThePath) {
  testkit::TempDir dir;
  const std::string port = dir.File("tty" + kTitle);
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_TRUE(out && err);
  // The port file was never created, so Find returns 1. Its outcome line goes to err with the path
  // escaped and ends in a newline.
  EXPECT_EQ(check::Find({port}, out, err, 10), 1);
  const std::string said = Read(err);
  std::fclose(out);
  std::fclose(err);
  EXPECT_EQ(said.find('\x1b'), std::string::npos) << said;
  EXPECT_NE(said.find("tty\\x1b]0;owned\\x07"), std::string::npos) << said;
  EXPECT_EQ(said.back(), '\n');
}

}  // namespace
