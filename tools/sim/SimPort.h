// The simulated receiver's serial port: a pseudo-terminal whose slave is the
// port as Fixora sees it, linked as a COM name in the port-map directory.
#pragma once
#include <string>

namespace sim {

class PtyPort {
 public:
  PtyPort() = default;
  ~PtyPort();
  PtyPort(const PtyPort&) = delete;
  PtyPort& operator=(const PtyPort&) = delete;

  // A raw pty at the rate; false with a message when the system refuses.
  bool Open(int baud, std::string& error);
  int Master() const { return master_; }
  const std::string& SlavePath() const { return slavePath_; }

  // The rate the program at the other end has set on its port (the master
  // shows the slave's settings); 0 when unknown.
  int LineRate() const;
  // True while a program holds the port for exclusive use, as Fixora does.
  bool Held() const;
  // Throws away what was sent but not yet read: a UART receives nothing
  // while its port is closed.
  void DropUnread() const;

 private:
  int master_ = -1;
  int slaveKeep_ = -1;  // keeps the pty alive while Fixora closes and reopens it
  std::string slavePath_;
};

// The link comN -> slave in the port-map directory, removed again at the
// end if it still points to the slave.
class PortLink {
 public:
  ~PortLink();
  bool Create(const std::string& dir, int com, const std::string& target, std::string& error);
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::string target_;
};

}  // namespace sim
