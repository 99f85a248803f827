/*
 * Looks up the tables of UbxKeys.h by linear scan: a CFG-MSGOUT key to its message and port, a
 * class and id to its message, and a CFG-SIGNAL key or gnssId to its constellation; null when
 * nothing matches.
 */
#include "ubx/UbxKeys.h"

namespace ubx {

const char* PortName(Port port) {
  constexpr const char* kNames[kPortCount] = {"i2c", "uart1", "uart2", "usb", "spi"};
  return kNames[static_cast<int>(port)];
}

const OutputMessage* MessageOfKey(uint32_t key, Port& port) {
  for (const OutputMessage& m : kOutputMessages)
    if (key >= m.i2cKey && key < m.i2cKey + kPortCount) {
      port = static_cast<Port>(key - m.i2cKey);
      return &m;
    }
  return nullptr;
}

const OutputMessage* MessageOfType(uint8_t cls, uint8_t id) {
  for (const OutputMessage& m : kOutputMessages)
    if (m.cls == cls && m.id == id) return &m;
  return nullptr;
}

const Constellation* ConstellationOfKey(uint32_t key) {
  for (const Constellation& c : kConstellations)
    if (c.enableKey == key) return &c;
  return nullptr;
}

const Constellation* ConstellationOfGnssId(uint8_t gnssId) {
  for (const Constellation& c : kConstellations)
    if (c.gnssId == gnssId) return &c;
  return nullptr;
}

}  // namespace ubx
