#include "receiver/Commands.h"

// Placeholders until the command sets land.
int BuildBinaryFrame(int, const uint8_t*, uint8_t*) { return 0; }
void SendResetCommand(COM_PORT&, int, unsigned, const EditionFlags&) {}
void SendBaudRateCommand(COM_PORT&, int, int, const EditionFlags&) {}
void SendMessageSetCommand(COM_PORT&, int, const MessageFlags&, const EditionFlags&) {}
void SendVersionQuery(COM_PORT&, int) {}
