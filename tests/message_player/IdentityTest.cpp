// What the player acts on, named by its whole identity: VM Save and VM Delete mark only a message
// of the configured mailbox (the mailbox its To names, as the server writes it), whatever else
// its To holds; the voice server named by an address (IPv4 or IPv6, bare or as a literal) is
// connected to and named in the mail addresses as a mail server takes it; a message file named
// by bytes that are no UTF-8 text opens from the program's command-line entry.
#include "audio_media/MediaControl.h"
#include "message_player/Email.h"
#include "message_player/General.h"
#include "message_player/ReceivedMessage.h"
#include "message_player/SettingsSchema.h"
#include "message_player/frmMain.h"
#include "platform/audio/codec/AudioInformation.h"
#include "platform/mail/MailLink.h"
#include "platform/ui/MsgBox.h"
#include "tests/message_player/PlayerTestSupport.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/PortPeer.h"
#include "tools/server_sim/DemoSeed.h"
#include "tools/server_sim/MailStore.h"
#include "tools/server_sim/ServerDatabase.h"

#include <QAction>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QToolBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <vector>

#include <sys/stat.h>

namespace {

using plat::ui::MsgBoxRecorder;
using zrk::frmMain;
using zrk::ReceivedMessage;
using Owner = ReceivedMessage::Owner;

// ---- whose message ---------------------------------------------------------------------------

struct ToRow {
  const char *to;
  Owner owner;
  const char *mailboxes; // for Owner::Mailbox, each once, blank-separated
};

// The voice server as the player is set up for it, whose mailboxes addresses name.
const char *const kServer = "127.0.0.1";

// Values of To that name mailbox 101, another mailbox, several, or look like one: the server's
// "<name> (<mailbox>)", a bare number, "<mailbox>@<server>" with the server as set up or as its
// literal, lists of these, and their look-alikes.
const ToRow kToRows[] = {
    {"JOHN SMITH (101)", Owner::Mailbox, "101"},
    {"MARY JONES (102)", Owner::Mailbox, "102"},
    {"JOHN SMITH (1010)", Owner::Mailbox, "1010"},
    {"JOHN SMITH (1020)", Owner::Mailbox, "1020"},
    {"JOHN SMITH (10)", Owner::Mailbox, "10"},
    {"JOHN SMITH (0101)", Owner::Mailbox, "0101"},
    {"MARY JONES (102) ", Owner::Mailbox, "102"},
    {"  JOHN SMITH (101)  ", Owner::Mailbox, "101"},
    // Blanks inside the parentheses are no part of the number, as the server compares them.
    {"JOHN SMITH ( 101 )", Owner::Mailbox, "101"},
    {"MARY JONES ( 101 )", Owner::Mailbox, "101"},
    {"MARY JONES ( 102 )", Owner::Mailbox, "102"},
    // A number in the name's own parentheses names a mailbox too.
    {"JOHN (101) JONES (102)", Owner::Mailbox, "102 101"},
    {"MARY (102) SMITH (101)", Owner::Mailbox, "101 102"},
    {"(101)(102)", Owner::Mailbox, "102 101"},
    {"(101)(101)", Owner::Mailbox, "101"},
    {"JOHN (JR) SMITH (101)", Owner::Mailbox, "101"},
    {"JOHN SMITH 101 (102)", Owner::Mailbox, "102"},
    {"MAILBOX 101 (VPIM-1)", Owner::Unreadable, ""}, // a mailbox number is digits
    {"(101)", Owner::Mailbox, "101"},
    // Lists, as the player's address lists are split.
    {"MARY JONES (102); JOHN SMITH (101)", Owner::Mailbox, "102 101"},
    {"JOHN SMITH (101); MARY JONES (102)", Owner::Mailbox, "101 102"},
    {"JOHN SMITH (101), MARY JONES (102)", Owner::Mailbox, "101 102"},
    {"JOHN SMITH (101); JOHN SMITH (101)", Owner::Mailbox, "101"},
    {"JOHN SMITH (101); john.smith@example.com", Owner::Mailbox, "101"},
    {"SMITH, JOHN (101)", Owner::Mailbox, "101"},
    {"JOHN SMITH (101);", Owner::Mailbox, "101"},
    {"JOHN SMITH (101); JOHN (1 01)", Owner::Unreadable, ""},
    // A bare number.
    {"101", Owner::Mailbox, "101"},
    {"102", Owner::Mailbox, "102"},
    {" 102 ", Owner::Mailbox, "102"},
    {"0101", Owner::Mailbox, "0101"},
    {"101; 102", Owner::Mailbox, "101 102"},
    {"101 102", Owner::Unreadable, ""},
    {"102\t", Owner::Unreadable, ""},
    {"\t101", Owner::Unreadable, ""},
    {"1\t01", Owner::Unreadable, ""},
    {"\xef\xbc\x91\xef\xbc\x90\xef\xbc\x92", Owner::Unreadable, ""}, // full-width 102
    {"\xef\xbc\x91\xef\xbc\x90\xef\xbc\x91", Owner::Unreadable, ""}, // full-width 101
    {"12345678901", Owner::Unreadable, ""},                          // no mailbox is so long
    {"10.1", Owner::None, ""},
    // The player's own addresses: the server as set up, or its literal.
    {"101@[127.0.0.1]", Owner::Mailbox, "101"},
    {"102@[127.0.0.1]", Owner::Mailbox, "102"},
    {"102@127.0.0.1", Owner::Mailbox, "102"},
    {"102@[127.0.0.1], 101@[127.0.0.1]", Owner::Mailbox, "102 101"},
    {"101@[127.0.0.1], 101@127.0.0.1", Owner::Mailbox, "101"},
    {"JOHN SMITH (101); 102@[127.0.0.1]", Owner::Mailbox, "101 102"},
    {"\xef\xbc\x91\xef\xbc\x90\xef\xbc\x92@[127.0.0.1]", Owner::Unreadable, ""},
    {"102\t@[127.0.0.1]", Owner::Unreadable, ""},
    {"NONE@[127.0.0.1]", Owner::None, ""},
    {"NONE@127.0.0.1", Owner::None, ""},
    {"ZRKPlayer@[127.0.0.1]", Owner::None, ""},
    // An address of another server names none of this server's mailboxes.
    {"102@example.com", Owner::None, ""},
    {"102@[127.0.0.2]", Owner::None, ""},
    {"", Owner::None, ""},
    {"MAILBOX 101", Owner::None, ""},
    {"john.smith@example.com", Owner::None, ""},
    {"JOHN SMITH (101) x", Owner::Unreadable, ""},
    {"JOHN SMITH (101", Owner::Unreadable, ""},
    {"JOHN SMITH 101)", Owner::Unreadable, ""},
    {"JOHN SMITH ()", Owner::Unreadable, ""},
    {"JOHN SMITH (10.1)", Owner::Unreadable, ""},
    {"JOHN SMITH (1 01)", Owner::Unreadable, ""},
    {"JOHN SMITH (101;102)", Owner::Unreadable, ""},
    {"JOHN SMITH (101, 102)", Owner::Unreadable, ""},
    {"JOHN SMITH (1(01))", Owner::Unreadable, ""},
    {"JOHN SMITH (101\n)", Owner::Unreadable, ""},
    {"JOHN SMITH (101\t)", Owner::Unreadable, ""},
    {"JOHN SMITH (101)\r\n", Owner::Unreadable, ""},
    {"JOHN SMITH (~)", Owner::Unreadable, ""},
    {"JOHN (\xef\xbc\x91\xef\xbc\x90\xef\xbc\x92) SMITH (101)", Owner::Unreadable, ""},
    {"JOHN SMITH (\xef\xbc\x91\xef\xbc\x90\xef\xbc\x91)", Owner::Unreadable, ""}, // full-width
};

QStringList mailboxesOf(const ToRow &row) {
  return QString::fromLatin1(row.mailboxes).split(u' ', Qt::SkipEmptyParts);
}

bool mayMark(const ToRow &row, const QString &configured) {
  const QStringList mailboxes = mailboxesOf(row);
  return row.owner == Owner::None ||
         (row.owner == Owner::Mailbox &&
          std::all_of(mailboxes.cbegin(), mailboxes.cend(),
                      [&](const QString &m) { return zrk::SameMailbox(m, configured); }));
}

TEST(ReceivedMessageIdentity, TheMailboxIsTheOneTheToEndsWith) {
  for (const ToRow &row : kToRows) {
    const QString to = QString::fromUtf8(row.to);
    SCOPED_TRACE(to.toStdString());
    const ReceivedMessage message(to, QStringLiteral("Budget; [V12]"), QLatin1String(kServer));
    EXPECT_EQ(message.owner(), row.owner);
    EXPECT_EQ(message.mailboxes(), mailboxesOf(row));
    EXPECT_EQ(message.id(), QStringLiteral("V12"));
    for (const char *configured : {"101", "102", "0101"}) {
      const QString refusal = message.MarkRefusal(QLatin1String(configured));
      EXPECT_EQ(refusal.isEmpty(), mayMark(row, QLatin1String(configured))) << configured;
      if (row.owner == Owner::Mailbox && !refusal.isEmpty()) {
        // The refusal names every mailbox the message names, and the player's.
        for (const QString &mailbox : message.mailboxes())
          EXPECT_TRUE(refusal.contains(mailbox)) << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(QLatin1String(configured))) << refusal.toStdString();
      }
    }
    // A message of a mailbox is no player's while none is set.
    EXPECT_EQ(message.MarkRefusal(QString()).isEmpty(), row.owner == Owner::None);
  }
  // The tag is read as the marking takes it.
  EXPECT_EQ(ReceivedMessage(QStringLiteral("A (101)"), QStringLiteral("x; [V12a]")).id(),
            QString());
  EXPECT_EQ(ReceivedMessage(QStringLiteral("A (101)"), QStringLiteral("x")).id(), QString());
}

// The To the server writes for a mailbox, "<first name> <last name> (<mailbox>)", from any names
// TLX stores (free text: commas, semicolons, parentheses, digits, addresses elsewhere), through
// the simulator's own writing of it: the message is its mailbox's alone, marked by a player set
// up for that mailbox and by no other. A name that itself names a mailbox as the server or the
// player does (a number in parentheses, an address of the voice server) or looks like one makes
// the message no player's to mark. The issue's three Tos are cells of it.
TEST(ReceivedMessageIdentity, EveryToTheServerWritesFromAnyNameIsItsMailboxsAlone) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString database = folder.filePath(QStringLiteral("server.db"));
  {
    ASSERT_TRUE(QFile(database).open(QIODevice::WriteOnly));
    sim::ServerDatabase db;
    QString error;
    ASSERT_TRUE(db.open(database, &error)) << error.toStdString();
    ASSERT_TRUE(db.exec(sim::DemoSeed::schemaSql()).ok);
  }
  sim::MailStore store;
  QString error;
  ASSERT_TRUE(store.open(
      {folder.filePath(QStringLiteral("files")), folder.filePath(QStringLiteral("mail")), database},
      &error))
      << error.toStdString();
  // Parts of names: plain text, whatever it holds, and text that names a mailbox.
  const struct {
    const char *text;
    bool namesMailbox;
  } parts[] = {
      {"JOHN", false},
      {"Smith (Sales)", false},
      {"Berlin", false},
      {"(Temp) Jones", false},
      {"12", false},
      {"O'Brien", false},
      {"Smith, Jr.", false},
      {"x)", false},
      {"(x", false},
      {"[1]", false},
      {"#5", false},
      {"1 02", false},
      {"102", false},
      {"0101", false},
      {"ann@example.com", false},
      {"102@example.com", false},
      {"(VPIM-1)", false},
      {"()", false},
      {"\xef\xbc\x91\xef\xbc\x90\xef\xbc\x92", false}, // full-width 102 alone
      {"Zo\xc3\xab & Co", false},
      {"(102)", true},
      {"( 102 )", true},
      {"(0101)", true},
      {"102@[127.0.0.1]", true},
      {"(1 02)", true},
      {"(\xef\xbc\x91\xef\xbc\x90\xef\xbc\x92)", true}, // full-width 102
  };
  const char *const separators[] = {" ", ", ", ",", "; ", ";"};
  struct Name {
    QString first;
    QString last;
    bool namesMailbox;
  };
  std::vector<Name> names = {
      {QString(), QString(), false},
      // The issue's names.
      {QStringLiteral("JOHN"), QStringLiteral("Smith (Sales), Berlin"), false},
      {QStringLiteral("(Temp)"), QStringLiteral("Jones, Ann"), false},
      {QStringLiteral("12,"), QStringLiteral("Ann"), false}};
  for (const auto &part : parts) {
    const QString text = QString::fromUtf8(part.text);
    for (const char *separator : separators) {
      const QString s = QLatin1String(separator);
      names.push_back(
          {text + s + QStringLiteral("Ann"), QStringLiteral("Smith"), part.namesMailbox});
      names.push_back(
          {QStringLiteral("Ann"), QStringLiteral("Smith") + s + text, part.namesMailbox});
    }
    names.push_back({text, QString(), part.namesMailbox});
    names.push_back({QString(), text, part.namesMailbox});
  }
  int cells = 0;
  for (const char *mailbox : {"101", "2147483647"}) {
    const QString own = QLatin1String(mailbox);
    sim::ServerDatabase db;
    ASSERT_TRUE(db.open(database, &error));
    ASSERT_TRUE(db.exec(QStringLiteral("DELETE FROM MBXEXT")).ok);
    ASSERT_TRUE(
        db.exec(QStringLiteral("INSERT INTO MBXEXT (MAILBOX, EXTENSION) VALUES (?1, ?1)"), {own})
            .ok);
    for (const Name &name : names) {
      ASSERT_TRUE(db.exec(QStringLiteral("UPDATE MBXEXT SET FIRSTNAME = ?1, LASTNAME = ?2"),
                          {name.first, name.last})
                      .ok);
      const std::optional<QString> to = store.mailboxDisplay(own);
      ASSERT_TRUE(to.has_value());
      SCOPED_TRACE(to->toStdString());
      ++cells;
      const ReceivedMessage message(*to, QStringLiteral("Budget; [V12]"), QLatin1String(kServer));
      const QString mine = message.MarkRefusal(own);
      if (name.namesMailbox) {
        EXPECT_FALSE(mine.isEmpty());
      } else {
        EXPECT_TRUE(mine.isEmpty()) << mine.toStdString();
        EXPECT_EQ(message.owner(), Owner::Mailbox);
        EXPECT_EQ(message.mailboxes(), QStringList{own});
      }
      for (const char *other : {"102", "12", "0101"}) {
        EXPECT_FALSE(message.MarkRefusal(QLatin1String(other)).isEmpty()) << other;
      }
    }
  }
  EXPECT_EQ(cells, 2 * (4 + int(std::size(parts)) * (2 * int(std::size(separators)) + 2)));
}

// "<mailbox>@<server>" names a mailbox of the voice server as the player is set up for it: by the
// setting's text, its host or its literal, as the player's own addresses name it.
TEST(ReceivedMessageIdentity, AnAddressNamesAMailboxOfTheServerSetUp) {
  const struct {
    const char *server;
    const char *to;
    Owner owner;
  } rows[] = {
      {"voice.example.com", "102@voice.example.com", Owner::Mailbox},
      {"voice.example.com", "102@VOICE.EXAMPLE.COM", Owner::Mailbox},
      {" voice.example.com ", "102@voice.example.com", Owner::Mailbox},
      {"voice.example.com", "102@other.example.com", Owner::None},
      {"voice.example.com", "102@[127.0.0.1]", Owner::None},
      {"[127.0.0.1]", "102@127.0.0.1", Owner::Mailbox},
      {"[127.0.0.1]", "102@[127.0.0.1]", Owner::Mailbox},
      {"::1", "102@[IPv6:::1]", Owner::Mailbox},
      {"::1", "102@[ipv6:::1]", Owner::Mailbox},
      {"::1", "102@::1", Owner::Mailbox},
      {"::1", "NONE@[IPv6:::1]", Owner::None},
      {"", "102@[127.0.0.1]", Owner::None},
      {"", "JOHN SMITH (102)", Owner::Mailbox},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(std::string(row.server) + " / " + row.to);
    const ReceivedMessage message(QLatin1String(row.to), QStringLiteral("x; [V12]"),
                                  QLatin1String(row.server));
    EXPECT_EQ(message.owner(), row.owner);
    if (row.owner == Owner::Mailbox) {
      EXPECT_EQ(message.mailboxes(), QStringList{QStringLiteral("102")});
    }
    EXPECT_EQ(message.MarkRefusal(QStringLiteral("101")).isEmpty(), row.owner == Owner::None);
  }
}

class Marking : public zrktest::PlayerWindowFixture {
protected:
  void SetUp() override {
    PlayerWindowFixture::SetUp();
    startServer();
    for (const char *key : {"AutoCloseSave", "AutoCloseDel", "ConfirmDelete"})
      zrk::SaveSettingValue(QString::fromLatin1(key), QStringLiteral("False"));
    // The simulator's demo message: its tag names a message file in mailbox 101.
    plat::audio::AudioInformation info;
    info.readFromFile(demoMessage());
    subject = info.subject();
    ASSERT_FALSE(ReceivedMessage({}, subject).id().isEmpty()) << subject.toStdString();
  }
  QString messageTo(const QString &to) {
    return zrktest::writeMessage(dir + QStringLiteral("/m.ZRK"), to,
                                 QStringLiteral("MARY JONES (102)"), {}, 2, subject);
  }
  QStringList popLines() const { return server.receivedLines(QStringLiteral("pop")); }
  QString subject;
};

// Every value of To, both keys, a player set up for mailbox 101: a message it may mark is marked
// on the server; any other is not offered, its key says why, and nothing reaches the server.
TEST_F(Marking, OnlyAMessageOfTheConfiguredMailboxIsMarked) {
  int marked = 0;
  int refused = 0;
  for (const ToRow &row : kToRows) {
    for (const char *state : {"SAVE", "DELETE"}) {
      const QString to = QString::fromUtf8(row.to);
      SCOPED_TRACE(to.toStdString() + " " + state);
      window.reset();
      MsgBoxRecorder::clear();
      frmMain &w = start(messageTo(to));
      ASSERT_EQ(result, frmMain::StartResult::Running);
      QAction *button = key(state);
      ASSERT_NE(button, nullptr);
      server.clearTranscript();
      const bool mine = mayMark(row, QStringLiteral("101"));
      EXPECT_EQ(button->isEnabled(), mine);
      if (!mine) {
        EXPECT_TRUE(button->toolTip().contains(QLatin1String("marks only its own mailbox")))
            << button->toolTip().toStdString();
      }
      button->trigger();
      const QStringList marks = popLines().filter(QStringLiteral("XMSGSTATE"));
      if (mine) {
        ++marked;
        ASSERT_EQ(marks.size(), 1);
        EXPECT_TRUE(marks[0].endsWith(QLatin1String(state)));
        EXPECT_TRUE(w.lblPlayerStatus->text().contains(QLatin1String("voice server")));
      } else {
        ++refused;
        EXPECT_TRUE(popLines().isEmpty()) << popLines().join('\n').toStdString();
        EXPECT_EQ(w.lblPlayerStatus->text(), QStringLiteral("New "));
      }
      EXPECT_TRUE(w.isVisible());
    }
  }
  EXPECT_GT(marked, 8);
  EXPECT_GT(refused, 30);
}

// The key was offered, then another player's configuration set another mailbox: the press reads
// the setting as it stands, says why nothing was done and sends nothing.
TEST_F(Marking, APressChecksTheMailboxAsItStandsThen) {
  for (const char *state : {"SAVE", "DELETE"}) {
    SCOPED_TRACE(state);
    window.reset();
    zrk::SaveSettingValue(QStringLiteral("Mailbox"), QStringLiteral("101"));
    frmMain &w = start(messageTo(QStringLiteral("JOHN SMITH (101)")));
    ASSERT_TRUE(key(state)->isEnabled());
    zrk::SaveSettingValue(QStringLiteral("Mailbox"), QStringLiteral("102"));
    server.clearTranscript();
    MsgBoxRecorder::clear();
    key(state)->trigger();
    ASSERT_EQ(MsgBoxRecorder::shown().size(), 1);
    EXPECT_EQ(MsgBoxRecorder::texts()[0],
              QStringLiteral("This message is mailbox 101's; this player is set up for mailbox "
                             "102 (File - Configuration) and marks only its own mailbox's "
                             "messages.\r\nNothing was marked on the voice server."));
    EXPECT_TRUE(popLines().isEmpty());
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(key("SAVE")->isEnabled());
    EXPECT_FALSE(key("DELETE")->isEnabled());
  }
}

// No mailbox set: a message of mailbox 101 is offered, and the press names the missing setting
// and where it is set, and offers the configuration; set there, the next press marks it.
TEST_F(Marking, WithoutAMailboxSetThePressOffersTheConfiguration) {
  zrk::SaveSettingValue(QStringLiteral("Mailbox"), QString());
  zrk::SaveSettingValue(QStringLiteral("ReturnAddress"), QStringLiteral("101@example.org"));
  useMailbox101();
  zrk::SaveSettingValue(QStringLiteral("Mailbox"), QString());
  frmMain &w = start(messageTo(QStringLiteral("JOHN SMITH (101)")));
  ASSERT_TRUE(key("SAVE")->isEnabled());
  server.clearTranscript();
  MsgBoxRecorder::clear();
  MsgBoxRecorder::answerNext(plat::ui::Yes);
  suite::test::onModal(QStringLiteral("frmConfig"), [](QWidget *dialog) {
    dialog->findChild<QLineEdit *>(QStringLiteral("txtMailbox"))->setText(QStringLiteral("101"));
    dialog->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
  });
  key("SAVE")->trigger();
  ASSERT_TRUE(suite::test::allModalsSeen());
  ASSERT_GE(MsgBoxRecorder::shown().size(), 1);
  EXPECT_EQ(MsgBoxRecorder::texts()[0],
            QStringLiteral("\"Mailbox Number\" is not set.\r\nSet it in File - "
                           "Configuration.\r\nOpen the configuration now?"));
  EXPECT_EQ(MsgBoxRecorder::shown()[0].title, QStringLiteral("VM Save"));
  EXPECT_TRUE(popLines().filter(QStringLiteral("XMSGSTATE")).isEmpty());
  EXPECT_EQ(zrk::SettingValue(QStringLiteral("Mailbox")), QStringLiteral("101"));
  key("SAVE")->trigger();
  EXPECT_EQ(popLines().filter(QStringLiteral("XMSGSTATE")).size(), 1);
  EXPECT_TRUE(w.lblPlayerStatus->text().endsWith(QStringLiteral("Saved on voice server")));
}

// ---- the server's address --------------------------------------------------------------------

TEST(ServerAddress, ALiteralIsConnectedToBareAndNamedInItsLiteralForm) {
  struct Row {
    const char *server;
    bool valid;
    const char *host;
    const char *domain;
  };
  const Row rows[] = {
      {"voice.example.com", true, "voice.example.com", "voice.example.com"},
      {"voice", true, "voice", "voice"},
      {" voice ", true, "voice", "voice"},
      {"voice.example.com.", true, "voice.example.com.", "voice.example.com."},
      {"2130706433", false, "2130706433", "2130706433"}, // the resolver's bare number: 127.0.0.1
      {"127.1", false, "127.1", "127.1"},
      {"0177.0.0.1", false, "0177.0.0.1", "0177.0.0.1"},
      {"127.0.0.1", true, "127.0.0.1", "[127.0.0.1]"},
      {" 127.0.0.1 ", true, "127.0.0.1", "[127.0.0.1]"},
      {"[127.0.0.1]", true, "127.0.0.1", "[127.0.0.1]"},
      {"::1", true, "::1", "[IPv6:::1]"},
      {"[::1]", true, "::1", "[IPv6:::1]"},
      {"[IPv6:::1]", true, "::1", "[IPv6:::1]"},
      {"[ipv6:::1]", true, "::1", "[IPv6:::1]"},
      {"::FFFF:127.0.0.10", true, "::ffff:127.0.0.10", "[IPv6:::ffff:127.0.0.10]"},
      {"::ffff:127.0.0.1", true, "::ffff:127.0.0.1", "[IPv6:::ffff:127.0.0.1]"},
      {"", false, "", ""},
      {"voice server", false, "voice server", "voice server"},
      {"voice:25", false, "voice:25", "voice:25"},
      {"127.0.0.1:2525", false, "127.0.0.1:2525", "127.0.0.1:2525"},
      {"127.1.1.999", false, "127.1.1.999", "127.1.1.999"},
      {"[::1", false, "[::1", "[::1"},
      {"[IPv6:127.0.0.1]", false, "[IPv6:127.0.0.1]", "[IPv6:127.0.0.1]"},
      {"::1%lo", false, "::1%lo", "::1%lo"},
      {"voice@example.com", false, "voice@example.com", "voice@example.com"},
  };
  for (const Row &row : rows) {
    const QString server = QString::fromLatin1(row.server);
    SCOPED_TRACE(row.server);
    EXPECT_EQ(plat::mail::isServerName(server), row.valid);
    EXPECT_EQ(plat::mail::serverHost(server), QLatin1String(row.host));
    EXPECT_EQ(plat::mail::serverDomain(server), QLatin1String(row.domain));
    // The setting's rule is the same one.
    EXPECT_EQ(zrk::SettingReads(zrk::SettingColumnOf(QStringLiteral("Server")), server),
              row.valid || server.isEmpty());
  }
}

struct AddressRow {
  const char *name;
  const char *simHost; // where the simulator serves
  const char *server;  // the Server setting
  const char *domain;  // the mail addresses' domain
};

void PrintTo(const AddressRow &row, std::ostream *out) {
  *out << row.name;
}

// True when this machine serves the IPv6 loopback (a container may have it switched off).
bool hasIpv6Loopback() {
  QTcpServer probe;
  return probe.listen(QHostAddress::LocalHostIPv6, 0);
}

class ServerByAddress : public zrktest::PlayerWindowFixture,
                        public ::testing::WithParamInterface<AddressRow> {};

// Every road to the server with the server named by an address: the configuration's
// registration, the mailbox list (data service), a send (SMTP) and a marking (POP).
TEST_P(ServerByAddress, EveryRoadReachesTheServer) {
  const AddressRow &row = GetParam();
  if (QLatin1String(row.simHost).contains(u':') && !hasIpv6Loopback())
    GTEST_SKIP() << "this machine has no IPv6 loopback (::1)";
  sim::ServerSimOptions options;
  options.host = QLatin1String(row.simHost);
  ASSERT_TRUE(server.start(dir + QStringLiteral("/sim"), options))
      << server.errorString().toStdString();
  qputenv("SUITE_SMTP_PORT", QByteArray::number(server.smtpPort()));
  qputenv("SUITE_POP_PORT", QByteArray::number(server.popPort()));
  useMailbox101();
  zrk::SaveSettingValue(QStringLiteral("AutoCloseSave"), QStringLiteral("False"));
  const QString domain = QLatin1String(row.domain);

  // The configuration's OK registers the mailbox at the server as typed.
  frmMain &w = start(QString());
  ASSERT_EQ(result, frmMain::StartResult::Running);
  suite::test::onModal(QStringLiteral("frmConfig"), [&row](QWidget *dialog) {
    dialog->findChild<QLineEdit *>(QStringLiteral("txtServer"))->setText(QLatin1String(row.server));
    dialog->findChild<QLineEdit *>(QStringLiteral("txtMailbox"))->setText(QStringLiteral("101"));
    dialog->findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText(QStringLiteral("1234"));
    dialog->findChild<QLineEdit *>(QStringLiteral("txtReturnAddress"))
        ->setText(QStringLiteral("101@example.org"));
    dialog->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
  });
  w.mnuFileConfig->trigger();
  ASSERT_TRUE(suite::test::allModalsSeen());
  EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty())
      << MsgBoxRecorder::texts().join('\n').toStdString();
  EXPECT_EQ(zrk::SettingValue(QStringLiteral("Server")), QLatin1String(row.server));
  EXPECT_EQ(sim::MailStore::registrationLines(server.dataDir()),
            QStringList({QStringLiteral("101\tYes\taccepted")}));

  // Check resolves the number through the mailbox list, then Send delivers to it.
  zrktest::recordTone(w);
  w.txtOriginatorTo->setText(QStringLiteral("101"));
  w.mnuCheck->trigger();
  EXPECT_EQ(w.txtOriginatorTo->text(), QStringLiteral("JOHN SMITH (101)"));
  const qsizetype before = zrktest::serverMessages(server, QStringLiteral("101")).size();
  w.Key(w.tlbOriginate, QStringLiteral("SEND"))->trigger();
  EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty())
      << MsgBoxRecorder::texts().join('\n').toStdString();
  const QStringList smtp = server.receivedLines(QStringLiteral("smtp"));
  EXPECT_TRUE(smtp.contains(QStringLiteral("MAIL FROM:<101@%1>").arg(domain)))
      << smtp.join('\n').toStdString();
  EXPECT_TRUE(smtp.contains(QStringLiteral("RCPT TO:<101@%1>").arg(domain)))
      << smtp.join('\n').toStdString();
  EXPECT_EQ(zrktest::serverMessages(server, QStringLiteral("101")).size(), before + 1);

  // VM Save marks the demo message through the POP service.
  window.reset();
  frmMain &player = start(demoMessage());
  ASSERT_EQ(result, frmMain::StartResult::Running);
  key("SAVE")->trigger();
  EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty())
      << MsgBoxRecorder::texts().join('\n').toStdString();
  EXPECT_EQ(stateLetter(), QStringLiteral("S"));
  EXPECT_TRUE(player.lblPlayerStatus->text().endsWith(QStringLiteral("Saved on voice server")));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ServerByAddress,
    ::testing::Values(AddressRow{"IPv4", "127.0.0.1", "127.0.0.1", "[127.0.0.1]"},
                      AddressRow{"IPv4Literal", "127.0.0.1", "[127.0.0.1]", "[127.0.0.1]"},
                      AddressRow{"IPv6", "::1", "::1", "[IPv6:::1]"},
                      AddressRow{"IPv6InBrackets", "::1", "[::1]", "[IPv6:::1]"},
                      AddressRow{"IPv6Literal", "::1", "[IPv6:::1]", "[IPv6:::1]"}),
    [](const ::testing::TestParamInfo<AddressRow> &info) { return std::string(info.param.name); });

// A strict SMTP server nobody here wrote (aiosmtpd) on the IPv6 loopback refuses "101@::1" as
// malformed; each envelope it takes is printed as a line of JSON.
const char *const kStrictSmtpV6 = R"PY(
import asyncio, json, sys, threading
from aiosmtpd.smtp import SMTP

class Keep:
    async def handle_DATA(self, server, session, envelope):
        print(json.dumps({'from': envelope.mail_from, 'to': envelope.rcpt_tos}), flush=True)
        return '250 Message accepted'

loop = asyncio.new_event_loop()
server = loop.run_until_complete(loop.create_server(
    lambda: SMTP(Keep(), decode_data=True, enable_SMTPUTF8=False, loop=loop),
    host='::1', port=0))
threading.Thread(target=loop.run_forever, daemon=True).start()
print(server.sockets[0].getsockname()[1], flush=True)
sys.stdin.read()
)PY";

TEST_F(ServerByAddress, AStrictMailServerTakesTheSendersAndRecipientsAddressLiterals) {
  if (!hasIpv6Loopback())
    GTEST_SKIP() << "this machine has no IPv6 loopback (::1)";
  QProcess peer;
  const quint16 port = suite::test::startPortPeer(peer, kStrictSmtpV6);
  ASSERT_NE(port, 0) << "no aiosmtpd peer (python3, python3-aiosmtpd, scripts/install-deps): "
                     << peer.readAllStandardError().constData();
  qputenv("SUITE_SMTP_PORT", QByteArray::number(port));
  zrk::SaveSettingValue(QStringLiteral("Mailbox"), QStringLiteral("101"));
  for (const char *server : {"::1", "[::1]", "[IPv6:::1]"}) {
    SCOPED_TRACE(server);
    zrk::SaveSettingValue(QStringLiteral("Server"), QLatin1String(server));
    window.reset();
    MsgBoxRecorder::clear();
    frmMain &w = start(QString());
    zrktest::recordTone(w);
    w.objMC->CloseWaveFile();
    EXPECT_TRUE(w.objEmail->SendEmail({QStringLiteral("101"), QStringLiteral("102")}, {},
                                      QStringLiteral("Hi"), w.sNewRecording, {}, false, false, {}));
    EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty())
        << MsgBoxRecorder::texts().join('\n').toStdString();
    ASSERT_TRUE(peer.canReadLine() || peer.waitForReadyRead(30000));
    const QJsonObject envelope = QJsonDocument::fromJson(peer.readLine()).object();
    EXPECT_EQ(envelope.value(QStringLiteral("from")).toString(), QStringLiteral("101@[IPv6:::1]"));
    EXPECT_EQ(envelope.value(QStringLiteral("to")).toVariant().toStringList(),
              QStringList({QStringLiteral("101@[IPv6:::1]"), QStringLiteral("102@[IPv6:::1]")}));
  }
  suite::test::stopPortPeer(peer);
}

// ---- a file named in bytes that are no text -----------------------------------------------------

// True when both paths (bytes) name one file, through links or not.
bool sameFile(const QByteArray &a, const QByteArray &b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.constData(), &first) == 0 && ::stat(b.constData(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

class NamedInBytes : public zrktest::PlayerWindowFixture {
protected:
  // Writes a message whose path is bytes (a Latin-1 name under UTF-8, say).
  QByteArray messageAt(const QByteArray &path, const QString &subject) {
    const QString made =
        zrktest::writeMessage(dir + QStringLiteral("/made.ZRK"), QStringLiteral("JOHN SMITH (101)"),
                              QStringLiteral("MARY JONES (102)"), {}, 2, subject);
    EXPECT_EQ(std::rename(QFile::encodeName(made).constData(), path.constData()), 0)
        << path.toHex().constData();
    return path;
  }
  zrk::frmMain &startWith(const QList<QByteArray> &arguments) {
    window = std::make_unique<zrk::frmMain>();
    result = window->Startup(arguments);
    return *window;
  }
};

// The command line as the shell hands it over: a file whose name is Latin-1 bytes (not UTF-8)
// opens as the message it is, in every form the line may give it, and is marked and forwarded
// like any other; a name that names no file still opens a new message.
TEST_F(NamedInBytes, ALatin1FileNameOpensTheMessage) {
  startServer();
  useMailbox101();
  ASSERT_TRUE(sim::MailStore::keepLastMessage(server.dataDir()));
  zrk::SaveSettingValue(QStringLiteral("AutoCloseSave"), QStringLiteral("False"));
  zrk::SaveSettingValue(QStringLiteral("AutoCloseFwd"), QStringLiteral("False"));
  plat::audio::AudioInformation demo;
  demo.readFromFile(demoMessage());
  const QByteArray folder = QFile::encodeName(dir);
  ASSERT_EQ(::mkdir((folder + "/Arch\xefv").constData(), 0700), 0);
  struct Row {
    const char *name;
    QByteArray file;             // where the message lies
    QList<QByteArray> arguments; // the command line's arguments
  };
  const QByteArray latin1 = folder + "/caf\xe9.ZRK";
  const QByteArray inFolder = folder + "/Arch\xefv/m.ZRK";
  const QByteArray blanks = folder + "/my caf\xe9 message.ZRK";
  const Row rows[] = {
      {"a Latin-1 name", latin1, {latin1}},
      {"in double quotes", latin1, {'"' + latin1 + '"'}},
      {"a Latin-1 folder", inFolder, {inFolder}},
      {"blanks, split by the shell", blanks, blanks.split(' ')},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    window.reset();
    MsgBoxRecorder::clear();
    messageAt(row.file, demo.subject());
    frmMain &w = startWith(row.arguments);
    ASSERT_EQ(result, frmMain::StartResult::Running);
    EXPECT_EQ(w.Mode(), 1);
    EXPECT_EQ(w.lblPlayerSubject->text(), demo.subject());
    EXPECT_EQ(w.lblPlayerTo->text(), QStringLiteral("JOHN SMITH (101)"));
    EXPECT_GT(w.objMC->WaveLength(), 0);
    // The message file itself, its name shown as near as text can show it.
    EXPECT_TRUE(sameFile(QFile::encodeName(w.sMessageFile), row.file))
        << w.sMessageFile.toStdString();
    EXPECT_TRUE(QFileInfo(w.sMessageFile).fileName().contains(QChar(0xfffd)) ||
                QFileInfo(w.sMessageFile).fileName() == QLatin1String("m.ZRK"))
        << w.sMessageFile.toStdString();
    server.clearTranscript();
    key("SAVE")->trigger();
    EXPECT_EQ(
        server.receivedLines(QStringLiteral("pop")).filter(QStringLiteral("XMSGSTATE")).size(), 1);
    EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty())
        << MsgBoxRecorder::texts().join('\n').toStdString();
    EXPECT_EQ(std::remove(row.file.constData()), 0);
  }

  // Forwarded without a preamble, the message goes as it lies.
  window.reset();
  MsgBoxRecorder::clear();
  messageAt(latin1, demo.subject());
  frmMain &w = startWith({latin1});
  w.Key(w.tlbPlayer, QStringLiteral("FORWARD"))->trigger();
  w.txtOriginatorTo->setText(QStringLiteral("101"));
  MsgBoxRecorder::answerTo(QStringLiteral("Forward message without recording"), plat::ui::OK);
  const qsizetype before = zrktest::serverMessages(server, QStringLiteral("101")).size();
  w.Key(w.tlbOriginate, QStringLiteral("SEND"))->trigger();
  EXPECT_EQ(MsgBoxRecorder::texts(),
            QStringList({QStringLiteral("Forward message without recording a preamble message?")}));
  EXPECT_EQ(zrktest::serverMessages(server, QStringLiteral("101")).size(), before + 1);

  // A name in bytes that names no file opens a new message, as any such name does.
  window.reset();
  frmMain &fresh = startWith({folder + "/nowhere\xe9.ZRK"});
  ASSERT_EQ(result, frmMain::StartResult::Running);
  EXPECT_EQ(fresh.Mode(), 0);
  EXPECT_EQ(fresh.windowTitle(), QStringLiteral("New Message"));
}

// A UTF-8 name goes to the window as its own text: no alias stands between.
TEST_F(NamedInBytes, AUtf8NameIsTakenAsItIs) {
  const QString path = dir + QStringLiteral("/caf\u00e9.ZRK");
  zrktest::writeMessage(path, {}, {}, {}, 0, QStringLiteral("Lunch"));
  frmMain &w = startWith({QFile::encodeName(path)});
  ASSERT_EQ(result, frmMain::StartResult::Running);
  EXPECT_EQ(w.sMessageFile, path);
  EXPECT_EQ(w.lblPlayerSubject->text(), QStringLiteral("Lunch"));
  EXPECT_EQ(zrk::CommandLineText({QByteArray("/C")}), QStringLiteral("/C"));
  EXPECT_EQ(zrk::CommandLineText({}), QString());
}

} // namespace
