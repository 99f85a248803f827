// Taking everything that waits at a port in one go: repeated reads of the
// port table's receive buffer, each handed on before the next overwrites it.
#pragma once
#include <algorithm>
#include <cstdint>

#include "serial/ComPort.h"

namespace serial {

// What one poll tick takes at most: at 115200 bit/s a second brings
// 11.5 kB, so this leaves room for late ticks without holding the window.
inline constexpr uint32_t TickReadBudget = 64 * 1024;

// Reads the port in reads of at most ReceiveCapacity bytes until a read
// finds nothing or budget bytes were taken; consume(n) runs after each read
// with the n bytes in ports.ReceiveBuffer. Returns the bytes taken.
template <typename Consume>
uint32_t ReadAllWaiting(COM_PORT& ports, int index, uint32_t budget, Consume&& consume) {
  uint32_t total = 0;
  while (total < budget) {
    const uint32_t n = ports.Read(index, std::min(COM_PORT::ReceiveCapacity, budget - total));
    if (n == 0) break;
    total += n;
    consume(n);
  }
  return total;
}

}  // namespace serial
