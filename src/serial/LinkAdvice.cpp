#include "serial/LinkAdvice.h"

#include <grp.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace link_advice {

std::string OpenFailure(const std::string& portName, const std::string& device, int error,
                        const std::string& deviceGroup) {
  std::string reason;
  switch (error) {
    case EACCES:
    case EPERM:
      reason = std::string(std::strerror(error)) + " (add your user to the group " +
               (deviceGroup.empty() ? "dialout" : deviceGroup) + ")";
      break;
    case EBUSY:
    case EWOULDBLOCK: reason = "in use by another program"; break;
    case ENOTTY: reason = "not a serial port"; break;
    case ENODEV: reason = "no device for this name"; break;
    case EINVAL: reason = "the device refuses the line settings"; break;
    default: reason = std::strerror(error); break;
  }
  const bool sameName = device.empty() || device == portName;
  return (sameName ? portName : portName + " → " + device) + ": " + reason;
}

std::string OwningGroup(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  const group* g = getgrgid(st.st_gid);
  return g && g->gr_name ? g->gr_name : "";
}

Hint TickHints::Tick(std::size_t bytes, std::size_t sentences) {
  if (sentences > 0) {
    *this = TickHints();
    return Hint::None;
  }
  if (bytes == 0) {
    if (++silentTicks_ >= TicksBeforeHint && !silenceShown_) {
      silenceShown_ = true;
      return Hint::NothingReceived;
    }
    return Hint::None;
  }
  silentTicks_ = 0;
  if (++noiseTicks_ >= TicksBeforeHint && !noiseShown_) {
    noiseShown_ = true;
    return Hint::OnlyNoise;
  }
  return Hint::None;
}

std::string OnlyNoiseText(int baud) {
  return "No sentences at " + std::to_string(baud) +
         " bit/s: only noise. Try another baud rate.";
}

std::string NothingReceivedText(int comNumber, const std::string& device) {
  return "Nothing received on COM" + std::to_string(comNumber) + " (" + device + ").";
}

}  // namespace link_advice
