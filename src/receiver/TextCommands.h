// The two text command sets: NemeriX ($PNMRX) and SiRF ($PSRF) sentences
// for reset, baud rate and output selection. Every sentence is built into
// a small fixed buffer and closed with its NMEA checksum and CR LF.
#pragma once
#include <cstdint>

#include "receiver/MessageFlags.h"

class COM_PORT;

// One text command: "$" and its body, then "*hh\r\n" where hh is the XOR
// of the characters between "$" and "*". Pieces that would not fit are cut.
class SentenceBuffer {
 public:
  static constexpr int Capacity = 96;

  explicit SentenceBuffer(const char* head) { Append(head); }
  void Append(const char* piece);
  void AppendDecimal(int n);
  // Appends the checksum and CR LF; nothing may be appended afterwards.
  void Finish();

  const char* Data() const { return text_; }
  int Length() const { return length_; }

 private:
  static constexpr int TrailerSize = 5;  // "*hh\r\n"
  char text_[Capacity];
  int length_ = 0;
};

namespace nemerix_set {
// The reset sentence's text before "*" by type 0 to 4; nullptr above.
const char* ResetBody(unsigned type);
void SendReset(COM_PORT& ports, int port, unsigned type);  // type 0 to 4
void SendBaudRate(COM_PORT& ports, int port, int rate);
void SendMessageSet(COM_PORT& ports, int port, const MessageFlags& flags);
}  // namespace nemerix_set

namespace sirf_set {
const char* ResetBody(unsigned type);  // as nemerix_set::ResetBody
void SendReset(COM_PORT& ports, int port, unsigned type);  // type 0 to 4
void SendBaudRate(COM_PORT& ports, int port, int rate);
void SendMessageSet(COM_PORT& ports, int port, const MessageFlags& flags);
}  // namespace sirf_set
