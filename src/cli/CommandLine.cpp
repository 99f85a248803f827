/*
 * Turns a Program description into a parsed command line, a wrapped help page, a version line and
 * escaped error text. Parse walks the arguments once, passing operands and option values to the
 * program's callbacks and stopping at the first help, version or error. Handle maps that outcome
 * to printed text and an exit status, while HandleHelpAndVersion only scans for the help and
 * version flags and ignores everything else. HelpText sets options out in two columns through
 * AppendWrapped, and Printable shows control characters and bad UTF-8 in arguments as escapes.
 */
#include "cli/CommandLine.h"

#include <cstdio>

#include "cli/Utf8.h"

#ifndef FIXORA_VERSION
#error "FIXORA_VERSION comes from the project's version in CMakeLists.txt"
#endif

namespace cli {
namespace {

constexpr std::size_t kHelpWidth = 79;
// Labels longer than this are left out of the column width, and their help starts on the next
// line.
constexpr std::size_t kMaxLabel = 26;  // wider option labels put their text below

const Option* Find(const Program& program, std::string_view name) {
  for (const Option& o : program.options)
    if (o.name == name) return &o;
  return nullptr;
}

// words of text wrapped to the help width, each line starting with indent.
void AppendWrapped(std::string& out, std::string_view text, std::size_t indent, std::size_t column) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find(' ', at);
    const std::string_view word = text.substr(at, end == std::string_view::npos ? end : end - at);
    at = end == std::string_view::npos ? text.size() : end + 1;
    // Runs of spaces give empty words, which are skipped, so output words are always one space
    // apart.
    if (word.empty()) continue;
    // A break happens only once something already sits past the indent, so a word wider than the
    // line is put alone on a line, not split.
    if (column > indent && column + 1 + word.size() > kHelpWidth) {
      out += '\n';
      column = 0;
    }
    if (column == 0) {
      out.append(indent, ' ');
      column = indent;
    } else {
      // A caller passing column indent - 1 gets its first word exactly at the indent after this
      // space.
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
  }
  // The newline is added even for empty text.
  out += '\n';
}

std::string Label(const Option& o) {
  return "  " + o.name + (o.value.empty() ? "" : " " + o.value);
}

}  // namespace

Parsed Parse(const Program& program, const std::vector<std::string>& args, std::string& error) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // After "--", a lone "-" or any word not starting with '-' is an operand; without an operand
    // callback, or if it returns false, it is an error.
    if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
      if (!program.operand || !program.operand(arg)) {
        error = "unexpected argument " + Printable(arg);
        return Parsed::Error;
      }
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const std::size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    // Returns at once, so later arguments are not checked; "--help=x" also counts, as only the
    // part before '=' is compared.
    if (name == "--help" || arg == "-h") return Parsed::Help;
    if (name == "--version") return Parsed::Version;
    // Single-dash options other than -h are always unknown.
    const Option* option = arg.starts_with("--") ? Find(program, name) : nullptr;
    if (option == nullptr) {
      error = "unknown option " + Printable(name);
      return Parsed::Error;
    }
    std::string value;
    if (option->value.empty()) {
      if (eq != std::string::npos) {
        error = name + " takes no value";
        return Parsed::Error;
      }
    } else if (eq != std::string::npos) {
      // "--opt=" gives an empty value; the next-argument form below takes that argument even if it
      // starts with '-'.
      value = arg.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      error = name + " needs a value (" + option->value + ")";
      return Parsed::Error;
    }
    if (!option->take(value)) {
      error = "bad value for " + name + ": " + Printable(value);
      return Parsed::Error;
    }
  }
  return Parsed::Run;
}

std::string HelpText(const Program& program) {
  std::string out = "Usage: " + program.name + " [OPTION]...";
  if (!program.operands.empty()) out += " " + program.operands;
  out += "\n";
  AppendWrapped(out, program.summary, 0, 0);
  out += "\nOptions:\n";

  std::vector<Option> rows = program.options;
  rows.push_back({"-h, --help", "", "print this help and exit", nullptr});
  rows.push_back({"--version", "", "print the version and exit", nullptr});
  std::size_t width = 0;
  for (const Option& o : rows)
    if (Label(o).size() <= kMaxLabel) width = std::max(width, Label(o).size());
  // For labels "  --port NAME" (13) and "  --version" (11): width 13, indent 15; the second gets 3
  // spaces and column 14, so its help starts at 15.
  const std::size_t indent = width + 2;
  for (const Option& o : rows) {
    const std::string label = Label(o);
    out += label;
    if (label.size() + 2 > indent) {
      out += '\n';
      AppendWrapped(out, o.help, indent, 0);
    } else {
      out.append(indent - label.size() - 1, ' ');
      AppendWrapped(out, o.help, indent, indent - 1);
    }
  }
  if (!program.notes.empty()) {
    out += '\n';
    AppendWrapped(out, program.notes, 0, 0);
  }
  return out;
}

const char* Version() { return FIXORA_VERSION; }

std::string VersionText(const Program& program) {
  return program.name + " " + Version() + "\n";
}

std::string Printable(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const Decoded d = DecodeUtf8(text);
    const char32_t p = d.point;
    if (p == '\\') {
      out += "\\\\";
    } else if (p == '\n') {
      out += "\\n";
    } else if (p == '\r') {
      out += "\\r";
    } else if (p == '\t') {
      out += "\\t";
    } else if (p < 0x20 || (p >= 0x7F && p <= 0x9F) || p == kInvalidUtf8) {
      // C0, DEL, C1 (which some terminals obey as commands) and stray bytes.
      for (const char c : text.substr(0, d.length)) {
        // Every byte of the bad sequence is escaped, so "a\x01" becomes a\x01 in the output.
        const auto b = static_cast<unsigned char>(c);
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 15];
      }
    } else {
      out.append(text.substr(0, d.length));
    }
    text.remove_prefix(d.length);
  }
  return out;
}

namespace {

int Print(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

std::optional<int> HandleHelpAndVersion(const Program& program, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Arguments after "--" are operands, so a later "--help" there is not answered.
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") return Print(HelpText(program));
    if (arg == "--version") return Print(VersionText(program));
  }
  return std::nullopt;
}

std::optional<int> Handle(const Program& program, int argc, char** argv) {
  std::string error;
  // argv[0] is skipped when present; argc 0 gives an empty list.
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  switch (Parse(program, args, error)) {
    case Parsed::Run: return std::nullopt;
    case Parsed::Help: return Print(HelpText(program));
    case Parsed::Version: return Print(VersionText(program));
    case Parsed::Error: break;
  }
  std::fprintf(stderr, "%s: %s (see %s --help)\n", program.name.c_str(), error.c_str(),
               program.name.c_str());
  return kUsageError;
}

}  // namespace cli
