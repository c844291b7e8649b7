#pragma once

#include <QString>
#include <QStringList>

namespace zrk {

// The server's copy of a received message, named by its whole identity: the mailboxes its To
// names and its message file, the subject's tag ("Budget; [V1234]"). The one place the player
// reads either from a message: VM Save and VM Delete act only on a message of the configured
// mailbox, since every player logs on to the POP service with the one service account and the
// server cannot tell whose marking it is.
//
// The To is read as a list of addresses (split at commas and semicolons, as the player's address
// lists are), and an address names a mailbox in any form the suite writes or reads as one: the
// server's "<name> (<mailbox>)" (every parenthesised number counts, not only the last), a bare
// number, and "<mailbox>@<server>" with the voice server as configured or as its address literal
// ("102@[127.0.0.1]"). The server writes the names as stored, and they are free text: a To it
// wrote whole ("Smith (Sales), Berlin (101)", "12, Ann (101)") reads as its one mailbox where
// the list's reading differs, its name naming a mailbox only by a parenthesised number or a
// server address. A text that would be a number but for a character no mailbox has (a
// full-width digit, a tab, a blank inside) names no mailbox the player can compare, so the
// message is not its to mark.
class ReceivedMessage {
public:
  enum class Owner {
    None,       // the To names no mailbox (an e-mail address elsewhere, a name alone, nothing)
    Mailbox,    // it names one mailbox or more, each in a form read as naming one
    Unreadable, // parentheses not in the server's form, or a mailbox number's look-alike
  };

  // server: the voice server as configured, for addresses "<mailbox>@<server>"; empty, no
  // address names one of its mailboxes.
  ReceivedMessage(const QString &to, const QString &subject, const QString &server = {});

  Owner owner() const { return m_owner; }
  // Every mailbox the To names, each once (as the server compares them), for Owner::Mailbox.
  QStringList mailboxes() const { return m_mailboxes; }
  // The message id the marking sends ("V1234"); empty when the subject holds no tag, or one that
  // names no message file ("[V12a]").
  QString id() const { return m_id; }

  // Why a player set up for the configured mailbox may not mark the message; empty when it may:
  // every mailbox the To names is the configured one. A message that names no mailbox may be
  // marked, as it always could; one that names a mailbox needs a configured mailbox
  // (MissingSettings names it first).
  QString MarkRefusal(const QString &configured) const;

private:
  QString m_to;
  Owner m_owner = Owner::None;
  QStringList m_mailboxes;
  QString m_id;
};

} // namespace zrk
