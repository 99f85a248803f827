// Network sources against real peers on the loopback: a TCP peer that
// answers, refuses, never accepts, drops and comes back; a name the name
// service is slow to answer; UDP datagrams; gpsd's replies kept out of a
// receiver's stream.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/TcpConnect.h"
#include "source/Address.h"
#include "source/Playback.h"
#include "source/Sources.h"
#include "source/TcpSource.h"
#include "source/UdpSource.h"

namespace {

using source::ByteSource;
using namespace std::string_literals;

// A name service that is slow for two names: their look-up waits until the
// test lets it go (or 10 s have gone), then finds nothing for the one and
// 127.0.0.1 for the other.
constexpr const char* kSlowName = "slow-lookup.test";
constexpr const char* kSlowLoopback = "slow-loopback.test";

struct SlowLookup {
  std::mutex lock;
  std::condition_variable changed;
  bool released = true;
  int asked = 0;
  std::thread::id askedOn;

  // Holds every look-up of kSlowName from now until the end of the scope.
  struct Hold {
    Hold() { Set(false); }
    ~Hold() { Set(true); }
    static void Set(bool released) {
      std::lock_guard<std::mutex> hold(Instance().lock);
      if (!released) Instance().asked = 0;
      Instance().released = released;
      Instance().changed.notify_all();
    }
  };
  static SlowLookup& Instance() {
    static SlowLookup instance;
    return instance;
  }
  // Waits until `count` look-ups have been asked for; the thread that asked
  // last.
  std::thread::id AskedOn(int count = 1) {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait_for(hold, std::chrono::seconds(20), [this, count] { return asked >= count; });
    return askedOn;
  }
  // Waits to be let go.
  void Answer() {
    std::unique_lock<std::mutex> hold(lock);
    ++asked;
    askedOn = std::this_thread::get_id();
    changed.notify_all();
    changed.wait_for(hold, std::chrono::seconds(10), [this] { return released; });
  }
};

}  // namespace

// Stands in for the C library's getaddrinfo in this test program: every name
// but the slow ones goes on to it, and so does the check that a name is not a
// numeric address (which asks no name service).
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** found) {
  using Real = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
  const bool numericOnly = hints != nullptr && (hints->ai_flags & AI_NUMERICHOST) != 0;
  if (node == nullptr || numericOnly ||
      (std::strcmp(node, kSlowName) != 0 && std::strcmp(node, kSlowLoopback) != 0))
    return real(node, service, hints, found);
  SlowLookup::Instance().Answer();
  // The arguments are read again after the wait, as a name service may:
  // whoever asked must have kept them alive.
  if (std::strcmp(node, kSlowName) == 0) return EAI_NONAME;
  return real("127.0.0.1", service, hints, found);
}

namespace {

// A socket of the given type bound to 127.0.0.1:port (0: any free port).
int BoundSocket(int type, int port) {
  const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int PortOf(int fd) {
  sockaddr_in a{};
  socklen_t size = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  return ntohs(a.sin_port);
}

// A port nobody listens on at the moment.
int FreePort(int type) {
  const int fd = BoundSocket(type, 0);
  const int port = PortOf(fd);
  close(fd);
  return port;
}

// A listening TCP peer on the loopback.
class Listener {
 public:
  explicit Listener(int port = 0, int backlog = 4) : fd_(BoundSocket(SOCK_STREAM, port)) {
    if (fd_ >= 0) listen(fd_, backlog);
  }
  ~Listener() {
    Hang();
    if (fd_ >= 0) close(fd_);
  }
  int Port() const { return PortOf(fd_); }
  bool Accept() {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 5000) != 1) return false;
    peer_ = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    return peer_ >= 0;
  }
  void Send(const std::string& bytes) const {
    ASSERT_EQ(send(peer_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  // What the source sent, up to count bytes, waiting for them.
  std::string Receive(std::size_t count) const {
    std::string got;
    while (got.size() < count) {
      pollfd p{peer_, POLLIN, 0};
      if (poll(&p, 1, 5000) != 1) break;
      char buffer[512];
      const ssize_t n = recv(peer_, buffer, std::min(sizeof buffer, count - got.size()), 0);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }
  // The peer goes away.
  void Hang() {
    if (peer_ >= 0) close(peer_);
    peer_ = -1;
  }

 private:
  int fd_;
  int peer_ = -1;
};

std::unique_ptr<ByteSource> Make(const std::string& url, std::string& error) {
  source::Address a;
  if (!source::ParseAddress(url, a, error)) return nullptr;
  return source::MakeSource(a, 4800, error);
}

// Reads until `count` bytes came or the source stops giving (5 s).
std::string ReadSome(ByteSource& from, std::size_t count) {
  std::string got;
  const double until = source::MonotonicNow() + 5;
  std::size_t n = 0;
  while (got.size() < count && source::MonotonicNow() < until) {
    if (n == 0) {  // nothing waited: sleep until something comes
      pollfd p{from.PollFd(), POLLIN, 0};
      poll(&p, p.fd < 0 ? 0 : 1, 50);
    }
    uint8_t buffer[7];  // small, so that reads split what came
    n = from.Read(buffer, sizeof buffer);
    got.append(reinterpret_cast<const char*>(buffer), n);
  }
  return got;
}

// Calls Read as a reader would (when PollFd or WakeAt says so) until a
// notice comes; gives it, or "" when none came within 20 s.
std::string NextNotice(ByteSource& from) {
  const double until = source::MonotonicNow() + 20;
  for (;;) {
    if (std::string notice = from.TakeNotice(); !notice.empty()) return notice;
    const double now = source::MonotonicNow();
    if (now > until) return "";
    const double wake = std::min(from.WakeAt(now), now + 0.2);
    pollfd p{from.PollFd(), POLLIN, 0};
    poll(&p, p.fd < 0 ? 0 : 1, static_cast<int>((wake - now) * 1000) + 1);
    uint8_t buffer[64];
    from.Read(buffer, sizeof buffer);
  }
}

TEST(TcpSource, ReadsThePeerAndWritesBackToIt) {
  Listener peer;
  std::string error;
  auto tcp = Make("tcp://127.0.0.1:" + std::to_string(peer.Port()), error);
  ASSERT_NE(tcp, nullptr) << error;
  EXPECT_EQ(tcp->Describe(), "tcp://127.0.0.1:" + std::to_string(peer.Port()));
  ASSERT_TRUE(tcp->Open()) << tcp->Error();
  ASSERT_TRUE(peer.Accept());
  EXPECT_TRUE(tcp->Writable());

  const std::string nmea = "$GPGGA,1*00\r\n$GPRMC,2*00\r\n";
  peer.Send(nmea);
  EXPECT_EQ(ReadSome(*tcp, nmea.size()), nmea);

  const std::string reset = "$PSRF101,0,0,0,0,0,0,12,4*10\r\n";
  ASSERT_TRUE(tcp->Write(reinterpret_cast<const uint8_t*>(reset.data()), reset.size()));
  EXPECT_TRUE(tcp->WaitSent(2000));
  EXPECT_EQ(peer.Receive(reset.size()), reset);
  EXPECT_EQ(tcp->TakeNotice(), "");
}

// Opens as fixora-check does: false with the reason when the peer cannot be reached.
bool OpenAndWait(ByteSource& source) { return source.Open() && source::WaitOpened(source); }

TEST(TcpSource, APeerThatCannotBeReachedSaysWhyInOneLine) {
  std::string error;
  // Nobody listens.
  auto refused = Make("tcp://127.0.0.1:" + std::to_string(FreePort(SOCK_STREAM)), error);
  EXPECT_FALSE(OpenAndWait(*refused));
  EXPECT_EQ(refused->Error(), "connection refused");
  EXPECT_FALSE(refused->IsOpen());

  // A peer whose queue of connections is full never answers the next one.
  Listener full(0, 0);
  std::vector<std::unique_ptr<source::TcpSource>> waiting;
  std::string why;
  for (int i = 0; i < 8 && why.empty(); ++i) {
    waiting.push_back(std::make_unique<source::TcpSource>("127.0.0.1", full.Port(),
                                                          source::TcpSource::Mode::Raw, 0.3));
    if (!OpenAndWait(*waiting.back())) why = waiting.back()->Error();
  }
  EXPECT_EQ(why, "timed out connecting");

  // A name that leads nowhere ("invalid" is never a real domain).
  auto unknown = Make("tcp://no-such-host.invalid:2000", error);
  EXPECT_FALSE(OpenAndWait(*unknown));
  EXPECT_FALSE(unknown->IsOpen());
  // A resolver that cannot be asked at all says so instead.
  const std::string& why2 = unknown->Error();
  EXPECT_TRUE(why2 == "unknown host" || why2.rfind("cannot look up the host: ", 0) == 0) << why2;
}

// The name service takes its time: Open returns at once, the caller keeps
// reading (nothing yet) while the look-up goes on elsewhere, and the answer
// ends the open with its reason, or the time-out does.
TEST(NetSource, ANameSlowToLookUpKeepsNoCallerWaiting) {
  const struct {
    const char* scheme;
    bool answers;  // within the source's time-out
    double timeout;
    const char* why;
  } cases[] = {
      {"tcp", true, 60, "unknown host"},
      {"gpsd", true, 60, "unknown host"},
      {"udp", true, 60, "unknown host"},
      {"tcp", false, 0.2, "timed out looking up the host"},
      {"udp", false, 0.2, "timed out looking up the host"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.scheme) + (c.answers ? ", answered" : ", never answered"));
    SlowLookup& names = SlowLookup::Instance();
    SlowLookup::Hold hold;
    std::unique_ptr<ByteSource> from;
    if (c.scheme == "udp"s)
      from = std::make_unique<source::UdpSource>(kSlowName, 2000, c.timeout);
    else
      from = std::make_unique<source::TcpSource>(
          kSlowName, 2000, c.scheme == "gpsd"s ? source::TcpSource::Mode::Gpsd : source::TcpSource::Mode::Raw,
          c.timeout);
    ASSERT_TRUE(from->Open());
    EXPECT_NE(names.AskedOn(), std::this_thread::get_id());
    if (c.answers) {  // the look-up has not answered: reading finds nothing yet
      uint8_t buffer[16];
      EXPECT_EQ(from->Read(buffer, sizeof buffer), 0u);
      EXPECT_TRUE(from->Opening());
      EXPECT_EQ(from->TakeNotice(), "");
      SlowLookup::Hold::Set(true);
    }
    EXPECT_FALSE(source::WaitOpened(*from));
    EXPECT_EQ(from->Error(), c.why);
    EXPECT_FALSE(from->IsOpen());
  }
}

bool IsSocket(int fd) {
  int type = 0;
  socklen_t size = sizeof type;
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0;
}

// The connection's steps run on the caller's clock: the look-up may take
// its time-out, and the connect then has a time-out of its own.
TEST(TcpConnection, EachStepHasItsOwnTimeOut) {
  using Step = tcp::Connection::Step;
  SlowLookup::Hold hold;
  {
    tcp::Connection never(kSlowName, 2000, 10, 100);
    EXPECT_TRUE(never.LookingUp());
    EXPECT_FALSE(IsSocket(never.Fd()));
    EXPECT_EQ(never.Events(), POLLIN);
    EXPECT_EQ(never.Advance(109.9), Step::Pending);
    EXPECT_EQ(never.Advance(110), Step::Failed);
    EXPECT_EQ(never.Why(), "timed out looking up the host");
    EXPECT_EQ(never.Fd(), -1);
  }

  Listener peer;
  tcp::Connection late(kSlowLoopback, static_cast<uint16_t>(peer.Port()), 10, 100);
  EXPECT_EQ(late.Advance(101), Step::Pending);
  SlowLookup::Hold::Set(true);
  pollfd lookedUp{late.Fd(), late.Events(), 0};
  ASSERT_EQ(poll(&lookedUp, 1, 10000), 1);  // the look-up's end wakes a poller
  // Found 9.5 s in: the connect starts then, with 10 s of its own.
  Step step = late.Advance(109.5);
  EXPECT_FALSE(late.LookingUp());
  EXPECT_DOUBLE_EQ(late.Deadline(), 119.5);
  if (step == Step::Pending) {
    EXPECT_EQ(late.Events(), POLLOUT);
    pollfd connected{late.Fd(), late.Events(), 0};
    ASSERT_EQ(poll(&connected, 1, 10000), 1);
    step = late.Advance(115);
  }
  ASSERT_EQ(step, Step::Made) << late.Why();
  const int fd = late.Release();
  EXPECT_TRUE(IsSocket(fd));
  EXPECT_EQ(late.Fd(), -1);
  EXPECT_TRUE(peer.Accept());
  close(fd);
}

int Threads() {
  const std::filesystem::path tasks = "/proc/self/task";
  return static_cast<int>(std::distance(std::filesystem::directory_iterator(tasks),
                                        std::filesystem::directory_iterator()));
}

// The threads of this process once no more than `most` are left (at most 10 s).
int ThreadsOnceAtMost(int most) {
  const double until = source::MonotonicNow() + 10;
  while (Threads() > most && source::MonotonicNow() < until) poll(nullptr, 0, 5);
  return Threads();
}

// Owners dropped while their look-ups still wait for the name service: the
// look-ups' threads end alone afterwards and touch nothing freed (which the
// sanitizers' build checks), and what they found is freed with them.
TEST(TcpConnection, ALookUpDroppedBeforeItEndsFinishesAlone) {
  const int before = ThreadsOnceAtMost(1);  // earlier tests' look-ups have ended
  {
    SlowLookup::Hold hold;
    {
      source::TcpSource tcp(kSlowLoopback, 2000);
      source::UdpSource udp(kSlowLoopback, FreePort(SOCK_DGRAM));
      tcp::Connection connection(kSlowLoopback, 2000, 10, 0);
      ASSERT_TRUE(tcp.Open());
      ASSERT_TRUE(udp.Open());
      SlowLookup::Instance().AskedOn(3);
      EXPECT_TRUE(tcp.Opening() && udp.Opening() && connection.LookingUp());
    }
    EXPECT_EQ(Threads(), before + 3);
  }
  EXPECT_EQ(ThreadsOnceAtMost(before), before);
}

// A local address given by name is bound once its look-up has answered.
TEST(UdpSource, ListensOnALocalAddressGivenByName) {
  const int port = FreePort(SOCK_DGRAM);
  SlowLookup::Hold hold;
  source::UdpSource udp(kSlowLoopback, port);
  ASSERT_TRUE(udp.Open());
  EXPECT_TRUE(udp.Opening());
  SlowLookup::Hold::Set(true);
  ASSERT_TRUE(source::WaitOpened(udp)) << udp.Error();
  EXPECT_FALSE(udp.Opening());

  const int sender = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const std::string datagram = "$GPGGA,1*00\r\n";
  ASSERT_EQ(sendto(sender, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
            static_cast<ssize_t>(datagram.size()));
  close(sender);
  EXPECT_EQ(ReadSome(udp, datagram.size()), datagram);
}

TEST(TcpSource, APeerThatDropsIsReconnectedWithABackOffThatDoubles) {
  auto peer = std::make_unique<Listener>();
  const int port = peer->Port();
  source::TcpSource tcp("127.0.0.1", port);
  ASSERT_TRUE(tcp.Open()) << tcp.Error();
  ASSERT_TRUE(peer->Accept());
  peer->Send("$GPGGA,1*00\r\n");
  EXPECT_EQ(ReadSome(tcp, 13), "$GPGGA,1*00\r\n");

  // The peer goes, and its port with it: each failed try waits twice as long.
  peer.reset();
  EXPECT_EQ(NextNotice(tcp), "connection lost; reconnecting in 1 s");
  EXPECT_TRUE(tcp.IsOpen());
  EXPECT_EQ(tcp.PollFd(), -1);
  const uint8_t reset[] = {'x'};
  EXPECT_FALSE(tcp.Write(reset, 1));
  EXPECT_EQ(tcp.Error(), "not connected (reconnecting)");
  EXPECT_EQ(NextNotice(tcp), "connection refused; reconnecting in 2 s");
  EXPECT_TRUE(tcp.IsOpen());

  // It comes back: the next try finds it, and the bytes flow again.
  peer = std::make_unique<Listener>(port);
  EXPECT_EQ(NextNotice(tcp), "reconnected");
  ASSERT_TRUE(peer->Accept());
  peer->Send("$GPRMC,2*00\r\n");
  EXPECT_EQ(ReadSome(tcp, 13), "$GPRMC,2*00\r\n");
  EXPECT_TRUE(tcp.Write(reset, 1));
  EXPECT_EQ(peer->Receive(1), "x");

  // A later drop starts from the first wait again.
  peer->Hang();
  EXPECT_EQ(NextNotice(tcp), "connection lost; reconnecting in 1 s");
  tcp.Close();
  EXPECT_FALSE(tcp.IsOpen());
}

TEST(GpsdSource, AsksForTheRawStreamAndPassesOnlyTheReceiversBytes) {
  Listener gpsd;
  std::string error;
  auto source = Make("gpsd://127.0.0.1:" + std::to_string(gpsd.Port()), error);
  ASSERT_NE(source, nullptr) << error;
  EXPECT_FALSE(source->Writable());
  ASSERT_TRUE(OpenAndWait(*source)) << source->Error();
  ASSERT_TRUE(gpsd.Accept());
  const std::string watch = "?WATCH={\"enable\":true,\"raw\":2}\n";
  EXPECT_EQ(gpsd.Receive(watch.size()), watch);
  gpsd.Send("{\"class\":\"VERSION\",\"release\":\"3.22\",\"proto_major\":3}\r\n"
            "{\"class\":\"DEVICES\",\"devices\":[{\"class\":\"DEVICE\",\"path\":\"/dev/x\"}]}\r\n"
            "$GPGGA,1*00\r\n\xb5\x62\x01\x07{\x00"s);
  gpsd.Send("{\"class\":\"WATCH\",\"enable\":true,\"raw\":2}\r\n$GPRMC,2*00\r\n");
  const std::string receiver = "$GPGGA,1*00\r\n\xb5\x62\x01\x07{\x00$GPRMC,2*00\r\n"s;
  EXPECT_EQ(ReadSome(*source, receiver.size()), receiver);
  const uint8_t reset[] = {'x'};
  EXPECT_FALSE(source->Write(reset, 1));
}

TEST(GpsdReplyFilter, RepliesSplitAnywhereAcrossReadsAreTakenOut) {
  const std::string stream =
      "{\"class\":\"VERSION\",\"release\":\"3.22\"}\r\n$GPGGA,1*00\r\n{\"cl{x}"
      "{\"class\":\"WATCH\",\"raw\":2}\r\n\xb5\x62{\"clas\r\n";
  const std::string receiver = "$GPGGA,1*00\r\n{\"cl{x}\xb5\x62{\"clas\r\n";
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    for (std::size_t second : {cut, (cut + stream.size()) / 2}) {
      source::GpsdReplyFilter filter;
      std::string out;
      const auto* bytes = reinterpret_cast<const uint8_t*>(stream.data());
      filter.Pass(bytes, cut, out);
      filter.Pass(bytes + cut, second - cut, out);
      filter.Pass(bytes + second, stream.size() - second, out);
      EXPECT_EQ(out, receiver) << "cut at " << cut << " and " << second;
    }
  }
}

TEST(UdpSource, DatagramsArriveWholeAndInOrder) {
  const int port = FreePort(SOCK_DGRAM);
  std::string error;
  auto udp = Make("udp://127.0.0.1:" + std::to_string(port), error);
  ASSERT_NE(udp, nullptr) << error;
  ASSERT_TRUE(udp->Open()) << udp->Error();
  EXPECT_FALSE(udp->Writable());
  EXPECT_EQ(udp->Describe(), "udp://127.0.0.1:" + std::to_string(port));

  const int sender = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const std::vector<std::string> datagrams = {"$GPGGA,1*00\r\n", "$GPRMC,2*00\r\n$GPGSA,3*00\r\n",
                                              std::string(3000, 'x') + "\r\n"};
  std::string all;
  for (const std::string& d : datagrams) {
    ASSERT_EQ(sendto(sender, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(d.size()));
    all += d;
  }
  close(sender);
  EXPECT_EQ(ReadSome(*udp, all.size()), all);

  udp->Close();
  EXPECT_FALSE(udp->IsOpen());

  // A port another program listens on is not shared with it.
  const int taken = BoundSocket(SOCK_DGRAM, 0);
  source::UdpSource clash("127.0.0.1", PortOf(taken));
  EXPECT_FALSE(clash.Open());
  EXPECT_EQ(clash.Error(), "the port is in use");
  close(taken);
}

}  // namespace
