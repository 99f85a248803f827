#include "measure/OutputFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace measure {
namespace {

std::string Folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Failure(const std::string& path, const std::string& reason) {
  return "cannot write " + path + ": " + reason;
}

// Empty when path may be replaced: a new name, a regular file or a link
// (which the rename replaces). lstat opens nothing, so a FIFO cannot block.
std::string Refusal(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0)
    return errno == ENOENT ? std::string() : Failure(path, std::strerror(errno));
  if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return {};
  return Failure(path, S_ISDIR(st.st_mode) ? "it is a folder" : "not a regular file");
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A new file beside path, made by this call alone (O_EXCL: an existing
// name or link is never opened); its name in temp. -1 with errno on failure.
int CreateBeside(const std::string& path, std::string& temp) {
  static std::atomic<unsigned> counter{0};
  const std::string stem = Folder(path) + "/." + BaseName(path) + "." + std::to_string(getpid());
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = stem + "." + std::to_string(counter++) + ".tmp";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// text in a new temporary file beside path, flushed to the disk; its name
// in temp, or why on failure (nothing left behind then).
bool WriteTemporary(const std::string& path, const std::string& text, std::string& temp,
                    std::string& why) {
  const int fd = CreateBeside(path, temp);
  if (fd < 0) {
    why = Failure(path, std::strerror(errno));
    return false;
  }
  const bool written = WriteAll(fd, text) && fsync(fd) == 0;
  const int error = errno;
  const bool closed = close(fd) == 0;
  if (written && closed) return true;
  why = Failure(path, std::strerror(written ? errno : error));
  unlink(temp.c_str());
  return false;
}

}  // namespace

bool WriteFilesTogether(const std::vector<OutputFile>& files, std::string& why) {
  for (const OutputFile& f : files)
    if (std::string refusal = Refusal(f.path); !refusal.empty()) {
      why = std::move(refusal);
      return false;
    }
  std::vector<std::string> temps;
  for (const OutputFile& f : files) {
    std::string temp;
    if (!WriteTemporary(f.path, f.text, temp, why)) {
      for (const std::string& t : temps) unlink(t.c_str());
      return false;
    }
    temps.push_back(temp);
  }
  // rename() replaces a link or a file at the name and opens neither.
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (rename(temps[i].c_str(), files[i].path.c_str()) == 0) continue;
    why = Failure(files[i].path, std::strerror(errno));
    for (std::size_t j = i; j < temps.size(); ++j) unlink(temps[j].c_str());
    return false;
  }
  return true;
}

bool Replaceable(const std::string& path, std::string& why) {
  why = Refusal(path);
  return why.empty();
}

bool WriteTextFile(const std::string& path, const std::string& text, std::string& why) {
  return WriteFilesTogether({{path, text}}, why);
}

void IgnoreFileSizeSignal() { signal(SIGXFSZ, SIG_IGN); }

}  // namespace measure
