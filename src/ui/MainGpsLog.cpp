// The sentence log: Save Log / Stop Log, the append of completed lines.
#include "ui/MainGps.h"

void TFrmTamsel::btnSaveLogClick() {}
void TFrmTamsel::FormClose() {}
void TFrmTamsel::AppendLogRecord(const char*, std::size_t) {}
void TFrmTamsel::FlushLog() {}
