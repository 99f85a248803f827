// Reading the window's state back in window tests: the sentence list's
// lines and the enabled state of the Set page's controls.
#pragma once
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QStringList>

#include "ui/MainGps.h"

inline QStringList ListLines(const TFrmTamsel& w) {
  QStringList lines;
  for (int i = 0; i < w.lstShowNematxt->count(); ++i) lines << w.lstShowNematxt->item(i)->text();
  return lines;
}

// Each control as "name" when enabled and "-name" when not.
inline QStringList EnabledStates(const TFrmTamsel& w) {
  QStringList states;
  for (const QWidget* c : std::initializer_list<const QWidget*>{
           w.cboComPort, w.cboBaudRate, w.btnABaudRate, w.btnSetBaudRate, w.btnColdStart,
           w.btnOpenPort, w.chkGGA, w.chkGLL, w.chkGSA, w.chkGSV, w.chkRMC, w.chkVTG, w.btnSet,
           w.btnSaveLog, w.chkLocalTime, w.btnScanPrt})
    states << (c->isEnabled() ? "" : "-") + c->objectName();
  return states;
}
