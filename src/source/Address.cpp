/*
 * Parses a user's source name into an Address. A COM name is tried first, then anything without
 * "://" is taken as a device path, and otherwise the scheme decides the parser. HostAndPort serves
 * tcp, udp and gpsd, and each caller decides whether an empty host is accepted. Every failure
 * leaves a one-line reason in error.
 */
#include "source/Address.h"

#include <charconv>
#include <cmath>

namespace source {
namespace {

bool StartsWith(std::string_view text, std::string_view head) {
  // substr clamps to the text's length, so a text shorter than head just compares unequal.
  return text.substr(0, head.size()) == head;
}

bool Digits(std::string_view text, int& out) {
  // At most nine digits are allowed, so any accepted value fits an int. from_chars must consume
  // the whole text, so "12a" fails. A leading minus passes here and is left to the callers' range
  // checks.
  if (text.empty() || text.size() > 9) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// "COMn", any case, n from 1; false for any other name.
bool ComName(std::string_view text, int& n) {
  if (text.size() < 4) return false;
  // Clearing bit 0x20 folds ASCII lower case to upper, so "com3" and "Com3" match.
  for (int i = 0; i < 3; ++i)
    if ((text[static_cast<std::size_t>(i)] & ~0x20) != "COM"[i]) return false;
  // Requiring a first digit of 1-9 refuses "COM0" and "COM03", while "COM10" gives n = 10.
  return text[3] >= '1' && text[3] <= '9' && Digits(text.substr(3), n);
}

bool ParsePort(std::string_view text, int& port, std::string& error) {
  if (!Digits(text, port) || port < 1 || port > 65535) {
    error = "the port must be a number from 1 to 65535, not '" + std::string(text) + "'";
    return false;
  }
  return true;
}

// "HOST:PORT", "[V6]:PORT", and with portOptional also "HOST", "[V6]".
// An empty host is left to the caller to accept or refuse.
bool HostAndPort(std::string_view text, std::string& host, int& port, bool portOptional,
                 std::string& error) {
  std::string_view rest;
  if (StartsWith(text, "[")) {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) {
      error = "a '[' without its ']' in the host";
      return false;
    }
    // "[::1]:2947" gives host "::1" and rest ":2947". "[]" gives an empty host.
    host = std::string(text.substr(1, close - 1));
    rest = text.substr(close + 1);
  } else {
    const std::size_t colon = text.rfind(':');
    // Without a colon, rfind gives npos, so the whole text becomes the host and rest is empty.
    // Splitting at the last colon means "a:b:80" leaves host "a:b", which is refused below.
    host = std::string(text.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view() : text.substr(colon);
    if (host.find(':') != std::string::npos) {
      error = "an IPv6 address goes in brackets: [" + host + "]";
      return false;
    }
  }
  if (rest.empty()) {
    if (portOptional) return true;
    error = "the port is missing (HOST:PORT)";
    return false;
  }
  // Only reached after a bracketed host, since the other branch's rest always starts with ':' or
  // is empty.
  if (rest[0] != ':') {
    error = "unexpected '" + std::string(rest) + "' after the host";
    return false;
  }
  return ParsePort(rest.substr(1), port, error);
}

bool ParseFile(std::string_view rest, Address& out, std::string& error) {
  const std::size_t q = rest.find('?');
  // Everything before the first '?' is the path: "field.raw?speed=2" gives path "field.raw" and
  // speed 2.
  out.path = std::string(rest.substr(0, q));
  if (out.path.empty()) {
    error = "file:// needs a path (file:///home/me/field.raw)";
    return false;
  }
  if (q == std::string_view::npos) return true;
  const std::string_view query = rest.substr(q + 1);
  if (!StartsWith(query, "speed=")) {
    error = "unknown option '" + std::string(query) + "' (file:// takes ?speed=N or ?speed=max)";
    return false;
  }
  const std::string_view value = query.substr(6);
  if (value == "max") {
    // A speed of 0 stands for "as fast as possible" in Address.
    out.speed = 0;
    return true;
  }
  double speed = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), speed);
  // Refuses trailing characters, infinity, NaN, values of 0 or less and anything above kMaxSpeed.
  if (ec != std::errc() || end != value.data() + value.size() || !std::isfinite(speed) ||
      speed <= 0 || speed > kMaxSpeed) {
    error = "the speed must be a number above 0 and at most 10000, or max, not '" +
            std::string(value) + "'";
    return false;
  }
  out.speed = speed;
  return true;
}

}  // namespace

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::Com: return "COM";
    case Kind::Device: return "device";
    case Kind::File: return "file://";
    case Kind::Tcp: return "tcp://";
    case Kind::Udp: return "udp://";
    case Kind::Gpsd: return "gpsd://";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

bool ParseAddress(std::string_view text, Address& out, std::string& error) {
  // The reset keeps a failed parse from leaving fields behind from an earlier call.
  out = Address();
  error.clear();
  if (text.empty()) {
    error = "no source given";
    return false;
  }
  // The COM check comes before the scheme check, so "COM3" is never taken as a device path.
  if (ComName(text, out.com)) {
    out.kind = Kind::Com;
    return true;
  }
  const std::size_t scheme = text.find("://");
  if (scheme == std::string_view::npos) {
    out.kind = Kind::Device;
    out.path = std::string(text);
    return true;
  }
  const std::string_view name = text.substr(0, scheme + 3);
  const std::string_view rest = text.substr(scheme + 3);
  if (name == "file://") {
    out.kind = Kind::File;
    return ParseFile(rest, out, error);
  }
  if (name == "tcp://") {
    out.kind = Kind::Tcp;
    if (!HostAndPort(rest, out.host, out.port, false, error)) return false;
    // HostAndPort accepts an empty host. tcp refuses it afterwards, and error.empty() then returns
    // false.
    if (out.host.empty()) error = "tcp:// needs a host (tcp://HOST:PORT)";
    return error.empty();
  }
  if (name == "udp://") {
    out.kind = Kind::Udp;
    // udp keeps an empty host, meaning listen on any address.
    return HostAndPort(rest, out.host, out.port, false, error);
  }
  if (name == "gpsd://") {
    out.kind = Kind::Gpsd;
    // The port is preset so that it survives when no port is given.
    out.port = kGpsdPort;
    if (!HostAndPort(rest, out.host, out.port, true, error)) return false;
    if (out.host.empty()) error = "gpsd:// needs a host (gpsd://HOST[:PORT])";
    return error.empty();
  }
  error = "unknown kind of source '" + std::string(name) +
          "' (COM names, device paths, file://, tcp://, udp:// and gpsd:// are read)";
  return false;
}

}  // namespace source
