#pragma once

#include <QString>

namespace zrk {

// The server's copy of a received message, named by its whole identity: the mailbox it lies in,
// as the server names it at the end of the message's To ("MARY JONES (102)"), and its message
// file, the subject's tag ("Budget; [V1234]"). The one place the player reads either from a
// message: VM Save and VM Delete act only on a message of the configured mailbox, since every
// player logs on to the POP service with the one service account and the server cannot tell
// whose marking it is.
class ReceivedMessage {
public:
  enum class Owner {
    None,       // the To names no mailbox (an e-mail address, a name alone, nothing)
    Mailbox,    // "<name> (<mailbox>)", the server's form
    Unreadable, // parentheses that are not the server's form, or hold no mailbox number
  };

  ReceivedMessage(const QString &to, const QString &subject);

  Owner owner() const { return m_owner; }
  // The mailbox the message lies in, for Owner::Mailbox.
  QString mailbox() const { return m_mailbox; }
  // The message id the marking sends ("V1234"); empty when the subject holds no tag, or one that
  // names no message file ("[V12a]").
  QString id() const { return m_id; }

  // Why a player set up for the configured mailbox may not mark the message; empty when it may.
  // A message that names no mailbox may be marked, as it always could; one that names a mailbox
  // needs a configured mailbox (MissingSettings names it first).
  QString MarkRefusal(const QString &configured) const;

private:
  QString m_to;
  Owner m_owner = Owner::None;
  QString m_mailbox;
  QString m_id;
};

} // namespace zrk
