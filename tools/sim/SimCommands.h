// What the simulated receiver understands of the bytes it receives: the
// splitting of the input into text lines, binary frames and UBX frames, and
// the commands of the command sets (the resets of MediaTek $PMTK, CASIC
// $PCAS and UBX CFG-RST as their makers describe them; see
// receiver/StartCommands.h).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sim {

enum class CommandSet { Sirf, Nemerix, Binary, Ubx, Mtk, Casic };

// The line rates the receiver runs at and switches to.
inline constexpr int kBaudRates[] = {4800, 9600, 19200, 38400, 57600, 115200};
bool SupportedBaud(int baud);

// Output sentences in the order of the command sets' numbering.
enum Message { kGGA, kGLL, kGSA, kGSV, kRMC, kVTG, kMessageCount };
const char* MessageName(int message);

enum class ResetKind { Hot, Warm, Cold, Factory };

struct Command {
  enum Kind {
    None,          // not a command of this set, or its checksum is wrong
    SetRates,      // rates[m] >= 0 sets message m's rate in seconds (0 = off)
    PollOnce,      // message `message` once at the next epoch
    Reset,         // reset
    SetBaud,       // the serial rate of the port Fixora talks to
    OtherPort,     // accepted, changes nothing Fixora can see
    QueryVersion,  // binary firmware version query
  } kind = None;
  std::array<int, kMessageCount> rates{-1, -1, -1, -1, -1, -1};
  int checksum = -1;  // SiRF: 1 output with checksum, 0 without, -1 unchanged
  int message = -1;
  ResetKind reset = ResetKind::Hot;
  int baud = 0;
};

// SetBaud to a supported rate; None for any other.
Command BaudCommand(int baud);

// line: from '$' to the last character before CR LF.
Command ParseSirf(std::string_view line);
Command ParseNemerix(std::string_view line);
// $PMTK101 hot, 102 warm, 103 cold, 104 full cold (factory settings).
Command ParseMtk(std::string_view line);
// $PCAS10,n: 0 hot, 1 warm, 2 cold, 3 factory start.
Command ParseCasic(std::string_view line);
// payload: the frame's payload after DLE unstuffing.
Command ParseBinary(const uint8_t* payload, std::size_t length);
// A UBX frame whose checksum holds: class, id and payload. CFG-RST's
// navBbrMask 0x0000 is a hot start, 0xFFFF a cold one, any other a warm
// one; its resetModes 0x08 and 0x09 (GNSS stop and start) restart nothing.
Command ParseUbx(uint8_t cls, uint8_t id, const uint8_t* payload, std::size_t length);

// Splits received bytes into text lines ('$' to LF, CR dropped), binary
// frames (DLE STX length payload sum DLE ETX, 0x10 doubled) and UBX frames
// (B5 62 class id length payload checksum), reporting each whole one; a
// frame whose length or sum is wrong is not reported.
class InputSplitter {
 public:
  struct Sink {
    virtual void TextLine(std::string_view line) = 0;
    virtual void Frame(const uint8_t* payload, std::size_t length) = 0;
    virtual void UbxFrame(uint8_t /*cls*/, uint8_t /*id*/, const uint8_t* /*payload*/,
                          std::size_t /*length*/) {}

   protected:
    ~Sink() = default;
  };

  void Feed(const uint8_t* bytes, std::size_t count, Sink& sink);
  // Forgets any half-received line or frame.
  void Reset();

 private:
  // Text lines and DLE frames are short; UBX frames may carry a few hundred
  // bytes of configuration.
  static constexpr std::size_t kTextCapacity = 256;
  static constexpr std::size_t kCapacity = 1024;
  enum class State { Idle, Text, Dle, Frame, FrameDle, UbxSync, Ubx } state_ = State::Idle;
  // A byte outside any frame: may begin a line or a frame.
  void Begin(uint8_t b);
  void FinishFrame(Sink& sink);
  void TakeUbx(uint8_t b, Sink& sink);
  void Store(uint8_t b);

  std::array<uint8_t, kCapacity> buf_{};
  std::size_t length_ = 0;
  std::size_t ubxTotal_ = 0;  // class to checksum, once the length is in; 0 before
  std::size_t ubxSeen_ = 0;   // bytes of the UBX frame after B5 62
  bool overflow_ = false;
};

// The binary replies to the version query: the acknowledgement frame and a
// version reply frame carrying 13 characters of version text.
std::string BinaryAcknowledgement();
std::string BinaryVersionReply(std::string_view version13);
// Frames a payload: DLE STX, length + 2, payload, 8-bit sum, DLE ETX, with
// every 0x10 doubled.
std::string BinaryFrame(std::string_view payload);

}  // namespace sim
