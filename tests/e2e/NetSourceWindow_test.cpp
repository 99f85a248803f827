// The window reading receivers over the network, typed in the Com Port box
// as a user would: fixora-sim's pty served over TCP by socat and by ser2net,
// sent as UDP datagrams, and read by gpsd; each fills the View page with a
// fix. A peer that cannot be reached says why in one line of the list, once
// its name has been looked up without holding the window up.
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <fstream>

#include "NetPeers.h"
#include "SimWindow.h"

namespace {

class NetSourceWindow : public e2e::SimWindow {
 protected:
  testkit::TempDir dir;

  // The simulated receiver at 19200 bit/s (at 115200 for the UDP gateway).
  std::string StartReceiver(const char* baud = "19200") {
    Start(SirfEdition, {"--acquire", "0.05", "--baud", baud, "--seed", "12"});
    return testkit::PtyOfBanner(sim->Banner());
  }
  // Types text in the Com Port box and clicks Open Port.
  void OpenTyped(const std::string& text, const char* baud = "19200") {
    SelectBaud(baud);
    window->cboComPort->setEditText(QString::fromStdString(text));
    window->btnOpenPort->click();
  }
  // The window runs until its View page shows a fix of the receiver.
  void ExpectAFix(const std::string& url) {
    OpenTyped(url);
    ASSERT_EQ(window->btnOpenPort->text(), "Close Port") << ListLines().join('\n').toStdString();
    EXPECT_TRUE(RunUntil([this] { return window->Gnss().CurrentFix().valid && !window->labLatTxt->text().isEmpty(); },
                         20000))
        << ListLines().join('\n').toStdString();
    EXPECT_GT(CountStarting(ListLines(), "$GNGGA,"), 0);  // the list shows the receiver's sentences
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
  }
};

TEST_F(NetSourceWindow, AReceiverServedOverTcpBySocat) {
  const std::string pty = StartReceiver();
  const int port = testkit::FreePort(SOCK_STREAM);
  testkit::Peer socat("/usr/bin/socat",
                      {"-d", "-d", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr",
                       "FILE:" + pty + ",raw,echo=0,b19200"},
                      dir.File("socat.err"));
  ASSERT_TRUE(socat.Logged("listening on")) << testkit::ReadFile(dir.File("socat.err"));
  ExpectAFix("tcp://127.0.0.1:" + std::to_string(port));
}

TEST_F(NetSourceWindow, AReceiverServedOverTcpBySer2net) {
  const std::string pty = StartReceiver();
  const int port = testkit::FreePort(SOCK_STREAM);
  // Its own configuration, on the loopback only; no lock files, no daemon.
  const std::string config = dir.File("ser2net.yaml");
  std::ofstream(config) << "%YAML 1.1\n---\n"
                        << "connection: &receiver\n"
                        << "  accepter: tcp,127.0.0.1," << port << "\n"
                        << "  enable: on\n"
                        << "  connector: serialdev," << pty << ",19200n81,local\n"
                        << "  options:\n"
                        << "    kickolduser: true\n";
  testkit::Peer ser2net("/usr/sbin/ser2net",
                        {"-n", "-u", "-c", config, "-P", dir.File("ser2net.pid")},
                        dir.File("ser2net.err"));
  ASSERT_TRUE(testkit::Accepting(port)) << testkit::ReadFile(dir.File("ser2net.err"));
  ExpectAFix("tcp://127.0.0.1:" + std::to_string(port));
}

TEST_F(NetSourceWindow, NmeaDatagramsFromAGateway) {
  Start(SirfEdition, {"--acquire", "0.05", "--baud", "115200", "--seed", "12"});
  const int port = testkit::FreePort(SOCK_DGRAM);
  testkit::UdpSender sender(testkit::PtyOfBanner(sim->Banner()), port);
  ASSERT_TRUE(sender.Opened());
  ExpectAFix("udp://:" + std::to_string(port));
}

TEST_F(NetSourceWindow, AReceiverThatGpsdOwns) {
  const std::string pty = StartReceiver();
  const int port = testkit::FreePort(SOCK_STREAM);
  // -b: gpsd writes nothing to the receiver; -n: it reads before anyone asks.
  testkit::Peer gpsd("/usr/sbin/gpsd",
                     {"-N", "-n", "-b", "-S", std::to_string(port), "-F", dir.File("gpsd.sock"), pty},
                     dir.File("gpsd.err"));
  ASSERT_TRUE(testkit::Accepting(port)) << testkit::ReadFile(dir.File("gpsd.err"));
  ExpectAFix("gpsd://127.0.0.1:" + std::to_string(port));
}

TEST_F(NetSourceWindow, APeerThatCannotBeReachedSaysWhyInOneLine) {
  Start(SirfEdition, {"--acquire", "0.05"});
  const std::string port = std::to_string(testkit::FreePort(SOCK_STREAM));
  const std::string unknown = "tcp://nonexistent.invalid:" + port;
  for (const std::string& url : {"tcp://127.0.0.1:" + port, "gpsd://127.0.0.1:" + port, unknown}) {
    SCOPED_TRACE(url);
    messages.clear();
    OpenTyped(url);
    // A name is looked up while the window goes on: the open is under way.
    if (url == unknown) {
      EXPECT_EQ(window->btnOpenPort->text(), "Close Port");
    }
    EXPECT_TRUE(RunUntil([this] { return window->btnOpenPort->text() == "Open Port"; }, 20000));
    const QStringList lines = ListLines();
    ASSERT_FALSE(lines.isEmpty());
    if (url == unknown) {  // or, with no name service to ask, why not
      EXPECT_TRUE(lines.last() == QString::fromStdString(url + ": unknown host") ||
                  lines.last().startsWith(QString::fromStdString(url + ": cannot look up the host: ")))
          << lines.last().toStdString();
    } else {
      EXPECT_EQ(lines.last(), QString::fromStdString(url + ": connection refused"));
    }
    EXPECT_EQ(messages, QStringList{"ComPort Close"});
  }
}

}  // namespace
