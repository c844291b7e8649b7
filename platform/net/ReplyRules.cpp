#include "platform/net/ReplyRules.h"

#include <QRegularExpression>

namespace plat::net {

namespace {

constexpr unsigned k1 = classBit(1);
constexpr unsigned k2 = classBit(2);
constexpr unsigned k3 = classBit(3);
constexpr unsigned k5 = classBit(5);

// RFC 959, 5.4: the replies of each command. A transfer opens with its 1yz and ends with its 2yz;
// every other command's first reply is its final one.
const QList<ReplyRule> &ftpRules() {
  static const QList<ReplyRule> rules{
      {"", k2, k1, false, 0}, // 120 "ready in a while", then 220
      {"USER", k2 | k3, 0, false, 0},
      {"PASS", k2, 0, false, 0}, // a 332 asks for an account, which the control does not give
      {"TYPE", k2, 0, false, 0},
      {"CWD", k2, 0, false, 0},
      {"PWD", k2, 0, false, 0},
      {"EPSV", k2, 0, false, k5},
      {"PASV", k2, 0, false, 0},
      {"RETR", k2, k1, true, 0},
      {"STOR", k2, k1, true, 0},
      {"LIST", k2, k1, true, 0},
      {"NLST", k2, k1, true, 0},
      {"DELE", k2, 0, false, 0},
      {"RNFR", k3, 0, false, 0},
      {"RNTO", k2, 0, false, 0},
      {"MKD", k2, 0, false, 0},
      {"QUIT", k2, 0, false, 0},
      {"*", k2, 0, false, 0}, // the data service's DCMD and any other raw command
  };
  return rules;
}

// RFC 5321, 4.3.2.
const QList<ReplyRule> &smtpRules() {
  static const QList<ReplyRule> rules{
      {"", k2, 0, false, 0},     {"EHLO", k2, 0, false, k5},
      {"HELO", k2, 0, false, 0}, {"MAIL", k2, 0, false, 0},
      {"RCPT", k2, 0, false, 0}, {"DATA", k3, 0, false, 0},
      {".", k2, 0, false, 0},    {"QUIT", k2, 0, false, 0},
      {"*", k2, 0, false, 0}, // the registration's XSET and any other raw command
  };
  return rules;
}

// RFC 1939: every command is answered "+OK" or "-ERR".
const QList<ReplyRule> &popRules() {
  static const QList<ReplyRule> rules{
      {"", k2, 0, false, 0},           {"USER", k2, 0, false, 0}, {"PASS", k2, 0, false, 0},
      {"STAT", k2, 0, false, 0},       {"LIST", k2, 0, false, 0}, {"UIDL", k2, 0, false, 0},
      {"RETR", k2, 0, false, 0},       {"TOP", k2, 0, false, 0},  {"CAPA", k2, 0, false, 0},
      {"NOOP", k2, 0, false, 0},       {"DELE", k2, 0, false, 0}, {"XMSGSTATE", k2, 0, false, 0},
      {"XVPIMCHECK", k2, 0, false, 0}, {"QUIT", k2, 0, false, 0}, {"*", k2, 0, false, 0},
  };
  return rules;
}

} // namespace

int replyClass(CommandSet set, const QString &line) {
  if (set == CommandSet::Pop) {
    // Status indicators as servers write them, "+Ok" too, followed by a blank or nothing.
    static const QRegularExpression status(QStringLiteral("^(\\+OK|-ERR)(?![A-Za-z0-9])"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = status.match(line);
    if (!m.hasMatch())
      return 0;
    return m.captured(1).startsWith(u'+') ? 2 : 5;
  }
  // Three digits, then a blank, a hyphen (a multi-line reply's first line) or the line's end.
  if (line.size() < 3 || !line[0].isDigit() || !line[1].isDigit() || !line[2].isDigit() ||
      (line.size() > 3 && line[3] != u' ' && line[3] != u'-'))
    return 0;
  const int first = line[0].digitValue();
  const int lowest = set == CommandSet::Smtp ? 2 : 1;
  return first >= lowest && first <= 5 ? first : 0;
}

const QList<ReplyRule> &replyRules(CommandSet set) {
  switch (set) {
  case CommandSet::Ftp:
    return ftpRules();
  case CommandSet::Smtp:
    return smtpRules();
  case CommandSet::Pop:
    break;
  }
  return popRules();
}

const ReplyRule &replyRule(CommandSet set, const QString &line) {
  const QString verb = line.trimmed().section(u' ', 0, 0).toUpper();
  const QList<ReplyRule> &rules = replyRules(set);
  for (const ReplyRule &rule : rules)
    if (verb == QLatin1String(rule.command))
      return rule;
  return rules.last();
}

ReplyVerdict judgeReply(CommandSet set, const ReplyRule &rule, int replyClass,
                        bool afterPreliminary) {
  if (replyClass < 1 || replyClass > 5)
    return set == CommandSet::Pop ? ReplyVerdict::OutOfRule : ReplyVerdict::NoReply;
  const unsigned bit = classBit(replyClass);
  // At most one preliminary reply: a second is no final reply.
  if ((rule.preliminary & bit) != 0 && !afterPreliminary)
    return ReplyVerdict::Preliminary;
  if ((rule.success & bit) != 0 && (afterPreliminary || !rule.needsPreliminary))
    return ReplyVerdict::Success;
  if (replyClass >= 4)
    return ReplyVerdict::Refusal;
  return ReplyVerdict::OutOfRule;
}

ReplyVerdict judgeReply(CommandSet set, const QString &command, const QString &reply,
                        bool afterPreliminary) {
  return judgeReply(set, replyRule(set, command), replyClass(set, reply), afterPreliminary);
}

} // namespace plat::net
