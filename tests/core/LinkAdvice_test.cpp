#include "serial/LinkAdvice.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "TestKit.h"
#include "serial/ComPort.h"
#include "serial/ReadAll.h"

namespace {

using link_advice::Hint;

TEST(LinkAdvice, OpenFailureNamesPortDeviceAndReason) {
  struct Case {
    int error;
    const char* group;
    const char* text;
  } cases[] = {
      {ENOENT, "", "COM5 → /dev/ttyUSB0: No such file or directory"},
      {EACCES, "dialout", "COM5 → /dev/ttyUSB0: Permission denied (add your user to the group dialout)"},
      {EACCES, "uucp", "COM5 → /dev/ttyUSB0: Permission denied (add your user to the group uucp)"},
      {EACCES, "", "COM5 → /dev/ttyUSB0: Permission denied (add your user to the group dialout)"},
      {EBUSY, "", "COM5 → /dev/ttyUSB0: in use by another program"},
      {ENOTTY, "", "COM5 → /dev/ttyUSB0: not a serial port"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(link_advice::OpenFailure("COM5", "/dev/ttyUSB0", c.error, c.group), c.text);
  EXPECT_EQ(link_advice::OpenFailure("COM21", "", ENODEV, ""), "COM21: no device for this name");
  EXPECT_EQ(link_advice::OpenFailure("/dev/ttyS7", "/dev/ttyS7", EIO, ""),
            "/dev/ttyS7: Input/output error");
}

TEST(LinkAdvice, OwningGroupOfAFile) {
  testkit::TempDir dir;
  EXPECT_EQ(link_advice::OwningGroup(dir.File("absent")), "");
  EXPECT_FALSE(link_advice::OwningGroup(dir.Path()).empty());
}

// Each row is one tick: bytes, sentences, the hint it gives.
TEST(LinkAdvice, HintsAfterThreeTicksOnceUntilSentencesReturn) {
  struct Tick {
    std::size_t bytes, sentences;
    Hint hint;
  };
  const Tick ticks[] = {
      {100, 0, Hint::None},       {100, 0, Hint::None},
      {100, 0, Hint::OnlyNoise},  {100, 0, Hint::None},  // once
      {0, 0, Hint::None},         {0, 0, Hint::None},
      {0, 0, Hint::NothingReceived}, {0, 0, Hint::None},
      {50, 0, Hint::None},        {0, 0, Hint::None},    // a byte breaks the silence
      {0, 0, Hint::None},         {0, 0, Hint::None},    // ... but it was shown already
      {300, 2, Hint::None},                              // sentences: both armed again
      {0, 0, Hint::None},         {40, 0, Hint::None},
      {0, 0, Hint::None},         {40, 0, Hint::None},
      {40, 0, Hint::OnlyNoise},   // noise ticks need not follow each other
      {0, 0, Hint::None},         {0, 0, Hint::None},
      {0, 0, Hint::NothingReceived},
  };
  link_advice::TickHints hints;
  int row = 0;
  for (const Tick& t : ticks) {
    EXPECT_EQ(hints.Tick(t.bytes, t.sentences), t.hint) << "row " << row;
    ++row;
  }
  hints.Reset();
  for (int i = 0; i < 2; ++i) EXPECT_EQ(hints.Tick(0, 0), Hint::None);
  EXPECT_EQ(hints.Tick(0, 0), Hint::NothingReceived) << "armed again after a reset";
}

TEST(LinkAdvice, HintTexts) {
  EXPECT_EQ(link_advice::OnlyNoiseText(4800),
            "No sentences at 4800 bit/s: only noise. Try another baud rate.");
  EXPECT_EQ(link_advice::NothingReceivedText(5, "/dev/ttyUSB0"),
            "Nothing received on COM5 (/dev/ttyUSB0).");
}

// More than the line discipline holds at once (4095 bytes) is taken in one
// go, in reads of at most the receive buffer, and no more than the budget.
// (A pty takes a few kilobytes more before its writer has to wait.)
TEST(ReadAllWaiting, TakesEverythingUpToTheBudget) {
  testkit::PortMap map;
  testkit::PtyPair pty;
  map.Link(3, pty.SlavePath());
  COM_PORT ports;
  ASSERT_EQ(ports.Open(2, 115200), 1);
  std::string data(9000, 'x');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
  pty.Send(data);

  std::string got;
  uint32_t largest = 0;
  auto take = [&](uint32_t n) {
    largest = std::max(largest, n);
    got.append(reinterpret_cast<const char*>(ports.ReceiveBuffer), n);
  };
  EXPECT_EQ(serial::ReadAllWaiting(ports, 2, 5000, take), 5000u);
  EXPECT_LE(largest, COM_PORT::ReceiveCapacity);
  EXPECT_EQ(serial::ReadAllWaiting(ports, 2, serial::TickReadBudget, take), 4000u);
  EXPECT_EQ(got, data);
  EXPECT_EQ(serial::ReadAllWaiting(ports, 2, serial::TickReadBudget, take), 0u);
}

}  // namespace
