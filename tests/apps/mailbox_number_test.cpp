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
#include "tools/server_sim/DemoSeed.h"
#include "tools/server_sim/ServerDatabase.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using plat::net::MailboxFault;
using plat::net::MailboxUse;

const tlx::SchemaColumn &subscriberNumber() {
  return tlx::SchemaColumnOf(QStringLiteral("MBXEXT"), QStringLiteral("MAILBOX"));
}
const tlx::SchemaColumn &senderMailbox() {
  return tlx::SchemaColumnOf(QStringLiteral("NotifyRules"), QStringLiteral("FromMailbox"));
}
const tlx::SchemaColumn &deskExtension() {
  return tlx::SchemaColumnOf(QStringLiteral("MBXEXT"), QStringLiteral("EXTENSION"));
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
    // A desk's extension: TLX's rule, HoxClient's login and its reading agree.
    const MailboxFault extension = c.fault(MailboxUse::Extension);
    EXPECT_EQ(plat::net::checkMailboxNumber(c.value, MailboxUse::Extension).fault, extension);
    const QString typed = tlx::SchemaRefusal(deskExtension(), c.value);
    EXPECT_EQ(typed.isEmpty(), extension == MailboxFault::None) << typed.toStdString();
    if (!typed.isEmpty() && extension != MailboxFault::Blank) {
      EXPECT_TRUE(typed.startsWith(QLatin1String("The extension "))) << typed.toStdString();
    }
    const QString login = plat::net::extensionRefusal(c.value);
    EXPECT_EQ(login.isEmpty(), extension == MailboxFault::None) << login.toStdString();
    if (extension != MailboxFault::None && extension != MailboxFault::Blank) {
      EXPECT_TRUE(login.startsWith(QStringLiteral("The extension \"") + c.value + u'"'))
          << login.toStdString();
    }
    EXPECT_EQ(plat::net::extensionNumber(c.value).has_value(), extension == MailboxFault::None);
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
  static const QRegularExpression anExtension(
      QRegularExpression::anchoredPattern(QStringLiteral("0|[1-9][0-9]{0,9}")));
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
      const QString extension = tlx::SchemaRefusal(deskExtension(), value);
      EXPECT_EQ(extension.isEmpty(),
                anExtension.match(value).hasMatch() && value.toLongLong() <= 2147483647)
          << extension.toStdString();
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

// ---- every identifying column, every reader ----

// What one reader makes of a stored value of a column: the value it takes the row for, or none
// when it takes no row by it.
using Reading = std::function<std::optional<QString>(const QString &)>;

// A database of the server's schema holding one MBXEXT row per value, each with a password of
// its own, so that the data service's log-on with one value and another row's password tells
// whether the log-on takes the one value for the other row.
class LogOnRows {
public:
  LogOnRows(const char *column, const QStringList &values) : m_values(values) {
    EXPECT_TRUE(m_folder.isValid());
    QString error;
    // An empty file is an empty database; the server opens only one that is there.
    const QString path = m_folder.filePath(QStringLiteral("server.db"));
    EXPECT_TRUE(QFile(path).open(QIODevice::WriteOnly));
    EXPECT_TRUE(m_db.open(path, &error)) << error.toStdString();
    EXPECT_TRUE(m_db.exec(sim::DemoSeed::schemaSql()).ok);
    const bool number = QLatin1String(column) == QLatin1String("MAILBOX");
    for (int i = 0; i < values.size(); ++i) {
      // The other log-on name of the row is one no value of the column is.
      const QString other = QStringLiteral("row-%1").arg(i);
      EXPECT_TRUE(m_db.exec(QStringLiteral("INSERT INTO MBXEXT (MAILBOX, EXTENSION, PASSWORD) "
                                           "VALUES (?1, ?2, ?3)"),
                            {number ? values[i] : other, number ? other : values[i], password(i)})
                      .ok);
      m_rows.insert(number ? values[i] : other, i);
    }
  }
  // The value of the row the log-on with user takes for the row holding value, if it does.
  bool takes(const QString &user, int row) {
    // The data service trims the user name it gets.
    const std::optional<QString> found = m_db.findLogin(user.trimmed(), password(row));
    return found && m_rows.value(*found, -1) == row;
  }

private:
  static QString password(int row) { return QStringLiteral("pw%1").arg(row); }
  QTemporaryDir m_folder;
  sim::ServerDatabase m_db;
  QStringList m_values;
  QHash<QString, int> m_rows;
};

// The readers of each column that names a row across the suite and the server, besides TLX's
// own (its list shows the value as stored, and its uniqueness is SchemaSameValue): the inventory
// the test below walks, checked against the schema's unique columns.
struct IdentifyingColumn {
  const char *table;
  const char *column;
  std::vector<std::pair<const char *, Reading>> readers;
};

std::vector<IdentifyingColumn> identifyingColumns() {
  // HoxClient's and HoxConfig's reading of the desk's mailbox from its row: trimmed, as a whole
  // number; 0 or no number is no mailbox.
  const Reading wholeMailbox = [](const QString &value) -> std::optional<QString> {
    bool ok = false;
    const int number = value.trimmed().toInt(&ok);
    return ok && number != 0 ? std::optional(QString::number(number)) : std::nullopt;
  };
  const Reading extensionNumber = [](const QString &value) -> std::optional<QString> {
    // HoxClient's login and call window; the number it registers and logs on with.
    if (const auto number = plat::net::extensionNumber(value.trimmed()))
      return QString::number(*number);
    return std::nullopt;
  };
  const Reading trimmedText = [](const QString &value) -> std::optional<QString> {
    return value.trimmed().isEmpty() ? std::nullopt : std::optional(value.trimmed());
  };
  const Reading playerTo = [](const QString &value) -> std::optional<QString> {
    // The To the server writes for the mailbox, and the player's setting compared with it.
    const zrk::ReceivedMessage message(QStringLiteral("(") + value + u')', QStringLiteral("x"));
    if (message.owner() != zrk::ReceivedMessage::Owner::Mailbox ||
        !zrk::SettingRefusal(playerMailbox(), value).isEmpty())
      return std::nullopt;
    return message.mailboxes().join(u' ');
  };
  return {
      {"MBXEXT",
       "MAILBOX",
       {{"HoxClient", wholeMailbox}, {"HoxConfig", wholeMailbox}, {"ZRKPlayer", playerTo}}},
      // ZRKPlayer never reads an extension; HoxConfig finds the desk's mailbox by its text.
      {"MBXEXT", "EXTENSION", {{"HoxClient", extensionNumber}, {"HoxConfig", trimmedText}}},
  };
}

// Candidate values of a column: numbers of every length, the one table of mailbox numbers, and
// the stored forms that read as one of them to some reader ("0101", " 101", "101.0", "1e2").
QStringList candidateValues() {
  QStringList values;
  for (int length = 1; length <= 11; ++length)
    for (const char first : {'0', '1', '9'})
      for (const char fill : {'0', '1', '5'})
        values << QString(QLatin1Char(first)) + QString(length - 1, QLatin1Char(fill));
  values << QStringLiteral("2147483647") << QStringLiteral("2147483648");
  for (const suite::test::MailboxNumberCase &c : suite::test::mailboxNumberCases())
    values << c.value;
  for (const char *base : {"101", "100", "5"})
    for (const char *form : {"0%1", "00%1", " %1", "%1 ", "%1.0", "+%1", "%1e0"})
      values << QString::fromLatin1(form).arg(QLatin1String(base));
  values << QStringLiteral("1e2");
  values.removeDuplicates();
  return values;
}

// Each identifying column, each reader (TLX, HoxClient, HoxConfig, ZRKPlayer, the data service's
// log-on): a value the column's rule takes reads back as itself in every reader, so no two such
// values read as one; and two values any reader takes for one row, taken or stored before the
// rule, are the same value to the column's uniqueness (SchemaSameValue), so TLX never lets a
// second row hold what a reader would take for the first.
TEST(IdentifyingColumns, EveryReaderReadsATakenValueAsItselfAndUniquenessComparesAsTheyDo) {
  const std::vector<IdentifyingColumn> inventory = identifyingColumns();
  std::size_t unique = 0;
  for (const tlx::SchemaTable &table : tlx::TLXSchema())
    for (const tlx::SchemaColumn *column : tlx::SchemaUniqueColumns(table)) {
      ++unique;
      EXPECT_TRUE(std::any_of(inventory.begin(), inventory.end(),
                              [&](const IdentifyingColumn &c) {
                                return QLatin1String(c.table) == QLatin1String(table.name) &&
                                       QLatin1String(c.column) == QLatin1String(column->name);
                              }))
          << table.name << "." << column->name << " has no readers listed";
    }
  EXPECT_EQ(unique, inventory.size());
  const QStringList candidates = candidateValues();
  for (const IdentifyingColumn &c : inventory) {
    const tlx::SchemaColumn &column =
        tlx::SchemaColumnOf(QLatin1String(c.table), QLatin1String(c.column));
    ASSERT_TRUE(column.bUnique) << c.column;
    QStringList taken;
    for (const QString &value : candidates)
      if (!value.trimmed().isEmpty() && tlx::SchemaRefusal(column, value).isEmpty())
        taken << value;
    EXPECT_GT(taken.size(), 30) << c.column;
    LogOnRows logOn(c.column, candidates);
    int compared = 0;
    for (int i = 0; i < candidates.size(); ++i) {
      const QString &a = candidates[i];
      const bool aTaken = taken.contains(a);
      if (aTaken) {
        SCOPED_TRACE(std::string(c.column) + " " + shown(a));
        for (const auto &[reader, read] : c.readers) {
          EXPECT_EQ(read(a), std::optional(a)) << reader;
        }
        EXPECT_TRUE(logOn.takes(a, i)) << "the data service's log-on";
      }
      for (int j = 0; j < candidates.size(); ++j) {
        const QString &b = candidates[j];
        if (i == j || b.trimmed().isEmpty() || a.trimmed().isEmpty())
          continue;
        ++compared;
        SCOPED_TRACE(std::string(c.column) + " " + shown(a) + " and " + shown(b));
        if (aTaken && taken.contains(b)) {
          EXPECT_FALSE(tlx::SchemaSameValue(a, b)) << "TLX's uniqueness";
        }
        std::vector<std::string> readAsOne;
        for (const auto &[reader, read] : c.readers)
          if (const auto x = read(a); x && x == read(b))
            readAsOne.emplace_back(reader);
        if (logOn.takes(a, j))
          readAsOne.emplace_back("the data service's log-on");
        if (!readAsOne.empty()) {
          EXPECT_TRUE(tlx::SchemaSameValue(a, b)) << "read as one by " << readAsOne.front();
        }
      }
    }
    EXPECT_GT(compared, 1000);
  }
}

} // namespace
