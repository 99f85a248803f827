// fixora-check: tests GNSS receivers on serial ports without the window, all
// ports at the same time, and reports whether each passes its criteria.
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

#include "check/CheckConfigure.h"
#include "check/CheckFind.h"
#include "check/CheckOptions.h"
#include "check/CheckPorts.h"
#include "check/CheckRun.h"
#include "check/CheckSummary.h"
#include "measure/OutputFiles.h"
#include "protocol/Search.h"
#include "serial/PosixSerial.h"
#include "source/Recording.h"

namespace {

// Makes the report folder (and its parents) before anything is measured.
bool MakeFolder(const std::string& path, std::string& why) {
  std::string partial;
  for (std::size_t at = 0; at != std::string::npos;) {
    const std::size_t slash = path.find('/', at + 1);
    partial = path.substr(0, slash);
    at = slash;
    if (partial.empty() || mkdir(partial.c_str(), 0777) == 0 || errno == EEXIST) continue;
    why = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || access(path.c_str(), W_OK) != 0) {
    why = "not a folder that can be written";
    return false;
  }
  return true;
}

int Fail(const std::string& message, int status = cli::kUsageError) {
  std::fprintf(stderr, "fixora-check: %s\n", message.c_str());
  return status;
}

// The error that lost part of standard output (a closed pipe, a full disk),
// 0 when all of it went out; asked right after the writing, while errno
// still tells.
int OutputError() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  return errno != 0 ? errno : EIO;
}

// status, unless standard output was lost: then that is said and the write
// failure is the status.
int Finish(int status, int outputError) {
  if (outputError == 0) return status;
  return Fail(std::string("cannot write to standard output: ") + std::strerror(outputError),
              cli::kWriteError);
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe or the file size limit fails a write, which is reported,
  // instead of ending the program before the report is written.
  std::signal(SIGPIPE, SIG_IGN);
  measure::IgnoreFileSizeSignal();
  check::Options options;
  const cli::Program program = check::CommandLine(options);
  if (const auto status = cli::Handle(program, argc, argv)) return *status;
  if (const std::string why = check::Contradiction(options); !why.empty())
    return Fail(why + " (see fixora-check --help)");
  if (options.mode == check::Options::Mode::List) {
    const auto devices = check::ListDevices();
    if (options.json) std::printf("%s\n", check::ListJson(devices).c_str());
    else
      for (const auto& d : devices) std::printf("%s\n", check::ListLine(d).c_str());
    return Finish(0, OutputError());
  }
  if (options.mode == check::Options::Mode::Find) {
    const int status = check::Find(options.ports, stdout, stderr, protocol::ListenMs, options.probe);
    return Finish(status, OutputError());
  }
  std::string why;
  // The caster's credentials, read once before anything else; a process
  // holding a password leaves no core file.
  ntrip::ClientOptions corrections;
  if (!options.ntrip.empty()) {
    if (!check::NtripOptionsOf(options, corrections, why)) return Fail("--ntrip: " + why);
    if (!corrections.credentials.Empty()) prctl(PR_SET_DUMPABLE, 0);
  }
  ubx::Settings settings;
  if (options.mode == check::Options::Mode::Configure &&
      !check::ReadSettingsFile(options.configureFile, settings, why))
    return Fail(cli::Printable(options.configureFile) + ": " + cli::Printable(why));
  if (!options.reportDir.empty() && !MakeFolder(options.reportDir, why))
    return Fail("cannot write the report into " + cli::Printable(options.reportDir) + ": " + why,
                cli::kWriteError);
  // A name that will be refused is said now, not after the measurement.
  if (!options.reportDir.empty() && !check::ReportReplaceable(options.reportDir, why))
    return Fail(cli::Printable(why), cli::kWriteError);

  if (!options.recordDir.empty() && !MakeFolder(options.recordDir, why))
    return Fail("cannot record into " + cli::Printable(options.recordDir) + ": " + why,
                cli::kWriteError);

  std::vector<check::Port> ports;
  bool failed = false;
  const bool configure = options.mode == check::Options::Mode::Firmware ||
                         options.mode == check::Options::Mode::Configure;
  std::vector<std::string> recordings;
  for (const std::string& name : options.ports) {
    check::Port port{name, {}, -1, nullptr, {}, 1, {}};
    std::string error;
    if (configure) {
      const check::OpenedPort opened = check::OpenPort(name, options.baud);
      port.device = opened.path;
      port.handle = opened.handle;
      error = opened.error;
    } else {
      check::OpenedSource opened = check::OpenSource(name, options.baud);
      port.device = opened.describe;
      port.source = std::move(opened.live);
      port.playback = opened.playback;
      port.speed = opened.speed;
      error = opened.error;
    }
    if (!error.empty()) {
      std::fprintf(stderr, "fixora-check: cannot open %s%s: %s\n", cli::Printable(name).c_str(),
                   port.device == name || port.device.empty()
                       ? ""
                       : (" (" + cli::Printable(port.device) + ")").c_str(),
                   cli::Printable(error).c_str());
      failed = true;
    }
    if (!options.recordDir.empty()) {
      // One recording per receiver: two names that make the same file get a number.
      std::string file = source::RecordingNameFor(name);
      for (int n = 2; std::find(recordings.begin(), recordings.end(), file) != recordings.end(); ++n)
        file = source::RecordingNameFor(name + "-" + std::to_string(n));
      recordings.push_back(file);
      port.recordPath = options.recordDir + "/" + file;
    }
    ports.push_back(std::move(port));
  }
  if (failed) {
    for (const check::Port& p : ports) posix_serial::CloseDevice(p.handle);
    return cli::kUsageError;
  }

  if (configure) {
    const int status = check::ConfigureAll(ports, settings, stdout);
    for (const check::Port& p : ports) posix_serial::CloseDevice(p.handle);
    return Finish(status, OutputError());
  }
  check::Plan plan = check::PlanOf(options);
  if (!options.ntrip.empty()) plan.ntrip = std::move(corrections);
  bool interrupted = false;
  std::vector<measure::ReceiverReport> receivers =
      check::RunAll(ports, plan, stdout, isatty(STDOUT_FILENO) == 1, interrupted);
  ports.clear();  // every source closed

  const measure::Report report = check::Finish(options, std::move(receivers));
  check::PrintSummary(report, stdout);
  const int outputError = OutputError();
  if (!options.reportDir.empty() && !check::WriteReport(report, options.reportDir, why))
    return Fail(cli::Printable(why), cli::kWriteError);
  return Finish(check::AllPassed(report) && !interrupted ? 0 : 1, outputError);
}
