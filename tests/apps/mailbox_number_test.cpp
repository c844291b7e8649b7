// A mailbox number has one rule across the suite: TLX's subscriber number and notification
// rules, ZRKPlayer's Mailbox setting and its reading of a message's To take and refuse alike,
// each in its own words. The one table of mailbox numbers, then every character in every place
// of a number, through both programs' rules; and a number the rule takes is read as itself by
// the readers the programs hold.

#include "mailbox_editor/core/modTLXSchema.h"
#include "mailbox_editor/core/modUtils.h"
#include "message_player/ReceivedMessage.h"
#include "message_player/SettingsSchema.h"
#include "platform/net/MailboxNumber.h"
#include "tests/support/MailboxNumberCases.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using plat::net::MailboxFault;
using plat::net::MailboxUse;

const tlx::SchemaColumn &subscriberNumber() {
  return tlx::SchemaColumnOf(QStringLiteral("MBXEXT"), QStringLiteral("MAILBOX"));
}
const tlx::SchemaColumn &senderMailbox() {
  return tlx::SchemaColumnOf(QStringLiteral("NotifyRules"), QStringLiteral("FromMailbox"));
}
const zrk::SettingColumn &playerMailbox() {
  return zrk::SettingColumnOf(QStringLiteral("Mailbox"));
}

// What each program's rule says of a value: empty when it takes it.
struct Verdicts {
  QString subscriber; // TLX, a new mailbox's number
  QString sender;     // TLX, a notification rule's sender mailbox (empty: any mailbox)
  QString player;     // ZRKPlayer's Mailbox setting (empty: not set)
};

Verdicts verdicts(const QString &value) {
  return {tlx::SchemaRefusal(subscriberNumber(), value), tlx::SchemaRefusal(senderMailbox(), value),
          zrk::SettingRefusal(playerMailbox(), value)};
}

std::string shown(const QString &value) {
  QString text;
  for (const QChar c : value)
    text += c.unicode() >= 0x20 && c.unicode() < 0x7f
                ? QString(c)
                : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
  return '\'' + text.toStdString() + '\'';
}

// The inventory of columns a user writes a mailbox number into is the programs' own: each of its
// columns has the mailbox-number rule with its use, and every column with that rule is in it.
TEST(MailboxNumbers, TheInventoryIsEveryColumnWithTheRule) {
  int listed = 0;
  for (const suite::test::MailboxNumberColumn &c : suite::test::mailboxNumberColumns()) {
    SCOPED_TRACE(std::string(c.program) + " " + c.table + "." + c.column);
    if (QLatin1String(c.program) == QLatin1String("TLX")) {
      const tlx::SchemaColumn &column =
          tlx::SchemaColumnOf(QLatin1String(c.table), QLatin1String(c.column));
      EXPECT_EQ(column.rule.mailboxNumber, std::optional(c.use));
    } else {
      EXPECT_EQ(zrk::SettingColumnOf(QLatin1String(c.column)).kind, zrk::SettingKind::Mailbox);
      EXPECT_EQ(c.use, MailboxUse::Named);
    }
  }
  for (const tlx::SchemaTable &table : tlx::TLXSchema())
    for (const tlx::SchemaColumn &column : table.columns)
      if (column.rule.mailboxNumber) {
        ++listed;
        EXPECT_NE(suite::test::mailboxNumberColumn("TLX", QLatin1String(table.name),
                                                   QLatin1String(column.name)),
                  nullptr)
            << table.name << "." << column.name;
      }
  for (const zrk::SettingColumn &column : zrk::SettingsSchema())
    if (column.kind == zrk::SettingKind::Mailbox) {
      ++listed;
      EXPECT_NE(suite::test::mailboxNumberColumn("ZRKPlayer", QStringLiteral("Settings"),
                                                 QLatin1String(column.key)),
                nullptr)
          << column.key;
    }
  EXPECT_EQ(listed, int(suite::test::mailboxNumberColumns().size()));
}

TEST(MailboxNumbers, BothProgramsFollowTheOneTable) {
  for (const suite::test::MailboxNumberCase &c : suite::test::mailboxNumberCases()) {
    SCOPED_TRACE(std::string(c.name) + " " + shown(c.value));
    EXPECT_EQ(plat::net::checkMailboxNumber(c.value, MailboxUse::Named).fault, c.named);
    EXPECT_EQ(plat::net::checkMailboxNumber(c.value, MailboxUse::New).fault, c.asNew);
    const Verdicts v = verdicts(c.value);
    // A new mailbox takes a number only where every reader does.
    EXPECT_EQ(v.subscriber.isEmpty(), c.asNew == MailboxFault::None) << v.subscriber.toStdString();
    // An empty sender mailbox is any mailbox; an empty setting is one not set.
    EXPECT_EQ(v.sender.isEmpty(), c.named == MailboxFault::None || c.named == MailboxFault::Blank)
        << v.sender.toStdString();
    EXPECT_EQ(v.player.isEmpty(), c.named == MailboxFault::None || c.value.isEmpty())
        << v.player.toStdString();
    // Each in its own words, naming the value as its window does.
    if (!v.subscriber.isEmpty() && c.asNew != MailboxFault::Blank) {
      EXPECT_TRUE(v.subscriber.startsWith(QLatin1String("The mailbox ")))
          << v.subscriber.toStdString();
    }
    if (!v.sender.isEmpty()) {
      EXPECT_TRUE(v.sender.startsWith(QLatin1String("The Message Settings mailbox ")))
          << v.sender.toStdString();
    }
    if (!v.player.isEmpty()) {
      EXPECT_TRUE(v.player.startsWith(QLatin1String("The mailbox number ")))
          << v.player.toStdString();
    }
  }
}

// Every character of the first planes and a few beyond, alone, between digits, before and after
// them: ZRKPlayer's setting and TLX's sender mailbox take the same values, TLX's new number no
// value either refuses, and what they take is what a mailbox number is: one to ten ASCII digits
// (a new one, two or more without a 0 in front, a whole number HoxClient reads).
TEST(MailboxNumbers, EveryCharacterIsJudgedAlikeByBothPrograms) {
  static const QRegularExpression aNumber(
      QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,10}")));
  static const QRegularExpression aNewNumber(
      QRegularExpression::anchoredPattern(QStringLiteral("[1-9][0-9]{1,9}")));
  // A sender mailbox of blanks alone (a Null, as the rule editor shows it) is any mailbox.
  static const QRegularExpression blanks(QRegularExpression::anchoredPattern(QStringLiteral(" *")));
  QList<char16_t> characters;
  for (char16_t u = 0; u < 0x300; ++u)
    characters << u;
  characters << 0x0661 << 0x06F1 << 0x0966 << 0x2028 << 0x2029 << 0x200B << 0x3000 << 0xFEFF
             << 0xFF11 << 0xFFFD;
  int judged = 0;
  for (const char16_t u : characters) {
    const QString c(QChar{u});
    for (const QString &value :
         {c, QStringLiteral("1") + c + QStringLiteral("2"), c + QStringLiteral("12"),
          QStringLiteral("12") + c, QStringLiteral("2147483647") + c}) {
      SCOPED_TRACE(shown(value));
      ++judged;
      const Verdicts v = verdicts(value);
      const bool named = aNumber.match(value).hasMatch();
      EXPECT_EQ(v.player.isEmpty(), named) << v.player.toStdString();
      EXPECT_EQ(v.sender.isEmpty(), named || blanks.match(value).hasMatch())
          << v.sender.toStdString();
      EXPECT_EQ(v.subscriber.isEmpty(),
                aNewNumber.match(value).hasMatch() && value.toLongLong() <= 2147483647)
          << v.subscriber.toStdString();
    }
  }
  EXPECT_EQ(judged, 5 * int(characters.size()));
}

// A number the rule takes is read as itself: a new one by HoxClient's and HoxConfig's reading of
// the desk's mailbox (a whole number written back in decimal) and by the folder TLX and the
// server file its recordings and messages in (its last two digits); any one by ZRKPlayer's
// reading of a message's To ("NAME (<mailbox>)") and its comparison with the setting.
TEST(MailboxNumbers, ANumberTheRuleTakesIsReadAsItself) {
  QStringList values;
  for (int length = 1; length <= 11; ++length)
    for (const char first : {'0', '1', '2', '9'})
      for (const char fill : {'0', '4', '7', '9'})
        values << QString(QLatin1Char(first)) + QString(length - 1, QLatin1Char(fill));
  values << QStringLiteral("2147483647") << QStringLiteral("2147483648");
  int asNew = 0;
  int named = 0;
  for (const QString &value : values) {
    SCOPED_TRACE(shown(value));
    if (plat::net::checkMailboxNumber(value, MailboxUse::New).taken()) {
      ++asNew;
      bool whole = false;
      const int number = value.trimmed().toInt(&whole);
      EXPECT_TRUE(whole && number != 0 && QString::number(number) == value);
      EXPECT_EQ(tlx::GetMailboxMessagePath(value),
                QStringLiteral("messages\\") + value.right(1) + QLatin1Char('\\') +
                    value.at(value.size() - 2) + QLatin1Char('\\'));
    }
    if (plat::net::checkMailboxNumber(value, MailboxUse::Named).taken()) {
      ++named;
      const zrk::ReceivedMessage message(QStringLiteral("JOHN SMITH (") + value + u')',
                                         QStringLiteral("Budget; [V12]"));
      EXPECT_EQ(message.owner(), zrk::ReceivedMessage::Owner::Mailbox);
      EXPECT_EQ(message.mailboxes(), QStringList{value});
      EXPECT_TRUE(message.MarkRefusal(value).isEmpty()) << message.MarkRefusal(value).toStdString();
    }
  }
  EXPECT_GT(asNew, 30);
  EXPECT_GT(named, asNew);
}

} // namespace
