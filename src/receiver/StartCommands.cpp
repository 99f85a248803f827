#include "receiver/StartCommands.h"

#include <cstring>

#include "receiver/BinaryCommands.h"
#include "receiver/Commands.h"
#include "receiver/TextCommands.h"
#include "ubx/UbxWrite.h"

namespace {

constexpr const char* kSetNames[] = {"binary", "nemerix", "sirf", "ubx", "mtk", "casic"};
constexpr const char* kKindNames[] = {"cold", "warm", "hot", "full-cold"};

// The header's table: reset codes by start kind (cold, warm, hot, full
// cold) per set; -1: none.
constexpr int kResetCodes[][4] = {
    {3, 2, 1, -1},                    // binary: the reset frame's type byte
    {3, 2, 1, -1},                    // NemeriX: $PNMRX111,COLD / WARM / HOT
    {3, 2, 1, -1},                    // SiRF: $PSRF104 reset configuration 4 / 2 / 1
    {ubx::cfg_rst::kColdStart, ubx::cfg_rst::kWarmStart, ubx::cfg_rst::kHotStart, -1},
    {103, 102, 101, 104},             // $PMTKnnn
    {2, 1, 0, 3},                     // $PCAS10,n
};
static_assert(std::size(kResetCodes) == std::size(kSetNames));

template <typename Enum, std::size_t N>
bool ParseName(std::string_view text, const char* const (&names)[N], Enum& out) {
  for (std::size_t i = 0; i < N; ++i) {
    if (text == names[i]) {
      out = static_cast<Enum>(i);
      return true;
    }
  }
  return false;
}

void CopyText(SentenceBuffer& sentence, StartCommand& out) {
  sentence.Finish();
  out.length = sentence.Length();
  std::memcpy(out.bytes, sentence.Data(), static_cast<std::size_t>(out.length));
}

// A text reset: head, then the code in decimal.
void NumberedSentence(const char* head, int code, StartCommand& out) {
  SentenceBuffer sentence(head);
  sentence.AppendDecimal(code);
  CopyText(sentence, out);
}

}  // namespace

const char* CommandSetName(CommandSet set) { return kSetNames[static_cast<int>(set)]; }
const char* StartKindName(StartKind kind) { return kKindNames[static_cast<int>(kind)]; }

bool ParseCommandSet(std::string_view text, CommandSet& set) {
  return ParseName(text, kSetNames, set);
}
bool ParseStartKind(std::string_view text, StartKind& kind) {
  return ParseName(text, kKindNames, kind);
}

CommandSet BuildCommandSet() {
  if (EditionBinary == 1) return CommandSet::Binary;
  if (EditionNemerix == 1) return CommandSet::Nemerix;
  return CommandSet::Sirf;
}

int ResetCodeFor(CommandSet set, StartKind kind) {
  return kResetCodes[static_cast<int>(set)][static_cast<int>(kind)];
}

bool BuildStartCommand(CommandSet set, StartKind kind, StartCommand& out, std::string& why) {
  out.length = 0;
  const int code = ResetCodeFor(set, kind);
  if (code < 0) {
    why = std::string("the ") + CommandSetName(set) + " command set has no " +
          StartKindName(kind) + " start";
    return false;
  }
  const auto type = static_cast<unsigned>(code);
  switch (set) {
    case CommandSet::Binary: {
      uint8_t payload[binary_set::ResetPayloadSize];
      binary_set::FillResetPayload(type, payload);
      out.length = BuildBinaryFrame(binary_set::ResetPayloadSize, payload, out.bytes);
      break;
    }
    case CommandSet::Nemerix: {
      SentenceBuffer sentence(nemerix_set::ResetBody(type));
      CopyText(sentence, out);
      break;
    }
    case CommandSet::Sirf: {
      SentenceBuffer sentence(sirf_set::ResetBody(type));
      CopyText(sentence, out);
      break;
    }
    case CommandSet::Ubx:
      out.length = static_cast<int>(ubx::WriteReset(static_cast<uint16_t>(code),
                                                    ubx::cfg_rst::kGnssOnlySoftwareReset,
                                                    out.bytes));
      break;
    case CommandSet::Mtk: NumberedSentence("$PMTK", code, out); break;
    case CommandSet::Casic: NumberedSentence("$PCAS10,", code, out); break;
  }
  return true;
}
