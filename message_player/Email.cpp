#include "message_player/Email.h"

#include "audio_media/clsAudioTools.h"
#include "message_player/General.h"
#include "message_player/SettingsSchema.h"
#include "message_player/frmProgress.h"
#include "platform/mail/MailLink.h"
#include "platform/mail/Mime.h"
#include "platform/mail/SmtpControl.h"
#include "platform/runtime/Error.h"
#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/WaitGuard.h"

#include <QDateTime>
#include <QFileInfo>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <limits>

namespace zrk {

namespace {

using plat::mail::MimeEncoder;
using plat::mail::SmtpControl;
namespace mb = plat::ui;

const QString kCrLf = QStringLiteral("\r\n");
const QString kWave = QStringLiteral("audio/x-wav");
const QString kAttachment = QStringLiteral("attachment");

void stop(QWidget *window, const char *text) {
  mb::msgBox(window, QString::fromLatin1(text), mb::Exclamation, QStringLiteral("Send Message"));
}

} // namespace

Email::Email(QWidget *owner) : m_owner(owner) {
  // Its waits (the send's, its progress painting) are the window's that sends.
  plat::ui::WaitGuard::belongsTo(this, owner);
}

Email::~Email() = default;

void Email::StampWaveInfo(const QString &file, bool bUrgent, bool bPrivate) {
  try {
    clsAudioTools tools;
    int flags = plat::audio::AudioInformation::FlagNew;
    if (bUrgent)
      flags |= plat::audio::AudioInformation::FlagUrgent;
    if (bPrivate)
      flags |= plat::audio::AudioInformation::FlagPrivate;
    tools.AudioFileInfo.setTo(QString());
    tools.AudioFileInfo.setFrom(QString());
    tools.AudioFileInfo.setSubject(QString());
    tools.AudioFileInfo.setDate(
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd HH:mm:ss")));
    tools.AudioFileInfo.setFlags(uint8_t(flags));
    tools.SetWaveFileInfo(file);
  } catch (const plat::Error &) {
    // The recording goes without its stamp.
  }
}

void Email::ReportError(int number, const QString &description, const QString &server) {
  const QString title = QStringLiteral("Error Sending");
  switch (number) {
  case plat::mail::ErrInterrupted:
    return; // the user's Cancel
  case plat::mail::ErrConnectionRefused:
    mb::msgBox(m_owner,
               QStringLiteral("Could not connect to server: %1.").arg(server) + kCrLf +
                   QStringLiteral("Connection refused."),
               mb::Exclamation, title);
    return;
  case plat::mail::ErrHostNotFound:
    mb::msgBox(m_owner,
               QStringLiteral("Could not connect to server: %1.").arg(server) + kCrLf +
                   QStringLiteral("Host not found."),
               mb::Exclamation, title);
    return;
  case plat::mail::ErrDeliveryUnknown:
    // The server may hold the message: sending it again could deliver a second copy.
    mb::msgBox(m_owner,
               QStringLiteral("The message may have been delivered: the server did not confirm "
                              "it.") +
                   kCrLf + description + kCrLf +
                   QStringLiteral("Check with the recipient before sending it again."),
               mb::Exclamation, title);
    return;
  case plat::mail::ErrOutOfStep:
    // The server's acceptance was read out of step: it may be another line's, and the server
    // may hold the message all the same.
    mb::msgBox(m_owner,
               QStringLiteral("The message may have been delivered: the server's answers were "
                              "out of step.") +
                   kCrLf + description + kCrLf +
                   QStringLiteral("Check with the recipient before sending it again."),
               mb::Exclamation, title);
    return;
  default:
    mb::msgBox(m_owner,
               QStringLiteral("Could not send message.") + kCrLf + description + kCrLf +
                   QStringLiteral(" Error # ") + QString::number(number),
               mb::Exclamation, title);
  }
}

bool Email::SendEmail(const QStringList &MailboxList, const QString &sEmailList,
                      const QString &Subject, const QString &AudioFile,
                      const QString &OriginalAudioFile, bool bUrgent, bool bPrivate,
                      const QString &sTextToAttach) {
  m_lastOutcome = plat::net::ChangeOutcome::Refused;
  const QString emailList = sEmailList.trimmed();
  if (emailList.isEmpty() && MailboxList.isEmpty()) {
    stop(m_owner, "No Valid Destination Specified.");
    return false;
  }
  if (AudioFile.isEmpty() && OriginalAudioFile.isEmpty()) {
    stop(m_owner, "No Valid Audio File to Send.");
    return false;
  }

  // Without a server or a mailbox there is nothing to connect to or to send from; a return
  // address that cannot be used would leave out the one the user set.
  const QString missing =
      MissingSettings({{"Server"}, {"Mailbox"}, {"ReturnAddress", /*mustBeSet=*/false}});
  if (!missing.isEmpty()) {
    mb::msgBox(m_owner, missing, mb::Exclamation, QStringLiteral("Error Sending"));
    return false;
  }
  const QString storedServer = SettingValue(QStringLiteral("Server"));
  const QString server = storedServer.trimmed();
  // The mail addresses name an address by its literal ("101@[IPv6:::1]"); a host name as given.
  const QString domain = plat::mail::serverDomain(server);
  const QString mailbox = SettingValue(QStringLiteral("Mailbox"));
  const QString returnAddress = SettingValue(QStringLiteral("ReturnAddress")).trimmed();

  // The subject and the addresses come from the user and end up in header lines: a line break
  // in one would add header lines of its own making.
  QStringList headerValues{emailList, Subject, server, mailbox, returnAddress};
  headerValues += MailboxList;
  for (const QString &value : headerValues)
    if (!plat::mail::isSendableText(value)) {
      ReportError(plat::mail::ErrInvalidArgument,
                  QStringLiteral("A subject or address holds a line break or another control "
                                 "character, so nothing was sent."),
                  storedServer);
      return false;
    }

  QString recipients;
  QString mailboxText;
  for (const QString &entry : MailboxList) {
    if (!recipients.isEmpty()) {
      recipients += QStringLiteral(", ");
      mailboxText += u' ';
    }
    recipients += entry + u'@' + domain;
    mailboxText += entry;
  }
  if (MailboxList.isEmpty())
    recipients = QStringLiteral("NONE@") + domain;

  // The owner window is disabled, but a window manager's close still arrives: it is the
  // transfer's Cancel, and the window closes once the send has returned.
  plat::ui::WaitGuard wait(m_owner, {}, [this] { objProgress_ProgressCancel(); });
  m_wait = &wait;
  m_owner->setEnabled(false);
  // A window of its own over the disabled main window, so that its Cancel stays usable.
  objProgress = std::make_unique<frmProgress>();
  connect(objProgress.get(), &frmProgress::ProgressCancel, this,
          &Email::objProgress_ProgressCancel);
  objProgress->setWindowTitle(ProgramTitle());
  objProgress->SetCaption(QStringLiteral("Preparing Message..."));
  objProgress->HideCancel();
  objProgress->adjustSize();
  objProgress->winId();
  if (QWindow *owner = m_owner->windowHandle())
    objProgress->windowHandle()->setTransientParent(owner);
  CenterForm(objProgress.get(), m_owner);
  objProgress->show();
  plat::ui::doEvents(this);

  bool result = false;
  QString mimeFile;
  QString originalCopy;
  try {
    if (!AudioFile.isEmpty())
      StampWaveInfo(AudioFile, bUrgent, bPrivate);

    objSMTP = std::make_unique<SmtpControl>();
    plat::ui::WaitGuard::belongsTo(objSMTP.get(), m_owner);
    objMIME = std::make_unique<MimeEncoder>();
    objSMTP->setWinsockLoaded(true);
    connect(objSMTP.get(), &SmtpControl::Transfer, this, &Email::objSMTP_Transfer);
    connect(objSMTP.get(), &SmtpControl::AwaitingAnswer, this, &Email::objSMTP_AwaitingAnswer);

    objMIME->clear();
    if (!sTextToAttach.isEmpty())
      objMIME->addTextPart(sTextToAttach, QStringLiteral("text/plain"),
                           MimeEncoder::EncQuotedPrintable);
    if (!AudioFile.isEmpty())
      objMIME->addFilePart(AudioFile, kWave, kAttachment);
    if (!OriginalAudioFile.isEmpty()) {
      originalCopy = TempFileName(QStringLiteral("OriginalMsg.wav"));
      if (CopyFileSafe(OriginalAudioFile, originalCopy)) {
        objMIME->addFilePart(originalCopy, kWave, kAttachment);
      } else {
        DeleteFileSafe(originalCopy);
        originalCopy.clear();
        objMIME->addFilePart(OriginalAudioFile, kWave, kAttachment);
      }
    }
    mimeFile = TempFileName(QStringLiteral("NewMsg.Mime"));
    const QString mimeHeaders = objMIME->encodeToFile(mimeFile);
    DeleteFileSafe(originalCopy);
    originalCopy.clear();

    QString headers;
    if (!emailList.isEmpty())
      headers += QStringLiteral("X-ZRKToEmail: ") + emailList + kCrLf;
    if (!MailboxList.isEmpty())
      headers += QStringLiteral("X-ZRKToMailbox: ") + mailboxText + kCrLf;
    headers += QStringLiteral("X-ZRKFromMailbox: ") + mailbox + kCrLf;
    headers += QStringLiteral("X-ZRKFromEmail: ") + returnAddress + kCrLf;
    if (bUrgent)
      headers +=
          QStringLiteral("Importance: High") + kCrLf + QStringLiteral("X-Priority: 1") + kCrLf;
    if (bPrivate)
      headers += QStringLiteral("Sensitivity: Private") + kCrLf;

    const int port = SettingPort(QStringLiteral("SMTPPort"), "SUITE_SMTP_PORT");
    objSMTP->setMailServer(server);
    objSMTP->setAction(SmtpControl::ActResetHeaders);
    objSMTP->setSendTo(recipients);
    objSMTP->setSubject(Subject);
    objSMTP->setFrom(mailbox + u'@' + domain);
    objSMTP->setMailPort(port);
    objSMTP->setOtherHeaders(headers + mimeHeaders);
    objSMTP->setMessageFile(mimeFile);

    objProgress->SetFileSize(std::int32_t(
        std::min<qint64>(QFileInfo(mimeFile).size(), std::numeric_limits<std::int32_t>::max())));
    objProgress->SetCaption(QStringLiteral("Sending..."));
    objProgress->ShowCancel();

    objSMTP->setAction(SmtpControl::ActSend);
    try {
      objSMTP->setAction(SmtpControl::ActDisconnect);
    } catch (const plat::Error &e) {
      // The server's own answer settled the message: the goodbye (a Cancel or a close cutting
      // it short, a 421, a drop) never changes that, and sending it again would deliver a second
      // copy. Only a line out of step says the answer taken may not have been the message's.
      if (e.number() == plat::mail::ErrOutOfStep)
        throw;
      qInfo("ZRKPlayer: the message was accepted; its goodbye ended with %s",
            qPrintable(e.description()));
    }
    result = true;
    m_lastOutcome = plat::net::ChangeOutcome::Done;
  } catch (const plat::Error &e) {
    // Before the server took the whole message nothing was delivered; after, only the server's
    // own refusal says so.
    if (e.number() == plat::mail::ErrDeliveryUnknown || e.number() == plat::mail::ErrOutOfStep)
      m_lastOutcome = plat::net::ChangeOutcome::Unknown;
    ReportError(e.number(), e.description(), storedServer);
  }
  m_wait = nullptr;

  objProgress->hide();
  objProgress.reset();
  m_owner->setEnabled(true);
  DeleteFileSafe(mimeFile);
  DeleteFileSafe(originalCopy);
  objSMTP.reset();
  objMIME.reset();
  return result;
}

void Email::objSMTP_Transfer(qint64 BytesTransferred) {
  if (objProgress)
    objProgress->SetProgress(
        std::int32_t(std::min<qint64>(BytesTransferred, std::numeric_limits<std::int32_t>::max())));
}

void Email::objSMTP_AwaitingAnswer() {
  // The message is the server's now: only its answer (or the time-out) ends the wait.
  // A close from now on waits for the outcome (at most the reply time-out) and its box is shown.
  if (m_wait)
    m_wait->holdForChange();
  if (!objProgress)
    return;
  objProgress->HideCancel();
  objProgress->SetCaption(QStringLiteral("Waiting for the server's answer..."));
}

void Email::objProgress_ProgressCancel() {
  if (objSMTP)
    objSMTP->setAction(SmtpControl::ActIdle);
}

} // namespace zrk
