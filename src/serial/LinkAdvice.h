// What the window tells a user whose port gives no sentences: why a port
// would not open, and the hints after ticks of noise or of silence.
#pragma once
#include <cstddef>
#include <string>

namespace link_advice {

// "COM5 → /dev/ttyUSB0: No such file or directory", with a way out where
// there is one (the group that owns the device, a program holding it).
// deviceGroup: the group owning the device, empty when unknown.
// portName: "COM5", or the device path itself when it has no COM name.
std::string OpenFailure(const std::string& portName, const std::string& device, int error,
                        const std::string& deviceGroup);
// The group that owns the file at path ("dialout"); empty when unknown.
std::string OwningGroup(const std::string& path);

enum class Hint { None, OnlyNoise, NothingReceived };

// Counts the poll ticks of an open port: three ticks with bytes but no
// sentence since the last sentence give OnlyNoise, three ticks in a row
// without a byte give NothingReceived; each once until sentences arrive
// again.
class TickHints {
 public:
  static constexpr int TicksBeforeHint = 3;

  // One tick: the bytes read and the sentences completed in it.
  Hint Tick(std::size_t bytes, std::size_t sentences);
  // A port newly opened or switched to another rate starts afresh.
  void Reset() { *this = TickHints(); }

 private:
  int noiseTicks_ = 0;
  int silentTicks_ = 0;
  bool noiseShown_ = false;
  bool silenceShown_ = false;
};

std::string OnlyNoiseText(int baud);
std::string NothingReceivedText(int comNumber, const std::string& device);

}  // namespace link_advice
