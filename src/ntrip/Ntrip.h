// NTRIP, the HTTP-based transport of GNSS corrections, as pure functions
// over text and bytes: the caster's address, the client's request (versions
// 1 and 2, HTTP basic authentication), the caster's response head, the
// chunked transfer coding of version 2, the source table, and the GGA
// sentence a network RTK caster wants of the rover.
// After the public descriptions of NTRIP 1.0 and 2.0 (BKG's "Networked
// Transport of RTCM via Internet Protocol"), RFC 7230 (chunked coding) and
// RFC 7617 (basic authentication).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ntrip {

// A caster's mount point. No credentials: they never travel in a URL.
struct Mount {
  std::string host;
  uint16_t port = 2101;
  std::string mount;  // empty: the source table
};

// "ntrip://HOST[:PORT]/MOUNT" (HOST may be "[v6]"); false with a one-line
// reason, which refuses "user:password@" in the URL.
bool ParseUrl(std::string_view url, Mount& out, std::string& error);
// The URL again, without any credentials.
std::string UrlOf(const Mount& m);

struct Credentials {
  std::string user;
  std::string password;
  bool Empty() const { return user.empty() && password.empty(); }
};

// One line "user:password" (the first ':' splits; a trailing CR LF or LF is
// dropped); false with a reason that never quotes the line.
bool ParseCredentials(std::string_view text, Credentials& out, std::string& error);

std::string Base64(std::string_view bytes);

struct RequestOptions {
  int version = 1;  // 1 or 2
  // Empty: "NTRIP Fixora/VERSION" (version 1 casters want it to begin with NTRIP).
  std::string userAgent;
};

// The GET request for the mount point (or the source table), ending with
// the blank line. Holds the credentials: never log it.
std::string Request(const Mount& m, const Credentials& c, const RequestOptions& options);

// What the caster answered.
enum class Answer : uint8_t {
  Stream,       // ICY 200 OK, HTTP 200 with a stream
  SourceTable,  // SOURCETABLE 200 OK, HTTP 200 gnss/sourcetable
  Unauthorized, // 401
  NotFound,     // 404
  Refused,      // another HTTP status, or a caster's "ERROR - ..." line
};

struct ResponseHead {
  Answer answer = Answer::Refused;
  int status = 0;          // HTTP status; 200 for ICY and SOURCETABLE
  bool chunked = false;    // Transfer-Encoding: chunked
  long long contentLength = -1;  // -1 when not given
  std::string statusLine;  // printable, at most 120 characters
};

enum class HeadResult : uint8_t { NeedMore, Done, Bad };

// Reads the response head from the start of what has arrived. Done: head
// filled, consumed = the bytes it took (the stream follows). An ICY head
// may have no header lines: it ends with its status line when the next
// byte does not begin a text line. atEnd: the caster closed, so a status
// line without its blank line (a caster that answers 401 and hangs up)
// is whole. Bad: not a response, or a head longer than kMaxHead.
constexpr std::size_t kMaxHead = 8192;
HeadResult ParseHead(const uint8_t* data, std::size_t n, bool atEnd, ResponseHead& head,
                     std::size_t& consumed);

// One line for the user: "refused: 401 Unauthorized (check user and
// password)", "mount point not found", ...
std::string Describe(const ResponseHead& head);

// Decodes the chunked transfer coding incrementally, any split of the input.
class ChunkDecoder {
 public:
  enum class State : uint8_t { Size, Extension, SizeLf, Data, DataCr, DataLf, Trailer, TrailerLf, End, Bad };
  // Appends the data of the chunks to out; returns false once the coding is
  // broken (then nothing more is taken).
  bool Feed(const uint8_t* in, std::size_t n, std::string& out);
  bool Ended() const { return state_ == State::End; }
  bool Broken() const { return state_ == State::Bad; }

 private:
  State state_ = State::Size;
  uint64_t remaining_ = 0;
  int digits_ = 0;
  bool trailerEmpty_ = true;
};

// The source table: STR (streams), CAS (casters) and NET (networks) records,
// ';'-separated, up to ENDSOURCETABLE.
struct StreamRecord {
  std::string mount, identifier, format, formatDetails, navSystem, network, country;
  double lat = 0, lon = 0;
  bool nmea = false;  // the caster wants the rover's GGA
  std::string authentication;  // N none, B basic, D digest
  std::string fee;
  int bitrate = 0;
};
struct CasterRecord {
  std::string host, identifier, operatorName, country;
  uint16_t port = 0;
  double lat = 0, lon = 0;
};
struct NetworkRecord {
  std::string identifier, operatorName, authentication, fee;
};
struct SourceTable {
  std::vector<StreamRecord> streams;
  std::vector<CasterRecord> casters;
  std::vector<NetworkRecord> networks;
  std::size_t badLines = 0;  // lines neither record nor end
  bool complete = false;     // ENDSOURCETABLE came
};
// Records kept at most (a hostile caster may send without end).
constexpr std::size_t kMaxRecords = 20000;
SourceTable ParseSourceTable(std::string_view text);

// "$GPGGA,hhmmss.ss,ddmm.mmmmm,N,dddmm.mmmmm,E,1,12,1.0,alt,M,0.0,M,,*hh\r\n"
// for the rover's position: what a network RTK caster reads to pick or
// compute its reference. secondsOfDay: UTC.
std::string Gga(double latDeg, double lonDeg, double altM, double secondsOfDay);

// GGA every interval seconds while streaming (0: never).
class GgaSchedule {
 public:
  explicit GgaSchedule(double interval = 0) : interval_(interval) {}
  // Due now: the first at once, then every interval.
  bool Due(double now) const { return interval_ > 0 && (last_ < 0 || now - last_ >= interval_); }
  void Sent(double now) { last_ = now; }
  // When the next is due (-1: at once).
  double NextDue() const { return last_ < 0 ? -1 : last_ + interval_; }
  void Reset() { last_ = -1; }
  double interval() const { return interval_; }

 private:
  double interval_;
  double last_ = -1;
};

}  // namespace ntrip
