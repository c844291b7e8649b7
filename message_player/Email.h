#pragma once

#include "platform/net/ChangeOutcome.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

namespace plat::ui {
class WaitGuard;
}

namespace plat::mail {
class MimeEncoder;
class SmtpControl;
} // namespace plat::mail

namespace zrk {

class frmProgress;

// Sends one voice message to the voice server's mail service by SMTP: a new recording, a
// forwarded message or both, to mailboxes and outside addresses, under the progress window
// with its Cancel. The owner window is disabled while a send runs.
class Email : public QObject {
  Q_OBJECT
public:
  explicit Email(QWidget *owner);
  ~Email() override;

  // True when the server took the message. MailboxList holds mailbox numbers, sEmailList the
  // outside addresses as one ", "-separated text; either audio file may be empty. Failures are
  // reported in message boxes (a Cancel silently). Once the whole message is sent, Cancel is
  // hidden and a close waits for the server's answer; one that never comes is reported as a
  // message that may have been delivered (false: the recording is kept).
  bool SendEmail(const QStringList &MailboxList, const QString &sEmailList, const QString &Subject,
                 const QString &AudioFile, const QString &OriginalAudioFile, bool bUrgent,
                 bool bPrivate, const QString &sTextToAttach);

  // The message information a new recording carries: empty To, From and Subject, the date of
  // now, New plus Urgent and Private as asked. Failures are ignored.
  static void StampWaveInfo(const QString &file, bool bUrgent, bool bPrivate);

  // How the last SendEmail ended on the server: Done (the server's own acceptance), Refused
  // (refused, failed before the server took the whole message, or cancelled: nothing
  // delivered), or Unknown (no answer of its own: the message may have been delivered).
  plat::net::ChangeOutcome lastOutcome() const { return m_lastOutcome; }

  // The progress window of the send under way, or nullptr.
  frmProgress *progressWindow() const { return objProgress.get(); }

private:
  void objSMTP_Transfer(qint64 BytesTransferred);
  void objSMTP_AwaitingAnswer();
  void objProgress_ProgressCancel();
  void ReportError(int number, const QString &description, const QString &server);

  QWidget *m_owner;
  plat::ui::WaitGuard *m_wait = nullptr;
  plat::net::ChangeOutcome m_lastOutcome = plat::net::ChangeOutcome::Refused;
  std::unique_ptr<plat::mail::SmtpControl> objSMTP;
  std::unique_ptr<plat::mail::MimeEncoder> objMIME;
  std::unique_ptr<frmProgress> objProgress;
};

} // namespace zrk
