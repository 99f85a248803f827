// View page: readouts, sky plot and signal chart.
#include "ui/MainGps.h"

void TFrmTamsel::ShowReadouts() {}
void TFrmTamsel::chkLocalTimeClick() {}
void TFrmTamsel::DrawSkyBackground() {}
void TFrmTamsel::DrawSkySatellites() {}
void TFrmTamsel::DrawSignalChart() {}
