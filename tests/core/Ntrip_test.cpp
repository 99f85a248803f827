// NTRIP's pure functions: address, credentials, request, the caster's
// answer head at any split of its bytes, chunked coding, source table, GGA.
#include "ntrip/Ntrip.h"

#include <gtest/gtest.h>

#include <string>

#include "TestKit.h"

namespace {

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(NtripUrl, Addresses) {
  struct Case {
    const char* url;
    const char* host;
    int port;
    const char* mount;
  } cases[] = {
      {"ntrip://caster.example.org:2102/MOUNT1", "caster.example.org", 2102, "MOUNT1"},
      {"NTRIP://127.0.0.1/RTCM3_GG", "127.0.0.1", 2101, "RTCM3_GG"},
      {"ntrip://[::1]:9000/M", "::1", 9000, "M"},
      {"ntrip://host:2101/", "host", 2101, ""},
      {"ntrip://host:2101", "host", 2101, ""},
  };
  for (const Case& c : cases) {
    ntrip::Mount m;
    std::string error;
    ASSERT_TRUE(ntrip::ParseUrl(c.url, m, error)) << c.url << ": " << error;
    EXPECT_EQ(m.host, c.host) << c.url;
    EXPECT_EQ(m.port, c.port) << c.url;
    EXPECT_EQ(m.mount, c.mount) << c.url;
  }
  ntrip::Mount m;
  std::string error;
  ASSERT_TRUE(ntrip::ParseUrl("ntrip://[::1]:9000/M", m, error));
  EXPECT_EQ(ntrip::UrlOf(m), "ntrip://[::1]:9000/M");
}

TEST(NtripUrl, RefusedAddresses) {
  struct Case {
    std::string url;
    const char* says;
  } cases[] = {
      {"ntrip://user:secret@host:2101/M", "user or password"},
      {"ntrip://user@host/M", "user or password"},
      {"http://host:2101/M", "ntrip://"},
      {"ntrip://:2101/M", "host"},
      {"ntrip://host:0/M", "port"},
      {"ntrip://host:65536/M", "port"},
      {"ntrip://host:21x/M", "port"},
      {"ntrip://host:/M", "port"},
      {"ntrip://host:2101/M M", "mount"},
      {std::string("ntrip://host:2101/M\r\nX-Injected: 1"), "mount"},
      {"ntrip://ho st/M", "host"},
      {"ntrip://[::1/M", "host"},
  };
  for (const Case& c : cases) {
    ntrip::Mount m;
    std::string error;
    EXPECT_FALSE(ntrip::ParseUrl(c.url, m, error)) << c.url;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.url << ": " << error;
    EXPECT_EQ(error.find("secret"), std::string::npos) << error;
  }
}

TEST(NtripCredentials, OneLine) {
  ntrip::Credentials c;
  std::string error;
  ASSERT_TRUE(ntrip::ParseCredentials("rover:pa:ss word\r\n", c, error));
  EXPECT_EQ(c.user, "rover");
  EXPECT_EQ(c.password, "pa:ss word");
  for (const char* bad : {"", "nocolon\n", ":onlypassword", "a:b\nc:d\n"}) {
    EXPECT_FALSE(ntrip::ParseCredentials(bad, c, error)) << bad;
    EXPECT_EQ(error.find("onlypassword"), std::string::npos);
  }
}

TEST(NtripRequest, Base64AsRfc4648) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
      {"\xff\xfe", "//4="},
  };
  for (const auto& [in, out] : vectors) EXPECT_EQ(ntrip::Base64(in), out) << in;
}

TEST(NtripRequest, VersionsOneAndTwo) {
  const ntrip::Mount m{"caster.example.org", 2101, "MNT"};
  const ntrip::Credentials c{"Aladdin", "open sesame"};
  ntrip::RequestOptions v1;
  v1.userAgent = "NTRIP Fixora/test";
  EXPECT_EQ(ntrip::Request(m, c, v1),
            "GET /MNT HTTP/1.0\r\n"
            "User-Agent: NTRIP Fixora/test\r\n"
            "Accept: */*\r\nConnection: close\r\n"
            "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n\r\n");
  ntrip::RequestOptions v2 = v1;
  v2.version = 2;
  EXPECT_EQ(ntrip::Request(m, {}, v2),
            "GET /MNT HTTP/1.1\r\n"
            "Host: caster.example.org:2101\r\n"
            "Ntrip-Version: Ntrip/2.0\r\n"
            "User-Agent: NTRIP Fixora/test\r\n"
            "Accept: */*\r\nConnection: close\r\n\r\n");
  // The default agent names the program and its version, beginning with NTRIP.
  EXPECT_EQ(ntrip::Request(m, {}, {}).find("User-Agent: NTRIP Fixora/"), 19u);
}

struct HeadCase {
  std::string bytes;
  bool atEnd;
  ntrip::HeadResult result;
  ntrip::Answer answer;
  std::size_t consumed;  // when Done
  bool chunked;
};

// Every case at once and then in two pieces at every split point: the head
// needs more until its last byte, whatever the reads.
TEST(NtripHead, CasterAnswersAtEverySplit) {
  using R = ntrip::HeadResult;
  using A = ntrip::Answer;
  const std::string rtcm("\xD3\x00\x13\x3E\xD0", 5);
  const HeadCase cases[] = {
      {"ICY 200 OK\r\n" + rtcm, false, R::Done, A::Stream, 12, false},
      {"ICY 200 OK\r\n", true, R::Done, A::Stream, 12, false},
      {"ICY 200 OK\r\nServer: caster\r\n\r\n" + rtcm, false, R::Done, A::Stream, 30, false},
      {"HTTP/1.1 200 OK\r\nNtrip-Version: Ntrip/2.0\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n",
       false, R::Done, A::Stream, 73, true},
      {"HTTP/1.1 200 OK\r\nContent-Type: gnss/sourcetable\r\n\r\nSTR;", false, R::Done,
       A::SourceTable, 51, false},
      {"SOURCETABLE 200 OK\r\nContent-Length: 26\r\n\r\nSTR;MNT;", false, R::Done,
       A::SourceTable, 42, false},
      {"HTTP/1.0 401 Unauthorized\r\n", true, R::Done, A::Unauthorized, 27, false},
      {"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\n\r\n", false, R::Done,
       A::Unauthorized, 64, false},
      {"HTTP/1.1 404 Not Found\r\n\r\n", false, R::Done, A::NotFound, 26, false},
      {"HTTP/1.1 503 Service Unavailable\r\n\r\n", false, R::Done, A::Refused, 36, false},
      {"ERROR - Bad Password\r\n", false, R::Done, A::Refused, 22, false},
      {"SSH-2.0-OpenSSH_9.2\r\n", false, R::Bad, A::Refused, 0, false},
      {rtcm, false, R::Bad, A::Refused, 0, false},
      {"HTTP/1.1 2x0 OK\r\n\r\n", false, R::Bad, A::Refused, 0, false},
      {"", true, R::Bad, A::Refused, 0, false},
  };
  for (const HeadCase& c : cases) {
    ntrip::ResponseHead head;
    std::size_t consumed = 0;
    const R whole = ntrip::ParseHead(Bytes(c.bytes), c.bytes.size(), c.atEnd, head, consumed);
    EXPECT_EQ(whole, c.result) << c.bytes;
    if (whole != R::Done) continue;
    EXPECT_EQ(head.answer, c.answer) << c.bytes;
    EXPECT_EQ(consumed, c.consumed) << c.bytes;
    EXPECT_EQ(head.chunked, c.chunked) << c.bytes;
    for (std::size_t k = 1; k < c.consumed; ++k) {
      ntrip::ResponseHead part;
      std::size_t used = 0;
      EXPECT_EQ(ntrip::ParseHead(Bytes(c.bytes), k, false, part, used), R::NeedMore)
          << c.bytes << " cut at " << k;
    }
  }
}

TEST(NtripHead, StatusDetails) {
  const std::string text = "SOURCETABLE 200 OK\r\nContent-Length: 26\r\n\r\n";
  ntrip::ResponseHead head;
  std::size_t consumed = 0;
  ASSERT_EQ(ntrip::ParseHead(Bytes(text), text.size(), false, head, consumed), ntrip::HeadResult::Done);
  EXPECT_EQ(head.contentLength, 26);
  EXPECT_EQ(head.status, 200);
  const std::string refused = "HTTP/1.0 401 Unauthorized\r\n";
  ASSERT_EQ(ntrip::ParseHead(Bytes(refused), refused.size(), true, head, consumed), ntrip::HeadResult::Done);
  EXPECT_EQ(ntrip::Describe(head), "refused: HTTP/1.0 401 Unauthorized (wrong user or password)");
  // A caster's status line with control characters stays one printable line.
  const std::string odd = "HTTP/1.1 500 \x1b[2Jboom\r\n\r\n";
  ASSERT_EQ(ntrip::ParseHead(Bytes(odd), odd.size(), false, head, consumed), ntrip::HeadResult::Done);
  EXPECT_EQ(head.statusLine.find('\x1b'), std::string::npos);
}

TEST(NtripHead, EndlessHeadIsRefused) {
  std::string text = "HTTP/1.1 200 OK\r\n";
  while (text.size() <= ntrip::kMaxHead) text += "X-Filler: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n";
  ntrip::ResponseHead head;
  std::size_t consumed = 0;
  EXPECT_EQ(ntrip::ParseHead(Bytes(text), text.size(), false, head, consumed), ntrip::HeadResult::Bad);
  const std::string noLineEnd(ntrip::kMaxHead, 'H');
  EXPECT_EQ(ntrip::ParseHead(Bytes("HTTP/" + noLineEnd), noLineEnd.size() + 5, false, head, consumed),
            ntrip::HeadResult::Bad);
}

TEST(NtripChunks, DecodedAtEverySplit) {
  const std::string coded = "4\r\nWiki\r\n5;ext=1\r\npedia\r\nE\r\n in\r\n\r\nchunks.\r\n0\r\nX-Trailer: 1\r\n\r\n";
  const std::string plain = "Wikipedia in\r\n\r\nchunks.";
  for (std::size_t k = 0; k <= coded.size(); ++k) {
    ntrip::ChunkDecoder d;
    std::string out;
    EXPECT_TRUE(d.Feed(Bytes(coded), k, out));
    EXPECT_TRUE(d.Feed(Bytes(coded) + k, coded.size() - k, out));
    EXPECT_EQ(out, plain) << "split at " << k;
    EXPECT_TRUE(d.Ended()) << "split at " << k;
  }
  ntrip::ChunkDecoder bytewise;
  std::string out;
  for (char c : coded) bytewise.Feed(reinterpret_cast<const uint8_t*>(&c), 1, out);
  EXPECT_EQ(out, plain);
}

TEST(NtripChunks, BrokenCoding) {
  for (const std::string& coded : {std::string("zz\r\nab\r\n"), std::string("4\r\nWikiXX\r\n"),
                                  std::string("1000000000000000\r\n"), std::string("\r\n"),
                                  std::string("4\rWiki")}) {
    ntrip::ChunkDecoder d;
    std::string out;
    EXPECT_FALSE(d.Feed(Bytes(coded), coded.size(), out)) << coded;
    EXPECT_TRUE(d.Broken());
    EXPECT_FALSE(d.Feed(Bytes("1\r\na\r\n"), 6, out)) << "stays broken";
  }
}

TEST(NtripSourceTable, Records) {
  const std::string text =
      "CAS;rtk2.example.org;2101;EXAMPLE;Example Operator;0;DEU;50.09;8.66;0.0.0.0;0;http://x\r\n"
      "NET;EXNET;Example Operator;B;N;http://net;http://str;mail@example.org;none\r\n"
      "STR;FFMJ00DEU0;Frankfurt;RTCM 3.3;1005(10),1077(1),1087(1);2;GPS+GLO;EXNET;DEU;50.09;8.66;0;0;"
      "sNTRIP;none;B;N;15200;misc\r\n"
      "STR;VRS_NEAR;Network RTK;RTCM 3.2;1004(1);2;GPS;EXNET;DEU;50.00;8.00;1;1;sNTRIP;none;B;Y;9600;\r\n"
      "garbage line\r\n"
      "\r\n"
      "STR;\x1b[31mEVIL;x;;;;;;;1e999;nan;;;;;;;21022222222\r\n"
      "ENDSOURCETABLE\r\n"
      "STR;AFTER_END;x\r\n";
  const ntrip::SourceTable t = ntrip::ParseSourceTable(text);
  EXPECT_TRUE(t.complete);
  ASSERT_EQ(t.streams.size(), 3u);
  EXPECT_EQ(t.streams[0].mount, "FFMJ00DEU0");
  EXPECT_EQ(t.streams[0].format, "RTCM 3.3");
  EXPECT_EQ(t.streams[0].navSystem, "GPS+GLO");
  EXPECT_DOUBLE_EQ(t.streams[0].lat, 50.09);
  EXPECT_FALSE(t.streams[0].nmea);
  EXPECT_EQ(t.streams[0].bitrate, 15200);
  EXPECT_TRUE(t.streams[1].nmea);
  EXPECT_EQ(t.streams[1].fee, "Y");
  // Control characters and numbers out of range from a hostile caster.
  EXPECT_EQ(t.streams[2].mount.find('\x1b'), std::string::npos);
  EXPECT_EQ(t.streams[2].bitrate, 0);
  EXPECT_EQ(t.streams[2].lat, 0);
  ASSERT_EQ(t.casters.size(), 1u);
  EXPECT_EQ(t.casters[0].host, "rtk2.example.org");
  EXPECT_EQ(t.casters[0].port, 2101);
  ASSERT_EQ(t.networks.size(), 1u);
  EXPECT_EQ(t.networks[0].authentication, "B");
  EXPECT_EQ(t.badLines, 1u);
}

TEST(NtripSourceTable, ShortAndEndless) {
  // A caster's minimal table: the mount point alone.
  const ntrip::SourceTable minimal = ntrip::ParseSourceTable("STR;MNT;\r\nENDSOURCETABLE\r\n");
  ASSERT_EQ(minimal.streams.size(), 1u);
  EXPECT_EQ(minimal.streams[0].mount, "MNT");
  EXPECT_FALSE(ntrip::ParseSourceTable("STR;A;\r\nSTR;B").complete);
  std::string endless;
  for (std::size_t i = 0; i < ntrip::kMaxRecords + 50; ++i) endless += "STR;M" + std::to_string(i) + ";\n";
  const ntrip::SourceTable capped = ntrip::ParseSourceTable(endless);
  EXPECT_EQ(capped.streams.size(), ntrip::kMaxRecords);
  EXPECT_EQ(capped.badLines, 50u);
}

TEST(NtripGga, Sentences) {
  struct Case {
    double lat, lon, alt, seconds;
    const char* body;
  } cases[] = {
      {48.1173, 11.516666667, 545.4, 12 * 3600 + 35 * 60 + 19.0,
       "GPGGA,123519.00,4807.03800,N,01131.00000,E,1,12,1.0,545.4,M,0.0,M,,"},
      {-33.8568, -151.215, -2.0, 0.5, "GPGGA,000000.50,3351.40800,S,15112.90000,W,1,12,1.0,-2.0,M,0.0,M,,"},
      // Rounding carries into the degree rather than writing 60 minutes.
      {10.99999999999, 0.0, 0, 86399.999, "GPGGA,000000.00,1100.00000,N,00000.00000,E,1,12,1.0,0.0,M,0.0,M,,"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ntrip::Gga(c.lat, c.lon, c.alt, c.seconds), testkit::Sentence(c.body)) << c.body;
}

TEST(NtripGga, Schedule) {
  ntrip::GgaSchedule never;
  EXPECT_FALSE(never.Due(100));
  ntrip::GgaSchedule every10(10);
  EXPECT_TRUE(every10.Due(5));
  every10.Sent(5);
  EXPECT_FALSE(every10.Due(14.9));
  EXPECT_TRUE(every10.Due(15));
  EXPECT_DOUBLE_EQ(every10.NextDue(), 15);
}

}  // namespace
