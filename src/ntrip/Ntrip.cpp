/*
 * Does the client-side text work of an NTRIP connection and makes no socket calls. ParseUrl and
 * ParseCredentials read the address and the user:password line, and Request writes the GET request
 * with Basic authorization. ParseHead reads the caster's status line and headers from the first
 * bytes received and reports how many bytes the head took. The head's chunked flag and answer then
 * say whether the body goes through ChunkDecoder and whether it is a source table for
 * ParseSourceTable. Gga writes a checksummed GGA sentence from a position and time of day.
 */
#include "ntrip/Ntrip.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cli/CommandLine.h"

namespace ntrip {
namespace {

// Compares byte by byte after tolower, so "icy 200" starts with "ICY"; a prefix longer than the
// text never matches.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

bool HostChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
}

// Mount points are names: letters, digits and a few marks; nothing that
// could end the request line.
bool MountChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-_.~+!$&'()*,=:@", c) != nullptr;
}

// Takes the whole text as a decimal from 1 to 65535: "2101" gives 2101, while "", "0", "70000" and
// "21x" are refused and leave port as it was.
bool ParsePort(std::string_view text, uint16_t& port) {
  unsigned value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() || value == 0 ||
      value > 65535)
    return false;
  port = static_cast<uint16_t>(value);
  return true;
}

// Reads a leading decimal and ignores trailing text; a failure, an overflow or an infinite or NaN
// result gives 0.
double Number(std::string_view text) {
  double value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  return r.ec == std::errc() && std::isfinite(value) ? value : 0;
}

// A whole decimal that fits an int; 0 for anything else.
int Integer(std::string_view text) {
  int value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  return r.ec == std::errc() && r.ptr == text.data() + text.size() ? value : 0;
}

// Splits at every ';' and keeps empty fields: "STR;;x" gives "STR", "" and "x", and an empty line
// gives one empty field, so f[0] always exists.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = line.find(';', start);
    fields.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return fields;
}

// A field past the end reads as empty, so a short record still fills every member.
std::string_view Field(const std::vector<std::string_view>& f, std::size_t i) {
  return i < f.size() ? f[i] : std::string_view();
}

// The status line's kinds, as the caster's first bytes begin them.
constexpr std::string_view kStarts[] = {"ICY ", "HTTP/", "SOURCETABLE ", "ERROR"};

// Compares only as many bytes as have arrived with the start of each kind: "HT" may still become
// "HTTP/", and zero bytes always pass.
bool MayStartResponse(const uint8_t* data, std::size_t n) {
  const std::string_view have(reinterpret_cast<const char*>(data), n);
  for (std::string_view s : kStarts) {
    const std::size_t k = std::min(s.size(), have.size());
    if (StartsWithNoCase(have.substr(0, k), s.substr(0, k))) return true;
  }
  return false;
}

// Reads "HTTP/1.x NNN" into status; false when the line is not one.
bool HttpStatus(std::string_view line, int& status) {
  // Needs "HTTP/1." plus one character, a space at 8, three digits at 9 to 11, and the end or a
  // space at 12: "HTTP/1.1 401 Unauthorized" gives 401.
  if (!StartsWithNoCase(line, "HTTP/1.") || line.size() < 12 || line[8] != ' ') return false;
  const auto r = std::from_chars(line.data() + 9, line.data() + 12, status);
  return r.ec == std::errc() && r.ptr == line.data() + 12 && (line.size() == 12 || line[12] == ' ');
}

// Header names match whole and case-insensitively, and leading spaces and tabs are dropped from
// the value. A gnss/sourcetable content type only turns a Stream answer into SourceTable. A
// Content-Length that is not a non-negative number reads as -1.
void TakeHeader(std::string_view line, ResponseHead& head) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  const std::string_view name = line.substr(0, colon);
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  auto is = [&](std::string_view n) { return name.size() == n.size() && StartsWithNoCase(name, n); };
  if (is("Transfer-Encoding")) {
    head.chunked = StartsWithNoCase(value, "chunked");
  } else if (is("Content-Type")) {
    if (StartsWithNoCase(value, "gnss/sourcetable") && head.answer == Answer::Stream)
      head.answer = Answer::SourceTable;
  } else if (is("Content-Length")) {
    long long length = -1;
    const auto r = std::from_chars(value.data(), value.data() + value.size(), length);
    head.contentLength = r.ec == std::errc() && length >= 0 ? length : -1;
  }
}

// The answer of a status line; false when it is none.
bool ReadStatusLine(std::string_view line, ResponseHead& head) {
  // Starts from a fresh head, so nothing from an earlier response stays; the kept status text
  // comes from at most the first 120 characters of the line.
  head = ResponseHead();
  head.statusLine = cli::Printable(line.substr(0, 120));
  int status = 0;
  // The version 1 forms are tried first. An ICY or SOURCETABLE line with any status other than 200
  // matches no branch and is no status line.
  if (StartsWithNoCase(line, "ICY 200")) {
    head.answer = Answer::Stream;
    head.status = 200;
  } else if (StartsWithNoCase(line, "SOURCETABLE 200")) {
    head.answer = Answer::SourceTable;
    head.status = 200;
  } else if (HttpStatus(line, status)) {
    head.status = status;
    // HTTP codes other than 200, 401 and 404, such as 403 or 500, all read as Refused.
    head.answer = status == 200   ? Answer::Stream
                  : status == 401 ? Answer::Unauthorized
                  : status == 404 ? Answer::NotFound
                                  : Answer::Refused;
  } else if (StartsWithNoCase(line, "ERROR")) {
    head.answer = Answer::Refused;
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool ParseUrl(std::string_view url, Mount& out, std::string& error) {
  constexpr std::string_view kScheme = "ntrip://";
  if (!StartsWithNoCase(url, kScheme)) {
    error = "not an NTRIP address (ntrip://HOST:PORT/MOUNT)";
    return false;
  }
  std::string_view rest = url.substr(kScheme.size());
  const std::size_t slash = rest.find('/');
  // With no '/' the whole rest is the authority, and the mount stays as Mount's default.
  std::string_view authority = rest.substr(0, slash);
  if (authority.find('@') != std::string_view::npos) {
    error = "a user or password in the address is refused (it would show in the process list)";
    return false;
  }
  Mount m;
  std::string_view host = authority, port;
  // A bracketed host is an IPv6 literal: "[::1]:2101" gives host "::1" and port "2101", and only
  // hex digits, ':' and '.' may stand inside the brackets.
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) {
      error = "unclosed '[' in the host";
      return false;
    }
    host = authority.substr(1, close - 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && after.front() != ':') {
      error = "bad host";
      return false;
    }
    if (!after.empty()) port = after.substr(1);
    if (host.empty() || !std::all_of(host.begin(), host.end(), [](char c) {
          return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
        })) {
      error = "bad host";
      return false;
    }
  } else if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    if (host.empty() || !std::all_of(host.begin(), host.end(), HostChar)) {
      error = "bad host";
      return false;
    }
  } else if (host.empty() || !std::all_of(host.begin(), host.end(), HostChar)) {
    error = host.empty() ? "no host" : "bad host";
    return false;
  }
  // A bare "host:" names no port; the find test comes first, so front() is never read on an empty
  // authority.
  if (authority.find(':') != std::string_view::npos && authority.front() != '[' && port.empty()) {
    error = "no port after ':'";
    return false;
  }
  // Without a port, the default port of Mount stands.
  if (!port.empty() && !ParsePort(port, m.port)) {
    error = "bad port (1 to 65535)";
    return false;
  }
  m.host = std::string(host);
  if (slash != std::string_view::npos) {
    const std::string_view mount = rest.substr(slash + 1);
    // An empty mount after the '/' passes and is stored empty.
    if (!std::all_of(mount.begin(), mount.end(), MountChar)) {
      error = "bad mount point";
      return false;
    }
    m.mount = std::string(mount);
  }
  out = std::move(m);
  return true;
}

std::string UrlOf(const Mount& m) {
  // ParseUrl refuses ':' in an unbracketed host, so a host with ':' is an IPv6 literal and gets
  // its brackets back, keeping the port's ':' apart from it.
  const bool v6 = m.host.find(':') != std::string::npos;
  return "ntrip://" + (v6 ? "[" + m.host + "]" : m.host) + ":" + std::to_string(m.port) + "/" + m.mount;
}

bool ParseCredentials(std::string_view text, Credentials& out, std::string& error) {
  // Strips one line end ("\n", "\r\n" or "\r"): "u:p\r\n" gives user "u" and password "p". The
  // split is at the first ':', so the password may hold ':' or be empty, while an empty user is
  // refused.
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) {
    error = "not one line user:password";
    return false;
  }
  if (std::any_of(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r' || c == '\0'; })) {
    error = "more than one line";
    return false;
  }
  out.user = std::string(text.substr(0, colon));
  out.password = std::string(text.substr(colon + 1));
  return true;
}

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Each full three bytes become four six-bit digits: "abc" gives "YWJj".
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t v = static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8 |
                       static_cast<uint8_t>(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += kDigits[(v >> s) & 63];
  }
  // One or two leftover bytes are padded with '=': "ab" gives "YWI=" and "a" gives "YQ==".
  if (const std::size_t left = bytes.size() - i; left > 0) {
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
    if (left == 2) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += left == 2 ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string Request(const Mount& m, const Credentials& c, const RequestOptions& options) {
  const std::string agent =
      options.userAgent.empty() ? std::string("NTRIP Fixora/") + cli::Version() : options.userAgent;
  // Version 2 sends HTTP/1.1 with Host and Ntrip-Version headers; any other version sends an
  // HTTP/1.0 request without them.
  std::string r = "GET /" + m.mount + (options.version == 2 ? " HTTP/1.1\r\n" : " HTTP/1.0\r\n");
  if (options.version == 2) {
    const bool v6 = m.host.find(':') != std::string::npos;
    r += "Host: " + (v6 ? "[" + m.host + "]" : m.host) + ":" + std::to_string(m.port) + "\r\n";
    r += "Ntrip-Version: Ntrip/2.0\r\n";
  }
  r += "User-Agent: " + agent + "\r\n";
  r += "Accept: */*\r\nConnection: close\r\n";
  if (!c.Empty()) {
    std::string pair = c.user + ":" + c.password;
    r += "Authorization: Basic " + Base64(pair) + "\r\n";
    // Overwrites the plain user:password before the string is freed; the request still carries its
    // Base64 form.
    std::fill(pair.begin(), pair.end(), '\0');
  }
  // The empty line ends the request head.
  r += "\r\n";
  return r;
}

HeadResult ParseHead(const uint8_t* data, std::size_t n, bool atEnd, ResponseHead& head,
                     std::size_t& consumed) {
  // At most the first 12 bytes decide whether this can be a caster's answer at all, so unrelated
  // data is refused before a whole line arrives.
  if (!MayStartResponse(data, std::min<std::size_t>(n, 12))) return HeadResult::Bad;
  const std::string_view text(reinterpret_cast<const char*>(data), std::min(n, kMaxHead));
  std::size_t eol = text.find('\n');
  if (eol == std::string_view::npos) {
    // No line end within kMaxHead bytes is Bad, and so is an empty stream at its end. A partial
    // line waits for more bytes unless the connection has ended, in which case the bytes so far
    // count as the status line.
    if (n >= kMaxHead) return HeadResult::Bad;
    if (!atEnd || text.empty()) return atEnd ? HeadResult::Bad : HeadResult::NeedMore;
    eol = text.size();  // the caster's last words, without their line end
  }
  std::string_view line = text.substr(0, eol);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (!ReadStatusLine(line, head)) return HeadResult::Bad;
  // pos is the first byte after the status line; min keeps it in range when that line ran to the
  // end without a line end.
  std::size_t pos = std::min(eol + 1, text.size());
  const bool icy = StartsWithNoCase(line, "ICY");
  // An ERROR line has no headers after it, so only the status line is consumed.
  if (head.answer == Answer::Refused && !StartsWithNoCase(line, "HTTP/")) {
    consumed = pos;  // "ERROR - Bad Password": a line and the end
    return HeadResult::Done;
  }
  if (icy) {
    // Version 1 streams may follow the status line at once.
    if (pos == text.size()) {
      if (!atEnd) return HeadResult::NeedMore;
      consumed = pos;
      return HeadResult::Done;
    }
    const auto next = static_cast<unsigned char>(text[pos]);
    // A version 1 stream may start with data right after the status line; a byte that can begin
    // neither a header nor the blank line ends the head there.
    if (next != '\r' && next != '\n' && !std::isalpha(next)) {
      consumed = pos;
      return HeadResult::Done;
    }
  }
  while (true) {
    const std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) {
      if (n >= kMaxHead) return HeadResult::Bad;
      if (!atEnd) return HeadResult::NeedMore;
      // A head cut off by the closing connection keeps the headers read so far.
      consumed = text.size();  // closed inside the head: what it said stands
      return HeadResult::Done;
    }
    std::string_view header = text.substr(pos, end - pos);
    if (!header.empty() && header.back() == '\r') header.remove_suffix(1);
    pos = end + 1;
    // The blank line ends the head. For "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
    // the answer is Stream, chunked is set and consumed is 47, the body's first byte.
    if (header.empty()) break;
    TakeHeader(header, head);
  }
  consumed = pos;
  return HeadResult::Done;
}

std::string Describe(const ResponseHead& head) {
  switch (head.answer) {
    case Answer::Stream: return "streaming";
    case Answer::SourceTable: return "the caster sent its source table";
    case Answer::Unauthorized: return "refused: " + head.statusLine + " (wrong user or password)";
    case Answer::NotFound: return "refused: " + head.statusLine + " (no such mount point)";
    // Refused leaves the switch for the generic message with the status line.
    case Answer::Refused: break;
  }
  return "refused: " + head.statusLine;
}

// Decodes HTTP chunked transfer coding one byte at a time and keeps its state between calls, so a
// chunk may span any number of calls; chunk data is appended to out. "4\r\nWiki\r\n0\r\n\r\n"
// appends "Wiki", and the zero size then leads through the empty trailer to End. It returns false
// once the coding is broken and true otherwise, including after End, when later bytes are left
// unread.
bool ChunkDecoder::Feed(const uint8_t* in, std::size_t n, std::string& out) {
  for (std::size_t i = 0; i < n; ++i) {
    const uint8_t b = in[i];
    switch (state_) {
      case State::Size:
        if (std::isxdigit(b)) {
          // A sixteenth hex digit makes the stream Bad; fifteen digits (60 bits) always fit
          // remaining_.
          if (++digits_ > 15) state_ = State::Bad;
          // b | 0x20 lowers 'A' to 'F', so both cases give 10 to 15.
          const int v = b <= '9' ? b - '0' : (b | 0x20) - 'a' + 10;
          remaining_ = remaining_ * 16 + static_cast<uint64_t>(v);
        } else if (digits_ > 0 && (b == ';' || b == ' ' || b == '\t')) {
          state_ = State::Extension;
        } else if (digits_ > 0 && b == '\r') {
          state_ = State::SizeLf;
        } else {
          state_ = State::Bad;
        }
        break;
      case State::Extension:
        if (b == '\r') state_ = State::SizeLf;
        else if (b == '\n') state_ = remaining_ == 0 ? State::Trailer : State::Data;
        trailerEmpty_ = true;
        break;
      case State::SizeLf:
        state_ = b != '\n' ? State::Bad : remaining_ == 0 ? State::Trailer : State::Data;
        trailerEmpty_ = true;
        break;
      case State::Data: {
        // Copies as much of the chunk as this call holds in one step. take is at least 1, because
        // Data is entered only with remaining_ above zero. i skips the copied bytes less the
        // loop's own increment.
        const std::size_t take = static_cast<std::size_t>(std::min<uint64_t>(remaining_, n - i));
        out.append(reinterpret_cast<const char*>(in + i), take);
        remaining_ -= take;
        i += take - 1;
        if (remaining_ == 0) state_ = State::DataCr;
        break;
      }
      case State::DataCr: state_ = b == '\r' ? State::DataLf : State::Bad; break;
      case State::DataLf:
        state_ = b == '\n' ? State::Size : State::Bad;
        // remaining_ is already 0 here, so the next size line counts up from zero and only the
        // digit count needs resetting.
        digits_ = 0;
        break;
      case State::Trailer:
        if (b == '\r') state_ = State::TrailerLf;
        else trailerEmpty_ = false;
        break;
      case State::TrailerLf:
        if (b != '\n') state_ = State::Bad;
        else if (trailerEmpty_) state_ = State::End;
        else {
          trailerEmpty_ = true;
          state_ = State::Trailer;
        }
        break;
      case State::End: return true;
      case State::Bad: return false;
    }
  }
  return state_ != State::Bad;
}

// Reads a source table line by line, one record per STR, CAS or NET line with ';'-separated
// fields. Lines end at LF with an optional CR, and blank lines are skipped. ENDSOURCETABLE marks
// the table complete and ends the scan, so anything after it is ignored.
SourceTable ParseSourceTable(std::string_view text) {
  SourceTable table;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (line == "ENDSOURCETABLE") {
      table.complete = true;
      break;
    }
    // Past kMaxRecords records, further lines are only counted as bad, so the record lists stay
    // bounded.
    if (table.streams.size() + table.casters.size() + table.networks.size() >= kMaxRecords) {
      ++table.badLines;
      continue;
    }
    const std::vector<std::string_view> f = Fields(line);
    auto s = [&](std::size_t i) { return cli::Printable(Field(f, i)); };
    // A stream needs a non-empty mount. Fields 5 and 12 to 14 are not kept, and a missing field
    // reads as empty, 0 or false.
    if (f[0] == "STR" && f.size() >= 2 && !f[1].empty()) {
      StreamRecord r;
      r.mount = s(1);
      r.identifier = s(2);
      r.format = s(3);
      r.formatDetails = s(4);
      r.navSystem = s(6);
      r.network = s(7);
      r.country = s(8);
      r.lat = Number(Field(f, 9));
      r.lon = Number(Field(f, 10));
      // Only the exact text "1" marks the stream as taking NMEA.
      r.nmea = Field(f, 11) == "1";
      r.authentication = s(15);
      r.fee = s(16);
      r.bitrate = Integer(Field(f, 17));
      table.streams.push_back(std::move(r));
    } else if (f[0] == "CAS" && f.size() >= 3) {
      CasterRecord r;
      r.host = s(1);
      // A missing or bad port reads as 0.
      if (!ParsePort(Field(f, 2), r.port)) r.port = 0;
      r.identifier = s(3);
      r.operatorName = s(4);
      r.country = s(6);
      r.lat = Number(Field(f, 7));
      r.lon = Number(Field(f, 8));
      table.casters.push_back(std::move(r));
    } else if (f[0] == "NET" && f.size() >= 2) {
      NetworkRecord r;
      r.identifier = s(1);
      r.operatorName = s(2);
      r.authentication = s(3);
      r.fee = s(4);
      table.networks.push_back(std::move(r));
    } else {
      ++table.badLines;
    }
  }
  return table;
}

std::string Gga(double latDeg, double lonDeg, double altM, double secondsOfDay) {
  // Negative times become 0 and whole days are dropped, so the time lies in [0, 86400).
  secondsOfDay = std::fmod(std::max(0.0, secondsOfDay), 86400.0);
  // Rounding to centiseconds can reach 8640000, and the modulo wraps that to 00:00:00.00. 45296.25
  // s gives 4529625, written as 123456.25.
  const int centis = static_cast<int>(std::lround(secondsOfDay * 100)) % 8640000;
  // Whole 1e-5 minutes, so that rounding never writes 60 minutes.
  const auto tiny = [](double deg) { return std::llround(std::fabs(deg) * 60 * 100000); };
  const long long latT = tiny(latDeg), lonT = tiny(lonDeg);
  // 6000000 units are one degree. 47.5 gives 285000000, so 47 degrees, 2850 % 60 = 30 minutes and
  // fraction 00000, written as 4730.00000. 47.99999999 rounds to 288000000, giving 48 degrees and
  // 0 minutes.
  const long long latD = latT / 6000000, lonD = lonT / 6000000;
  char body[160];
  // The remaining fields are fixed (quality 1, 12 satellites, HDOP 1.0, geoid separation 0), and
  // each hemisphere letter comes from the sign.
  std::snprintf(body, sizeof body,
                "GPGGA,%02d%02d%02d.%02d,%02lld%02lld.%05lld,%c,%03lld%02lld.%05lld,%c,1,12,1.0,%.1f,M,0.0,M,,",
                centis / 360000, centis / 6000 % 60, centis / 100 % 60, centis % 100, latD,
                latT / 100000 % 60, latT % 100000, latDeg < 0 ? 'S' : 'N', lonD, lonT / 100000 % 60,
                lonT % 100000, lonDeg < 0 ? 'W' : 'E', altM);
  uint8_t sum = 0;
  // The checksum is the XOR of every byte between '$' and '*', written as two upper-case hex
  // digits.
  for (const char* p = body; *p != '\0'; ++p) sum ^= static_cast<uint8_t>(*p);
  char line[200];
  std::snprintf(line, sizeof line, "$%s*%02X\r\n", body, sum);
  return line;
}

}  // namespace ntrip
