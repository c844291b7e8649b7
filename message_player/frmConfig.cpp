#include "message_player/frmConfig.h"

#include "message_player/General.h"
#include "message_player/ServerChanges.h"
#include "message_player/SettingsSchema.h"
#include "platform/mail/SmtpControl.h"
#include "platform/net/ChangeOutcome.h"
#include "platform/runtime/Error.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/ProgramEnd.h"
#include "platform/ui/WaitGuard.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zrk {

namespace {

constexpr int kRegistrationTimeout = 20;

QLineEdit *textBox(QWidget *parent, const char *name) {
  auto *box = new QLineEdit(parent);
  box->setObjectName(QString::fromLatin1(name));
  return box;
}

QCheckBox *checkBox(QWidget *parent, const char *name, const char *caption) {
  auto *box = new QCheckBox(QString::fromLatin1(caption), parent);
  box->setObjectName(QString::fromLatin1(name));
  return box;
}

// What a box or check box was loaded with, so that OK writes a value the user left alone back
// as it was stored.
constexpr const char *kStoredValue = "zrkStoredValue";
constexpr const char *kStoredChecked = "zrkStoredChecked";

QString flag(const QCheckBox *box) {
  if (box->isChecked() == box->property(kStoredChecked).toBool())
    return box->property(kStoredValue).toString();
  return box->isChecked() ? QStringLiteral("True") : QStringLiteral("False");
}

bool typed(const QLineEdit *box) {
  return box->text() != box->property(kStoredValue).toString();
}

bool ticked(const QCheckBox *box) {
  return box->isChecked() != box->property(kStoredChecked).toBool();
}

// A box shows what every window uses (a password that cannot be read back shows empty); an empty
// box offers the schema's example, greyed, which is never stored. Nothing is stored at the load:
// the settings change only at OK, so a Cancel leaves a new configuration without any of its
// keys, not with empty ones.
void loadBox(QLineEdit *box, const char *key) {
  const QString value = ShownSetting(QLatin1String(key));
  box->setProperty(kStoredValue, value);
  box->setText(value);
  if (const char *example = SettingColumnOf(QLatin1String(key)).placeholder)
    box->setPlaceholderText(QString::fromLatin1(example));
}

void loadFlag(QCheckBox *box, const char *key) {
  const QString value = ShownSetting(QLatin1String(key));
  box->setChecked(value == QLatin1String("True"));
  box->setProperty(kStoredValue, value);
  box->setProperty(kStoredChecked, box->isChecked());
}

} // namespace

frmConfig::frmConfig(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmConfig"));
  setWindowTitle(QStringLiteral("ZRKPlayer Configuration"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  txtServer = textBox(this, "txtServer");
  txtMailbox = textBox(this, "txtMailbox");
  txtPassword = textBox(this, "txtPassword");
  txtPassword->setEchoMode(QLineEdit::Password);
  txtReturnAddress = textBox(this, "txtReturnAddress");
  chkAutoPlay = checkBox(this, "chkAutoPlay", "Start Playing Message Automatically");
  chkRegisterApplicationExtension =
      checkBox(this, "chkRegisterApplicationExtension", "Associate ZRKPlayer with .ZRK Extension");
  chkConfirmDelete = checkBox(this, "chkConfirmDelete", "Confirm before Message Deletion");
  frameAutoClose = new QGroupBox(QStringLiteral("Auto-Close Player On"), this);
  frameAutoClose->setObjectName(QStringLiteral("frameAutoClose"));
  chkAutoCloseReply = checkBox(frameAutoClose, "chkAutoCloseReply", "Replying to Message");
  chkAutoCloseFwd = checkBox(frameAutoClose, "chkAutoCloseFwd", "Forwarding Messsage");
  chkAutoCloseSave = checkBox(frameAutoClose, "chkAutoCloseSave", "Saving Message");
  chkAutoCloseDel = checkBox(frameAutoClose, "chkAutoCloseDel", "Deleting Message");
  cmdOK = new QPushButton(QStringLiteral("OK"), this);
  cmdOK->setObjectName(QStringLiteral("cmdOK"));
  cmdOK->setDefault(true);
  cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
  cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
  cmdCancel->setAutoDefault(false);

  auto *form = new QFormLayout;
  form->addRow(QStringLiteral("Voice Server Name:"), txtServer);
  form->addRow(QStringLiteral("Mailbox Number:"), txtMailbox);
  form->addRow(QStringLiteral("Mailbox Password:"), txtPassword);
  form->addRow(QStringLiteral("Return E-mail Address:"), txtReturnAddress);
  auto *grid = new QGridLayout(frameAutoClose);
  grid->addWidget(chkAutoCloseReply, 0, 0);
  grid->addWidget(chkAutoCloseFwd, 0, 1);
  grid->addWidget(chkAutoCloseSave, 1, 0);
  grid->addWidget(chkAutoCloseDel, 1, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdCancel);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(chkAutoPlay);
  layout->addWidget(chkRegisterApplicationExtension);
  layout->addWidget(chkConfirmDelete);
  layout->addWidget(frameAutoClose);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  for (QLineEdit *box : {txtServer, txtMailbox, txtPassword, txtReturnAddress})
    box->installEventFilter(this);
  connect(cmdOK, &QPushButton::clicked, this, &frmConfig::cmdOK_Click);
  connect(cmdCancel, &QPushButton::clicked, this, &frmConfig::cmdCancel_Click);

  // Load.
  // Through the settings' schema: a value that does not read shows a new configuration's value
  // and is named once; OK writes only what the user changed.
  for (const auto &[box, key] : boxes())
    loadBox(box, key);
  for (const auto &[box, key] : flags())
    loadFlag(box, key);
  const QStringList unread = UnnamedSettings();
  if (!unread.isEmpty())
    plat::ui::msgBox(this,
                     QStringLiteral("Some stored settings could not be read; they show as for a "
                                    "new configuration, and OK keeps them as stored unless "
                                    "changed:\r\n") +
                         unread.join(QStringLiteral("\r\n")),
                     plat::ui::Exclamation, QStringLiteral("Configuration"));
  adjustSize();
  if (parent)
    CenterForm(this, parent->window());
  else
    CenterForm(this);
}

bool frmConfig::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::FocusIn)
    if (auto *box = qobject_cast<QLineEdit *>(watched))
      // After the focus change the line edit places its own selection, so select afterwards.
      QTimer::singleShot(0, box, [box] { SelectAllText(box); });
  return QDialog::eventFilter(watched, event);
}

QString frmConfig::QuoteText(const QString &text) {
  return u'"' + text + u'"';
}

QString frmConfig::RegisterMailbox(QWidget *window, const QString &server, const QString &mailbox,
                                   bool *unknown, const std::function<void()> &leaving) {
  *unknown = false;
  bool sent = false;
  const QString line = QStringLiteral("XSET REG ") + QuoteText(QStringLiteral("ZRK ") + mailbox) +
                       u' ' + QuoteText(QStringLiteral("Yes"));
  try {
    plat::mail::SmtpControl smtp;
    // Its waits are the window's: a close or Cancel cuts them short until the command leaves.
    plat::ui::WaitGuard::belongsTo(&smtp, window);
    smtp.setWinsockLoaded(true);
    smtp.setTimeout(kRegistrationTimeout);
    smtp.setMailServer(server);
    smtp.setAction(plat::mail::SmtpControl::ActConnect);
    sent = true;
    // Nothing runs between this and the command's write: from here on it has left.
    leaving();
    smtp.setCommand(line);
    // The goodbye never changes the registration's own answer; only a line out of step (the
    // answer taken may not have been the registration's) fails it.
    smtp.setAction(plat::mail::SmtpControl::ActDisconnect);
  } catch (const plat::Error &e) {
    *unknown = sent && plat::net::changeOutcome(e) == plat::net::ChangeOutcome::Unknown;
    // The session keeps what may have been registered; the server's own answer settles it.
    if (*unknown)
      KeepUnknown(ServerChange::Register, mailbox, line);
    else if (sent)
      SettleChange(ServerChange::Register, mailbox);
    return e.description();
  }
  SettleChange(ServerChange::Register, mailbox);
  return {};
}

std::vector<std::pair<QLineEdit *, const char *>> frmConfig::boxes() const {
  return {{txtServer, "Server"},
          {txtMailbox, "Mailbox"},
          {txtPassword, "Password"},
          {txtReturnAddress, "ReturnAddress"}};
}

std::vector<std::pair<QCheckBox *, const char *>> frmConfig::flags() const {
  return {{chkAutoPlay, "AutoPlay"},
          {chkRegisterApplicationExtension, "AssociateExtension"},
          {chkConfirmDelete, "ConfirmDelete"},
          {chkAutoCloseFwd, "AutoCloseFwd"},
          {chkAutoCloseReply, "AutoCloseReply"},
          {chkAutoCloseDel, "AutoCloseDel"},
          {chkAutoCloseSave, "AutoCloseSave"}};
}

void frmConfig::ReloadUnchanged() {
  // Another window (another player's configuration) may have stored settings since this one
  // loaded: what this user left alone takes the store's present value, so OK neither writes a
  // stale value back nor registers one.
  for (const auto &[box, key] : boxes())
    if (!typed(box))
      loadBox(box, key);
  for (const auto &[box, key] : flags())
    if (!ticked(box))
      loadFlag(box, key);
}

void frmConfig::cmdOK_Click() {
  // No change to the server starts once the program is ending.
  if (plat::ui::ProgramEnd::pending())
    return;
  ReloadUnchanged();
  // Typed text loses its blanks at either end; a stored value left alone goes back as stored.
  for (QLineEdit *box : {txtServer, txtMailbox, txtPassword})
    if (typed(box))
      box->setText(box->text().trimmed());
  const std::pair<QLineEdit *, const char *> checks[] = {
      {txtServer, "Server must be specified."},
      {txtMailbox, "Mailbox must be specified."},
      {txtPassword, "Password must be specified."},
      {txtReturnAddress, "Return e-mail address must be specified."}};
  for (const auto &[box, message] : checks) {
    // The return address is taken as typed: blanks pass.
    if (box->text().isEmpty()) {
      plat::ui::msgBox(this, QString::fromLatin1(message), plat::ui::Exclamation,
                       QStringLiteral("Configuration"));
      box->setFocus();
      return;
    }
  }

  // Each box's value passes its setting's rule, the one its every reader applies (a line break
  // in the return address would make every send fail; a server or mailbox the mail addresses
  // cannot name, likewise), so it is refused here rather than at each use.
  for (const auto &[box, key] : boxes()) {
    const QString refusal = SettingRefusal(SettingColumnOf(QLatin1String(key)), box->text());
    if (refusal.isEmpty())
      continue;
    plat::ui::msgBox(this, refusal, plat::ui::Exclamation, QStringLiteral("Configuration"));
    box->setFocus();
    return;
  }

  // Nothing is registered or stored when the password would be lost.
  if (!CanStorePasswords()) {
    plat::ui::msgBox(this, PasswordStoreFailure(), plat::ui::Exclamation,
                     QStringLiteral("Configuration"));
    txtPassword->setFocus();
    return;
  }

  // The registration changes the server and the store changes the settings file: the store is
  // asked first, so that a settings file another program holds (or one that cannot be written)
  // leaves both as they were, with the window and its edits kept.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const QString storeRefusal = SettingsStoreRefusal();
  QApplication::restoreOverrideCursor();
  if (!storeRefusal.isEmpty()) {
    plat::ui::msgBox(this,
                     QStringLiteral("The settings could not be stored:\r\n") + storeRefusal +
                         QStringLiteral("\r\nNothing was registered with the voice server or "
                                        "stored; press OK to try again."),
                     plat::ui::Exclamation, QStringLiteral("Configuration"));
    return;
  }

  // The registration waits on the mail service: OK pressed again meanwhile does nothing. Until
  // the command has left, Cancel, Escape or a close cut it short, after which nothing is stored;
  // from then on it is a change to the server: Cancel is greyed, and a close waits for the
  // outcome (at most the reply time-out), which is shown, and the settings are stored as after
  // any registration that left.
  m_bCancelled = false;
  m_bSent = false;
  plat::ui::WaitGuard wait(this, QStringLiteral("OK"), [this] { cmdCancel_Click(); });
  if (!wait.started())
    return;
  wait.cancelWidget(cmdCancel);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool unknown = false;
  const QString failure =
      RegisterMailbox(this, txtServer->text(), txtMailbox->text(), &unknown, [this, &wait] {
        m_bSent = true;
        wait.holdForChange();
        wait.disable({cmdCancel});
      });
  // A close that came after the command left has waited for this outcome.
  const bool closeHeld = m_bSent && wait.closeHeld();
  wait.end();
  QApplication::restoreOverrideCursor();
  if (m_bCancelled) {
    reject();
    return;
  }
  // The store comes after the registration, so each box says what both hold.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QString storeFailure;
  try {
    StoreSettings();
  } catch (const plat::Error &e) {
    storeFailure = e.description();
  }
  QApplication::restoreOverrideCursor();
  const QString mailbox = txtMailbox->text();
  if (!storeFailure.isEmpty()) {
    // Refused after the registration (another program took the settings meanwhile): the box
    // says what the server and the settings each hold; the window keeps its edits for another OK.
    const QString held = SettingValue(QStringLiteral("Mailbox")).trimmed();
    QString server;
    if (failure.isEmpty())
      server = QStringLiteral("The voice server now has the mailbox %1 registered. ").arg(mailbox);
    else if (unknown)
      server = QStringLiteral("The voice server may have the mailbox %1 registered. ").arg(mailbox);
    else
      server = QStringLiteral("The mailbox %1 could not be registered with the voice server (%2). ")
                   .arg(mailbox, failure);
    plat::ui::msgBox(
        this,
        QStringLiteral("The settings could not be stored:\r\n") + storeFailure +
            QStringLiteral("\r\n") + server +
            QStringLiteral("The player's stored settings are as they were (%1).")
                .arg(held.isEmpty() ? QStringLiteral("no mailbox")
                                    : QStringLiteral("mailbox ") + held) +
            QStringLiteral("\r\nPress OK to store them again, or Cancel to leave them as they "
                           "are."),
        plat::ui::Exclamation, QStringLiteral("Configuration"));
    return;
  }
  if (failure.isEmpty() && closeHeld)
    plat::ui::msgBox(this,
                     QStringLiteral("The mailbox %1 is registered with the voice server; the "
                                    "settings are stored.")
                         .arg(mailbox),
                     plat::ui::Information, QStringLiteral("Configuration"));
  if (!failure.isEmpty())
    plat::ui::msgBox(this,
                     (unknown ? QStringLiteral("The voice server did not confirm the mailbox's "
                                               "registration; it may have been registered:")
                              : QStringLiteral("The mailbox could not be registered with the "
                                               "voice server:")) +
                         QStringLiteral("\r\n") + failure +
                         QStringLiteral("\r\nThe settings are stored all the same."),
                     plat::ui::Exclamation, QStringLiteral("Configuration"));
  accept();
}

void frmConfig::cmdCancel_Click() {
  if (plat::ui::WaitGuard::busy(this, QStringLiteral("OK"))) {
    // Once the registration has left, only its outcome ends the wait.
    if (m_bSent)
      return;
    m_bCancelled = true;
    plat::ui::WaitGuard::interruptWaits(this);
    return;
  }
  reject();
}

void frmConfig::StoreSettings() {
  // Only what the user changed is written: the rest stays as the store holds it, whoever
  // stored it. One change of the file: every value or, refused, none.
  QList<QPair<QString, QString>> values;
  for (const auto &[box, key] : boxes())
    if (typed(box))
      values.append({QLatin1String(key), box->text()});
  for (const auto &[box, key] : flags())
    if (ticked(box))
      values.append({QLatin1String(key), flag(box)});
  values.append({QStringLiteral("AutoCloseFlag"), QStringLiteral("True")});
  SaveSettingValues(values);
  if (chkRegisterApplicationExtension->isChecked())
    RegisterFileType();
}

} // namespace zrk
