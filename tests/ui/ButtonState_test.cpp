// Two-state buttons act on the window's state, not on what their captions
// say: a caption changed by a translation or a mnemonic ("&Close Port")
// changes nothing about what a click does.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "TestKit.h"
#include "WindowTestKit.h"
#include "ui/MainGps.h"
#include "ui/Toolkit.h"

namespace {

struct CaptionFixture : ::testing::Test {
  testkit::PortMap map;
  testkit::PtyPair pty;
  testkit::TempDir dir;
  COM_PORT ports;
  CSatellite record;
  QStringList messages;
  std::unique_ptr<TFrmTamsel> window;

  void SetUp() override {
    map.Link(2, pty.SlavePath());
    toolkit::SetErrorMessageHook([this](const QString& text) { messages << text; });
    toolkit::SetWaitHook([](int) {});
    window = std::make_unique<TFrmTamsel>(SirfEdition, ports, record);
    window->show();
    window->cboComPort->setCurrentIndex(1);
  }
  void TearDown() override {
    window.reset();
    toolkit::SetErrorMessageHook(nullptr);
    toolkit::SetWaitHook(nullptr);
  }
  QPushButton* Button(const char* name) {
    return window->findChild<QPushButton*>(QString::fromLatin1(name));
  }
  // Clicks Save Log and confirms the dialog with the file name.
  void ClickSaveLogFor(const std::string& name) {
    QFileDialog* dialog = window->findChild<QFileDialog*>("SaveDlg");
    ASSERT_NE(dialog, nullptr);
    QTimer::singleShot(0, dialog, [dialog, name] {
      auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
      if (!edit) return dialog->reject();
      edit->setText(QString::fromStdString(name));
      static_cast<QDialog*>(dialog)->accept();
      if (dialog->isVisible()) dialog->reject();  // refused: fail, do not hang
    });
    Button("btnSaveLog")->click();
  }
};

const char* const kOtherCaptions[] = {"&Close Port", "Schließen", "", "Open Port"};

TEST_F(CaptionFixture, OpenPortClosesWhatItOpenedWhateverTheCaption) {
  for (const char* caption : kOtherCaptions) {
    SCOPED_TRACE(caption);
    Button("btnOpenPort")->click();
    ASSERT_TRUE(ports.IsOpen(1));
    window->Timer1->stop();
    Button("btnOpenPort")->setText(QString::fromUtf8(caption));
    Button("btnOpenPort")->click();
    EXPECT_FALSE(ports.IsOpen(1));
    EXPECT_FALSE(window->Timer1->isActive());
    EXPECT_EQ(Button("btnOpenPort")->text(), "Open Port");
    EXPECT_TRUE(window->cboComPort->isEnabled());
    EXPECT_TRUE(Button("btnScanPrt")->isEnabled());
  }
  // And a closed port opens whatever its button says.
  Button("btnOpenPort")->setText(QStringLiteral("Close Port"));
  Button("btnOpenPort")->click();
  EXPECT_TRUE(ports.IsOpen(1));
  EXPECT_EQ(Button("btnOpenPort")->text(), "Close Port");
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(CaptionFixture, AnUnpluggedReceiverClosesThePortWhateverTheCaption) {
  Button("btnOpenPort")->click();
  ASSERT_TRUE(ports.IsOpen(1));
  window->Timer1->stop();
  Button("btnOpenPort")->setText(QStringLiteral("&Close Port"));
  pty.Unplug();
  window->Timer1Timer();
  EXPECT_FALSE(ports.IsOpen(1));
  EXPECT_EQ(Button("btnOpenPort")->text(), "Open Port");
  EXPECT_TRUE(window->cboComPort->isEnabled());
  EXPECT_EQ(ListLines(*window).last(), "ComPort Close");
}

TEST_F(CaptionFixture, SaveLogStartsAndStopsWhateverTheCaption) {
  const std::string file = dir.File("captions.txt");
  Button("btnOpenPort")->click();
  window->Timer1->stop();
  for (const char* caption : {"&Save Log", "Stop Log", ""}) {
    SCOPED_TRACE(caption);
    Button("btnSaveLog")->setText(QString::fromUtf8(caption));
    ClickSaveLogFor(file);
    ASSERT_TRUE(window->LogFile.IsOpen());
    EXPECT_EQ(Button("btnSaveLog")->text(), "Stop Log");
    pty.Send("$GPGGA,1*5A\r\n");
    window->Timer1Timer();

    Button("btnSaveLog")->setText(QStringLiteral("&Stop Log"));
    Button("btnSaveLog")->click();  // no dialog: a stop
    EXPECT_FALSE(window->LogFile.IsOpen());
    EXPECT_EQ(Button("btnSaveLog")->text(), "Save Log");
  }
  EXPECT_EQ(testkit::ReadFile(file), "$GPGGA,1*5A\r\n$GPGGA,1*5A\r\n$GPGGA,1*5A\r\n");
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

}  // namespace
