// The window's RTK corrections: caster, port, mount point, user and
// password of an NTRIP caster; Connect starts a client whose corrections go
// to the open port as they arrive (the client's socket is watched, not
// polled on the tick), and the panel shows its state, the bytes forwarded
// and their age. The password stays in its field (shown as dots) and in
// the client; no list line, log or report has it. "List mount points"
// fetches the caster's source table (bounded in size and time) and lists its
// streams; choosing one fills the mount point.
#pragma once
#include <QDialog>
#include <functional>
#include <memory>

#include "ntrip/NtripClient.h"

class COM_PORT;
class QLabel;
class QLineEdit;
class QSocketNotifier;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QPushButton;
class QSpinBox;
namespace session {
class ReceiverSession;
}

class NtripPanel : public QDialog {
  Q_OBJECT
 public:
  NtripPanel(COM_PORT& ports, session::ReceiverSession& session, QWidget* parent = nullptr);
  ~NtripPanel() override;

  // The open port that gets the corrections (-1 none: the client stops).
  void SetPort(int index);
  // Gives the client the rover's position, pumps it (time-outs, retries,
  // GGA) and shows its state; the window calls it every tick.
  void Service(double now);
  bool Active() const { return client_ != nullptr; }
  // "ntrip://HOST:PORT/MOUNT: streaming, 4523 bytes, age 0.4 s", or empty.
  QString StateText(double now) const;
  // The caster's address of the last connection ("ntrip://HOST:PORT/MOUNT",
  // no credentials); empty before one.
  const std::string& Source() const { return source_; }

  QLineEdit* edtNtripCaster;
  QSpinBox* spnNtripPort;
  QLineEdit* edtNtripMount;
  QLineEdit* edtNtripUser;
  QLineEdit* edtNtripPassword;
  QPushButton* btnNtripConnect;  // "Connect", "Disconnect" while a client runs
  QPushButton* btnNtripList;     // "List mount points" of the caster
  QTreeWidget* lstNtripMounts;   // the caster's streams: choosing one fills the mount point
  QLabel* labNtripState;

 signals:
  // A client started (true) or stopped (false).
  void ActiveChanged(bool active);

 private slots:
  void ConnectClick();
  void ListClick();

 private:
  // The socket notifiers of one client: ready runs when its socket has what
  // the client waits for.
  class Watch {
   public:
    Watch(QObject* owner, std::function<void()> ready) : owner_(owner), ready_(std::move(ready)) {}
    ~Watch() { Stop(); }
    // After every pump: the client's socket now, and what it waits for.
    void Follow(const ntrip::Client& client);
    void Stop();

   private:
    QObject* owner_;
    std::function<void()> ready_;
    int fd_ = -1;
    QSocketNotifier* readable_ = nullptr;
    QSocketNotifier* writable_ = nullptr;
  };

  void Disconnect();
  // Moves what the client has to move now and forwards the corrections.
  void Forward(double now);
  void SetControlsEnabled(bool enabled);
  // The caster's address from the fields; false with the reason shown.
  bool CasterFromFields(const std::string& mount, ntrip::Mount& out);
  void PumpListing(double now);
  void EndListing(const QString& said);
  void ShowStreams(const ntrip::SourceTable& table);
  void MountChosen(QTreeWidgetItem* item);

  COM_PORT& ports_;
  session::ReceiverSession& session_;
  int port_ = -1;
  std::unique_ptr<ntrip::Client> client_;
  std::string source_;
  Watch watch_;
  std::unique_ptr<ntrip::Client> lister_;  // fetches the source table
  Watch listWatch_;
  QTimer* listTimer_;  // the listing's time-outs, with or without a port open
};
