#include "receiver/TextCommands.h"

#include <cstdio>

#include "nmea/Checksum.h"
#include "serial/ComPort.h"

void SentenceBuffer::Append(const char* piece) {
  while (*piece != '\0' && length_ < Capacity - TrailerSize) text_[length_++] = *piece++;
}

void SentenceBuffer::AppendDecimal(int n) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", n);
  Append(digits);
}

void SentenceBuffer::Finish() {
  const uint8_t checksum = nmea::XorOf(text_ + 1, text_ + length_);
  text_[length_++] = '*';
  nmea::HexByte(checksum, text_ + length_);
  length_ += 2;
  text_[length_++] = '\r';
  text_[length_++] = '\n';
}

namespace {

// The output sentences in the order every selection lists them.
struct OutputSentence {
  const char* name;
  int MessageFlags::*flag;
};
constexpr OutputSentence kOutputs[] = {
    {"GGA", &MessageFlags::GGA}, {"GLL", &MessageFlags::GLL}, {"GSA", &MessageFlags::GSA},
    {"GSV", &MessageFlags::GSV}, {"RMC", &MessageFlags::RMC}, {"VTG", &MessageFlags::VTG},
};

bool Chosen(const MessageFlags& flags, const OutputSentence& output) {
  return flags.*output.flag == 1;
}

void FinishAndWrite(COM_PORT& ports, int port, SentenceBuffer& sentence) {
  sentence.Finish();
  ports.Write(port, sentence.Data(), static_cast<uint32_t>(sentence.Length()));
}

// Reset bodies by type: 0 factory, 1 hot, 2 warm, 3 and 4 cold.
constexpr const char* kNemerixReset[] = {
    "$PNMRX111,FACTORY", "$PNMRX111,HOT", "$PNMRX111,WARM", "$PNMRX111,COLD", "$PNMRX111,COLD",
};
constexpr const char* kSirfReset[] = {
    "$PSRF101,-2686700,-4304200,3851624,96000,4972060,921,12,3",
    "$PSRF104,0,0,0,96000,237759,922,12,1",
    "$PSRF104,0,0,0,96000,237759,922,12,2",
    "$PSRF104,0,0,0,96000,237759,922,12,4",
    "$PSRF104,0,0,0,96000,237759,922,12,4",
};
constexpr unsigned kResetTypes = sizeof kNemerixReset / sizeof kNemerixReset[0];

const char* ResetBodyOf(const char* const* bodies, unsigned type) {
  return type < kResetTypes ? bodies[type] : nullptr;
}

void SendResetBody(COM_PORT& ports, int port, const char* body) {
  if (body == nullptr) return;
  SentenceBuffer sentence(body);
  FinishAndWrite(ports, port, sentence);
}

void SendBaudRateBody(COM_PORT& ports, int port, const char* head, int rate, const char* tail) {
  SentenceBuffer sentence(head);
  sentence.AppendDecimal(rate);
  sentence.Append(tail);
  FinishAndWrite(ports, port, sentence);
}

}  // namespace

namespace nemerix_set {

const char* ResetBody(unsigned type) { return ResetBodyOf(kNemerixReset, type); }

void SendReset(COM_PORT& ports, int port, unsigned type) {
  SendResetBody(ports, port, ResetBody(type));
}

void SendBaudRate(COM_PORT& ports, int port, int rate) {
  SendBaudRateBody(ports, port, "$PNMRX100,0,", rate, ",0");
}

// "$PNMRX108" lists the chosen sentences, "$PNMRX103" gives each a rate of 1.
void SendMessageSet(COM_PORT& ports, int port, const MessageFlags& flags) {
  SentenceBuffer choose("$PNMRX108");
  SentenceBuffer rates("$PNMRX103");
  for (const auto& output : kOutputs) {
    if (!Chosen(flags, output)) continue;
    choose.Append(",");
    choose.Append(output.name);
    rates.Append(",");
    rates.Append(output.name);
    rates.Append(",1");
  }
  FinishAndWrite(ports, port, choose);
  FinishAndWrite(ports, port, rates);
}

}  // namespace nemerix_set

namespace sirf_set {

const char* ResetBody(unsigned type) { return ResetBodyOf(kSirfReset, type); }

void SendReset(COM_PORT& ports, int port, unsigned type) {
  SendResetBody(ports, port, ResetBody(type));
}

void SendBaudRate(COM_PORT& ports, int port, int rate) {
  SendBaudRateBody(ports, port, "$PSRF102,", rate, ",8,1,0");
}

// One "$PSRF103" per sentence, all six: its number, then 01 on or 00 off.
void SendMessageSet(COM_PORT& ports, int port, const MessageFlags& flags) {
  int number = 0;
  for (const auto& output : kOutputs) {
    SentenceBuffer sentence("$PSRF103,0");
    sentence.AppendDecimal(number++);
    sentence.Append(Chosen(flags, output) ? ",00,01,01" : ",00,00,01");
    FinishAndWrite(ports, port, sentence);
  }
}

}  // namespace sirf_set
