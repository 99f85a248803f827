/*
 * Tests how a COM number becomes a device path and how the COM_PORT table opens, configures,
 * reads, writes and closes that device. A link in the ports directory is tried first, and the
 * fixed table of Linux serial devices is used otherwise. COM_PORT keeps parallel per-port arrays
 * indexed from zero, so index 2 is COM3. The PortTable tests link COM3 to the slave side of a
 * pseudo-terminal and act as the receiver on its master side. Open and Write return 1 or 0, Read
 * returns a byte count, and a failed read or write leaves the handle at InvalidHandle.
 */
#include "serial/ComPort.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "TestKit.h"
#include "serial/DeviceMap.h"
#include "serial/PosixSerial.h"

namespace {

// Links COM3 to the pty slave before each test, so the table's index 2 reaches the
// pseudo-terminal.
struct PortTable : ::testing::Test {
  testkit::PortMap map;
  testkit::PtyPair pty;
  COM_PORT ports;
  void SetUp() override { map.Link(3, pty.SlavePath()); }
};

// A fresh table names index n-1 "\\.\COMn" up to COM256, with no zero padding of the number. Every
// handle starts closed and every stored baud rate starts at 0.
TEST(ComPortTable, DeviceNamesAndClosedHandles) {
  COM_PORT ports;
  EXPECT_STREQ(ports.DeviceName[0], "\\\\.\\COM1");
  EXPECT_STREQ(ports.DeviceName[8], "\\\\.\\COM9");
  EXPECT_STREQ(ports.DeviceName[9], "\\\\.\\COM10");
  EXPECT_STREQ(ports.DeviceName[98], "\\\\.\\COM99");
  EXPECT_STREQ(ports.DeviceName[99], "\\\\.\\COM100");
  EXPECT_STREQ(ports.DeviceName[255], "\\\\.\\COM256");
  for (int i = 0; i < COM_PORT::PortCount; ++i) {
    EXPECT_EQ(ports.Handle[i], COM_PORT::InvalidHandle);
    EXPECT_EQ(ports.LineSettings[i].BaudRate, 0u);
  }
  // Zero-filled behind the terminating NUL.
  for (std::size_t k = std::strlen(ports.DeviceName[0]); k < 17; ++k)
    EXPECT_EQ(ports.DeviceName[0][k], 0);
}

// The fixed table maps COM1–4 to ttyS0–3, COM5–12 to ttyUSB0–7 and COM13–20 to ttyACM0–7, and has
// nothing above COM20. Once COM21 is linked, PathForCom gives the link's own path, while
// DescribeCom names the link's target.
TEST(DeviceMapping, FixedTableAndLinks) {
  testkit::PortMap map;
  struct Case {
    int com;
    const char* path;
  } cases[] = {{1, "/dev/ttyS0"},   {4, "/dev/ttyS3"},   {5, "/dev/ttyUSB0"},
               {12, "/dev/ttyUSB7"}, {13, "/dev/ttyACM0"}, {20, "/dev/ttyACM7"},
               {21, ""},             {256, ""}};
  for (const auto& c : cases) EXPECT_EQ(device_map::PathForCom(c.com), c.path) << c.com;
  map.Link(21, "/dev/pts/77");
  EXPECT_EQ(device_map::PathForCom(21), map.Dir() + "/com21");
  EXPECT_EQ(device_map::DescribeCom(21), "/dev/pts/77");
  EXPECT_EQ(device_map::ComNumberFromDeviceName("\\\\.\\COM10"), 10);
  EXPECT_EQ(device_map::ComNumberFromDeviceName("\\\\.\\COM"), 0);
}

// A port-map directory that cannot be looked into never sends COM1 to the
// fixed table's /dev/ttyS0: the open fails instead.
TEST(DeviceMapping, OnlyAMissingLinkFallsBackToTheFixedTable) {
  // The directory is made unreadable in three ways: a symlink loop, a name longer than a path
  // component may be, and a regular file. In each case PathForCom still answers dir/com1 and Open
  // fails. The direct open's errno shows which failure was hit.
  testkit::PortMap map;
  ASSERT_EQ(symlink("loop", (map.Dir() + "/loop").c_str()), 0);
  ASSERT_EQ(close(open((map.Dir() + "/file").c_str(), O_CREAT | O_WRONLY, 0600)), 0);
  const std::pair<std::string, int> unreadable[] = {
      {map.Dir() + "/loop", ELOOP},
      {map.Dir() + "/" + std::string(300, 'x'), ENAMETOOLONG},
      {map.Dir() + "/file", ENOTDIR}};
  for (const auto& [dir, error] : unreadable) {
    setenv("FIXORA_PORTS_DIR", dir.c_str(), 1);
    EXPECT_EQ(device_map::PathForCom(1), dir + "/com1") << std::strerror(error);
    EXPECT_EQ(device_map::DescribeCom(1), dir + "/com1");
    COM_PORT ports;
    // Index 0 is COM1, which would be /dev/ttyS0 if the lookup fell back.
    EXPECT_EQ(ports.Open(0, 4800), 0);
    errno = 0;
    EXPECT_EQ(open((dir + "/com1").c_str(), O_RDONLY), -1);
    EXPECT_EQ(errno, error);
  }
  // Only a directory that does not exist lets COM1 fall back to the fixed table.
  setenv("FIXORA_PORTS_DIR", (map.Dir() + "/missing").c_str(), 1);
  EXPECT_EQ(device_map::PathForCom(1), "/dev/ttyS0");
}

TEST(DeviceMapping, DirectoryFromEnvironment) {
  testkit::PortMap map;
  // The PortMap's directory is the one in use at first. After FIXORA_PORTS_DIR is cleared,
  // XDG_CONFIG_HOME/fixora/ports is used, and after that HOME/.config/fixora/ports.
  EXPECT_EQ(device_map::PortsDirectory(), map.Dir());
  unsetenv("FIXORA_PORTS_DIR");
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(device_map::PortsDirectory(), "/cfg/fixora/ports");
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(device_map::PortsDirectory(), "/home/u/.config/fixora/ports");
}

TEST_F(PortTable, OpenByComNameAppliesSettings) {
  ASSERT_EQ(ports.Open(2, 9600), 1);
  EXPECT_NE(ports.Handle[2], COM_PORT::InvalidHandle);
  termios t{};
  // The baud rate is read from the master side, so the rate on the pty pair is checked, not only
  // what COM_PORT stored.
  ASSERT_EQ(tcgetattr(pty.Master(), &t), 0);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
  const auto& s = ports.LineSettings[2];
  EXPECT_EQ(s.BaudRate, 9600u);
  EXPECT_EQ(s.ByteSize, 8);
  EXPECT_EQ(s.Parity, 0);
  EXPECT_EQ(s.StopBits, 0);
  EXPECT_EQ(s.OutxCtsFlow, 0);
  EXPECT_EQ(s.OutX, 0);
  EXPECT_EQ(s.InX, 0);
  termios slave{};
  ASSERT_EQ(tcgetattr(ports.Handle[2], &slave), 0);
  // The slave gets 8 data bits, no parity, one stop bit and no RTS/CTS. The receiver is enabled,
  // modem lines are ignored, there is no software flow control, and input is non-canonical, so
  // bytes arrive without waiting for a line.
  EXPECT_EQ(slave.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), static_cast<tcflag_t>(CS8));
  EXPECT_TRUE(slave.c_cflag & CREAD);
  EXPECT_TRUE(slave.c_cflag & CLOCAL);
  EXPECT_FALSE(slave.c_iflag & (IXON | IXOFF));
  EXPECT_FALSE(slave.c_lflag & ICANON);
}

TEST_F(PortTable, LaterOpenStartsFromSettingsReadBack) {
  ASSERT_EQ(ports.Open(2, 4800), 1);
  ports.Close(2);
  // LineSettings survives Close. OutX set by hand turns up as IXON after the next open, so Open
  // builds the line from the stored settings and overwrites only the rate.
  ports.LineSettings[2].OutX = 1;  // a field the open itself does not set
  ASSERT_EQ(ports.Open(2, 19200), 1);
  termios slave{};
  ASSERT_EQ(tcgetattr(ports.Handle[2], &slave), 0);
  EXPECT_TRUE(slave.c_iflag & IXON);
  EXPECT_EQ(ports.LineSettings[2].BaudRate, 19200u);
}

TEST_F(PortTable, RefusedOpens) {
  // Each refused open leaves the handle closed. The causes are: a rate the code does not support,
  // index 40 (COM41, above the fixed table), indexes outside 0–255, and COM9 linked to a
  // directory, which is not a tty.
  EXPECT_EQ(ports.Open(2, 12345), 0) << "unsupported rate";
  EXPECT_EQ(ports.Handle[2], COM_PORT::InvalidHandle);
  EXPECT_EQ(ports.Open(40, 4800), 0) << "no link above COM20";
  EXPECT_EQ(ports.Open(-1, 4800), 0);
  EXPECT_EQ(ports.Open(256, 4800), 0);
  testkit::TempDir dir;
  map.Link(9, dir.Path());
  EXPECT_EQ(ports.Open(8, 4800), 0) << "not a tty";
}

TEST_F(PortTable, SecondOpenOfHeldDeviceFails) {
  ASSERT_EQ(ports.Open(2, 4800), 1);
  COM_PORT other;
  // The device stays exclusive while held. A second table cannot open it, and neither can COM4
  // linked to the same slave. It opens again once the holder closes it.
  EXPECT_EQ(other.Open(2, 4800), 0);
  map.Link(4, pty.SlavePath());
  EXPECT_EQ(ports.Open(3, 4800), 0) << "same device under another COM name";
  ports.Close(2);
  EXPECT_EQ(other.Open(2, 4800), 1);
  other.Close(2);
}

TEST_F(PortTable, ReadTakesWhatIsWaitingUpToMax) {
  ASSERT_EQ(ports.Open(2, 4800), 1);
  // With nothing waiting, Read returns 0 at once and leaves an empty NUL-terminated buffer.
  EXPECT_EQ(ports.Read(2, 4096), 0u);
  EXPECT_EQ(ports.ReceiveBuffer[0], 0);

  // 5000 bytes need at least two reads of at most 4096 each. BytesRead must equal each read's
  // count, so it holds the latest read, not a running total. ReceiveBuffer is NUL-terminated at n.
  std::string data(5000, 'x');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
  pty.Send(data);
  std::string got;
  for (int tries = 0; tries < 50 && got.size() < data.size(); ++tries) {
    testkit::WaitReadable(ports.Handle[2], 100);
    const uint32_t n = ports.Read(2, 4096);
    ASSERT_LE(n, 4096u);
    EXPECT_EQ(ports.ReceiveBuffer[n], 0);
    EXPECT_EQ(ports.BytesRead[2], n);
    got.append(reinterpret_cast<const char*>(ports.ReceiveBuffer), n);
  }
  EXPECT_EQ(got, data);

  pty.Send("$GPGGA,1*00\r\n");
  testkit::WaitReadable(ports.Handle[2], 100);
  // The 13-byte sentence is read as 5 bytes, then the remaining 8.
  EXPECT_EQ(ports.Read(2, 5), 5u) << "never more than max";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ports.ReceiveBuffer)), "$GPGG");
  EXPECT_EQ(ports.Read(2, 4096), 8u) << "the rest stays queued";
}

// What the receiver wrote before the port was opened is not its present
// output: it can be dropped, and what comes after arrives whole.
TEST_F(PortTable, InputWaitingFromBeforeTheOpenCanBeDropped) {
  pty.Send("$GPGGA,115950,stale*00\r\n");
  ASSERT_EQ(ports.Open(2, 4800), 1);
  // DiscardInput drops the stale sentence that waited in the pty before the open, so only the
  // sentence sent afterwards is read.
  ports.DiscardInput(2);
  pty.Send("$GPGGA,120000,fresh*00\r\n");
  std::string got;
  for (int tries = 0; tries < 20 && got.size() < 25; ++tries) {
    testkit::WaitReadable(ports.Handle[2], 100);
    const uint32_t n = ports.Read(2, 4096);
    got.append(reinterpret_cast<const char*>(ports.ReceiveBuffer), n);
  }
  EXPECT_EQ(got, "$GPGGA,120000,fresh*00\r\n");
}

TEST_F(PortTable, WriteReachesTheReceiver) {
  ASSERT_EQ(ports.Open(2, 4800), 1);
  const char cmd[] = "$PSRF103,00,00,01,01*25\r\n";
  // sizeof cmd - 1 leaves out the array's NUL. Write returns 1, and BytesWritten holds the count
  // sent.
  EXPECT_EQ(ports.Write(2, cmd, sizeof cmd - 1), 1);
  EXPECT_EQ(ports.BytesWritten[2], sizeof cmd - 1);
  EXPECT_EQ(pty.Receive(), cmd);
}

TEST_F(PortTable, ClosedPortReadsAndWritesNothing) {
  // On a closed port, Read gives 0 and Write gives 0 without opening anything, and Close leaves
  // the handle as it was.
  EXPECT_EQ(ports.Read(2, 4096), 0u);
  EXPECT_EQ(ports.Write(2, "x", 1), 0);
  EXPECT_EQ(ports.Handle[2], COM_PORT::InvalidHandle);
  ports.Close(2);  // closing a closed port changes nothing
  EXPECT_EQ(ports.Handle[2], COM_PORT::InvalidHandle);
}

TEST_F(PortTable, VanishedDeviceClosesOnNextRead) {
  ASSERT_EQ(ports.Open(2, 4800), 1);
  pty.Unplug();
  // After the master side is unplugged, the next Read returns 0 and closes the port, so the Write
  // after it fails too.
  EXPECT_EQ(ports.Read(2, 4096), 0u);
  EXPECT_EQ(ports.Handle[2], COM_PORT::InvalidHandle);
  EXPECT_EQ(ports.Write(2, "x", 1), 0);
}

TEST_F(PortTable, FailedWriteClosesPort) {
  ASSERT_EQ(ports.Open(2, 4800), 1);
  pty.Unplug();
  // A Write that fails closes the port the same way a failed read does.
  EXPECT_EQ(ports.Write(2, "$PSRF\r\n", 7), 0);
  EXPECT_EQ(ports.Handle[2], COM_PORT::InvalidHandle);
  EXPECT_EQ(ports.Read(2, 4096), 0u);
}

}  // namespace
