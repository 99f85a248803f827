#include "sim/SimPort.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "cli/CommandLine.h"

namespace sim {
namespace {

struct RateEntry {
  int baud;
  speed_t speed;
};
constexpr RateEntry kRates[] = {{1200, B1200},   {2400, B2400},   {4800, B4800},
                                {9600, B9600},   {19200, B19200}, {38400, B38400},
                                {57600, B57600}, {115200, B115200}};

speed_t SpeedOf(int baud) {
  for (const auto& r : kRates)
    if (r.baud == baud) return r.speed;
  return B4800;
}

}  // namespace

PtyPort::~PtyPort() {
  if (master_ >= 0) close(master_);
  if (slaveKeep_ >= 0) close(slaveKeep_);
}

bool PtyPort::Open(int baud, std::string& error) {
  termios raw{};
  cfmakeraw(&raw);
  raw.c_cflag |= CLOCAL | CREAD;
  cfsetispeed(&raw, SpeedOf(baud));
  cfsetospeed(&raw, SpeedOf(baud));
  char name[256] = {};
  if (openpty(&master_, &slaveKeep_, name, &raw, nullptr) != 0) {
    error = std::string("openpty: ") + std::strerror(errno);
    return false;
  }
  slavePath_ = name;
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slaveKeep_, F_SETFD, FD_CLOEXEC);
  return true;
}

int PtyPort::LineRate() const {
  termios t{};
  if (tcgetattr(master_, &t) != 0) return 0;
  const speed_t speed = cfgetospeed(&t);
  for (const auto& r : kRates)
    if (r.speed == speed) return r.baud;
  return 0;
}

bool PtyPort::Held() const {
#ifdef TIOCGEXCL
  int exclusive = 0;
  return ioctl(slaveKeep_, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
#else
  return false;
#endif
}

void PtyPort::DropUnread() const { tcflush(slaveKeep_, TCIFLUSH); }

PortLink::~PortLink() {
  if (path_.empty()) return;
  char target[4096];
  const ssize_t n = readlink(path_.c_str(), target, sizeof target - 1);
  if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == target_) unlink(path_.c_str());
}

bool PortLink::Create(const std::string& dir, int com, const std::string& target,
                      std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(dir, ec);
  const std::string link = (fs::path(dir) / ("com" + std::to_string(com))).string();
  // symlink() never replaces: a link the user made for a real receiver stays.
  if (symlink(target.c_str(), link.c_str()) != 0) {
    const int why = errno;
    error = "cannot link " + cli::Printable(link) + ": ";
    if (why != EEXIST) {
      error += std::strerror(why);
      return false;
    }
    const fs::path existing = fs::read_symlink(link, ec);
    error += ec ? "it exists and is not a link"
                : "it exists and points to " + cli::Printable(existing.string());
    error += "; it is left alone: choose another port with --com N";
    return false;
  }
  path_ = link;
  target_ = target;
  return true;
}

}  // namespace sim
