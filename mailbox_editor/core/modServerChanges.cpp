#include "mailbox_editor/core/modServerChanges.h"

#include "platform/net/NetErrors.h"
#include "platform/runtime/Error.h"
#include "platform/ui/ProgramEnd.h"

#include <QRegularExpression>
#include <QtDebug>

#include <set>
#include <utility>

namespace tlx {

namespace {

// One block per window; a window's new command is a new line of its block.
const std::vector<ServerChange> kChanges = {
    // Name and password: the mailbox row (a password among it is read back by a log-on with
    // it), then the mailbox's own directory row.
    {"dlgEditName.MailboxRow", "dlgEditName", "DCMD SQL UPDATE MBXEXT", ReadBack::LogOnWith},
    {"dlgEditName.DirectoryRow", "dlgEditName", "DCMD SQL UPDATE EmailDirectory",
     ReadBack::RowByKey, Affects::Any},

    // Locator numbers: the advanced flag, and one row per numbered entry.
    {"dlgLocatorNumbers.AdvancedUpdate", "dlgLocatorNumbers",
     "DCMD SQL UPDATE UserAdvancedSettings", ReadBack::RowByKey},
    {"dlgLocatorNumbers.AdvancedInsert", "dlgLocatorNumbers",
     "DCMD SQL INSERT INTO UserAdvancedSettings", ReadBack::RowByKey},
    {"dlgLocatorNumbers.EntryUpdate", "dlgLocatorNumbers", "DCMD SQL UPDATE LocatorNumbers",
     ReadBack::RowByKey},
    {"dlgLocatorNumbers.EntryInsert", "dlgLocatorNumbers", "DCMD SQL INSERT INTO LocatorNumbers",
     ReadBack::RowByKey},

    // Notification: the mailbox's notify columns, the advanced flag, one row per rule.
    {"dlgNotify.MailboxRow", "dlgNotify", "DCMD SQL UPDATE MBXEXT", ReadBack::RowByKey},
    {"dlgNotify.AdvancedUpdate", "dlgNotify", "DCMD SQL UPDATE UserAdvancedSettings",
     ReadBack::RowByKey},
    {"dlgNotify.AdvancedInsert", "dlgNotify", "DCMD SQL INSERT INTO UserAdvancedSettings",
     ReadBack::RowByKey},
    {"dlgNotify.RuleUpdate", "dlgNotify", "DCMD SQL UPDATE NotifyRules", ReadBack::RowByKey},
    {"dlgNotify.RuleInsert", "dlgNotify", "DCMD SQL INSERT INTO NotifyRules", ReadBack::RowByKey},

    // Greetings (the advanced greetings and the signature store through the same Done): the
    // recordings, the advanced flag, one row per greeting rule.
    {"dlgEditGreetings.RecordingUpload", "dlgEditGreetings", "STOR", ReadBack::FileInListing},
    {"dlgEditGreetings.RecordingDelete", "dlgEditGreetings", "DELE", ReadBack::FileInListing},
    {"dlgEditGreetings.AdvancedUpdate", "dlgEditGreetings", "DCMD SQL UPDATE UserAdvancedSettings",
     ReadBack::RowByKey},
    {"dlgEditGreetings.AdvancedInsert", "dlgEditGreetings",
     "DCMD SQL INSERT INTO UserAdvancedSettings", ReadBack::RowByKey},
    {"dlgEditGreetings.RuleUpdate", "dlgEditGreetings", "DCMD SQL UPDATE GreetingRules",
     ReadBack::RowByKey},
    {"dlgEditGreetings.RuleInsert", "dlgEditGreetings", "DCMD SQL INSERT INTO GreetingRules",
     ReadBack::RowByKey},

    // E-mail contacts (the mailbox's own Done): canned replies, contacts, account passwords,
    // then the removals. A new contact is read back by the values it was sent with (the server
    // numbers it).
    {"dlgEMailContacts.ReplyUpdate", "dlgEMailContacts", "DCMD SQL UPDATE EmailTextReplies",
     ReadBack::RowByKey},
    {"dlgEMailContacts.ReplyInsert", "dlgEMailContacts", "DCMD SQL INSERT INTO EmailTextReplies",
     ReadBack::RowByKey},
    {"dlgEMailContacts.ContactInsert", "dlgEMailContacts", "DCMD SQL INSERT INTO EmailDirectory",
     ReadBack::RowByKey},
    {"dlgEMailContacts.ContactUpdate", "dlgEMailContacts", "DCMD SQL UPDATE EmailDirectory",
     ReadBack::RowByKey},
    {"dlgEMailContacts.AccountPassword", "dlgEMailContacts", "DCMD SQL UPDATE Accounts",
     ReadBack::RowByKey},
    {"dlgEMailContacts.ContactDelete", "dlgEMailContacts", "DCMD SQL DELETE * FROM EmailDirectory",
     ReadBack::RowByKey},

    // E-mail master list: removals, new and changed entries (a mailbox entry's names go to its
    // mailbox row too), and Cancel's alignment of the mailbox entries' names.
    {"dlgMasterEmails.EntryDelete", "dlgMasterEmails", "DCMD SQL DELETE * FROM EmailDirectory",
     ReadBack::RowByKey},
    {"dlgMasterEmails.EntryInsert", "dlgMasterEmails", "DCMD SQL INSERT INTO EmailDirectory",
     ReadBack::RowByKey},
    {"dlgMasterEmails.EntryUpdate", "dlgMasterEmails", "DCMD SQL UPDATE EmailDirectory SET",
     ReadBack::RowByKey},
    {"dlgMasterEmails.MailboxNames", "dlgMasterEmails", "DCMD SQL UPDATE MBXEXT",
     ReadBack::RowByKey},
    {"dlgMasterEmails.CancelNames", "dlgMasterEmails", "DCMD SQL UPDATE EmailDirectory LEFT JOIN",
     ReadBack::RowByKey, Affects::Any},

    // Subscribers: a removal in its steps (the row marked, deleted, its contacts, the rows it
    // owns in the other tables keyed by a mailbox, its own files, its messages marked deleted),
    // new mailboxes, changed ones (the administrator's own mailbox row, which may carry the
    // session's password, is read back by a log-on with it) and their directory names.
    // A mailbox another user removed first is removed all the same: its other rows go too.
    {"dlgEditSubscribers.RemovalMark", "dlgEditSubscribers", "DCMD SQL UPDATE MBXEXT SET",
     ReadBack::RowByKey, Affects::Any},
    {"dlgEditSubscribers.RemovalRow", "dlgEditSubscribers", "DCMD SQL DELETE MBXEXT",
     ReadBack::RowByKey},
    {"dlgEditSubscribers.RemovalContacts", "dlgEditSubscribers", "DCMD SQL DELETE EmailDirectory",
     ReadBack::RowByKey},
    {"dlgEditSubscribers.RemovalOwnedRows", "dlgEditSubscribers", "DCMD SQL DELETE * FROM",
     ReadBack::RowByKey},
    {"dlgEditSubscribers.RemovalFiles", "dlgEditSubscribers", "DELE", ReadBack::FileInListing},
    {"dlgEditSubscribers.RemovalMessages", "dlgEditSubscribers", "RNFR", ReadBack::FileInListing},
    {"dlgEditSubscribers.MailboxInsert", "dlgEditSubscribers", "DCMD SQL INSERT INTO MBXEXT",
     ReadBack::RowByKey},
    {"dlgEditSubscribers.MailboxRow", "dlgEditSubscribers", "DCMD SQL UPDATE MBXEXT SET",
     ReadBack::RowByKey},
    {"dlgEditSubscribers.OwnMailboxRow", "dlgEditSubscribers", "DCMD SQL UPDATE MBXEXT SET",
     ReadBack::LogOnWith},
    {"dlgEditSubscribers.DirectoryNames", "dlgEditSubscribers", "DCMD SQL UPDATE EmailDirectory",
     ReadBack::RowByKey, Affects::Any},
    // Other mailboxes' rows that name a removed number (MailboxReferences) are cleared of it;
    // there may be none.
    {"dlgEditSubscribers.RemovalReferences", "dlgEditSubscribers",
     "DCMD SQL UPDATE NotifyRules SET", ReadBack::RowByKey, Affects::Any},

    // The administration windows add their blocks here.
};

UnnamedChangeHandler &handler() {
  static UnnamedChangeHandler current;
  return current;
}

void report(const QString &strReport) {
  if (handler()) {
    handler()(strReport);
    return;
  }
  static std::set<QString> told;
  if (told.insert(strReport).second)
    qWarning().noquote() << strReport;
}

} // namespace

const std::vector<ServerChange> &ServerChanges() {
  return kChanges;
}

const ServerChange *FindServerChange(const QString &strKey) {
  for (const ServerChange &change : kChanges)
    if (strKey == QLatin1String(change.Key))
      return &change;
  return nullptr;
}

std::vector<ServerChange> ServerChangesOf(const QString &strWindow) {
  std::vector<ServerChange> found;
  for (const ServerChange &change : kChanges)
    if (strWindow == QLatin1String(change.Window))
      found.push_back(change);
  return found;
}

UnnamedChangeHandler SetUnnamedChangeHandler(UnnamedChangeHandler newHandler) {
  return std::exchange(handler(), std::move(newHandler));
}

void ReportChangeBreach(const QString &strReport) {
  report(strReport);
}

bool ChangesServer(const QString &strLine) {
  static const QRegularExpression changing(
      QStringLiteral("^(DCMD\\s+SQL\\s+(UPDATE|INSERT|DELETE)\\b|STOR\\b|DELE\\b|RNFR\\b|RNTO\\b|"
                     "APPE\\b|MKD\\b|RMD\\b)"),
      QRegularExpression::CaseInsensitiveOption);
  return changing.match(strLine).hasMatch();
}

QString AnswerRefusal(const QString &strKey, const QString &strLine, const QString &strReply) {
  static const QRegularExpression rowsWritten(
      QStringLiteral("^(DCMD\\s+)?SQL\\s+(UPDATE|INSERT)\\b"),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression noRow(QStringLiteral("^2\\d\\d\\b.*\\b0+ row\\(s\\) affected"),
                                        QRegularExpression::CaseInsensitiveOption);
  const ServerChange *change = FindServerChange(strKey);
  const QRegularExpressionMatch written = rowsWritten.match(strLine);
  // A line under no entry is reported as such; it is judged as one whose rows must be there.
  if ((change != nullptr && change->Rows == Affects::Any) || !written.hasMatch() ||
      !noRow.match(strReply).hasMatch())
    return {};
  return written.captured(2).compare(QLatin1String("INSERT"), Qt::CaseInsensitive) == 0
             ? QStringLiteral("the server stored no row (%1)").arg(strReply.trimmed())
             : QStringLiteral("the row is no longer on the server (%1)").arg(strReply.trimmed());
}

void RefuseChangeAtEnd() {
  // Every change of every window passes here on its way out: once the end is pending none
  // leaves, whichever road sends it.
  if (plat::ui::ProgramEnd::pending())
    throw plat::Error(plat::net::ErrNotConnected, EndingRefusal());
}

QString EndingRefusal() {
  return QStringLiteral("Not sent: the program is ending.");
}

void CheckChangeLine(const QString &strKey, const QString &strLine) {
  if (!ChangesServer(strLine))
    return;
  RefuseChangeAtEnd();
  const QString strShown = strLine.left(60);
  const ServerChange *change = strKey.isEmpty() ? nullptr : FindServerChange(strKey);
  if (change == nullptr) {
    report(
        QStringLiteral("A change (%1) was sent under no entry of the server changes%2.")
            .arg(strShown, strKey.isEmpty() ? QString() : QStringLiteral(" (\"%1\")").arg(strKey)));
    return;
  }
  // RNTO follows its RNFR under the same entry.
  if (!strLine.startsWith(QLatin1String(change->Command), Qt::CaseInsensitive) &&
      !(QLatin1String(change->Command) == QLatin1String("RNFR") &&
        strLine.startsWith(QLatin1String("RNTO"), Qt::CaseInsensitive)))
    report(QStringLiteral("A change (%1) was sent under the entry %2, which sends \"%3\".")
               .arg(strShown, strKey, QLatin1String(change->Command)));
}

} // namespace tlx
