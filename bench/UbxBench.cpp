// One epoch of 32 satellites as UBX (NAV-PVT + NAV-SAT) and as the NMEA
// sentences that say the same (GGA, RMC, one GSA per system, eight GSV),
// decoded alone, read into the GNSS view, and through the whole receiver
// session. The epoch is real: ublox-f9p-rtcm.log's last NAV-PVT and the
// first 32 satellites of its NAV-SAT (GPS, GLONASS, Galileo, BeiDou).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frame/Frames.h"
#include "gnss/GnssView.h"
#include "nmea/Checksum.h"
#include "session/ReceiverSession.h"
#include "session/UbxFeed.h"
#include "ubx/UbxDecode.h"
#include "ubx/UbxWrite.h"

namespace {

// Each NAV-SAT payload is cut to its 8-byte header plus 12 bytes per satellite for this many
// satellites, and its count byte is set to match.
constexpr int kSatellites = 32;
// MakeEpoch builds one variant per k, and each benchmark takes the next one by k modulo this
// count.
constexpr int kVariants = 64;  // epochs one second apart, fed in turn

// Returns the payload of the last frame of this class and id whose length fits in the capture and
// whose checksum matches, or an empty string if there is none. The search restarts one byte past
// each sync pair, so a false sync inside a payload is tried too and then rejected by its length or
// its checksum.
std::string Payload(const std::string& capture, uint8_t cls, uint8_t id) {
  std::string last;
  for (std::size_t at = capture.find("\xB5\x62"); at != std::string::npos && at + 8 <= capture.size();
       at = capture.find("\xB5\x62", at + 1)) {
    // The length is little-endian in bytes 4 and 5. The whole frame is 8 + n bytes: sync, class,
    // id, length, payload and the two checksum bytes.
    const std::size_t n = static_cast<uint8_t>(capture[at + 4]) | static_cast<uint8_t>(capture[at + 5]) << 8;
    if (at + 8 + n > capture.size() || static_cast<uint8_t>(capture[at + 2]) != cls ||
        static_cast<uint8_t>(capture[at + 3]) != id)
      continue;
    // The checksum covers class, id, length and payload, which is n + 4 bytes from at + 2. The low
    // byte is compared with the first checksum byte and the high byte with the second.
    const uint16_t sum = frame::Fletcher8(reinterpret_cast<const uint8_t*>(capture.data()) + at + 2, n + 4);
    if (static_cast<uint8_t>(capture[at + 6 + n]) == (sum & 0xFF) && static_cast<uint8_t>(capture[at + 7 + n]) == sum >> 8)
      last = capture.substr(at + 6, n);
  }
  return last;
}

// The checksum is the XOR of the body alone, with no '$'. sum has a third byte that stays zero, so
// it can be appended as a C string.
std::string Sentence(const std::string& body) {
  char sum[3] = {};
  nmea::HexByte(nmea::XorOf(body.data(), body.data() + body.size()), sum);
  return "$" + body + "*" + sum;
}

struct Epoch {
  std::string pvt, sat;          // frames
  std::vector<std::string> nmea;  // sentences, without line ends
};

// The epoch k seconds on.
Epoch MakeEpoch(const std::string& pvtPayload, const std::string& satPayload, int k) {
  Epoch e;
  // The first four bytes of both payloads hold the time of week in ms, moved on by one second per
  // k. For example, k = 3 adds 3000.
  const uint32_t iTow = ubx::U4(reinterpret_cast<const uint8_t*>(pvtPayload.data())) + 1000u * k;
  const std::string tow(reinterpret_cast<const char*>(&iTow), 4);  // little-endian host
  std::string pvt = pvtPayload, sat = satPayload.substr(0, 8 + 12 * kSatellites);
  pvt.replace(0, 4, tow);
  // Byte 10 of NAV-PVT holds the seconds. It is set to the same (42 + k) % 60 as the NMEA time, so
  // k = 20 gives 02 in both.
  pvt[10] = static_cast<char>((42 + k) % 60);
  sat.replace(0, 4, tow);
  // Byte 5 of NAV-SAT is the satellite count. It must agree with the truncated payload, or a
  // decoder would read past its end.
  sat[5] = static_cast<char>(kSatellites);
  e.pvt = ubx::FrameOf({0x01, 0x07}, pvt);
  e.sat = ubx::FrameOf({0x01, 0x35}, sat);

  ubx::Message m;
  // The cut payload is decoded only to get per-satellite data for the matching sentences. Its
  // result is not checked.
  ubx::DecodePayload(0x01, 0x35, reinterpret_cast<const uint8_t*>(sat.data()), sat.size(), m);
  char time[16];
  std::snprintf(time, sizeof time, "2340%02d.00", (42 + k) % 60);
  const std::string t = time;
  // The position and fix fields are fixed, and only the time changes between variants.
  e.nmea.push_back(Sentence("GNGGA," + t + ",4404.12868,N,12118.84541,W,2,12,0.49,1131.2,M,-21.4,M,,"));
  // Per system: a GSA of its used satellites and GSVs of four satellites.
  struct System {
    ubx::GnssId gnss;
    const char* talker;
    int systemId;
  };
  const System systems[] = {{ubx::GnssId::GPS, "GP", 1}, {ubx::GnssId::GLONASS, "GL", 2},
                            {ubx::GnssId::Galileo, "GA", 3}, {ubx::GnssId::BeiDou, "GB", 4}};
  std::vector<std::string> gsvs;
  for (const System& s : systems) {
    std::vector<ubx::SatInfo> of;
    // The satellites are grouped by system, in NAV-SAT order.
    for (int i = 0; i < m.sat.numSvs; ++i)
      if (m.sat.At(i).gnssId == s.gnss) of.push_back(m.sat.At(i));
    std::string gsa = "GNGSA,A,3";
    int listed = 0;
    for (const ubx::SatInfo& x : of)
      if (x.Used() && listed < 12) gsa += "," + std::to_string(x.svId + (s.gnss == ubx::GnssId::GLONASS ? 64 : 0)), ++listed;
    // Empty fields pad the list to 12 so that the DOPs and the system id that follow stay in their
    // places.
    for (; listed < 12; ++listed) gsa += ",";
    e.nmea.push_back(Sentence(gsa + ",1.08,0.49,0.96," + std::to_string(s.systemId)));
    // Four satellites per GSV, rounded up: 10 satellites give 3 parts (4, 4, 2). A system with
    // none gets no GSV, but it still gets its GSA.
    const int total = (static_cast<int>(of.size()) + 3) / 4;
    for (int part = 0; part < total; ++part) {
      std::string gsv = std::string(s.talker) + "GSV," + std::to_string(total) + "," + std::to_string(part + 1) + "," +
                        std::to_string(of.size());
      for (int j = part * 4; j < std::min<int>(part * 4 + 4, of.size()); ++j) {
        const ubx::SatInfo& x = of[j];
        gsv += "," + std::to_string(x.svId + (s.gnss == ubx::GnssId::GLONASS ? 64 : 0)) + "," +
               std::to_string(x.elev) + "," + std::to_string(x.azim) + "," + (x.cno ? std::to_string(x.cno) : "");
      }
      gsvs.push_back(Sentence(gsv + ",1"));
    }
  }
  // All GSVs come after all GSAs, so the order is GGA, GSAs, GSVs, RMC.
  e.nmea.insert(e.nmea.end(), gsvs.begin(), gsvs.end());
  e.nmea.push_back(Sentence("GNRMC," + t + ",A,4404.12868,N,12118.84541,W,0.017,,240522,,,D,V"));
  return e;
}

// Built once, on first use. The vector is empty if the capture is missing, if the NAV-PVT payload
// is not 92 bytes, or if NAV-SAT has fewer than 32 satellites. Every benchmark skips with an error
// then.
const std::vector<Epoch>& Epochs() {
  static const std::vector<Epoch> epochs = [] {
    std::ifstream in(std::string(FIXORA_TEST_DATA) + "/corpus-ubx/ublox-f9p-rtcm.log", std::ios::binary);
    const std::string capture{std::istreambuf_iterator<char>(in), {}};
    const std::string pvt = Payload(capture, 0x01, 0x07), sat = Payload(capture, 0x01, 0x35);
    std::vector<Epoch> out;
    if (pvt.size() != 92 || sat.size() < 8 + 12 * kSatellites) return out;
    for (int k = 0; k < kVariants; ++k) out.push_back(MakeEpoch(pvt, sat, k));
    return out;
  }();
  return epochs;
}

// Bytes for one epoch. Each sentence counts two more for the CR LF it carries in BM_EpochSession.
void Label(benchmark::State& state, const Epoch& e, bool ubx) {
  std::size_t bytes = 0;
  if (ubx) bytes = e.pvt.size() + e.sat.size();
  else
    for (const std::string& s : e.nmea) bytes += s.size() + 2;
  state.SetLabel(std::to_string(kSatellites) + " satellites, " +
                 (ubx ? "NAV-PVT + NAV-SAT" : std::to_string(e.nmea.size()) + " sentences") + ", " +
                 std::to_string(bytes) + " bytes");
}

// The two frames decoded, every satellite read.
void BM_UbxEpochDecode(benchmark::State& state) {
  const auto& epochs = Epochs();
  if (epochs.empty()) return state.SkipWithError("capture missing");
  ubx::Message m;
  std::size_t k = 0;
  for (auto _ : state) {
    const Epoch& e = epochs[k++ % epochs.size()];
    // One Message is reused for both frames: the first Decode fills m.pvt and the second fills
    // m.sat.
    ubx::Decode({frame::Protocol::Ubx, reinterpret_cast<const uint8_t*>(e.pvt.data()), e.pvt.size()}, m);
    benchmark::DoNotOptimize(m.pvt.lat);
    ubx::Decode({frame::Protocol::Ubx, reinterpret_cast<const uint8_t*>(e.sat.data()), e.sat.size()}, m);
    int used = 0;
    // Every satellite record is read, so the decode of all 32 cannot be optimised away.
    for (int i = 0; i < m.sat.numSvs; ++i) used += m.sat.At(i).Used();
    benchmark::DoNotOptimize(used);
  }
  Label(state, epochs[0], true);
}
BENCHMARK(BM_UbxEpochDecode);

// Decoded and read into the GNSS view.
void BM_UbxEpochView(benchmark::State& state) {
  const auto& epochs = Epochs();
  if (epochs.empty()) return state.SkipWithError("capture missing");
  // Static, so the view persists between runs. Clear resets it at the start of each run.
  static gnss::GnssView view;
  view.Clear();
  session::UbxFeed feed;
  ubx::Message m;
  std::size_t k = 0;
  // Each iteration starts the view's epoch by hand with a one-second step before both frames go
  // in. The NMEA benchmark below leaves this to the view.
  nmea::EpochMark mark;
  mark.stepMs = 1000;
  for (auto _ : state) {
    const Epoch& e = epochs[k++ % epochs.size()];
    view.EpochStarted(mark);
    for (const std::string* f : {&e.pvt, &e.sat}) {
      // A frame that fails to decode is not fed.
      if (ubx::Decode({frame::Protocol::Ubx, reinterpret_cast<const uint8_t*>(f->data()), f->size()}, m))
        feed.Feed(m, view);
    }
    benchmark::DoNotOptimize(view.InView());
  }
  Label(state, epochs[0], true);
}
BENCHMARK(BM_UbxEpochView);

// The same epoch's sentences into the GNSS view (its own epoch clock).
void BM_NmeaEpochView(benchmark::State& state) {
  const auto& epochs = Epochs();
  if (epochs.empty()) return state.SkipWithError("capture missing");
  static gnss::GnssView view;
  view.Clear();
  std::size_t k = 0;
  for (auto _ : state) {
    const Epoch& e = epochs[k++ % epochs.size()];
    // Each sentence is fed without its line end.
    for (const std::string& s : e.nmea) benchmark::DoNotOptimize(view.FeedLine(s.data(), s.size()));
  }
  Label(state, epochs[0], false);
}
BENCHMARK(BM_NmeaEpochView);

// Both through the whole receiver session (framer, epoch clock, link
// health, view, record, statistics), one read per epoch.
void BM_EpochSession(benchmark::State& state) {
  const auto& epochs = Epochs();
  if (epochs.empty()) return state.SkipWithError("capture missing");
  // Arg 1 feeds the two UBX frames as one read; Arg 0 feeds the sentences, each ended by CR LF.
  const bool ubx = state.range(0) == 1;
  std::vector<std::string> reads;
  for (const Epoch& e : epochs) {
    std::string r;
    if (ubx) r = e.pvt + e.sat;
    else
      for (const std::string& s : e.nmea) r += s + "\r\n";
    reads.push_back(r);
  }
  // One session is kept across runs and reset by NewSession at the start of each.
  static session::ReceiverSession session;
  session.NewSession();
  std::size_t k = 0;
  double now = 0;
  for (auto _ : state) {
    const std::string& r = reads[k++ % reads.size()];
    // The clock moves one second per read, like the variants' time fields.
    session.Feed(reinterpret_cast<const uint8_t*>(r.data()), r.size(), now += 1.0);
  }
  Label(state, epochs[0], ubx);
}
BENCHMARK(BM_EpochSession)->ArgName("ubx")->Arg(0)->Arg(1);

}  // namespace
