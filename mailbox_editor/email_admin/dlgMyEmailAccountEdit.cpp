/*
 * A dialog that shows one mail account's server, account, poll interval and active flag read-only
 * and lets only the password be changed. Done writes the password only when the box was edited.
 * EncryptPassword enciphers it under the pass phrase setting and draws again until the cipher text
 * has no character the stored form cannot hold. SaveAccountPassword then updates the account's
 * tmpAccounts row in the cache file, sets its Changed flag and sets dlgEMailContacts::bChanged.
 * exec runs Form_Load before showing the dialog, and Form_Load clears bChanged.
 */
#include "mailbox_editor/email_admin/dlgMyEmailAccountEdit.h"

#include "mailbox_editor/core/clsCrypto.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modUtils.h"
#include "mailbox_editor/email_admin/dlgEMailContacts.h"
#include "platform/db/Connection.h"
#include "platform/runtime/Error.h"
#include "platform/ui/MsgBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace tlx {

namespace {

const QString kPositionKey = QStringLiteral("MyEmailAccountEdit");
const QString kPassPhraseSetting = QStringLiteral("AccountPassPhrase");
// What the server's e-mail reader deciphers with unless the site changed both.
const QString kShippedPassPhrase = QStringLiteral("moBranzo");
// Bounds the redraws in EncryptPassword: after this many unstorable cipher texts it raises instead
// of looping without end.
constexpr int kEncryptTries = 100;
// Error numbers of the cases the cipher itself does not raise.
constexpr int kErrNotStorable = 5;

// Characters the stored form cannot hold: the quotes would end the statement's literal, NUL,
// CR and LF cannot travel on the data service's command line.
bool Storable(const QString &strCipher) {
  for (const QChar ch : strCipher) {
    if (ch == QLatin1Char('\'') || ch == QLatin1Char('"') || ch == QChar(u'\0') ||
        ch == QLatin1Char('\r') || ch == QLatin1Char('\n'))
      return false;
  }
  return true;
}

} // namespace

dlgMyEmailAccountEdit::dlgMyEmailAccountEdit(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dlgMyEmailAccountEdit"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setModal(true);
  setWindowTitle(QStringLiteral("Edit RIR E-mail Account Info"));

  const struct {
    const char *name;
    const char *label;
  } fields[] = {{"txtMailServer", "Server:"},
                {"txtMailAccount", "Account:"},
                {"txtMailPassword", "Password:"},
                {"txtPollInterval", "Poll Interval"},
                {"txtMailServerActive", "Active:"}};
  // The boxes and labels are built in the order of the fields table, so the index assignments
  // below must keep to that table's order.
  std::array<QLineEdit *, 5> boxes{};
  auto *grid = new QGridLayout;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    boxes[i] = new QLineEdit(this);
    boxes[i]->setObjectName(QLatin1String(fields[i].name));
    lblField[i] = new QLabel(QLatin1String(fields[i].label), this);
    lblField[i]->setObjectName(QStringLiteral("lblField(%1)").arg(i));
    lblField[i]->setBuddy(boxes[i]);
    grid->addWidget(lblField[i], static_cast<int>(i), 0);
    grid->addWidget(boxes[i], static_cast<int>(i), 1);
  }
  txtMailServer = boxes[0];
  txtMailAccount = boxes[1];
  txtMailPassword = boxes[2];
  txtPollInterval = boxes[3];
  txtMailServerActive = boxes[4];
  // Every box but the password's is read-only and disabled, so the password is the only value this
  // dialog can change.
  for (QLineEdit *box : {txtMailServer, txtMailAccount, txtPollInterval, txtMailServerActive}) {
    box->setReadOnly(true);
    box->setEnabled(false);
  }
  // Gives the server box a minimum width of about 30 'x' widths; the fixed-size layout then sizes
  // the dialog around it.
  txtMailServer->setMinimumWidth(txtMailServer->fontMetrics().horizontalAdvance(u'x') * 30);
  txtMailPassword->setEchoMode(QLineEdit::Password);
  txtMailPassword->setPlaceholderText(QStringLiteral("server"));

  btnDone = new QPushButton(QStringLiteral("&Done"), this);
  btnDone->setObjectName(QStringLiteral("btnDone"));
  btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnDone);
  buttons->addWidget(btnCancel);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // Any text change sets the flag, including text a caller puts into the box before exec.
  // Form_Load clears it, so only edits made while the dialog is shown count.
  connect(txtMailPassword, &QLineEdit::textChanged, this, [this] { bChanged = true; });
  connect(btnDone, &QPushButton::clicked, this, &dlgMyEmailAccountEdit::btnDone_Click);
  connect(btnCancel, &QPushButton::clicked, this, &dlgMyEmailAccountEdit::btnCancel_Click);
}

dlgMyEmailAccountEdit::~dlgMyEmailAccountEdit() = default;

int dlgMyEmailAccountEdit::exec() {
  Form_Load();
  return QDialog::exec();
}

void dlgMyEmailAccountEdit::Form_Load() {
  setWindowIcon(AppIcon());
  PositionThisForm(this, kPositionKey, false);
  // Discards the flag raised when the caller filled the password box.
  bChanged = false;
}

void dlgMyEmailAccountEdit::done(int r) {
  // Done, Cancel and the window's close all end here, so the position is saved however the dialog
  // closes.
  SaveThePositionThisForm(this, kPositionKey);
  QDialog::done(r);
}

void dlgMyEmailAccountEdit::btnCancel_Click() {
  reject();
}

void dlgMyEmailAccountEdit::btnDone_Click() {
  // An unchanged password closes without touching the cache. A failed save has already shown its
  // message and leaves the dialog open.
  if (bChanged && !SaveAccountPassword())
    return;
  accept();
}

QString dlgMyEmailAccountEdit::AccountPassPhrase() {
  QString strPassPhrase = kShippedPassPhrase;
  // The shipped phrase is the default and stays in use when the setting has no value.
  LoadStringSetting(kPassPhraseSetting, strPassPhrase);
  return strPassPhrase;
}

QString dlgMyEmailAccountEdit::EncryptPassword(const QString &password) {
  // An empty password is stored as an empty string and is never enciphered.
  if (password.isEmpty())
    return {};
  // The stored form carries one byte per character; a character with no byte of its own would
  // come back as another password.
  if (clsCrypto::AnsiText(clsCrypto::AnsiBytes(password)) != password)
    throw plat::Error(kErrNotStorable,
                      QStringLiteral("The password holds a character that cannot be stored."));
  const QString strPassPhrase = AccountPassPhrase();
  clsCrypto crypto;
  // Each call draws a new cipher text, so a later try can pass Storable where an earlier one
  // failed.
  for (int i = 0; i < kEncryptTries; ++i) {
    QString strStored = crypto.EncryptString(password, strPassPhrase);
    if (Storable(strStored))
      return strStored;
  }
  // Storing the password in clear instead would hand it to anyone who reads the table.
  throw plat::Error(kErrNotStorable, QStringLiteral("The password could not be encrypted."));
}

bool dlgMyEmailAccountEdit::SaveAccountPassword() {
  plat::db::Connection cn;
  try {
    cn.open(CacheFilePath());
    const QString strStored = EncryptPassword(txtMailPassword->text());
    dlgEMailContacts::bChanged = true;
    // The row's own key: a server or account shown for a Null or odd stored value names no row.
    // Without it, Jet compares texts without regard to case.
    const int intRows =
        strRecordId.isEmpty()
            ? cn.execute(QStringLiteral("UPDATE tmpAccounts SET LoginPassword = ?, Changed = -1 "
                                        "WHERE Mailbox = ? COLLATE NOCASE AND MailServer = ? "
                                        "COLLATE NOCASE AND LoginName = ? COLLATE NOCASE"),
                         {strStored, gstrMailbox, txtMailServer->text(), txtMailAccount->text()})
            : cn.execute(QStringLiteral("UPDATE tmpAccounts SET LoginPassword = ?, Changed = -1 "
                                        "WHERE RecordId = ?"),
                         {strStored, strRecordId});
    // A password stored nowhere is not reported as saved.
    if (intRows < 1)
      throw plat::Error(3021, QStringLiteral("No current record."));
    // The connection is closed on success here and on failure in the handler.
    cn.close();
    return true;
  } catch (const plat::Error &err) {
    cn.close();
    // The message carries the error number and text. For example, a row that matched nothing reads
    // "Error 3021 No current record. editing e-mail account record."
    plat::ui::msgBox(this,
                     QStringLiteral("Error ") + QString::number(err.number()) + QLatin1Char(' ') +
                         err.description() + QStringLiteral(" editing e-mail account record."),
                     plat::ui::Exclamation | plat::ui::OKOnly);
    return false;
  }
}

} // namespace tlx
