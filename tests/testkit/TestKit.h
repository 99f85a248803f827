// Test helpers: pseudo-terminal pairs that stand for receivers, temporary
// folders, and a port-map directory that links COM names to pty slaves.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

// A pty pair; the slave path is the receiver's serial port as Fixora sees
// it, the master is the receiver's end.
class PtyPair {
 public:
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  const std::string& SlavePath() const { return slavePath_; }
  int Master() const { return master_; }
  // Writes into the master and waits until the slave side sees the bytes.
  void Send(const std::string& bytes);
  void Send(const uint8_t* bytes, std::size_t count);
  // Reads what the slave side has written, waiting up to timeoutMs for the
  // first byte and then until the line is quiet for quietMs.
  std::string Receive(int timeoutMs = 1000, int quietMs = 50);
  // Closes the master: the receiver is unplugged.
  void Unplug();

 private:
  int master_ = -1;
  int slaveKeep_ = -1;  // keeps the slave alive between opens
  std::string slavePath_;
};

// A temporary directory removed with everything in it at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Points FIXORA_PORTS_DIR at a fresh temporary directory for its lifetime.
class PortMap {
 public:
  PortMap();
  ~PortMap();
  const std::string& Dir() const { return dir_.Path(); }
  // Links "comN" to the target path.
  void Link(int comNumber, const std::string& target) const;

 private:
  TempDir dir_;
  std::string previous_;
  bool hadPrevious_ = false;
};

// Starts program with args. Its standard output goes to a pipe whose read
// end is returned in out, or (out null) to stdoutFile; its standard error
// to stderrFile, or stays ours when that is empty. -1 when it cannot start.
pid_t Spawn(const std::string& program, std::vector<std::string> args, int* out,
            const std::string& stdoutFile, const std::string& stderrFile);

// fixora-sim (at simPath) with its port linked in portsDir; stopped with
// SIGTERM when this goes. stderrFile: where its messages go.
class SimProcess {
 public:
  SimProcess(const std::string& simPath, const std::string& portsDir,
             std::vector<std::string> args, const std::string& stderrFile = {});
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  // The banner "COMn /dev/pts/N" arrived: the link is in place.
  bool Started() const { return banner_.rfind("COM", 0) == 0; }
  const std::string& Banner() const { return banner_; }

 private:
  pid_t pid_ = -1;
  std::string banner_;
};

// Waits until the fd has input or the timeout passes; true when readable.
bool WaitReadable(int fd, int timeoutMs);

std::string ReadFile(const std::string& path);

// "$" body "*hh" CR LF, the checksum computed here, apart from the code
// under test. The body may hold any byte, NULs included.
std::string Sentence(const std::string& body);
// The same as a completed line: "$" body "*hh", without CR LF.
std::string SentenceLine(const std::string& body);

}  // namespace testkit
