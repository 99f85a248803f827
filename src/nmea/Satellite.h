// The fix and satellite record: sentence-assembly state, the sentence-seen
// flags, the selected port, and every value decoded from GGA, GSA, GSV and
// RMC. One object lives for the whole run; nothing in it is cleared.
#pragma once
#include <cstdint>

class CSatellite {
 public:
  static constexpr int LineCapacity = 1024;
  static constexpr int Slots = 12;

  // Sentence assembly and the sentence-seen flags.
  uint8_t lineActive = 0;
  uint8_t ggaSeen = 0;
  uint8_t gsaSeen = 0;
  uint8_t gsvSeen = 0;
  uint8_t rmcSeen = 0;
  uint16_t lineLength = 0;
  char lineBuf[LineCapacity] = {};

  uint16_t selectedPort = 0;  // item index of the port combo; 0xFFFF none

  // Local-time estimate.
  int32_t localHour = 0;
  int32_t localMinute = 0;
  int32_t localSecond = 0;

  // RMC date and time (99 each when the field was empty).
  int8_t year = 0;
  int8_t month = 0;
  int8_t day = 0;
  int8_t utcHour = 0;
  int8_t utcMinute = 0;
  int8_t utcSecond = 0;
  uint8_t rmcValid = 0;
  char fixType = 0;

  double latRaw = 0;
  double lonRaw = 0;
  double latDeg = 0;
  double lonDeg = 0;
  double altitude = 0;
  double geoidSep = 0;
  double pdop = 0;
  double hdop = 0;
  double vdop = 0;
  double speedKmh = 0;
  double course = 0;
  double magCourse = 0;
  double magVariation = 0;

  uint8_t usedPrn[Slots] = {};
  uint8_t usedCount = 0;
  uint16_t satsInView = 0;
  uint16_t satsUsed = 0;
  uint8_t prn[Slots] = {};
  uint16_t elevation[Slots] = {};
  uint16_t azimuth[Slots] = {};
  uint8_t snr[Slots] = {};
  uint8_t satStatus[Slots] = {};

  CSatellite();
};
