// Soak: 24 hours of a 1 Hz receiver with twelve satellites through the real
// window's poll tick (86 400 ticks fed through a pty, not in real time),
// with the sentence log on. Reports resident memory after the first hour
// and at the end, the log's size against the bytes fed, and the cost of a
// tick (median and 99th percentile).
//   fixora-soak [TICKS]   (QT_QPA_PLATFORM=offscreen when there is no display)
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "nmea/Checksum.h"
#include "ui/MainGps.h"
#include "ui/Toolkit.h"

namespace {

// The body here starts with '$', which the XOR skips. hex has no terminator, so only its two bytes
// are taken. A CR LF is added.
std::string Sentence(const std::string& body) {
  char hex[2];
  nmea::HexByte(nmea::XorOf(body.data() + 1, body.data() + body.size()), hex);
  return body + "*" + std::string(hex, 2) + "\r\n";
}

// One second of output: GGA, GSA, three GSV and RMC.
std::string SecondOfOutput(long t) {
  // t is seconds and wraps daily: t = 3725 gives 01:02:05.
  const int h = static_cast<int>(t / 3600 % 24), m = static_cast<int>(t / 60 % 60),
            s = static_cast<int>(t % 60);
  // Latitude minutes drift 0.0001 a second and wrap every 10000 s. t = 12345 gives 47.3579, which
  // prints as 2447.3579.
  const double minutes = 47.1234 + 0.0001 * static_cast<double>(t % 10000);
  char buf[160];
  std::string out;
  std::snprintf(buf, sizeof buf, "$GPGGA,%02d%02d%02d.000,24%07.4f,N,12131.5678,E,1,12,0.9,54.3,M,16.9,M,,",
                h, m, s, minutes);
  out += Sentence(buf);
  out += Sentence("$GPGSA,A,3,01,02,03,04,05,06,07,08,09,10,11,12,1.6,0.9,1.3");
  for (int msg = 0; msg < 3; ++msg) {
    std::string gsv = "$GPGSV,3," + std::to_string(msg + 1) + ",12";
    for (int j = 0; j < 4; ++j) {
      // Satellites 01 to 12: elevation steps every 600 s, azimuth every 120 s, SNR cycles 30 to 49
      // a second. For k = 5 and t = 0 that is 35, 150 and 35.
      const int k = msg * 4 + j;
      std::snprintf(buf, sizeof buf, ",%02d,%02d,%03d,%02d", k + 1,
                    static_cast<int>((k * 7 + t / 600) % 90),
                    static_cast<int>((k * 30 + t / 120) % 360), static_cast<int>(30 + (k + t) % 20));
      gsv += buf;
    }
    out += Sentence(gsv);
  }
  std::snprintf(buf, sizeof buf, "$GPRMC,%02d%02d%02d.000,A,24%07.4f,N,12131.5678,E,21.6,84.4,150626,,",
                h, m, s, minutes);
  out += Sentence(buf);
  return out;
}

// The second field of statm is resident pages, converted to KiB. The result is 0 if the file
// cannot be read or parsed.
long ResidentKiB() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Retries partial writes. When nothing is written it waits up to 100 ms for the pty to accept
// more.
void WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
    if (w > 0) done += static_cast<std::size_t>(w);
    else {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 100);
    }
  }
}

// Waits until the slave's queue holds the bytes just written.
void WaitDelivered(int slave, std::size_t count) {
  // Polls at most 1000 times, 50 µs apart, then returns anyway. This lets the tick read the whole
  // second when the bytes arrive in time.
  for (int i = 0; i < 1000; ++i) {
    int waiting = 0;
    if (ioctl(slave, FIONREAD, &waiting) == 0 && static_cast<std::size_t>(waiting) >= count) return;
    usleep(50);
  }
}

void StartLog(TFrmTamsel& window, const std::string& path) {
  QFileDialog* dialog = window.SaveDlg;
  // The single shot is queued before the click so that it runs in the event loop the click's
  // dialog enters. It fills the name field and accepts.
  QTimer::singleShot(0, dialog, [dialog, path] {
    dialog->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(path));
    static_cast<QDialog*>(dialog)->accept();
  });
  window.btnSaveLog->click();
}

// Takes a copy, so the caller's order is kept. The index rounds p × (n − 1) down: 86400 ticks at
// 0.99 gives index 85535. n > 0 is assured by the TICKS check.
double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  long ticks = 86400;
  cli::Program program{"fixora-soak", "[TICKS]",
                       "Drives the window's poll tick with TICKS seconds (default a day) of 1 Hz "
                       "receiver output, with the sentence log on, and reports memory, log size "
                       "and tick cost.",
                       {}, [&](const std::string& v) { return cli::Number(v, ticks) && ticks > 0; },
                       ""};
  if (const auto status = cli::Handle(program, argc, argv)) return *status;

  int master = -1, slave = -1;
  char name[256];
  termios raw{};
  cfmakeraw(&raw);
  // Raw mode stops the pty's line discipline from changing bytes, which keeps the bytes fed
  // comparable with the log's size.
  if (openpty(&master, &slave, name, &raw, nullptr) != 0) return 1;
  // A fresh folder of our own: a predictable name could be planted with links.
  std::string folder = (std::filesystem::temp_directory_path() / "fixora-soak-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) {
    std::perror("fixora-soak: cannot make a temporary folder");
    return 1;
  }
  const std::filesystem::path dir = folder;
  // The window finds its port as com1 in FIXORA_PORTS_DIR, which is set before the window is
  // built.
  std::filesystem::create_symlink(name, dir / "com1");
  setenv("FIXORA_PORTS_DIR", dir.c_str(), 1);
  const std::string logPath = (dir / "soak.txt").string();

  COM_PORT ports;
  CSatellite record;
  TFrmTamsel window(BuildEdition, ports, record);
  window.show();
  // Error boxes are printed to stderr instead.
  toolkit::SetErrorMessageHook([](const QString& text) {
    std::fprintf(stderr, "error box: %s\n", qPrintable(text));
  });
  window.btnOpenPort->click();
  window.Timer1->stop();  // ticks are driven here, back to back
  StartLog(window, logPath);
  if (!ports.IsOpen(0) || !window.LogFile.IsOpen()) {
    std::fprintf(stderr, "could not open the port or the log\n");
    return 1;
  }

  std::vector<double> tickMicros;
  tickMicros.reserve(static_cast<std::size_t>(ticks));
  long long fed = 0;
  long rssHour = 0;
  for (long t = 0; t < ticks; ++t) {
    const std::string second = SecondOfOutput(t);
    WriteAll(master, second);
    // Only after delivery does the tick see the full second.
    WaitDelivered(slave, second.size());
    fed += static_cast<long long>(second.size());
    // Only the poll tick is timed, not the write or the event processing.
    const auto start = std::chrono::steady_clock::now();
    window.Timer1Timer();
    tickMicros.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    QCoreApplication::processEvents();  // what the message loop does between ticks
    // t = 3599 is the last tick of the first hour.
    if (t == 3599) rssHour = ResidentKiB();
  }
  const long rssEnd = ResidentKiB();
  window.btnSaveLog->click();  // Stop Log
  // Equal sizes mean every byte fed reached the log.
  const auto logged = static_cast<long long>(std::filesystem::file_size(logPath));

  std::printf("ticks: %ld\n", ticks);
  std::printf("resident after first hour: %ld KiB\n", rssHour);
  std::printf("resident at end: %ld KiB (growth %ld KiB)\n", rssEnd, rssEnd - rssHour);
  std::printf("bytes fed: %lld, log size: %lld (%s)\n", fed, logged,
              fed == logged ? "nothing lost" : "MISMATCH");
  std::printf("tick cost: median %.1f us, p99 %.1f us, max %.1f us\n", Percentile(tickMicros, 0.5),
              Percentile(tickMicros, 0.99), *std::max_element(tickMicros.begin(), tickMicros.end()));
  std::filesystem::remove_all(dir);
  // The exit status is 1 when the log size differs from the bytes fed.
  return fed == logged ? 0 : 1;
}
