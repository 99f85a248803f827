// Run-time layout of the window and the About page (provisional geometry).
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QToolTip>

#include "serial/DeviceMap.h"
#include "ui/ImageControl.h"
#include "ui/MainGps.h"

void TFrmTamsel::FormShow() {
  resize(360, 375);
  PageControl1->setGeometry(5, 0, 340, 340);
  for (int i = 1; i <= 20; ++i) {
    cboComPort->addItem(QStringLiteral("COM%1").arg(i));
    const std::string device = device_map::DescribeCom(i);
    cboComPort->setItemData(i - 1, QString::fromStdString(device), Qt::ToolTipRole);
  }
  cboComPort->setCurrentIndex(0);
  cboBaudRate->addItems({QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("19200")});
  cboBaudRate->setCurrentIndex(0);
  btnSetBaudRate->setEnabled(false);
  ApplyEditionTitles();
}
