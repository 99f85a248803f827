// End to end at the new line rates: the hints for a wrong rate and for a
// silent receiver, and a minute of 115200 bit/s in which nothing is lost.
#include <QCheckBox>
#include <algorithm>
#include <cstdio>
#include <fstream>

#include "SimWindow.h"

namespace {

using e2e::SimWindow;

TEST_F(SimWindow, WrongRateAndSilenceAreNamedOnce) {
  Start(SirfEdition, {"--gnss", "gps", "--baud", "9600", "--acquire", "0"});
  SelectBaud("4800");
  OpenCom1();
  const QString noise = QStringLiteral("No sentences at 4800 bit/s: only noise. Try another baud rate.");
  ASSERT_TRUE(RunUntil([&] { return listed.contains(noise); }, 8000)) << listed.join("\n").toStdString();
  RunFor(3500);
  EXPECT_EQ(listed.count(noise), 1) << "once until sentences arrive";
  EXPECT_EQ(CountStarting(listed, "$"), 0);

  // At the right rate the receiver is told to send nothing at all.
  window->btnOpenPort->click();
  SelectBaud("9600");
  listed.clear();
  OpenCom1();
  ASSERT_TRUE(RunUntil([&] { return CountStarting(listed, "$GPGGA") > 0; }, 4000));
  for (QCheckBox* box : {window->chkGGA, window->chkGSA, window->chkGSV, window->chkRMC})
    box->setChecked(false);
  window->btnSet->click();
  const QString silence =
      QStringLiteral("Nothing received on COM1 (%1).")
          .arg(QString::fromStdString(sim->Banner().substr(sim->Banner().find(' ') + 1)));
  ASSERT_TRUE(RunUntil([&] { return listed.contains(silence); }, 9000))
      << listed.join("\n").toStdString();
  RunFor(2500);
  EXPECT_EQ(listed.count(silence), 1);
  EXPECT_FALSE(listed.contains(noise));
}

// A capture whose every line can be told apart: one group a second of an
// RMC and about 6 kB of text sentences, more than a tick used to take
// (4 kB), less than a pty holds.
std::vector<std::string> WriteLoudCapture(const std::string& path, int groups) {
  std::vector<std::string> lines;
  auto put = [&lines](const std::string& body) { lines.push_back(testkit::SentenceLine(body)); };
  for (int g = 0; g < groups; ++g) {
    char body[96];
    std::snprintf(body, sizeof body, "GPRMC,%02d%02d%02d.00,V,,,,,,,150326,,,N", g / 3600,
                  g / 60 % 60, g % 60);
    put(body);
    for (int i = 0; i < 85; ++i) {
      std::snprintf(body, sizeof body, "GPTXT,01,01,02,group %04d line %03d of a loud receiver",
                    g, i);
      put(body);
    }
  }
  std::ofstream out(path, std::ios::binary);
  for (const auto& l : lines) out << l << "\r\n";
  return lines;
}

TEST_F(SimWindow, AMinuteAt115200LosesNoSentence) {
  testkit::TempDir dir;
  const std::vector<std::string> sent = WriteLoudCapture(dir.File("loud.nmea"), 90);
  Start(SirfEdition, {"--baud", "115200", "--replay", dir.File("loud.nmea")});
  SelectBaud("115200");
  OpenCom1();
  RunFor(60000);
  window->btnOpenPort->click();

  QStringList got;
  for (const QString& l : listed)
    if (l.startsWith('$')) got << l;
  ASSERT_GE(got.size(), 40 * 86) << "about 6 kB a second for a minute";
  const auto first = std::find(sent.begin(), sent.end(), got.first().toStdString());
  ASSERT_NE(first, sent.end());
  const std::size_t start = static_cast<std::size_t>(first - sent.begin());
  ASSERT_LE(start + static_cast<std::size_t>(got.size()), sent.size());
  for (qsizetype i = 0; i < got.size(); ++i)
    ASSERT_EQ(got[i].toStdString(), sent[start + static_cast<std::size_t>(i)])
        << "line " << i << " of " << got.size();
}

}  // namespace
