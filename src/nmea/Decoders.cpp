#include "nmea/Satellite.h"

// Placeholders until the field scan and the four decoders land.
void CSatellite::ScanCommas(const char*, uint8_t) {}
void CSatellite::DecodeGGA(char*) {}
void CSatellite::DecodeGSA(char*) {}
void CSatellite::DecodeGSV(char*) {}
void CSatellite::DecodeRMC(char*) {}
