// Receiver commands in the three command sets: the binary frame and its
// payloads, the NemeriX and SiRF sentences, and the command functions that
// send a command in every active set (binary, then NemeriX, then SiRF) to
// one port of the port table.
#pragma once
#include <cstdint>

#include "receiver/Edition.h"
#include "receiver/MessageFlags.h"

class COM_PORT;

// Builds one DLE STX ... DLE ETX frame into out, doubling every 0x10 of the
// length byte, the payload and the checksum; out must hold
// 2 * payloadLength + 8 bytes. Returns the frame length.
int BuildBinaryFrame(int payloadLength, const uint8_t* payload, uint8_t* out);

// Reset types: 0 factory, 1 hot, 2 warm, 3 cold, 4 cold; above 4 sends nothing.
void SendResetCommand(COM_PORT& ports, int port, unsigned type,
                      const EditionFlags& edition = BuildEdition);
// n: the rate index (binary set) or the rate in bit/s (text sets).
void SendBaudRateCommand(COM_PORT& ports, int port, int n,
                         const EditionFlags& edition = BuildEdition);
void SendMessageSetCommand(COM_PORT& ports, int port, const MessageFlags& flags,
                           const EditionFlags& edition = BuildEdition);
// Sent whatever the edition.
void SendVersionQuery(COM_PORT& ports, int port);
