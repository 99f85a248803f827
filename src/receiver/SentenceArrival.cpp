#include "receiver/SentenceArrival.h"

bool SentenceArrived(const uint8_t* bytes, uint32_t count) {
  bool armed = false;
  for (uint32_t i = 0; i < count; ++i) {
    if (bytes[i] == '$') armed = true;
    if (armed && bytes[i] == '\n') return true;
  }
  return false;
}
