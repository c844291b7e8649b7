#pragma once

#include "platform/net/ChangeOutcome.h"

#include <QList>
#include <QString>

namespace plat::net {

// What a server's reply means, by protocol and command: one table per protocol names, for every
// command the controls send (FtpControl, SmtpControl, PopControl), the reply classes that
// complete it and the class of the one preliminary reply that may come before its final one.
// The controls judge every reply they read by it: a reply in its command's success class is a
// success; any other reply of the protocol is a refusal, never a success; a line that is no reply
// of the protocol is no answer at all.

// The class of a reply line: the first digit of an FTP reply code (1 to 5) or of an SMTP one (2 to
// 5: SMTP names no other class, and a client takes any other for no reply); for POP, 2 for a
// "+OK" status and 5 for a "-ERR" one. 0 for a line that is no reply of the protocol.
int replyClass(CommandSet set, const QString &line);

// A class as a bit of a mask of classes.
constexpr unsigned classBit(int replyClass) {
  return 1u << unsigned(replyClass);
}

// The replies one command takes, at each of its steps.
struct ReplyRule {
  // The command's first word as sent, in upper case; "" for the server's greeting, "." for the
  // end of an SMTP message, "*" for every command the table does not name.
  const char *command;
  // The classes of the final reply that complete the command (for one that opens an exchange,
  // the go-ahead for its next command: RNFR's 350, DATA's 354, USER's 331).
  unsigned success;
  // The class of the one preliminary reply after which the final one follows (a transfer's 150,
  // the greeting's 120); 0 for a command whose first reply is its final one.
  unsigned preliminary;
  // True when the final reply counts only after the preliminary one (a transfer's data flows
  // between the two: a 226 before any 150 moved nothing).
  bool needsPreliminary;
  // A refusal the control meets by another command rather than failing (EHLO's 5xx by HELO,
  // EPSV's 5xx by PASV); 0 for none.
  unsigned otherRoad;
};

// A protocol's table, each command once; its last row ("*") is the rule of a command not named.
const QList<ReplyRule> &replyRules(CommandSet set);
// The rule of a command line (by its first word); the greeting's for an empty line.
const ReplyRule &replyRule(CommandSet set, const QString &line);

enum class ReplyVerdict {
  Success,     // in the command's success class
  Preliminary, // the command's one preliminary reply: its final reply follows
  Refusal,     // a refusal (FTP and SMTP 4xx and 5xx, POP "-ERR")
  OutOfRule,   // a reply of a class the command never takes at this step (DELE answered 350, the
               // message's "." 354, a second preliminary reply): a refusal, after which the
               // connection is not trusted, since the server is not where the command left it
  NoReply,     // a line that is no reply of the protocol: no answer
};

// The verdict on a reply of the class given to the command of `rule`, after its preliminary reply
// came or before. On POP a line that is no status line is out of rule: a POP server keeps a
// session's changes only at its QUIT, so a session that is dropped keeps none.
ReplyVerdict judgeReply(CommandSet set, const ReplyRule &rule, int replyClass,
                        bool afterPreliminary = false);
// The same for a command line and a reply line.
ReplyVerdict judgeReply(CommandSet set, const QString &command, const QString &reply,
                        bool afterPreliminary = false);

} // namespace plat::net
