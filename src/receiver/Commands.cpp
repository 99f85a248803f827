#include "receiver/Commands.h"

#include "receiver/BinaryCommands.h"
#include "receiver/TextCommands.h"

namespace {

// The command sets in the order a command goes out: binary, NemeriX, SiRF.
struct CommandSet {
  uint8_t EditionFlags::*flag;
  void (*reset)(COM_PORT&, int, unsigned);
  void (*baudRate)(COM_PORT&, int, int);
  void (*messageSet)(COM_PORT&, int, const MessageFlags&);
};

constexpr CommandSet kCommandSets[] = {
    {&EditionFlags::binary, binary_set::SendReset, binary_set::SendBaudRate,
     binary_set::SendMessageSet},
    {&EditionFlags::nemerix, nemerix_set::SendReset, nemerix_set::SendBaudRate,
     nemerix_set::SendMessageSet},
    {&EditionFlags::sirf, sirf_set::SendReset, sirf_set::SendBaudRate, sirf_set::SendMessageSet},
};

bool Active(const EditionFlags& edition, const CommandSet& set) { return edition.*set.flag == 1; }

constexpr unsigned kLastResetType = 4;

}  // namespace

void SendResetCommand(COM_PORT& ports, int port, unsigned type, const EditionFlags& edition) {
  if (type > kLastResetType) return;
  for (const auto& set : kCommandSets)
    if (Active(edition, set)) set.reset(ports, port, type);
}

void SendBaudRateCommand(COM_PORT& ports, int port, int n, const EditionFlags& edition) {
  for (const auto& set : kCommandSets)
    if (Active(edition, set)) set.baudRate(ports, port, n);
}

void SendMessageSetCommand(COM_PORT& ports, int port, const MessageFlags& flags,
                           const EditionFlags& edition) {
  for (const auto& set : kCommandSets)
    if (Active(edition, set)) set.messageSet(ports, port, flags);
}

void SendVersionQuery(COM_PORT& ports, int port) { binary_set::SendVersionQuery(ports, port); }
