#include "sim/SimOptions.h"

#include <charconv>

namespace sim {
namespace {

template <typename T>
bool Number(const std::string& text, T& value) {
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, value);
  return !text.empty() && r.ec == std::errc() && r.ptr == end;
}

}  // namespace

const char* Usage() {
  return
    "usage: fixora-sim [--ports-dir DIR] [--com N] [--baud RATE]\n"
    "                  [--set sirf|nemerix|binary] [--replay FILE] [--capture FILE]\n"
    "                  [--seed N] [--acquire SECONDS]\n"
    "RATE: 4800, 9600, 19200, 38400, 57600 or 115200\n";
}

bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (name == "--help" || name == "-h") {
      out.help = true;
      continue;
    }
    if (i + 1 >= args.size()) {
      error = name.rfind("--", 0) == 0 ? name + " needs a value" : "unknown argument " + name;
      return false;
    }
    const std::string& value = args[++i];
    bool ok = true;
    if (name == "--ports-dir") {
      out.portsDir = value;
    } else if (name == "--com") {
      ok = Number(value, out.com) && out.com >= 1 && out.com <= 256;
    } else if (name == "--baud") {
      ok = Number(value, out.baud) && SupportedBaud(out.baud);
    } else if (name == "--set") {
      ok = value == "sirf" || value == "nemerix" || value == "binary";
      out.set = value == "nemerix"  ? CommandSet::Nemerix
                : value == "binary" ? CommandSet::Binary
                                    : CommandSet::Sirf;
    } else if (name == "--replay") {
      out.replay = value;
    } else if (name == "--capture") {
      out.capture = value;
    } else if (name == "--seed") {
      ok = Number(value, out.seed);
    } else if (name == "--acquire") {
      ok = Number(value, out.acquireSeconds) && out.acquireSeconds >= 0 &&
           out.acquireSeconds <= 3600;
    } else {
      error = "unknown option " + name;
      return false;
    }
    if (!ok) {
      error = "bad value for " + name + ": " + value;
      return false;
    }
  }
  return true;
}

}  // namespace sim
