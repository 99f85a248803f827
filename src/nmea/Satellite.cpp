/*
 * Zeroes the assembly state, sentence-seen flags and selected port, as their initializers already
 * do.
 */
#include "nmea/Satellite.h"

CSatellite::CSatellite() {
  ggaSeen = gsaSeen = gsvSeen = rmcSeen = 0;
  lineActive = 0;
  lineLength = 0;
  selectedPort = 0;
}
