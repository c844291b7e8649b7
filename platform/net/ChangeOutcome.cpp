#include "platform/net/ChangeOutcome.h"

#include "platform/net/NetErrors.h"

#include <QRegularExpression>
#include <QSet>

namespace plat::net {

namespace {

// The POP control's refusal (plat::mail::ErrPopRefused): a line beginning "-ERR" in answer.
constexpr int kPopRefused = 20172;

// The commands that change nothing on the server, by protocol. A command that is not listed is
// taken for a change, so a new one is judged as one until it is added here.
const QSet<QString> &readOnlyVerbs(CommandSet set) {
  static const QSet<QString> ftp{
      QStringLiteral("USER"), QStringLiteral("PASS"), QStringLiteral("ACCT"),
      QStringLiteral("CWD"),  QStringLiteral("CDUP"), QStringLiteral("XCWD"),
      QStringLiteral("PWD"),  QStringLiteral("XPWD"), QStringLiteral("TYPE"),
      QStringLiteral("MODE"), QStringLiteral("STRU"), QStringLiteral("PASV"),
      QStringLiteral("EPSV"), QStringLiteral("PORT"), QStringLiteral("EPRT"),
      QStringLiteral("LIST"), QStringLiteral("NLST"), QStringLiteral("MLSD"),
      QStringLiteral("MLST"), QStringLiteral("RETR"), QStringLiteral("SIZE"),
      QStringLiteral("MDTM"), QStringLiteral("STAT"), QStringLiteral("SYST"),
      QStringLiteral("NOOP"), QStringLiteral("HELP"), QStringLiteral("FEAT"),
      QStringLiteral("OPTS"), QStringLiteral("REST"), QStringLiteral("ABOR"),
      QStringLiteral("QUIT")};
  static const QSet<QString> smtp{
      QStringLiteral("EHLO"), QStringLiteral("HELO"), QStringLiteral("MAIL"),
      QStringLiteral("RCPT"), QStringLiteral("DATA"), QStringLiteral("RSET"),
      QStringLiteral("NOOP"), QStringLiteral("VRFY"), QStringLiteral("EXPN"),
      QStringLiteral("HELP"), QStringLiteral("QUIT")};
  static const QSet<QString> pop{
      QStringLiteral("USER"), QStringLiteral("PASS"),       QStringLiteral("APOP"),
      QStringLiteral("STAT"), QStringLiteral("LIST"),       QStringLiteral("UIDL"),
      QStringLiteral("RETR"), QStringLiteral("TOP"),        QStringLiteral("NOOP"),
      QStringLiteral("CAPA"), QStringLiteral("XVPIMCHECK"), QStringLiteral("QUIT")};
  switch (set) {
  case CommandSet::Ftp:
    return ftp;
  case CommandSet::Smtp:
    return smtp;
  case CommandSet::Pop:
    break;
  }
  return pop;
}

// The data service's commands (DCMD) that only read: a SELECT, as rows or as XML, that makes no
// table; one that makes an extract table ("tmp" and a name) in the log-on's own scratch
// database, which the load then downloads; and the extract queries that remake the server's own
// temporary tables for a download (the same tables anew at every start, no user's data). Every
// other DCMD is a change.
bool dcmdReadsOnly(const QString &line) {
  static const QRegularExpression reads(
      QStringLiteral(
          "^DCMD\\s+(SQL\\s+SELECT\\b|XMLS\\s+\\S+\\s+SELECT\\b|QRY\\s+qryMakeTmp\\w*\\s*$)"),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression makesTable(QStringLiteral("\\bINTO\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression makesExtract(
      QStringLiteral("^DCMD\\s+SQL\\s+SELECT\\s[^;]*?\\sINTO\\s+tmp\\w+\\s+FROM\\s[^;]*;?\\s*$"),
      QRegularExpression::CaseInsensitiveOption);
  if (!reads.match(line).hasMatch())
    return false;
  const qsizetype intos = line.count(makesTable);
  return intos == 0 || (intos == 1 && makesExtract.match(line).hasMatch());
}

} // namespace

bool commandChangesServer(CommandSet set, const QString &line) {
  const QString verb = line.trimmed().section(u' ', 0, 0).toUpper();
  if (set == CommandSet::Ftp && verb == QLatin1String("DCMD"))
    return !dcmdReadsOnly(line.trimmed());
  return !readOnlyVerbs(set).contains(verb);
}

ChangeOutcome changeOutcome(int errorNumber) {
  switch (errorNumber) {
  case ErrServerReply:
  case kPopRefused:
  case ErrBusy:
  case ErrNotConnected:
  case ErrInvalidArgument:
  case ErrLocalFile:
  case ErrUnsupported:
  case ErrConnectionRefused:
  case ErrHostNotFound:
  case ErrNotSent:
    return ChangeOutcome::Refused;
  default:
    // Default-deny: a failure not known to leave the server untouched may have changed it.
    return ChangeOutcome::Unknown;
  }
}

ChangeOutcome changeOutcome(const plat::Error &failure) {
  return changeOutcome(failure.number());
}

bool mayCompleteLater(int errorNumber) {
  return errorNumber == ErrStoreUnknown;
}

QString changeOutcomeName(ChangeOutcome outcome) {
  switch (outcome) {
  case ChangeOutcome::Done:
    return QStringLiteral("done");
  case ChangeOutcome::Refused:
    return QStringLiteral("refused");
  case ChangeOutcome::Unknown:
    break;
  }
  return QStringLiteral("unknown");
}

} // namespace plat::net
