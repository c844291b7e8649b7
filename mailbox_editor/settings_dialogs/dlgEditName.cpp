#include "mailbox_editor/settings_dialogs/dlgEditName.h"

#include "mailbox_editor/core/clsDataServer.h"
#include "mailbox_editor/core/modReadBack.h"
#include "mailbox_editor/core/modServerChanges.h"
#include "mailbox_editor/core/modStoreRun.h"
#include "mailbox_editor/core/modStrings.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modUtils.h"
#include "mailbox_editor/settings_dialogs/modChangeSender.h"
#include "mailbox_editor/settings_dialogs/modStoreFailures.h"
#include "platform/net/ChangeOutcome.h"
#include "platform/net/FtpControl.h"
#include "platform/net/NetErrors.h"
#include "platform/runtime/Error.h"
#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/ProgramEnd.h"
#include "platform/ui/StoredValues.h"
#include "platform/ui/WaitGuard.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include <exception>

namespace tlx {

using plat::net::FtpControl;

namespace {

// The longest a wait for a reply's trail lasts: the control's reply time-out (none for 0).
int replyBoundMs(int timeoutSeconds) {
  return timeoutSeconds > 0 ? timeoutSeconds * 1000 : -1;
}

const QString kPositionKey = QStringLiteral("EditName");
// The window's name, which its entries of the server changes and of the session's record carry.
const QString kWindow = QStringLiteral("dlgEditName");

} // namespace

dlgEditName::dlgEditName(QWidget *parent) : QDialog(parent) {
  setObjectName(kWindow);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setModal(true);

  const char *captions[] = {"&First Name:", "&Last Name:", "&Password:"};
  for (std::size_t i = 0; i < Label1.size(); ++i) {
    Label1[i] = new QLabel(QString::fromLatin1(captions[i]), this);
    Label1[i]->setObjectName(QStringLiteral("Label1(%1)").arg(i));
  }
  txtFirstName = new QLineEdit(this);
  txtFirstName->setObjectName(QStringLiteral("txtFirstName"));
  txtLastName = new QLineEdit(this);
  txtLastName->setObjectName(QStringLiteral("txtLastName"));
  txtPassword = new QLineEdit(this);
  txtPassword->setObjectName(QStringLiteral("txtPassword"));
  txtPassword->setEchoMode(QLineEdit::Password);
  txtPassword->setMaxLength(kPasswordMaxLength);
  Label1[0]->setBuddy(txtFirstName);
  Label1[1]->setBuddy(txtLastName);
  Label1[2]->setBuddy(txtPassword);

  OKButton = new QPushButton(QStringLiteral("&Done"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setDefault(true);
  CancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
  CancelButton->setObjectName(QStringLiteral("CancelButton"));
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);
  FTP1 = new FtpControl(this);
  FTP1->setObjectName(QStringLiteral("FTP1"));

  auto *fields = new QGridLayout;
  fields->addWidget(Label1[0], 0, 0);
  fields->addWidget(txtFirstName, 0, 1);
  fields->addWidget(Label1[1], 1, 0);
  fields->addWidget(txtLastName, 1, 1);
  fields->addWidget(Label1[2], 2, 0);
  fields->addWidget(txtPassword, 2, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addLayout(buttons);
  layout->addWidget(ProgressBar1);
  layout->addWidget(StatusBar1);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(OKButton, &QPushButton::clicked, this, &dlgEditName::OKButton_Click);
  connect(CancelButton, &QPushButton::clicked, this, &dlgEditName::CancelButton_Click);
  connect(FTP1, &FtpControl::PITrail, this, &dlgEditName::FTP1_PITrail);
  plat::ui::limitTypingOnly(this);
  // The names have no length limit of their own; their stored text is followed all the same, so
  // that a name the user leaves alone goes back as stored.
  for (QLineEdit *box : {txtFirstName, txtLastName})
    if (!plat::ui::limitsTypingOnly(box))
      plat::ui::limitTypingOnly(box, box->maxLength());
}

dlgEditName::~dlgEditName() = default;

int dlgEditName::exec() {
  Form_Load();
  return QDialog::exec();
}

void dlgEditName::Form_Load() {
  setWindowIcon(AppIcon());
  ProgressBar1->setVisible(false);
  ProgressBar1->setMaximum(100);
  PositionThisForm(this, kPositionKey, false);
  txtPassword->setText(gstrPassword);
  ShowStoredNames();
  // The directory entry holds the names the program holds, whatever a kept change shows.
  m_directoryStored = DirectoryTerms(gstrFirstName, gstrLastName);
}

SqlTerms dlgEditName::MailboxTerms(const QString &strFirst, const QString &strLast,
                                   const QString &strPassword) {
  return {{QStringLiteral("[PASSWORD]"), QuoteSQL(strPassword)},
          {QStringLiteral("FIRSTNAME"), QuoteSQL(strFirst)},
          {QStringLiteral("LASTNAME"), QuoteSQL(strLast)},
          {QStringLiteral("DIRKEY"), QuoteSQL(MakeDirKey(strLast))}};
}

SqlTerms dlgEditName::DirectoryTerms(const QString &strFirst, const QString &strLast) {
  return {{QStringLiteral("Lastname"), QuoteSQL(strLast)},
          {QStringLiteral("Firstname"), QuoteSQL(strFirst)},
          {QStringLiteral("Dirkey"), QuoteSQL(MakeDirKey(strLast))}};
}

RowForm dlgEditName::MailboxForm() {
  RowForm form;
  form.Table = QStringLiteral("MBXEXT");
  form.Key = {{QStringLiteral("MAILBOX"), QLatin1Char('"') + gstrMailbox + QLatin1Char('"')}};
  form.Where = QStringLiteral("WHERE (((MBXEXT.MAILBOX) = ") + QLatin1Char('"') + gstrMailbox +
               QLatin1Char('"') + QStringLiteral("))");
  return form;
}

RowForm dlgEditName::DirectoryForm() {
  RowForm form;
  form.Table = QStringLiteral("EmailDirectory");
  form.Key = {{QStringLiteral("Mailbox"), QuoteSQL(gstrMailbox)},
              {QStringLiteral("DirType"), QStringLiteral("'M'")}};
  form.Where = QStringLiteral("WHERE (((EmailDirectory.Mailbox) = ") + QuoteSQL(gstrMailbox) +
               QStringLiteral(") AND ((EmailDirectory.DirType) = 'M'))");
  return form;
}

const UnknownChange *dlgEditName::PendingMailboxRow() {
  // This window's own change of the row: another window's (the notification columns) is that
  // window's to show and settle.
  return UnknownChanges().Find(RowStore{MailboxForm(), {}, {}}.Mark(), kWindow);
}

void dlgEditName::ShowStoredNames() {
  // A row sent whose outcome the server did not tell shows what was sent, which the next OK asks
  // the server about (showing the earlier names would have that OK write them back over the
  // user's); otherwise what is stored: upper-case names.
  const UnknownChange *pending = PendingMailboxRow();
  const auto shown = [pending](const char *column, const QString &strStored) {
    return pending != nullptr ? pending->Change.ValueOf(QLatin1String(column)).value_or(strStored)
                              : strStored;
  };
  txtFirstName->setText(shown("FIRSTNAME", gstrFirstName));
  txtLastName->setText(shown("LASTNAME", gstrLastName));
  if (pending != nullptr)
    txtPassword->setText(shown("PASSWORD", txtPassword->text()));
  setWindowTitle(QStringLiteral("Edit Name & Password -") + gstrMailboxCaption);
}

void dlgEditName::SettleMailboxRow() {
  const UnknownChange *pending = PendingMailboxRow();
  if (pending == nullptr)
    return;
  const RowChange change = pending->Change;
  const QString strFirst = change.ValueOf(QStringLiteral("FIRSTNAME")).value_or(gstrFirstName);
  const QString strLast = change.ValueOf(QStringLiteral("LASTNAME")).value_or(gstrLastName);
  const QString strPassword = change.ValueOf(QStringLiteral("PASSWORD")).value_or(gstrPassword);
  const std::optional<bool> held = MailboxRowHeld(strFirst, strLast, strPassword);
  if (held.value_or(false))
    TakeStoredMailboxRow(strFirst, strLast, strPassword);
  else if (held.has_value())
    UnknownChanges().Settle(change.Mark(), kWindow);
}

void dlgEditName::reject() {
  // Esc and the close box are Cancel, and like Cancel they wait while Done is storing.
  if (CancelButton->isEnabled())
    CancelButton_Click();
}

void dlgEditName::done(int r) {
  SaveThePositionThisForm(this, kPositionKey);
  QDialog::done(r);
}

void dlgEditName::CancelButton_Click() {
  QDialog::reject();
}

void dlgEditName::FTP1_PITrail(int Direction, const QString & /*Message*/) {
  if (Direction == FtpControl::TrailServer)
    m_bReplySeen = true;
}

bool dlgEditName::ExecuteDCMD(const QString &strCmdString, QString &strResponseStr) {
  try {
    m_bReplySeen = false;
    m_intLastError = 0;
    CheckChangeLine(m_strChange, QStringLiteral("DCMD ") + strCmdString);
    FTP1->setCommand(QStringLiteral("DCMD ") + strCmdString);
    // The reply has normally been seen when the command returns; a dropped connection ends the
    // wait as well.
    plat::ui::waitFor(
        this, [this] { return m_bReplySeen || !FTP1->Connected(); }, replyBoundMs(FTP1->Timeout()));
    strResponseStr = FTP1->LastReply();
  } catch (const plat::Error &err) {
    // Done names the refused statement, with this reason, in its one message.
    m_strLastError = err.description();
    m_intLastError = err.number();
    strResponseStr = FTP1->LastReply();
    return false;
  }
  const QString strRefusal =
      AnswerRefusal(m_strChange, QStringLiteral("DCMD ") + strCmdString, strResponseStr);
  if (strRefusal.isEmpty())
    return true;
  m_strLastError = strRefusal;
  m_intLastError = plat::net::ErrServerReply;
  return false;
}

void dlgEditName::SetButtonsEnabled(bool bEnabled) {
  OKButton->setEnabled(bEnabled);
  CancelButton->setEnabled(bEnabled);
}

void dlgEditName::Logoff() {
  try {
    FTP1->setAction(FtpControl::ActLogoff);
  } catch (const plat::Error &err) {
    // The session ends either way; a line out of step belongs to a statement counted stored.
    if (err.number() == plat::net::ErrOutOfStep)
      m_bOutOfStep = true;
  } catch (const std::exception &) { // NOLINT(bugprone-empty-catch): the session ends either way
  }
}

bool dlgEditName::MailboxRowStillHeld(const RowChange &change, const QString &strOldFirst,
                                      const QString &strOldLast, const QString &strOldPassword,
                                      StoreFailures &failures) {
  // A late answer came out of step after the mailbox row was counted stored: read back, and the
  // session goes on with what the server holds.
  const QString strFirst = gstrFirstName;
  const QString strLast = gstrLastName;
  const QString strPassword = gstrPassword;
  gstrFirstName = strOldFirst;
  gstrLastName = strOldLast;
  gstrPassword = strOldPassword;
  const std::optional<bool> held = MailboxRowHeld(strFirst, strLast, strPassword);
  if (held.value_or(false)) {
    TakeStoredMailboxRow(strFirst, strLast, strPassword);
    return true;
  }
  BuildMailboxCaption();
  SaveAppSetting(QStringLiteral("Password"), gbSavePassword ? strOldPassword : QString());
  if (held.has_value()) {
    failures.Add(QStringLiteral("Error updating mailbox record for ") + gstrMailbox,
                 QStringLiteral("the server's answer was out of step"));
  } else {
    KeepUnknown(change);
    failures.AddUnknown(QStringLiteral("Mailbox record for ") + gstrMailbox);
  }
  return false;
}

std::optional<bool> dlgEditName::MailboxRowHeld(const QString &strFirst, const QString &strLast,
                                                const QString &strPassword) {
  // A password sent is asked of the server by a log-on with it: taken, the whole statement was
  // carried out (the names with it); refused, none of it was.
  if (strPassword != gstrPassword)
    return LogOnTakes(this, gstrMailbox, strPassword);
  clsDataServer ds(this);
  if (!ds.Logon(gstrServerIPAddress, gstrMailbox, gstrPassword))
    return std::nullopt;
  ds.SetQuietErrors(true);
  const auto rows =
      ReadRowsBack(ds, QStringLiteral("SELECT MBXEXT.FIRSTNAME, MBXEXT.LASTNAME FROM MBXEXT WHERE "
                                      "(((MBXEXT.MAILBOX) = ") +
                           QuoteSQL(gstrMailbox) + QStringLiteral("))"));
  ds.Logoff();
  if (!rows || rows->size() != 1)
    return std::nullopt;
  const QVariantMap &row = rows->first();
  return (strFirst == gstrFirstName ||
          row.value(QStringLiteral("FIRSTNAME")).toString() == strFirst) &&
         (strLast == gstrLastName || row.value(QStringLiteral("LASTNAME")).toString() == strLast);
}

void dlgEditName::TakeStoredMailboxRow(const QString &strFirst, const QString &strLast,
                                       const QString &strPassword) {
  // The server holds the new values now; every later log-on needs the new password.
  gstrFirstName = strFirst;
  gstrLastName = strLast;
  BuildMailboxCaption();
  gstrPassword = strPassword;
  SaveAppSetting(QStringLiteral("Password"), gbSavePassword ? strPassword : QString());
  UnknownChanges().Settle(RowStore{MailboxForm(), {}, {}}.Mark(), kWindow);
}

bool dlgEditName::LogOn() {
  // No new connection once the program's end is pending: nothing more is asked of the server.
  if (plat::ui::ProgramEnd::pending())
    return false;
  try {
    FTP1->setRemoteHost(gstrServerHost);
    FTP1->setRemotePort(glngServerPort);
    FTP1->setUser(gstrMailbox);
    FTP1->setPassword(gstrPassword);
    FTP1->setAction(FtpControl::ActLogon);
    return true;
  } catch (const std::exception &) {
    return false;
  }
}

void dlgEditName::OKButton_Click() {
  // OK stores on the server with events flowing: pressed again meanwhile it does nothing, and
  // a close of the dialog waits for it (and for the outcome of a change under way).
  plat::ui::WaitGuard wait(this, QStringLiteral("OK"));
  if (!wait.started())
    return;
  // A stored value the user left alone goes back as stored; typed names go in capitals.
  TakeTypedText(txtPassword);
  TakeTypedText(txtLastName, true);
  TakeTypedText(txtFirstName, true);

  // A change of the mailbox row whose outcome the server did not tell (this window's or an
  // earlier one's, the session's record keeps it): asked first, so that the session logs on with
  // what the server holds and only what it lacks is sent.
  SettleMailboxRow();

  // Each row gets only the columns its user changed: the mailbox row what the server lacks of
  // them (what the program holds is stored; a kept change the window showed is not), the
  // directory entry what this window has not stored there yet, with its own kept change's
  // columns. A name left alone keeps what the server holds, whoever stored it meanwhile.
  const QString strFirst = txtFirstName->text();
  const QString strLast = txtLastName->text();
  const QString strNewPassword = txtPassword->text();
  const SqlTerms mailboxSets =
      ChangedTerms(MailboxTerms(strFirst, strLast, strNewPassword),
                   MailboxTerms(gstrFirstName, gstrLastName, gstrPassword));
  const SqlTerms directorySets = OwnTerms(DirectoryTerms(strFirst, strLast), m_directoryStored,
                                          RowStore{DirectoryForm(), {}, {}}.Mark(), kWindow);
  if (mailboxSets.empty() && directorySets.empty()) {
    // The server holds it all: a password the settings could not take is stored again.
    if (!UnstoredSettings().isEmpty())
      SaveAppSettings({});
    if (PasswordSettingTold())
      return;
    accept();
    return;
  }

  // A password the login would refuse would shut the owner out of the mailbox.
  if (const QString strRefusal =
          SchemaRefusal(SchemaColumnOf(QStringLiteral("MBXEXT"), QStringLiteral("PASSWORD")),
                        txtPassword->text());
      !strRefusal.isEmpty()) {
    plat::ui::msgBox(this, strRefusal, plat::ui::Exclamation | plat::ui::OKOnly);
    txtPassword->setFocus();
    return;
  }
  if (!plat::ui::typedTextsSendable({{txtFirstName, QStringLiteral("first name")},
                                     {txtLastName, QStringLiteral("last name")},
                                     {txtPassword, QStringLiteral("password")}}))
    return;

  SetButtonsEnabled(false);
  ProgressBar1->setValue(0);
  ProgressBar1->setVisible(true);

  const auto stop = [this] {
    Logoff();
    SetButtonsEnabled(true);
    ProgressBar1->setVisible(false);
  };

  try {
    if (!LogOn()) {
      // A close that cut the log-on short sent nothing: told as the dialog closes.
      if (wait.closeHeld())
        StoreRun::TellNotSent(this);
      plat::ui::msgBox(this, QStringLiteral("Unable to store changes back to server."),
                       plat::ui::Critical | plat::ui::OKOnly);
      stop();
      return;
    }
    ProgressBar1->setValue(10);

    const QString strOldFirst = gstrFirstName;
    const QString strOldLast = gstrLastName;
    const QString strOldPassword = gstrPassword;
    bool bMailboxSent = false;
    RowChange mailboxChange;
    m_bOutOfStep = false;
    QString strReply;
    StoreFailures failures;

    // After a refused directory statement the mailbox row is already stored: a second Done with
    // the same values sends the directory statement alone.
    if (!mailboxSets.empty()) {
      mailboxChange = UpdateRow(MailboxForm(), mailboxSets);
      wait.holdForChange();
      m_strChange = QStringLiteral("dlgEditName.MailboxRow");
      if (!ExecuteDCMD(mailboxChange.Text, strReply)) {
        if (plat::net::changeOutcome(m_intLastError) == plat::net::ChangeOutcome::Refused) {
          failures.Add(QStringLiteral("Error updating mailbox record for ") + gstrMailbox,
                       m_strLastError);
          ProgressBar1->setValue(0);
          stop();
          failures.Report(this);
          return;
        }
        // No answer of its own: what the server holds is read back before anything is told.
        Logoff();
        const std::optional<bool> held = MailboxRowHeld(strFirst, strLast, strNewPassword);
        if (!held.value_or(false)) {
          if (held.has_value())
            failures.Add(QStringLiteral("Error updating mailbox record for ") + gstrMailbox,
                         m_strLastError);
          else
            KeepUnknown(mailboxChange);
          ProgressBar1->setValue(0);
          stop();
          if (held.has_value())
            failures.Report(this);
          else
            plat::ui::msgBox(this, UnknownMessage(), plat::ui::OKOnly | plat::ui::Exclamation);
          return;
        }
        UnknownChanges().Written(mailboxChange);
        TakeStoredMailboxRow(strFirst, strLast, strNewPassword);
        // The session goes on with what the server holds.
        if (!LogOn()) {
          stop();
          plat::ui::msgBox(this, UnknownMessage(), plat::ui::OKOnly | plat::ui::Exclamation);
          return;
        }
      } else {
        // What it set is the user's now, whichever window's kept change named those columns.
        UnknownChanges().Written(mailboxChange);
        TakeStoredMailboxRow(strFirst, strLast, strNewPassword);
        bMailboxSent = true;
      }
    }

    ProgressBar1->setValue(50);
    const RowChange directoryChange = UpdateRow(DirectoryForm(), directorySets);
    // What the entry holds once the statement is stored.
    const auto directoryStored = [this, &directorySets] {
      for (const SqlTerm &term : directorySets)
        for (SqlTerm &stored : m_directoryStored)
          if (stored.Column == term.Column)
            stored = term;
    };
    if (!directoryChange.IsNone())
      wait.holdForChange();
    m_strChange = QStringLiteral("dlgEditName.DirectoryRow");
    // The statement sets the same values however often it runs: one that the server did not
    // carry out (read back when no answer of its own came) goes once more on a new connection.
    const QString strDirectoryFailure =
        QStringLiteral("Error updating mailbox email directory record for ") + gstrMailbox;
    // An earlier change of the row whose outcome the server did not tell: the server is asked
    // first, and the row goes again only when it lacks what the user now wants.
    bool bDirectorySettled = directoryChange.IsNone();
    if (!bDirectorySettled && UnknownChanges().contains(directoryChange.Mark(), kWindow)) {
      const std::optional<bool> held = DirectoryRowHeld(directoryChange);
      if (held.value_or(false))
        directoryStored();
      else if (!held.has_value())
        failures.AddUnknown(strDirectoryFailure);
      bDirectorySettled = held.value_or(true);
      if (held.has_value()) {
        UnknownChanges().ReadBack(directoryChange, *held);
        UnknownChanges().Settle(directoryChange.Mark(), kWindow);
      }
    }
    for (int intAttempt = 1; !bDirectorySettled && intAttempt <= 2; ++intAttempt) {
      if (!FTP1->Connected() && !LogOn()) {
        failures.Add(strDirectoryFailure, QStringLiteral("Unable to connect to the server."));
        break;
      }
      if (ExecuteDCMD(directoryChange.Text, strReply)) {
        UnknownChanges().Written(directoryChange);
        directoryStored();
        break;
      }
      if (plat::net::changeOutcome(m_intLastError) == plat::net::ChangeOutcome::Refused &&
          FTP1->Connected()) {
        failures.Add(strDirectoryFailure, m_strLastError);
        break;
      }
      // A line out of step in its place was the mailbox statement's own late answer.
      if (m_intLastError == plat::net::ErrOutOfStep)
        m_bOutOfStep = true;
      const QString strWhy = m_strLastError;
      Logoff();
      const std::optional<bool> held = DirectoryRowHeld(directoryChange);
      if (held.value_or(false)) {
        UnknownChanges().Written(directoryChange);
        directoryStored();
        break;
      }
      if (!held.has_value()) {
        UnknownChanges().Note(UnknownOfRows(m_strChange, strDirectoryFailure, directoryChange));
        failures.AddUnknown(strDirectoryFailure);
        break;
      }
      if (intAttempt == 2)
        failures.Add(strDirectoryFailure, strWhy);
    }

    ProgressBar1->setValue(80);
    Logoff();
    // The mailbox row counted stored, then a line out of step or a failure after it (a stale
    // answer taken for its own, the connection closed behind it): read back, so that the
    // session keeps the password the server holds.
    // A directory row not sent because the program is ending says nothing of the mailbox row,
    // whose own answer came in step.
    if (bMailboxSent && (m_bOutOfStep || (!failures.IsEmpty() && !plat::ui::ProgramEnd::pending())))
      MailboxRowStillHeld(mailboxChange, strOldFirst, strOldLast, strOldPassword, failures);
    ProgressBar1->setValue(90);
    ShowStoredNames();

    ProgressBar1->setValue(95);
    SetButtonsEnabled(true);
    ProgressBar1->setVisible(false);
    if (failures.Report(this) && !PasswordSettingTold())
      accept();
  } catch (const std::exception &) {
    stop();
  }
}

bool dlgEditName::PasswordSettingTold() {
  if (UnstoredSettings().isEmpty())
    return false;
  // The next start would fill in the password the settings hold: the user hears it before the
  // window closes, and Done stores it again. The box names the window's own buttons.
  const bool bPassword =
      UnstoredSettings().contains(QStringLiteral("Password"), Qt::CaseInsensitive);
  plat::ui::msgBox(this,
                   (bPassword ? QStringLiteral("The password is stored on the server, but not in "
                                               "the saved settings.\n")
                              : QString()) +
                       UnstoredSettingsText() +
                       QStringLiteral("\nPress Done to store them again, or Cancel to close "
                                      "the window without storing them."),
                   plat::ui::OKOnly | plat::ui::Exclamation);
  return true;
}

std::optional<bool> dlgEditName::DirectoryRowHeld(const RowChange &change) {
  clsDataServer ds(this);
  if (!ds.Logon(gstrServerIPAddress, gstrMailbox, gstrPassword))
    return std::nullopt;
  ds.SetQuietErrors(true);
  const std::optional<bool> held = ServerHolds(ds, change);
  ds.Logoff();
  return held;
}

void dlgEditName::KeepUnknown(const RowChange &change) {
  UnknownChanges().Note(UnknownOfRows(QStringLiteral("dlgEditName.MailboxRow"),
                                      QStringLiteral("Mailbox record for ") + gstrMailbox, change));
}

QString dlgEditName::UnknownReason() {
  return QStringLiteral("the server did not answer; it may have been stored");
}

QString dlgEditName::UnknownMessage() {
  return QStringLiteral("The server did not answer: the changes may have been stored.\n"
                        "They are kept; press Done to check the server and try again.");
}

} // namespace tlx
