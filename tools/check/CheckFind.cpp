/*
 * Lists the machine's serial devices with the COM names that reach them, and searches ports for
 * receivers by listening. ListDevices starts from device_info's list and folds in COM1 to COM256
 * by comparing canonical paths, adding an entry when a COM link leads to something outside that
 * list. ListLine and ListJson render the result. Find builds its targets (every distinct device
 * behind a COM name when no port is given, else the named ports), searches them all at once on
 * async tasks, optionally probes each receiver heard with MON-VER, and prints the outcomes in
 * target order.
 */
#include "check/CheckFind.h"

#include <algorithm>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>

#include "check/CheckPorts.h"
#include "cli/CommandLine.h"
#include "protocol/Probe.h"
#include "protocol/Search.h"
#include "serial/DeviceMap.h"
#include "serial/PosixSerial.h"

namespace check {
namespace fs = std::filesystem;
namespace {

// COM numbers scanned run from 1 up to and including this one.
constexpr int kHighestCom = 256;

// Empty on any failure, such as a missing file or a dangling link, so callers treat empty as
// "leads nowhere".
std::string Canonical(const std::string& path) {
  std::error_code ec;
  const fs::path real = fs::canonical(path, ec);
  return ec ? std::string() : real.string();
}

// A port to search: the name the user knows it by and the device it opens.
struct Target {
  std::string name;    // "COM13" or the path given
  std::string device;  // as shown: the link target or the path
  std::string path;    // what is opened
};

std::vector<Target> AllComPorts() {
  std::vector<Target> targets;
  std::vector<std::string> seen;
  for (int n = 1; n <= kHighestCom; ++n) {
    const std::string path = device_map::PathForCom(n);
    const std::string real = path.empty() ? std::string() : Canonical(path);
    // Devices are told apart by canonical path: if COM3 and COM7 both lead to /dev/ttyACM0, only
    // COM3 is kept, because the loop rises.
    if (real.empty() || std::find(seen.begin(), seen.end(), real) != seen.end()) continue;
    seen.push_back(real);
    targets.push_back({"COM" + std::to_string(n), device_map::DescribeCom(n), path});
  }
  return targets;
}

Target Named(const std::string& port) {
  const int com = ComNumber(port);
  // A COM name is rewritten in upper case with its number, so "com3" is shown as "COM3"; its path
  // is whatever the map gives.
  if (com > 0) return {"COM" + std::to_string(com), device_map::DescribeCom(com), ResolvePort(port)};
  // Anything else serves as name, description and path alike.
  return {port, port, port};
}

}  // namespace

std::vector<ListedDevice> ListDevices(const std::string& sysRoot, const std::string& devRoot) {
  std::vector<ListedDevice> listed;
  for (auto& d : device_info::ListSerialDevices(sysRoot, devRoot)) listed.push_back({d, {}});
  for (int n = 1; n <= kHighestCom; ++n) {
    const std::string path = device_map::PathForCom(n);
    const std::string real = path.empty() ? std::string() : Canonical(path);
    if (real.empty()) continue;
    // Each listed device's path is canonicalised afresh for the comparison; one that cannot be
    // yields empty and never matches.
    auto it = std::find_if(listed.begin(), listed.end(),
                           [&](const ListedDevice& d) { return Canonical(d.device.path) == real; });
    if (it == listed.end()) {
      // A COM link to something not in the device list, such as a pty, becomes a new entry under
      // its canonical path, described by its file name under sysRoot; later COM names reaching it
      // find this entry.
      listed.push_back({{real, {}, device_info::Describe(sysRoot, fs::path(real).filename())}, {}});
      // Points at the new entry so the COM name is added to it.
      it = listed.end() - 1;
    }
    it->comNames.push_back("COM" + std::to_string(n));
  }
  return listed;
}

std::string ListLine(const ListedDevice& d) {
  std::string names;
  // Joins the names with ", ", e.g. "COM3, COM7".
  for (const auto& c : d.comNames) names += (names.empty() ? "" : ", ") + c;
  std::string line = (names.empty() ? "(no COM name)" : names) + " → " + d.device.path;
  if (!d.device.description.empty()) line += " — " + d.device.description;
  for (const auto& link : d.device.byId) line += " [" + link + "]";
  return cli::Printable(line);
}

std::string ListJson(const std::vector<ListedDevice>& devices) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& d : devices)
    list.push_back({{"device", d.device.path},
                    {"com", d.comNames},
                    {"byId", d.device.byId},
                    {"description", d.device.description}});
  // Names from outside may be any bytes: replace what is not UTF-8.
  return list.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The MON-VER poll's answer, or why the port would not open for it.
std::string ProbeText(const std::string& path, int rate) {
  const OpenedPort port = OpenPort(path, rate);
  // The reason starts with "; " so that it reads as a tail of the search's outcome line.
  if (port.handle < 0) return "; not probed: " + port.error;
  // The port is opened again after the search, at the rate the receiver was heard at.
  const std::string answer = protocol::ProbeAnswer(port.handle);
  posix_serial::CloseDevice(port.handle);
  return answer;
}

int Find(const std::vector<std::string>& ports, std::FILE* out, std::FILE* err, int listenMs,
         bool probe) {
  std::vector<Target> targets;
  // The named ports are appended below; with no ports given that loop adds nothing.
  if (ports.empty()) targets = AllComPorts();
  for (const auto& p : ports) targets.push_back(Named(p));

  std::vector<std::future<protocol::ProbedSearch>> searches;
  for (const Target& t : targets)
    searches.push_back(std::async(std::launch::async, [&t, listenMs, probe] {
      protocol::ProbedSearch f{protocol::SearchDevice(t.path, listenMs), {}};
      if (probe && f.result.heard) f.probed = ProbeText(t.path, f.result.heard->rate);
      return f;
    }));

  int found = 0;
  // Results are taken in target order, each get() waiting for its own search, so output follows
  // the order of the targets, not the order in which searches finish.
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const Target& t = targets[i];
    const protocol::ProbedSearch f = searches[i].get();
    const protocol::SearchResult& r = f.result;
    const std::string line =
        cli::Printable(protocol::OutcomeLine(t.name, t.device, t.path, r) + f.probed);
    if (r.heard) {
      ++found;
      std::fprintf(out, "%s\n", line.c_str());
    } else if (!ports.empty()) {  // a machine's idle ports are not worth a line
      std::fprintf(err, "fixora-check: %s\n", line.c_str());
    }
  }
  std::fflush(out);
  // Exit 0 as soon as one receiver was heard, even when other named ports failed.
  return found > 0 ? 0 : 1;
}

}  // namespace check
