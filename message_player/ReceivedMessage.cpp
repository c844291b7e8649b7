#include "message_player/ReceivedMessage.h"

#include "message_player/SettingsSchema.h"
#include "message_player/frmMain.h"
#include "platform/mail/PopControl.h"

namespace zrk {

namespace {

// The text without the blanks at either end; a line break or a tab is no blank here.
QString withoutOuterBlanks(const QString &text) {
  qsizetype start = 0;
  qsizetype end = text.size();
  while (start < end && text[start] == u' ')
    ++start;
  while (end > start && text[end - 1] == u' ')
    --end;
  return text.mid(start, end - start);
}

} // namespace

ReceivedMessage::ReceivedMessage(const QString &to, const QString &subject) : m_to(to) {
  // The server writes "<name> (<mailbox>)": the mailbox is in the parentheses that end the text,
  // whatever the name holds ("JOHN (101) SMITH (102)" is 102's). Blanks around either are no
  // part of it, as the server compares mailboxes.
  const QString text = withoutOuterBlanks(to);
  if (!text.contains(u'(') && !text.contains(u')')) {
    m_owner = Owner::None;
  } else {
    const qsizetype open = text.lastIndexOf(u'(');
    const QString inside = open >= 0 && text.endsWith(u')')
                               ? withoutOuterBlanks(text.mid(open + 1, text.size() - open - 2))
                               : QString();
    if (!inside.isEmpty() && MailboxNumberRefusal(inside, QStringLiteral("mailbox")).isEmpty()) {
      m_owner = Owner::Mailbox;
      m_mailbox = inside;
    } else {
      m_owner = Owner::Unreadable;
    }
  }
  if (frmMain::HasMessageTag(subject)) {
    const QString id = frmMain::GetMessageTag(subject, QStringLiteral("Not Found"));
    if (plat::mail::PopControl::isMessageName(id + QStringLiteral(".ZRK")))
      m_id = id;
  }
}

QString ReceivedMessage::MarkRefusal(const QString &configured) const {
  switch (m_owner) {
  case Owner::None:
    return {};
  case Owner::Unreadable:
    return QStringLiteral("This message does not name its mailbox as the voice server does (To: "
                          "%1); this player marks only its own mailbox's messages.")
        .arg(m_to);
  case Owner::Mailbox:
    if (SameMailbox(m_mailbox, configured))
      return {};
    if (configured.trimmed().isEmpty())
      return QStringLiteral("This message is mailbox %1's, and no mailbox is set for this player "
                            "(\"Mailbox Number\" in File - Configuration); it marks only its own "
                            "mailbox's messages.")
          .arg(m_mailbox);
    return QStringLiteral("This message is mailbox %1's; this player is set up for mailbox %2 "
                          "(File - Configuration) and marks only its own mailbox's messages.")
        .arg(m_mailbox, configured.trimmed());
  }
  return {};
}

} // namespace zrk
