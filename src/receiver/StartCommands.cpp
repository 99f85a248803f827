#include "receiver/StartCommands.h"

#include <cstring>

#include "receiver/BinaryCommands.h"
#include "receiver/Commands.h"
#include "receiver/TextCommands.h"

namespace {

constexpr const char* kSetNames[] = {"binary", "nemerix", "sirf"};
constexpr const char* kKindNames[] = {"cold", "warm", "hot"};

// Reset types by start kind (cold, warm, hot) per set; -1: none.
constexpr int kResetTypes[3][3] = {
    {3, 2, 1},  // binary: the reset frame's type byte
    {3, 2, 1},  // NemeriX: $PNMRX111,COLD / WARM / HOT
    {3, 2, 1},  // SiRF: $PSRF104 reset configuration 4 / 2 / 1
};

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

void CopyText(const SentenceBuffer& sentence, StartCommand& out) {
  out.length = sentence.Length();
  std::memcpy(out.bytes, sentence.Data(), static_cast<std::size_t>(out.length));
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

int ResetTypeFor(CommandSet set, StartKind kind) {
  return kResetTypes[static_cast<int>(set)][static_cast<int>(kind)];
}

bool BuildStartCommand(CommandSet set, StartKind kind, StartCommand& out, std::string& why) {
  out.length = 0;
  const int type = ResetTypeFor(set, kind);
  if (type < 0) {
    why = std::string("the ") + CommandSetName(set) + " command set has no " +
          StartKindName(kind) + " start";
    return false;
  }
  const auto t = static_cast<unsigned>(type);
  switch (set) {
    case CommandSet::Binary: {
      uint8_t payload[binary_set::ResetPayloadSize];
      binary_set::FillResetPayload(t, payload);
      out.length = BuildBinaryFrame(binary_set::ResetPayloadSize, payload, out.bytes);
      break;
    }
    case CommandSet::Nemerix: {
      SentenceBuffer sentence(nemerix_set::ResetBody(t));
      sentence.Finish();
      CopyText(sentence, out);
      break;
    }
    case CommandSet::Sirf: {
      SentenceBuffer sentence(sirf_set::ResetBody(t));
      sentence.Finish();
      CopyText(sentence, out);
      break;
    }
  }
  return true;
}
