#include "message_player/ReceivedMessage.h"

#include "message_player/SettingsSchema.h"
#include "message_player/frmMain.h"
#include "platform/mail/MailLink.h"
#include "platform/mail/PopControl.h"
#include "platform/net/MailboxNumber.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>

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

bool isNumber(const QString &text) {
  return plat::net::checkMailboxNumber(text).taken();
}

// Digits in any script, with blanks or control characters among them: a number to a reader's
// eye that no reader takes as one ("１０２", "102\t", "1 02").
bool looksLikeNumber(const QString &text) {
  bool digit = false;
  for (const QChar c : text) {
    if (c.isDigit())
      digit = true;
    else if (!c.isSpace() && c.category() != QChar::Other_Control)
      return false;
  }
  return digit && !isNumber(text);
}

struct Named {
  bool unreadable = false;
  QStringList mailboxes;
};

// The same mailboxes, each once, in any order.
bool sameMailboxes(const QStringList &a, const QStringList &b) {
  const auto within = [](const QStringList &x, const QStringList &y) {
    return std::all_of(x.cbegin(), x.cend(), [&y](const QString &m) {
      return std::any_of(y.cbegin(), y.cend(),
                         [&m](const QString &n) { return SameMailbox(m, n); });
    });
  };
  return within(a, b) && within(b, a);
}

// What a number in one of the forms reads as: a mailbox, a look-alike (unreadable), or neither.
void readNumber(const QString &text, Named &named, bool mustBeNumber) {
  if (isNumber(text))
    named.mailboxes << text;
  else if (mustBeNumber || looksLikeNumber(text))
    named.unreadable = true;
}

// A number in parentheses names a mailbox wherever it stands, as the server's form ends with one;
// other parentheses are a name's own ("(Sales)").
void readGroups(const QString &text, Named &named) {
  static const QRegularExpression group(QStringLiteral("\\(([^()]*)\\)"));
  for (auto it = group.globalMatch(text); it.hasNext();)
    readNumber(withoutOuterBlanks(it.next().captured(1)), named, false);
}

// "<mailbox>@<server>", as the player addresses a mailbox; an address elsewhere, or one of the
// server's that names no mailbox ("NONE@<server>"), names none. False for a text with no "@".
bool readServerAddress(const QString &text, const QStringList &serverNames, Named &named) {
  const qsizetype at = text.lastIndexOf(u'@');
  if (at < 0)
    return false;
  const QString domain = text.mid(at + 1);
  if (std::any_of(serverNames.cbegin(), serverNames.cend(), [&domain](const QString &name) {
        return domain.compare(name, Qt::CaseInsensitive) == 0;
      }))
    readNumber(text.left(at), named, false);
  return true;
}

// One address of the To as a list of addresses.
void readAddress(const QString &address, const QStringList &serverNames, Named &named) {
  const QString text = withoutOuterBlanks(address);
  if (text.isEmpty())
    return;
  if (text.contains(u'(') || text.contains(u')')) {
    // "<name> (<mailbox>)": the parentheses that end it hold the mailbox; a number in the
    // name's own parentheses names one too.
    const qsizetype open = text.lastIndexOf(u'(');
    if (open < 0 || !text.endsWith(u')')) {
      named.unreadable = true;
      return;
    }
    readNumber(withoutOuterBlanks(text.mid(open + 1, text.size() - open - 2)), named, true);
    readGroups(text.left(open), named);
    return;
  }
  if (!readServerAddress(text, serverNames, named))
    readNumber(text, named, false);
}

// The To as the server writes it for one mailbox: "<first name> <last name> (<mailbox>)", the
// names as stored (free text: commas, semicolons, parentheses, digits), or "(<mailbox>)" alone.
// The name reads as a name, but for what names a mailbox in any text: a number in parentheses,
// a mailbox of the voice server's address, or a look-alike of either. Nullopt for a To that does
// not end in a mailbox's parentheses.
std::optional<Named> readServerForm(const QString &to, const QStringList &serverNames) {
  const QString text = withoutOuterBlanks(to);
  const qsizetype open = text.lastIndexOf(u'(');
  if (open < 0 || !text.endsWith(u')'))
    return std::nullopt;
  Named named;
  readNumber(withoutOuterBlanks(text.mid(open + 1, text.size() - open - 2)), named, true);
  if (named.unreadable)
    return std::nullopt;
  const QString name = text.left(open);
  readGroups(name, named);
  static const QRegularExpression separator(QStringLiteral("[,;]|\\s"));
  for (const QString &word : name.split(separator, Qt::SkipEmptyParts))
    if (!word.contains(u'(') && !word.contains(u')'))
      readServerAddress(word, serverNames, named);
  return named;
}

} // namespace

ReceivedMessage::ReceivedMessage(const QString &to, const QString &subject, const QString &server)
    : m_to(to) {
  QStringList serverNames;
  if (!server.trimmed().isEmpty())
    serverNames << server.trimmed() << plat::mail::serverHost(server)
                << plat::mail::serverDomain(server);
  Named named;
  static const QRegularExpression separator(QStringLiteral("[,;]"));
  for (const QString &address : to.split(separator))
    readAddress(address, serverNames, named);
  // A name holding a comma or a semicolon splits the server's own To into parts that are no
  // addresses ("Smith (Sales), Berlin (101)", "12, Ann (101)"): read as the server writes it,
  // the To names its mailbox alone, and that reading holds where the two differ.
  if (const std::optional<Named> server = readServerForm(to, serverNames);
      server && !server->unreadable &&
      (named.unreadable || !sameMailboxes(named.mailboxes, server->mailboxes)))
    named = *server;
  if (named.unreadable) {
    m_owner = Owner::Unreadable;
  } else if (!named.mailboxes.isEmpty()) {
    m_owner = Owner::Mailbox;
    for (const QString &mailbox : named.mailboxes)
      if (std::none_of(m_mailboxes.cbegin(), m_mailboxes.cend(),
                       [&mailbox](const QString &m) { return SameMailbox(m, mailbox); }))
        m_mailboxes << mailbox;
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
  case Owner::Mailbox: {
    if (std::all_of(m_mailboxes.cbegin(), m_mailboxes.cend(),
                    [&configured](const QString &m) { return SameMailbox(m, configured); }))
      return {};
    const QString whose =
        m_mailboxes.size() == 1
            ? QStringLiteral("This message is mailbox %1's").arg(m_mailboxes.front())
            : QStringLiteral("This message names mailboxes %1")
                  .arg(m_mailboxes.join(QStringLiteral(", ")));
    if (configured.trimmed().isEmpty())
      return whose + QStringLiteral(", and no mailbox is set for this player (\"Mailbox Number\" "
                                    "in File - Configuration); it marks only its own "
                                    "mailbox's messages.");
    return whose + QStringLiteral("; this player is set up for mailbox %1 (File - Configuration) "
                                  "and marks only its own mailbox's messages.")
                       .arg(configured.trimmed());
  }
  }
  return {};
}

} // namespace zrk
