// Set page actions that send set-up commands to the receiver.
#include "ui/MainGps.h"

void TFrmTamsel::btnSetClick() {}
void TFrmTamsel::btnColdStartClick() {}
void TFrmTamsel::btnSetBaudRateClick() {}
int TFrmTamsel::CheckSentenceArrives() { return 0; }
