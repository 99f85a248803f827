// Program entry: the main window under the application's message loop.
#include <memory>

#include "cli/CommandLine.h"
#include "ui/Application.h"
#include "ui/MainGps.h"

namespace {

// The window's command line: --help and --version, answered without a
// display; every other argument goes to the window toolkit.
cli::Program CommandLine() {
  // Only the name, summary and notes are set; with no options or operand handler, the help page
  // lists just -h and --version.
  cli::Program program;
  program.name = "fixora";
  program.summary =
      "Opens Fixora's window: a test bench for GNSS receivers (GPS-only or multi-GNSS) on a "
      "serial port. It lists the NMEA 0183 sentences a receiver sends; the View page shows "
      "readouts, a sky plot and a signal chart, the Satellites page every system's fix and each "
      "satellite's signals, and the Test page times the first fix over cold, warm or hot starts "
      "and saves a report. It sends set-up commands, scans ports, finds a receiver's rate and "
      "protocol and logs sentences to a file. fixora-check runs the same tests without the "
      "window, on many receivers at once.";
  // Shown after the options list, wrapped to the help width like the summary.
  program.notes =
      "A port COMn opens the Linux device that the link comn in the port-map directory points to: "
      "$FIXORA_PORTS_DIR, else $XDG_CONFIG_HOME/fixora/ports, else ~/.config/fixora/ports; "
      "without a link, COM1-COM4 are /dev/ttyS0-3, COM5-COM12 /dev/ttyUSB0-7 and COM13-COM20 "
      "/dev/ttyACM0-7. The window needs a display; the toolkit's own options (such as -platform "
      "offscreen) are accepted.";
  return program;
}

}  // namespace

int main(int argc, char* argv[]) {
  // A status comes back only when --help, -h or --version appears before any "--"; the window then
  // never opens, and the status is the exit code (1 if stdout could not be flushed).
  if (const auto status = cli::HandleHelpAndVersion(CommandLine(), argc, argv)) return *status;
  // All arguments go on to the toolkit unchanged; the main window is handed over as a factory that
  // makes a new TFrmTamsel on each call.
  return RunApplication(argc, argv, [] { return std::make_unique<TFrmTamsel>(); });
}
