// Command lines of Fixora's programs: each program describes its options in
// one table, from which come the parsing, the --help text and --version.
#pragma once
#include <charconv>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

constexpr int kUsageError = 2;  // exit status for a bad command line
constexpr int kWriteError = 3;  // exit status when an output file or standard output cannot be written

// Takes an option's value (empty for a flag) or an operand; false when the
// text is not acceptable.
using Take = std::function<bool(const std::string& text)>;

struct Option {
  std::string name;   // "--chunk"
  std::string value;  // the value's name in the help ("N"); empty for a flag
  std::string help;   // what the option does
  Take take;
};

struct Program {
  std::string name;      // "fixora-replay"
  std::string operands;  // synopsis after the options, e.g. "[FILE]"
  std::string summary;   // first paragraph of the help
  std::vector<Option> options;
  Take operand;          // null: the program takes no operands
  std::string notes;     // last paragraph of the help (may be empty)
};

enum class Parsed { Run, Help, Version, Error };

// args without the program name. --help/-h and --version are built in;
// "--" ends the options. On Error, error says what was wrong on one line.
Parsed Parse(const Program& program, const std::vector<std::string>& args, std::string& error);

// The project's version, as set in CMakeLists.txt.
const char* Version();

std::string HelpText(const Program& program);
std::string VersionText(const Program& program);

// text with control characters (C0, DEL, C1), bytes that are not UTF-8 and
// backslash escaped, so that a name from outside keeps a message on one line
// and cannot command the terminal.
std::string Printable(std::string_view text);

// Parses argv and prints what --help, --version or an error call for.
// Returns the exit status when the program should stop now.
std::optional<int> Handle(const Program& program, int argc, char** argv);

// For a program whose other arguments belong to a toolkit: answers --help
// and --version (before any "--") and leaves every other argument alone.
std::optional<int> HandleHelpAndVersion(const Program& program, int argc, char** argv);

// Whole text as a number; false on anything else.
template <typename T>
bool Number(const std::string& text, T& value) {
  const char* end = text.data() + text.size();
  T parsed{};
  const auto r = std::from_chars(text.data(), end, parsed);
  if (text.empty() || r.ec != std::errc() || r.ptr != end) return false;
  value = parsed;
  return true;
}

}  // namespace cli
