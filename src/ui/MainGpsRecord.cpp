// Sources other than the listed COM names, typed in the Com Port box (a
// recording, a network peer, a device path); Record / Stop beside the log
// buttons; Pause / Play and Step while a recording plays back.
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>

#include "cli/CommandLine.h"
#include "source/Address.h"
#include "source/Playback.h"
#include "source/Sources.h"
#include "ui/MainGps.h"
#include "ui/TestPage.h"
#include "ui/Toolkit.h"

namespace {

// Step stops at the next epoch, or after this many recorded reads without one.
constexpr int kMaxStepReads = 10000;

}  // namespace

bool TFrmTamsel::ChooseSource() {
  const QString text = cboComPort->currentText().trimmed();
  // A COM name of the list as chosen, or nothing (which Open Port refuses as before).
  if (text.isEmpty() || (cboComPort->currentIndex() >= 0 &&
                         text == cboComPort->itemText(cboComPort->currentIndex())))
    return true;
  ports_.Unbind(SourceIndex);
  source::Address address;
  std::string error;
  const int baud = cboBaudRate->currentText().toInt();
  std::unique_ptr<source::ByteSource> made;
  if (source::ParseAddress(text.toStdString(), address, error)) {
    if (address.kind == source::Kind::Com && address.com <= cboComPort->count()) {
      cboComPort->setCurrentIndex(address.com - 1);
      cboComPortChange();
      return true;
    }
    if (address.kind == source::Kind::File)  // on the window's clock, which tests can set
      made = std::make_unique<source::PlaybackSource>(address.path, address.speed, baud, toolkit::Now);
    else
      made = source::MakeSource(address, baud, error);
  }
  if (!made) {
    AddListLine(QString::fromStdString(cli::Printable(text.toStdString()) + ": " + cli::Printable(error)));
    return false;
  }
  ports_.Bind(SourceIndex, std::move(made));
  record_.selectedPort = SourceIndex;
  return true;
}

int TFrmTamsel::ReadIndex() const {
  return ports_.Bound(record_.selectedPort) ? record_.selectedPort : cboComPort->currentIndex();
}

bool TFrmTamsel::SourceOpening() const {
  const source::ByteSource* bound = ports_.Bound(record_.selectedPort);
  return portOpen_ && bound != nullptr && bound->Opening();
}

source::PlaybackSource* TFrmTamsel::Playback() const {
  if (!portOpen_) return nullptr;
  return dynamic_cast<source::PlaybackSource*>(ports_.Bound(record_.selectedPort));
}

void TFrmTamsel::ShowPlaybackControls() {
  const source::PlaybackSource* playing = Playback();
  btnScanPrt->setVisible(!playing);
  btnPlayPause->setVisible(playing);
  btnStepEpoch->setVisible(playing);
  // A recording the Test page plays on its own clock goes on or pauses, no more.
  btnStepEpoch->setEnabled(playing && !playing->InRun());
  btnPlayPause->setText(playing && playing->Paused() ? QStringLiteral("Play") : QStringLiteral("Pause"));
}

void TFrmTamsel::ServiceSource() {
  if (portOpen_)
    if (source::ByteSource* bound = ports_.Bound(record_.selectedPort))
      for (std::string notice = bound->TakeNotice(); !notice.empty(); notice = bound->TakeNotice())
        AddListLine(QString::fromStdString(cli::Printable(notice)));
  if (Recording.Active() && !Recording.Flush(true)) StopRecording(QString::fromStdString(Recording.Error()));
}

void TFrmTamsel::StopRecording(const QString& why) {
  Recording.Stop();
  btnRecord->setText(QStringLiteral("Record"));
  if (!why.isEmpty()) {
    AddListLine(QStringLiteral("Recording stopped: ") + why);
    toolkit::ShowErrorMessage(this, QStringLiteral("Recording stopped: ") + why);
  }
}

void TFrmTamsel::btnRecordClick() {
  if (Recording.Active()) {
    Recording.Stop();
    StopRecording(QString::fromStdString(Recording.Error()));
    return;
  }
  if (RecordDlg->exec() != QDialog::Accepted || RecordDlg->selectedFiles().isEmpty()) return;
  const std::string path = QFile::encodeName(RecordDlg->selectedFiles().first()).toStdString();
  const int index = ReadIndex();
  const source::ByteSource* bound = ports_.Bound(index);
  const std::string what = bound ? bound->Describe() : "COM" + std::to_string(index + 1);
  if (!Recording.Start(path, what)) {
    StopRecording(QString::fromStdString(Recording.Error()));
    return;
  }
  Recording.Event("start", TestPage::Now(), toolkit::UtcNow());
  btnRecord->setText(QStringLiteral("Stop"));
}

void TFrmTamsel::btnPlayPauseClick() {
  source::PlaybackSource* playing = Playback();
  if (!playing) return;
  playing->Pause(!playing->Paused());
  ShowPlaybackControls();
}

void TFrmTamsel::EpochStarted(const nmea::EpochMark&) { epochStarted_ = true; }

void TFrmTamsel::btnStepEpochClick() {
  source::PlaybackSource* playing = Playback();
  if (!playing || playing->InRun()) return;
  playing->Pause(true);
  ShowPlaybackControls();
  // Read by read up to the first line of the next epoch.
  epochStarted_ = false;
  for (int reads = 0; reads < kMaxStepReads && !epochStarted_ && !playing->Ended(); ++reads) {
    playing->Step();
    ReadAndAssemble();
  }
  Timer1Timer();  // the pages show the epoch
}
