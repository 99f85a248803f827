// The NTRIP client against a caster played by the test on 127.0.0.1: what
// it asks, what it forwards, how it fails, drops and comes back. Time-outs
// are driven through the clock the client is given.
#include "ntrip/NtripClient.h"

#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Casters.h"

namespace {

double Monotonic() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

using Caster = testkit::Listener;

ntrip::ClientOptions Options(uint16_t port, const std::string& mount = "MNT") {
  ntrip::ClientOptions o;
  o.mount = {"127.0.0.1", port, mount};
  o.credentials = {"rover", "s3cret-pw"};
  return o;
}

// Pumps the client (and lets the caster act) until done says so; at most a
// few seconds, so that a fault fails instead of hanging.
struct Pumper {
  explicit Pumper(ntrip::Client& c) : client(c) {}
  ntrip::Client& client;
  std::string received;
  double now = Monotonic();
  bool Until(const std::function<bool()>& done, const std::function<void()>& caster = {}) {
    const double deadline = Monotonic() + 5;
    while (Monotonic() < deadline) {
      now = Monotonic();
      client.Pump(now, [this](const uint8_t* b, std::size_t n) {
        received.append(reinterpret_cast<const char*>(b), n);
      });
      if (caster) caster();
      if (done()) return true;
      pollfd p{client.Fd(), client.Events(), 0};
      poll(&p, client.Fd() >= 0 ? 1 : 0, 10);
    }
    return false;
  }
  // The client connects and its request arrives whole.
  bool Asked(Caster& caster) {
    if (!Until([&] { return caster.Pending(); })) return false;
    caster.Accept();
    return Until([&] { return caster.Heard().find("\r\n\r\n") != std::string::npos; });
  }
};

const std::string kFrames("\xD3\x00\x04\x3E\xD0\x00\x01\x02\x03\x04\xD3\x00\x02\x44\x60\x05\x06\x07", 18);

TEST(NtripClient, VersionOneStreamIsForwarded) {
  Caster caster;
  ntrip::Client client(Options(caster.Port()));
  client.Start(Monotonic());
  Pumper run(client);
  ASSERT_TRUE(run.Asked(caster));
  const std::string request = caster.Heard();
  EXPECT_EQ(request.rfind("GET /MNT HTTP/1.0\r\n", 0), 0u) << request;
  EXPECT_NE(request.find("Authorization: Basic " + ntrip::Base64("rover:s3cret-pw") + "\r\n"),
            std::string::npos);
  // The status line and the first frame in one write, the rest in pieces.
  caster.Say("ICY 200 OK\r\n" + kFrames.substr(0, 7));
  ASSERT_TRUE(run.Until([&] { return run.received.size() == 7; }));
  EXPECT_EQ(client.state(), ntrip::State::Streaming);
  caster.Say(kFrames.substr(7));
  ASSERT_TRUE(run.Until([&] { return run.received.size() == kFrames.size(); }));
  EXPECT_EQ(run.received, kFrames);
  EXPECT_EQ(client.Bytes(), kFrames.size());
  EXPECT_GE(client.Age(run.now), 0);
  const std::string status = client.StatusLine(run.now);
  EXPECT_EQ(status.rfind("ntrip://127.0.0.1:" + std::to_string(caster.Port()) + "/MNT: streaming, 18 bytes, age ", 0), 0u)
      << status;
  EXPECT_EQ(status.find("s3cret"), std::string::npos);
  EXPECT_EQ(status.find("rover"), std::string::npos);
}

TEST(NtripClient, VersionTwoChunkedStreamAndGga) {
  Caster caster;
  ntrip::ClientOptions options = Options(caster.Port());
  options.request.version = 2;
  options.ggaInterval = 5;
  ntrip::Client client(options);
  client.SetRoverPosition(48.1173, 11.516666667, 545.4, 45319);
  client.Start(Monotonic());
  Pumper run(client);
  ASSERT_TRUE(run.Asked(caster));
  EXPECT_NE(caster.Heard().find("Ntrip-Version: Ntrip/2.0\r\n"), std::string::npos);
  EXPECT_NE(caster.Heard().find("GET /MNT HTTP/1.1\r\nHost: 127.0.0.1:"), std::string::npos);
  caster.Say("HTTP/1.1 200 OK\r\nNtrip-Version: Ntrip/2.0\r\nTransfer-Encoding: chunked\r\n\r\nA\r\n" +
             kFrames.substr(0, 10) + "\r\n");
  ASSERT_TRUE(run.Until([&] { return run.received.size() == 10; }));
  caster.Say("8\r\n" + kFrames.substr(10) + "\r\n");
  ASSERT_TRUE(run.Until([&] { return run.received.size() == kFrames.size(); }));
  EXPECT_EQ(run.received, kFrames);
  // The GGA went out once streaming began, and again after the interval.
  ASSERT_TRUE(run.Until([&] { return caster.Heard().find("$GPGGA,123519.00,4807.03800,N") != std::string::npos; }));
  EXPECT_EQ(client.GgasSent(), 1);
  client.Pump(run.now + 5.5, {});
  EXPECT_EQ(client.GgasSent(), 2);
}

TEST(NtripClient, ACasterThatHangsUpOnVersionTwoIsAskedInVersionOne) {
  Caster caster;
  ntrip::ClientOptions options = Options(caster.Port());
  options.request.version = 2;
  ntrip::Client client(options);
  client.Start(Monotonic());
  Pumper run(client);
  ASSERT_TRUE(run.Asked(caster));
  EXPECT_NE(caster.Heard().find(" HTTP/1.1\r\n"), std::string::npos);
  caster.Hang();  // no answer at all, as a version 1 caster does
  ASSERT_TRUE(run.Asked(caster));
  EXPECT_EQ(caster.Heard().rfind("GET /MNT HTTP/1.0\r\n", 0), 0u) << caster.Heard();
  caster.Say("ICY 200 OK\r\n" + kFrames);
  ASSERT_TRUE(run.Until([&] { return run.received == kFrames; }));
}

TEST(NtripClient, RefusalsEndTheClient) {
  struct Case {
    std::string answer;
    const char* reason;
  } cases[] = {
      {"HTTP/1.0 401 Unauthorized\r\n", "refused: HTTP/1.0 401 Unauthorized (wrong user or password)"},
      {"HTTP/1.1 404 Not Found\r\n\r\n", "refused: HTTP/1.1 404 Not Found (no such mount point)"},
      {"ERROR - Bad Password\r\n", "refused: ERROR - Bad Password"},
      {"SOURCETABLE 200 OK\r\nContent-Length: 44\r\n\r\nSTR;OTHER;\r\nSTR;NEAR;\r\nENDSOURCETABLE\r\n",
       "no mount point MNT at the caster; it lists 2 streams: OTHER, NEAR"},
      {"SSH-2.0-OpenSSH_9.2\r\n", "the caster's answer is not NTRIP"},
  };
  for (const Case& c : cases) {
    Caster caster;
    ntrip::Client client(Options(caster.Port()));
    client.Start(Monotonic());
    Pumper run(client);
    ASSERT_TRUE(run.Asked(caster));
    caster.Say(c.answer);
    caster.Hang();
    ASSERT_TRUE(run.Until([&] { return client.state() == ntrip::State::Failed; })) << c.answer;
    EXPECT_EQ(client.Reason(), c.reason);
    // No retry: the caster hears nothing more.
    client.Pump(run.now + 100, {});
    EXPECT_FALSE(caster.Pending(50)) << c.answer;
  }
}

TEST(NtripClient, SourceTableListing) {
  // More than the client keeps of a table, without an end.
  std::string endless = "SOURCETABLE 200 OK\r\n\r\n";
  for (int i = 0; endless.size() < (1u << 20) + 4096; ++i) endless += "STR;M" + std::to_string(i) + ";\r\n";
  const struct {
    const char* name;
    std::vector<std::string> says;  // each a write of its own
    bool silent;                    // then nothing more, the connection open: the time-out
    std::size_t streams;
    bool complete;
    const char* reason;
  } cases[] = {
      {"whole, in pieces", {"SOURCETABLE 200 OK\r\n\r\nSTR;A;\r\nSTR;B;", ";\r\nCAS;c.example;2101;C\r\nENDSOURCETABLE\r\n"},
       false, 2, true, ""},
      {"whole in its length, no end line", {"SOURCETABLE 200 OK\r\nContent-Length: 8\r\n\r\nSTR;A;\r\n"}, false, 1, false, ""},
      {"never ends", {"SOURCETABLE 200 OK\r\n\r\nSTR;A;\r\nSTR;B;\r\n"}, true, 2, false,
       "the source table did not end within 10 s"},
      {"endless and huge: cut at the client's cap", {endless}, false, ntrip::kMaxRecords, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Caster caster;
    ntrip::Client client(Options(caster.Port(), ""));
    client.Start(Monotonic());
    Pumper run(client);
    ASSERT_TRUE(run.Asked(caster));
    EXPECT_EQ(caster.Heard().rfind("GET / HTTP/1.0\r\n", 0), 0u);
    // A writer of its own: a large table fills the socket before the client reads.
    std::thread writer([&] {
      for (const std::string& part : c.says) caster.Say(part);
    });
    const bool answered = run.Until([&] { return client.state() != ntrip::State::Waiting; }) &&
                          (c.silent || run.Until([&] { return client.state() == ntrip::State::Listed; }));
    writer.join();
    ASSERT_TRUE(answered) << ntrip::StateName(client.state());
    if (c.silent) {  // the time-out, once what was sent is read
      EXPECT_EQ(client.NextTimer(), run.now + 10) << run.now;
      client.Pump(run.now + 10.5, {});
    }
    ASSERT_EQ(client.state(), ntrip::State::Listed);
    EXPECT_EQ(client.Table().streams.size(), c.streams);
    EXPECT_EQ(client.Table().complete, c.complete);
    EXPECT_EQ(client.Reason(), c.reason);
    EXPECT_EQ(client.Fd(), -1);
  }
}

TEST(NtripClient, DropThenReconnectWithBackoff) {
  Caster caster;
  ntrip::Client client(Options(caster.Port()));
  client.Start(Monotonic());
  Pumper run(client);
  for (int round = 1; round <= 2; ++round) {
    ASSERT_TRUE(run.Asked(caster)) << round;
    caster.Say("ICY 200 OK\r\n" + kFrames);
    ASSERT_TRUE(run.Until([&] { return run.received.size() == kFrames.size() * round; }));
    caster.Hang();
    ASSERT_TRUE(run.Until([&] { return client.state() == ntrip::State::Retrying; }));
    EXPECT_EQ(client.Reason(), "the caster closed the connection");
    EXPECT_EQ(client.Drops(), round);
    const std::string status = client.StatusLine(run.now);
    EXPECT_NE(status.find(": retrying, "), std::string::npos) << status;
    EXPECT_NE(status.find(" (the caster closed the connection)"), std::string::npos) << status;
    // No new connection before the back-off (1 s after a stream), one after it.
    client.Pump(run.now + 0.5, {});
    EXPECT_FALSE(caster.Pending(50));
    client.Pump(run.now + 1.01, {});
  }
  EXPECT_EQ(client.Bytes(), 2 * kFrames.size());
}

TEST(NtripClient, ConnectionFailuresAndTimeOuts) {
  uint16_t closedPort = 0;
  {
    Caster gone;  // a port just freed: nothing listens there
    closedPort = gone.Port();
  }
  ntrip::Client refused(Options(closedPort));
  refused.Start(Monotonic());
  Pumper run(refused);
  ASSERT_TRUE(run.Until([&] { return refused.state() == ntrip::State::Retrying; }));
  EXPECT_EQ(refused.Reason(), "connection refused");
  // The back-off doubles with each failure, up to its cap.
  const double first = refused.NextTimer() - run.now;
  refused.Pump(refused.NextTimer(), {});
  ASSERT_TRUE(run.Until([&] { return refused.Drops() == 2; }));
  EXPECT_GT(refused.NextTimer() - run.now, first * 1.5);

  ntrip::ClientOptions badHost = Options(2101);
  badHost.mount.host = "no-such-host.invalid";
  ntrip::Client unknown(badHost);
  unknown.Start(Monotonic());
  Pumper lookUp(unknown);
  ASSERT_TRUE(lookUp.Until([&] { return unknown.state() == ntrip::State::Retrying; }));
  EXPECT_EQ(unknown.Reason(), "unknown host");

  // A caster that accepts and never answers.
  Caster silent;
  ntrip::Client waiting(Options(silent.Port()));
  const double start = Monotonic();
  waiting.Start(start);
  Pumper wait(waiting);
  ASSERT_TRUE(wait.Until([&] { return waiting.state() == ntrip::State::Waiting; }));
  waiting.Pump(start + 10.5, {});
  EXPECT_EQ(waiting.state(), ntrip::State::Retrying);
  EXPECT_EQ(waiting.Reason(), "no answer from the caster");
}

bool IsSocket(int fd) {
  int type = 0;
  socklen_t len = sizeof type;
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) == 0;
}

TEST(NtripClient, AHostNameIsLookedUpOffTheCallersThread) {
  {
    // A numeric address needs no look-up: the connect starts at once.
    Caster other;
    ntrip::Client numeric(Options(other.Port()));
    numeric.Start(Monotonic());
    EXPECT_TRUE(IsSocket(numeric.Fd()));
  }
  Caster caster;
  ntrip::ClientOptions options = Options(caster.Port());
  options.mount.host = "localhost";
  ntrip::Client named(options);
  named.Start(Monotonic());
  // What the caller waits on is the look-up's end, not yet a socket.
  EXPECT_EQ(named.state(), ntrip::State::Connecting);
  EXPECT_FALSE(IsSocket(named.Fd()));
  EXPECT_EQ(named.Events(), POLLIN);
  Pumper run(named);
  ASSERT_TRUE(run.Asked(caster)) << ntrip::StateName(named.state()) << " " << named.Reason();
  EXPECT_TRUE(IsSocket(named.Fd()));
  EXPECT_NE(caster.Heard().find("GET /MNT HTTP/1.0\r\n"), std::string::npos);
}

TEST(NtripClient, SilentStreamIsDropped) {
  Caster caster;
  ntrip::Client client(Options(caster.Port()));
  client.Start(Monotonic());
  Pumper run(client);
  ASSERT_TRUE(run.Asked(caster));
  caster.Say("ICY 200 OK\r\n" + kFrames);
  ASSERT_TRUE(run.Until([&] { return client.Bytes() == kFrames.size(); }));
  client.Pump(client.LastDataAt() + 29, {});
  EXPECT_EQ(client.state(), ntrip::State::Streaming);
  client.Pump(client.LastDataAt() + 31, {});
  EXPECT_EQ(client.state(), ntrip::State::Retrying);
  EXPECT_EQ(client.Reason(), "no corrections for 30 s");
}

}  // namespace
