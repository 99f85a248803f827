// The simulated receiver's pty and its COM link, against Fixora's own
// exclusive open of the slave.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "TestKit.h"
#include "serial/PosixSerial.h"
#include "sim/SimPort.h"

namespace {

namespace fs = std::filesystem;

TEST(SimPort, FixoraTakesThePortAndItsRateShowsOnTheMaster) {
  sim::PtyPort port;
  std::string error;
  ASSERT_TRUE(port.Open(9600, error)) << error;
  EXPECT_EQ(port.LineRate(), 9600);
  EXPECT_FALSE(port.Held());

  // Written while nobody holds the port, then dropped when Fixora takes it.
  ASSERT_EQ(write(port.Master(), "$GPGGA,stale\r\n", 14), 14);
  const int fd = posix_serial::OpenDevice(port.SlavePath().c_str());
  ASSERT_NE(fd, posix_serial::InvalidHandle) << "the sim must not block the exclusive open";
  SerialLineSettings s{};
  s.BaudRate = 19200;
  s.ByteSize = 8;
  ASSERT_TRUE(posix_serial::ApplySettings(fd, s));
  EXPECT_TRUE(port.Held());
  EXPECT_EQ(port.LineRate(), 19200);
  testkit::WaitReadable(fd, 200);
  port.DropUnread();
  uint8_t buf[64];
  EXPECT_EQ(posix_serial::ReadWaiting(fd, buf, sizeof buf), 0u);

  // Closing and reopening keeps the pty alive.
  posix_serial::CloseDevice(fd);
  EXPECT_FALSE(port.Held());
  const int again = posix_serial::OpenDevice(port.SlavePath().c_str());
  ASSERT_NE(again, posix_serial::InvalidHandle);
  ASSERT_EQ(write(port.Master(), "$B\r\n", 4), 4);
  ASSERT_TRUE(testkit::WaitReadable(again, 1000));
  EXPECT_EQ(posix_serial::ReadWaiting(again, buf, sizeof buf), 4u);
  posix_serial::CloseDevice(again);
}

TEST(SimPort, LinkNeverReplacesOrRemovesAnotherLink) {
  testkit::TempDir dir;
  const std::string ports = dir.File("ports");
  std::string error;
  {
    sim::PortLink link;
    ASSERT_TRUE(link.Create(ports, 3, "/dev/pts/77", error)) << error;  // creates the directory
    EXPECT_EQ(fs::read_symlink(ports + "/com3"), "/dev/pts/77");
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(ports + "/com3")));

  {
    sim::PortLink link;
    ASSERT_TRUE(link.Create(ports, 3, "/dev/pts/78", error)) << error;
    fs::remove(ports + "/com3");
    fs::create_symlink("/dev/ttyUSB0", ports + "/com3");  // someone relinked it meanwhile
  }
  EXPECT_EQ(fs::read_symlink(ports + "/com3"), "/dev/ttyUSB0");

  // A link or file already there is the user's, whatever it points to.
  fs::create_symlink("/dev/pts/1", ports + "/com5");
  fs::create_symlink("/nowhere", ports + "/com6");
  std::ofstream(ports + "/com4") << "not a link";
  const std::pair<int, std::string> taken[] = {
      {3, "com3: it exists and points to /dev/ttyUSB0; it is left alone: choose another port "
          "with --com N"},
      {5, "com5: it exists and points to /dev/pts/1;"},
      {6, "com6: it exists and points to /nowhere;"},
      {4, "com4: it exists and is not a link;"}};
  for (const auto& [com, message] : taken) {
    sim::PortLink refused;
    EXPECT_FALSE(refused.Create(ports, com, "/dev/pts/79", error));
    EXPECT_NE(error.find(message), std::string::npos) << error;
  }
  EXPECT_EQ(fs::read_symlink(ports + "/com3"), "/dev/ttyUSB0");
  EXPECT_EQ(fs::read_symlink(ports + "/com5"), "/dev/pts/1");
  EXPECT_EQ(fs::read_symlink(ports + "/com6"), "/nowhere");
}

}  // namespace
