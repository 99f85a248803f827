// Every real capture through the receive path with a GNSS view, compared with
// gpsd's decode of the same bytes (chk/NAME.log.chk): the final fix and the
// final sky, at the line after which gpsd gave them. Where gpsd applies a rule
// of its own, the table below names the difference and the test checks that
// it is exactly that.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <span>
#include <string>

#include "TestKit.h"
#include "gnss/GnssView.h"
#include "nmea/Dispatch.h"
#include "session/ReceiverSession.h"

namespace {

using nlohmann::json;

enum Difference : unsigned {
  kSame = 0,
  // No NMEA in the capture: gpsd reads the receiver's binary protocol, the
  // view holds nothing.
  kNoNmea = 1,
  // gpsd calls the fix 3D where the receiver's GSA says 2D (it has an
  // altitude from GGA).
  kGpsdUpgrades2D = 2,
  // gpsd moves the receiver's date on by 1024 weeks (its week roll-over rule).
  kGpsdWeekRollover = 4,
  // gpsd gives no time; the view keeps the receiver's UTC of its no-fix
  // sentences.
  kGpsdNoTime = 8,
  // gpsd echoes sentences it generates from the capture's binary messages,
  // not the capture's own: the comparison is at the capture's end, and gpsd's
  // sky is the binary satellite list.
  kGpsdEchoesBinary = 16,
  // gpsd's last fix is the capture's last GGA (altitude to 0.1 m); the
  // view's is NAV-PVT's of the same epoch (to the millimetre), which wins.
  kGpsdFixFromNmea = 32,
  // NAV-SOL gives the height above the ellipsoid only: gpsd takes its own
  // geoid model's separation off it, the view has no mean-sea-level
  // altitude (the heights above the ellipsoid agree).
  kNoMslAltitude = 64,
};

struct Expectation {
  const char* capture;
  unsigned differences = kSame;
  // The sky's named differences, satellites as "G5": only in the view, only
  // in gpsd's sky, and those whose used flag differs.
  const char* onlyOurs = "";
  const char* onlyGpsd = "";
  const char* usedDiffers = "";
};

const Expectation kCaptures[] = {
    {"GPSmap-76S.log", kGpsdNoTime},  // simulator output: RMC V, GGA quality 8
    {"bu303b-nofix.log", kNoNmea},
    {"bu353-glonass.log"},
    {"bu353s4.log"},
    {"et-332.log"},
    {"gp-320fw-2019-04-07-coldboot.log"},
    {"gpslim236.log"},
    {"haicom-305N.log"},
    {"holux-gm-210.log", kGpsdNoTime},  // never a fix
    {"mtk-3301.log", kGpsdUpgrades2D},
    {"neo-m8n.log", kGpsdWeekRollover},
    {"pharos-360.log"},
    {"quectel-l76k-nmea.log"},
    {"quectelLC79D.log"},
    {"ublox-8.log"},
    {"ublox-neo-m9n-nmea.log"},
    // The view lists what the GSV sentences report under signal ID 0 (in
    // view, not tracked); the binary list leaves those out, has an SBAS
    // satellite no GSV names, and its used flags are of a later epoch than
    // the capture's last GSA.
    // The view reads the capture's UBX: its sky is NAV-SAT's (with satellites
    // in view not tracked, which gpsd leaves out), its used flags NAV-SAT's
    // and NAV-SIG's, where gpsd's for these five are the last GSA's.
    {"ublox-zed-f9r.log", kGpsdEchoesBinary | kGpsdFixFromNmea, "R22 E31 C2 C5 C6 C23 C33 C60", "",
     "R15 E23 C29 C30 C37"},
};

// The u-blox captures of corpus-ubx/ (UBX only, or UBX beside NMEA).
const Expectation kUbxCaptures[] = {
    {"navisys-gr701w.log", kGpsdEchoesBinary | kNoMslAltitude},
    {"ublox-neo-m8p.log", kGpsdEchoesBinary},
    // gpsd's last sky is NAV-SIG's, which leaves out three satellites NAV-SAT
    // lists in view and not tracked; gpsd calls a signal used when its
    // quality indicator is 4 or more, the view takes the receiver's own used
    // flags (NAV-SAT's 30 satellites, NAV-PVT's numSV).
    {"ublox-f9p-rtcm.log", kGpsdEchoesBinary, "G27 C24 S138", "", "G25 R12 R14 E10 E12 E14"},
    {"u-blox-m8t-time.log", kGpsdEchoesBinary},
    {"ublox8-uniqid-monhw.log", kGpsdEchoesBinary},
};

const std::string kUbxCorpus = std::string(FIXORA_TEST_DATA) + "/corpus-ubx";

// The text of a sentence before its checksum: the same in the capture and in
// gpsd's echo of it, whatever line end the capture used.
std::string Body(std::string_view line) { return std::string(line.substr(0, line.find('*'))); }

// A point in the stream: the k-th occurrence of a sentence.
struct LinePoint {
  std::string body;
  int occurrence = 0;  // 0: before any sentence
};

struct GpsdDecode {
  json tpv;  // the last TPV, null when none
  json sky;  // the last SKY with satellites, null when none
  LinePoint tpvAt, skyAt;
};

GpsdDecode ReadChk(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  GpsdDecode d;
  std::map<std::string, int> seen;
  LinePoint last;
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("$") || line.starts_with("!")) {
      last.body = Body(line);
      last.occurrence = ++seen[last.body];
    } else if (line.starts_with("{")) {
      const json o = json::parse(line, nullptr, false);
      if (o.is_discarded()) continue;
      const std::string kind = o.value("class", "");
      if (kind == "TPV") {
        d.tpv = o;
        d.tpvAt = last;
      } else if (kind == "SKY" && o.contains("satellites")) {
        d.sky = o;
        d.skyAt = last;
      }
    }
  }
  return d;
}

using Sky = std::map<std::string, bool>;  // "G5" -> used

std::string Name(gnss::System system, int svid) {
  return gnss::SystemLetter(system) + std::to_string(svid);
}

Sky SkyOf(const gnss::GnssView& view) {
  Sky sky;
  for (const auto& s : view.Satellites()) sky[Name(s.id.system, s.id.svid)] = s.used;
  return sky;
}

// gpsd lists a satellite once per signal: it is used when any entry is.
Sky SkyOf(const json& sky) {
  static const std::map<int, gnss::System> kByGnssId = {
      {0, gnss::System::GPS},    {1, gnss::System::SBAS}, {2, gnss::System::Galileo},
      {3, gnss::System::BeiDou}, {5, gnss::System::QZSS}, {6, gnss::System::GLONASS},
      {7, gnss::System::NavIC}};
  Sky out;
  for (const auto& s : sky["satellites"]) {
    const std::string name = Name(kByGnssId.at(s["gnssid"].get<int>()), s["svid"].get<int>());
    out[name] = out[name] || s.value("used", false);
  }
  return out;
}

// Satellite names in the view's order (system, then number).
std::string Names(const std::set<std::string>& names) {
  std::vector<std::string> sorted(names.begin(), names.end());
  const std::string order = "GRECJIS";
  std::sort(sorted.begin(), sorted.end(), [&](const std::string& a, const std::string& b) {
    const auto ka = std::make_pair(order.find(a[0]), std::stoi(a.substr(1)));
    const auto kb = std::make_pair(order.find(b[0]), std::stoi(b.substr(1)));
    return ka < kb;
  });
  std::string out;
  for (const auto& n : sorted) out += (out.empty() ? "" : " ") + n;
  return out;
}

// Feeds a capture as the window's tick does and keeps the view's fix and sky
// at the two points of the stream where gpsd gave its last ones.
class Aligner : public session::SessionObserver {
 public:
  Aligner(const gnss::GnssView& view, const GpsdDecode& gpsd) : view_(view), gpsd_(gpsd) {}

  void LineCompleted(const char* line, std::size_t length) override { body_ = Body({line, length}); }
  void LineDispatched(nmea::Dispatch) override {
    if (body_ != gpsd_.tpvAt.body && body_ != gpsd_.skyAt.body) return;
    const int k = ++seen_[body_];
    if (body_ == gpsd_.tpvAt.body && k == gpsd_.tpvAt.occurrence) {
      fix = view_.CurrentFix();
      fixTaken = true;
    }
    if (body_ == gpsd_.skyAt.body && k == gpsd_.skyAt.occurrence) {
      sky = SkyOf(view_);
      skyTaken = true;
    }
  }

  gnss::Fix fix;
  Sky sky;
  bool fixTaken = false;
  bool skyTaken = false;

 private:
  const gnss::GnssView& view_;
  const GpsdDecode& gpsd_;
  std::string body_;
  std::map<std::string, int> seen_;
};

// Days since 1970-01-01 of "YYYY-MM-DD".
long DaysOf(const std::string& iso) {
  int y = std::stoi(iso.substr(0, 4));
  const int m = std::stoi(iso.substr(5, 2));
  const int d = std::stoi(iso.substr(8, 2));
  y -= m <= 2;
  const long era = y / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

void CompareFix(const Expectation& e, const gnss::Fix& fix, const json& tpv) {
  const int gpsdMode = tpv.value("mode", 0);
  if (e.differences & kGpsdUpgrades2D) {
    EXPECT_EQ(fix.mode, 2);
    EXPECT_EQ(gpsdMode, 3);
  } else {
    EXPECT_EQ(fix.mode, gpsdMode);
  }
  char iso[32];
  const std::string ours(iso, gnss::FormatIso8601(fix.time, iso));
  const std::string theirs = tpv.value("time", "");
  if (e.differences & kGpsdNoTime) {
    EXPECT_TRUE(theirs.empty());
    EXPECT_FALSE(ours.empty());
  } else if (e.differences & kGpsdWeekRollover) {
    ASSERT_EQ(ours.size(), theirs.size());
    EXPECT_EQ(DaysOf(theirs) - DaysOf(ours), 1024 * 7) << ours << " " << theirs;
    EXPECT_EQ(ours.substr(10), theirs.substr(10));
  } else {
    EXPECT_EQ(ours, theirs);
  }
  EXPECT_EQ(fix.valid, tpv.contains("lat"));
  if (tpv.contains("lat")) {
    EXPECT_NEAR(fix.lat, tpv["lat"].get<double>(), 1e-6);
    EXPECT_NEAR(fix.lon, tpv["lon"].get<double>(), 1e-6);
  } else {
    EXPECT_TRUE(std::isnan(fix.lat) && std::isnan(fix.lon));
  }
  if (e.differences & kNoMslAltitude) {
    EXPECT_TRUE(std::isnan(fix.altMSL));
    EXPECT_TRUE(tpv.contains("altMSL"));
    EXPECT_NEAR(fix.altHAE, tpv["altHAE"].get<double>(), 1e-3);
  } else if (e.differences & kGpsdFixFromNmea) {
    EXPECT_NEAR(fix.altMSL, tpv["altMSL"].get<double>(), 0.05);
  } else if (tpv.contains("altMSL")) {
    EXPECT_NEAR(fix.altMSL, tpv["altMSL"].get<double>(), 1e-3);
  } else {
    EXPECT_TRUE(std::isnan(fix.altMSL));
  }
}

void CompareSky(const Expectation& e, const Sky& ours, const Sky& theirs) {
  std::set<std::string> onlyOurs, onlyGpsd, usedDiffers;
  for (const auto& [name, used] : ours) {
    const auto it = theirs.find(name);
    if (it == theirs.end()) onlyOurs.insert(name);
    else if (it->second != used) usedDiffers.insert(name);
  }
  for (const auto& [name, used] : theirs) {
    if (!ours.contains(name)) onlyGpsd.insert(name);
  }
  EXPECT_EQ(Names(onlyOurs), e.onlyOurs);
  EXPECT_EQ(Names(onlyGpsd), e.onlyGpsd);
  EXPECT_EQ(Names(usedDiffers), e.usedDiffers);
  EXPECT_FALSE(ours.empty());
}

TEST(GnssCorpus, EveryCaptureIsInTheTable) {
  std::set<std::string> listed;
  for (const auto& e : kCaptures) listed.insert(e.capture);
  for (const auto& e : kUbxCaptures) listed.insert(e.capture);
  for (const std::string& dir : {std::string(FIXORA_CORPUS_DIR), kUbxCorpus}) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.path().extension() == ".log") {
        EXPECT_TRUE(listed.contains(entry.path().filename().string())) << entry.path();
      }
    }
  }
}

void CompareWithGpsd(const std::string& dir, std::span<const Expectation> captures) {
  for (const Expectation& e : captures) {
    SCOPED_TRACE(e.capture);
    const GpsdDecode gpsd = ReadChk(dir + "/chk/" + e.capture + ".chk");
    ASSERT_FALSE(gpsd.tpv.is_null());
    const std::string bytes = testkit::ReadFile(dir + "/" + e.capture);
    ASSERT_FALSE(bytes.empty());
    static session::ReceiverSession session;  // large: one for every run, as in the programs
    session.NewSession();
    const gnss::GnssView& view = session.view();
    Aligner aligner(view, gpsd);
    session.SetObserver(&aligner);
    for (std::size_t at = 0; at < bytes.size(); at += 4096) {
      const std::size_t n = std::min<std::size_t>(4096, bytes.size() - at);
      session.Feed(reinterpret_cast<const uint8_t*>(bytes.data() + at), n, -1);
    }
    session.SetObserver(nullptr);
    if (e.differences & kNoNmea) {
      EXPECT_FALSE(view.HasData());
      EXPECT_EQ(gpsd.tpv.value("mode", 0), 1);
      continue;
    }
    if (e.differences & kGpsdEchoesBinary) {
      EXPECT_FALSE(aligner.fixTaken || aligner.skyTaken);
      aligner.fix = view.CurrentFix();
      aligner.sky = SkyOf(view);
    } else {
      ASSERT_TRUE(aligner.fixTaken) << gpsd.tpvAt.body;
      ASSERT_TRUE(aligner.skyTaken) << gpsd.skyAt.body;
    }
    CompareFix(e, aligner.fix, gpsd.tpv);
    CompareSky(e, aligner.sky, SkyOf(gpsd.sky));
  }
}

TEST(GnssCorpus, FinalFixAndSkyAgreeWithGpsd) { CompareWithGpsd(FIXORA_CORPUS_DIR, kCaptures); }

// A receiver that sends UBX shows its fix and sky from it, alone or beside
// its NMEA.
TEST(GnssCorpus, UbxCapturesFinalFixAndSkyAgreeWithGpsd) { CompareWithGpsd(kUbxCorpus, kUbxCaptures); }

}  // namespace
