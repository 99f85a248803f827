// Port scan, baud rate check, firmware version query and firmware text.
#include "ui/MainGps.h"

void TFrmTamsel::btnScanPrtClick() {}
void TFrmTamsel::ScanPorts(int) {}
void TFrmTamsel::btnABaudRateClick() {}
void TFrmTamsel::QueryFirmwareVersion() {}
void TFrmTamsel::DetectFirmwareText(const char*, std::size_t) {}
