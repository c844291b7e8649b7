// What the administrator's windows act on is named by its whole identity, and a column's rule is
// that of all its readers: a mailbox whose number looks like another's is chosen as itself (the
// template, the master list's entry); the removal's mark is no mailbox; values the switchboard,
// the log-ons, the server's files or ZRKPlayer's lists refuse are refused where they are typed or
// pasted, and a stored one can be mended; a unique value taken from a mailbox being removed waits
// until that removal has gone through, at whichever step it is refused or cut; and a removal
// leaves no other mailbox's row naming the number.

#include "support_admin.h"

#include "call_client/link/HoxMessages.h"
#include "mailbox_editor/core/modReadBack.h"
#include "mailbox_editor/core/modRowChange.h"
#include "mailbox_editor/core/modServerChanges.h"
#include "mailbox_editor/core/modTLXSchema.h"
#include "mailbox_editor/email_admin/dlgEditSubscribers.h"
#include "mailbox_editor/email_admin/dlgMasterEmails.h"
#include "mailbox_editor/email_admin/modCacheGrid.h"
#include "platform/net/AnsiText.h"
#include "platform/net/FtpControl.h"
#include "platform/net/IpPort.h"
#include "platform/ui/MsgBox.h"
#include "tests/support/MailboxNumberCases.h"
#include "tests/support/ShortTimeouts.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace tlx;
using namespace admin_test;

const QString kList = QStringLiteral("dlgEditSubscribers");
const QString kEditor = QStringLiteral("dlgEditSubscriber");

// A text as an SQL literal of the simulator's database.
QString lit(const QString &text) {
  QString quoted = text;
  quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Puts text into the box as a user does: typed (keys, or what an input method commits) or
// pasted from the clipboard.
void enter(QWidget *window, const QString &box, const QString &text, bool bPasted) {
  if (!bPasted) {
    type(window, box, text);
    return;
  }
  auto *edit = control<QLineEdit>(window, box);
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QGuiApplication::clipboard()->setText(text);
  QTest::keySequence(edit, QKeySequence::Paste);
}

// Picks the entry whose text is text exactly; without one, a failure and the first entry, so
// that the walk goes on.
void choose(QComboBox *cbo, const QString &text) {
  cbo->setCurrentIndex(cbo->findText(text, Qt::MatchExactly));
  if (cbo->currentIndex() < 0) {
    ADD_FAILURE() << "no entry " << text.toStdString();
    cbo->setCurrentIndex(0);
  }
}

// The editor's fields of a new mailbox; the template is the entry whose text is templ exactly.
void fillNew(QWidget *e, const QString &mailbox, const QString &extension, const QString &templ) {
  type(e, "txtMailbox", mailbox);
  type(e, "txtExtension", extension);
  type(e, "txtPassword", "5555");
  type(e, "txtFirstname", "Kim");
  type(e, "txtLastname", "Lee");
  choose(control<QComboBox>(e, "cboTemplateMailbox"), templ);
}

class RowIdentity : public AdminTest {
protected:
  // The subscriber list loaded and opened; script drives it.
  int subscribers(const std::function<void(QWidget *, CacheGrid *)> &script) {
    loadSubscribers();
    dlgEditSubscribers dlg;
    onModal(kList, [&script](QWidget *w) { script(w, control<CacheGrid>(w, "DataGrid1")); });
    return dlg.exec();
  }
  int masterList(const std::function<void(QWidget *, CacheGrid *)> &script) {
    loadMasterList();
    dlgMasterEmails dlg;
    onModal(QStringLiteral("dlgMasterEmails"),
            [&script](QWidget *w) { script(w, control<CacheGrid>(w, "DataGrid1")); });
    return dlg.exec();
  }

  // A mailbox made from 101 (class STANDARD) under mailbox and extension, as an older tool or
  // another server's import may have stored it; MBXNOTIFY tells it apart.
  void seedMailbox(const QString &mailbox, const QString &extension, const QString &last,
                   const QString &notify) const {
    QStringList columns;
    QStringList values;
    for (const QVariantMap &info : serverRows("SELECT name FROM pragma_table_info('MBXEXT')")) {
      const QString name = info.value("name").toString();
      columns << QLatin1Char('"') + name + QLatin1Char('"');
      const QString upper = name.toUpper();
      values << (upper == "MAILBOX"     ? lit(mailbox)
                 : upper == "EXTENSION" ? lit(extension)
                 : upper == "LASTNAME"  ? lit(last)
                 : upper == "FIRSTNAME" ? lit("LOOK")
                 : upper == "MBXNOTIFY" ? lit(notify)
                                        : QLatin1Char('"') + name + QLatin1Char('"'));
    }
    serverSql(QStringLiteral("INSERT INTO MBXEXT (%1) SELECT %2 FROM MBXEXT WHERE MAILBOX = '101'")
                  .arg(columns.join(", "), values.join(", ")));
  }

  // The switchboard's answer to HoxClient's log-on check of a desk (3060 authorized, 3010
  // invalid password, 3020 not authorized), over its own wire.
  QString switchboard(const QString &extension, const QString &password) const {
    plat::net::IpPort port;
    QSignalSpy connected(&port, &plat::net::IpPort::Connected);
    QSignalSpy answered(&port, &plat::net::IpPort::DataIn);
    port.setRemoteHost(QStringLiteral("127.0.0.1"));
    port.setRemotePort(server.udpPort());
    port.setConnected(true);
    if (connected.isEmpty() && !connected.wait(5000))
      return QStringLiteral("(not connected)");
    port.SendText(hox::BuildMessage(hox::msgCSValidateUser, {extension, password}));
    if (answered.isEmpty() && !answered.wait(5000))
      return QStringLiteral("(no answer)");
    return answered.first().first().toString().trimmed();
  }

  // No two mailboxes share a value of a unique column, as its readers compare values, nor hold
  // one value in two columns that share their values (one's number, the other's extension).
  void expectUnique() const {
    const QList<QVariantMap> rows = serverRows("SELECT * FROM MBXEXT");
    const SchemaTable &table = SchemaTableOf("MBXEXT");
    for (const SchemaColumn *column : SchemaUniqueColumns(table))
      for (const SchemaColumn *rival : SchemaUniqueRivals(table, *column))
        for (qsizetype i = 0; i < rows.size(); ++i)
          for (qsizetype j = 0; j < rows.size(); ++j)
            EXPECT_FALSE(i != j && SchemaSameValue(rows.at(i).value(column->name).toString(),
                                                   rows.at(j).value(rival->name).toString()))
                << column->name << " '" << rows.at(i).value(column->name).toString().toStdString()
                << "' is another mailbox's " << rival->name;
  }

  void touch(const QString &relative) const {
    const QString path = server.filesRoot() + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
  }
};

// ---- a mailbox chosen by its identity, never by its shown text ----

// Mailboxes whose numbers look like mailbox 100's in a shown entry ("<mailbox>: ..."), as an
// older tool stored them, each made from 101 (class STANDARD). Chosen as the template of a new
// mailbox, each gives its own settings (before: "100:5" gave mailbox 100's, class ADMIN
// included); chosen for a new System entry, the entry is its own (before: it landed in 100);
// edited, only its row changes; and the master list's opening gives each an entry of its own.
TEST_F(RowIdentity, LookAlikeMailboxesAreChosenByTheirWholeIdentity) {
  const QStringList lookAlikes = {"100:5", "100:", "100 ", " 100", "100: ADA ADMIN -- COS: ADMIN"};
  for (int i = 0; i < lookAlikes.size(); ++i)
    seedMailbox(lookAlikes.at(i), QStringLiteral("50%1").arg(i), QStringLiteral("ALIKE%1").arg(i),
                QStringLiteral("Lk%1").arg(i));
  QStringList firstNames(lookAlikes.size(), QStringLiteral("LOOK"));
  const auto entry = [&](int i) {
    return lookAlikes.at(i) +
           QStringLiteral(": %1 ALIKE%2 -- COS: STANDARD").arg(firstNames.at(i)).arg(i);
  };
  const QVariantMap admin = serverRow("SELECT * FROM MBXEXT WHERE MAILBOX = '100'");

  EXPECT_EQ(subscribers([&](QWidget *w, CacheGrid *grid) {
              for (int i = 0; i < lookAlikes.size(); ++i) {
                onModal(kEditor, [&](QWidget *e) {
                  fillNew(e, QStringLiteral("12%1").arg(i), QStringLiteral("32%1").arg(i),
                          entry(i));
                  click(e, "btnDone");
                });
                click(w, "btnAdd");
              }
              // The look-alike " 100" edited: its row alone.
              selectRow(grid, "MAILBOX", " 100");
              onModal(kEditor, [](QWidget *e) {
                type(e, "txtFirstname", "Edited");
                click(e, "btnDone");
              });
              click(w, "btnEdit");
              plat::ui::MsgBoxRecorder::answerNext(plat::ui::OK);
              click(w, "btnDone");
            }),
            QDialog::Accepted)
      << boxes().join('\n').toStdString();
  for (int i = 0; i < lookAlikes.size(); ++i) {
    SCOPED_TRACE(lookAlikes.at(i).toStdString());
    const QVariantMap made =
        serverRow(QStringLiteral("SELECT * FROM MBXEXT WHERE MAILBOX = '12%1'").arg(i));
    EXPECT_EQ(made.value("COS"), "STANDARD");
    EXPECT_EQ(made.value("MBXNOTIFY"), QStringLiteral("Lk%1").arg(i));
    EXPECT_EQ(serverRows("SELECT * FROM MBXEXT WHERE MAILBOX = " + lit(lookAlikes.at(i))).size(),
              1);
  }
  EXPECT_EQ(serverRow("SELECT * FROM MBXEXT WHERE MAILBOX = '100'"), admin);
  EXPECT_EQ(serverRow("SELECT FIRSTNAME FROM MBXEXT WHERE MAILBOX = ' 100'").value("FIRSTNAME"),
            "EDITED");
  EXPECT_EQ(serverRows("SELECT * FROM MBXEXT WHERE FIRSTNAME = 'EDITED'").size(), 1);
  firstNames[lookAlikes.indexOf(" 100")] = QStringLiteral("EDITED");

  const QList<QVariantMap> adminEntries =
      serverRows("SELECT * FROM EmailDirectory WHERE Mailbox = '100'");
  plat::ui::MsgBoxRecorder::clear();
  EXPECT_EQ(masterList([&](QWidget *w, CacheGrid *) {
              for (int i = 0; i < lookAlikes.size(); ++i) {
                onModal(QStringLiteral("dlgMasterEmail"), [&](QWidget *e) {
                  EXPECT_EQ(control<QComboBox>(e, "cboDirType")->currentText(), "System");
                  type(e, "txtFirstname", "Desk");
                  type(e, "txtLastname", QStringLiteral("Sys%1").arg(i));
                  type(e, "txtEmailAddress", "desk@example.com");
                  type(e, "txtPhoneNumber", "100");
                  choose(control<QComboBox>(e, "cboTemplateMailbox"), entry(i));
                  click(e, "btnDone");
                });
                click(w, "btnAdd");
              }
              click(w, "btnDone");
            }),
            QDialog::Accepted)
      << boxes().join('\n').toStdString();
  for (int i = 0; i < lookAlikes.size(); ++i) {
    SCOPED_TRACE(lookAlikes.at(i).toStdString());
    EXPECT_EQ(serverRow(QStringLiteral("SELECT Mailbox FROM EmailDirectory WHERE LastName = "
                                       "'SYS%1' AND DirType = 'S'")
                            .arg(i))
                  .value("Mailbox"),
              lookAlikes.at(i));
    EXPECT_EQ(serverRows("SELECT * FROM EmailDirectory WHERE DirType = 'M' AND Mailbox = " +
                         lit(lookAlikes.at(i)))
                  .size(),
              1);
  }
  EXPECT_EQ(serverRows("SELECT * FROM EmailDirectory WHERE Mailbox = '100'"), adminEntries);

  // Removed, the look-alike goes with its rows, and mailbox 100 keeps its own.
  EXPECT_EQ(subscribers([](QWidget *w, CacheGrid *grid) {
              selectRow(grid, "MAILBOX", "100:5");
              click(w, "btnRemove");
              click(w, "btnDone");
            }),
            QDialog::Accepted)
      << boxes().join('\n').toStdString();
  EXPECT_TRUE(serverRows("SELECT * FROM MBXEXT WHERE MAILBOX = '100:5'").isEmpty());
  EXPECT_TRUE(serverRows("SELECT * FROM EmailDirectory WHERE Mailbox = '100:5'").isEmpty());
  EXPECT_EQ(serverRow("SELECT * FROM MBXEXT WHERE MAILBOX = '100'"), admin);
  EXPECT_EQ(serverRows("SELECT * FROM EmailDirectory WHERE Mailbox = '100'"), adminEntries);
}

// ---- values every reader refuses, typed or pasted into a new mailbox ----

// The cases as rows: each value in its box of a new mailbox, Done. The editor says why,
// stays open, and the list's Done then sends nothing (before, "~" and the blanks were stored, and
// a number pasted with a line break failed every Done with "the server could not be read for the
// number").
TEST_F(RowIdentity, ANewMailboxRefusesWhatAnyReaderRefuses) {
  const struct {
    const char *box;
    const char *value;
    bool bPasted;
    const char *refusal;
  } cases[] = {
      {"txtMailbox", "~", false, "The mailbox cannot be \"~\": it marks a mailbox being removed."},
      {"txtExtension", "~", false,
       "The extension cannot be \"~\": it marks a mailbox being removed."},
      {"txtMailbox", "100:5", false,
       "The mailbox cannot hold \":\": a mailbox number is digits only."},
      {"txtMailbox", "10.5", false,
       "The mailbox cannot hold \".\": a mailbox number is digits only."},
      {"txtExtension", " 107", false, "The extension cannot begin or end with a blank."},
      {"txtExtension", "107 ", false, "The extension cannot begin or end with a blank."},
      {"txtExtension", "10\u00B67", false, "The extension holds a character that cannot be sent."},
      {"txtMailbox", "15\t0", true, "The mailbox holds a character that cannot be sent."},
      {"txtExtension", "25\t0", true, "The extension holds a character that cannot be sent."},
      {"txtPassword", "55\t55", true, "The password holds a character that cannot be sent."},
      {"txtMailbox", "150\n", true, "The mailbox holds a character that cannot be sent."},
      {"txtMailbox", "150\r\n", true, "The mailbox holds a character that cannot be sent."},
  };
  for (const auto &c : cases) {
    const QString value = QString::fromUtf8(c.value);
    SCOPED_TRACE(std::string(c.box) + " '" + c.value + "'" + (c.bPasted ? " pasted" : " typed"));
    plat::ui::MsgBoxRecorder::clear();
    server.clearTranscript();
    EXPECT_EQ(subscribers([&](QWidget *w, CacheGrid *) {
                onModal(kEditor, [&](QWidget *e) {
                  fillNew(e, "150", "250", "101: JOHN SMITH -- COS: STANDARD");
                  enter(e, QLatin1String(c.box), value, c.bPasted);
                  EXPECT_EQ(control<QLineEdit>(e, QLatin1String(c.box))->text(), value)
                      << "the box took the value whole";
                  click(e, "btnDone");
                  EXPECT_TRUE(e->isVisible());
                  click(e, "btnCancel");
                });
                click(w, "btnAdd");
                click(w, "btnDone");
              }),
              QDialog::Accepted);
    EXPECT_EQ(boxes(), QStringList{QLatin1String(c.refusal)});
    EXPECT_TRUE(dcmdLines().isEmpty()) << dcmdLines().join('\n').toStdString();
  }
  EXPECT_TRUE(serverRows("SELECT * FROM MBXEXT WHERE MAILBOX IN ('150', '~')").isEmpty());
}

// Mailboxes an older tool stored under numbers the rule of every reader now refuses as a new
// mailbox's (each row of the one table of mailbox numbers, but blanks, the removal's mark, which
// is a row being removed, and a number no statement of the data service can carry, outside
// Windows-1252 or with a line break, whose row no statement can name): each loads and shows as
// stored, its editor shows the number, an edit of its names is stored in its own row, and its
// removal takes its rows and, where the number names a folder, its files.
TEST_F(RowIdentity, AStoredNumberTheRuleNowRefusesIsShownEditedAndRemoved) {
  std::vector<suite::test::MailboxNumberCase> stored;
  for (const suite::test::MailboxNumberCase &c : suite::test::mailboxNumberCases())
    if (c.asNew != plat::net::MailboxFault::None && c.asNew != plat::net::MailboxFault::Blank &&
        c.asNew != plat::net::MailboxFault::Marker && plat::net::toAnsi(c.value) &&
        !c.value.contains(QLatin1Char('\n')) && !c.value.contains(QLatin1Char('\r')))
      stored.push_back(c);
  ASSERT_GE(stored.size(), 20u);
  // Its own files and an unheard message, where its number names a folder.
  const auto filed = [](const QString &mailbox) {
    return mailbox.size() >= 2 && std::all_of(mailbox.begin(), mailbox.end(), [](QChar c) {
             return c >= QLatin1Char('0') && c <= QLatin1Char('9');
           });
  };
  const auto folder = [](const QString &mailbox) {
    return QStringLiteral("messages/") + mailbox.right(1) + QLatin1Char('/') +
           mailbox.at(mailbox.size() - 2) + QLatin1Char('/');
  };
  int filedCount = 0;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    seedMailbox(stored[i].value, QStringLiteral("6%1").arg(i, 2, 10, QLatin1Char('0')),
                QStringLiteral("OLD%1").arg(i), QStringLiteral("Ca"));
    if (filed(stored[i].value)) {
      ++filedCount;
      touch(folder(stored[i].value) + stored[i].value + QStringLiteral(".GRS"));
      touch(folder(stored[i].value) + QStringLiteral("AU") + stored[i].value +
            QStringLiteral(".001"));
    }
  }
  EXPECT_GE(filedCount, 3);
  // The list's Done, its question answered OK; a list that stays is a failure, and cancelled.
  const auto listDone = [](QWidget *w) {
    plat::ui::MsgBoxRecorder::answerNext(plat::ui::OK);
    click(w, "btnDone");
    if (w->isVisible()) {
      ADD_FAILURE() << "the list stayed: " << boxes().join('\n').toStdString();
      click(w, "btnCancel");
    }
  };
  const QList<QVariantMap> others =
      serverRows("SELECT * FROM MBXEXT WHERE LASTNAME NOT LIKE 'OLD%'");

  EXPECT_EQ(subscribers([&](QWidget *w, CacheGrid *grid) {
              const QStringList shown = columnTexts(grid, "MAILBOX");
              for (const suite::test::MailboxNumberCase &c : stored) {
                SCOPED_TRACE(c.name);
                if (!shown.contains(c.value)) {
                  ADD_FAILURE() << "not shown: " << shown.join('|').toStdString();
                  continue;
                }
                selectRow(grid, "MAILBOX", c.value);
                onModal(kEditor, [&](QWidget *e) {
                  EXPECT_EQ(control<QLineEdit>(e, "txtMailbox")->text(), c.value);
                  type(e, "txtFirstname", "Kept");
                  click(e, "btnDone");
                  EXPECT_FALSE(e->isVisible()) << boxes().join('\n').toStdString();
                  if (e->isVisible())
                    click(e, "btnCancel");
                });
                click(w, "btnEdit");
              }
              listDone(w);
            }),
            QDialog::Accepted)
      << boxes().join('\n').toStdString();
  for (std::size_t i = 0; i < stored.size(); ++i) {
    SCOPED_TRACE(stored[i].name);
    const QVariantMap row =
        serverRow("SELECT * FROM MBXEXT WHERE MAILBOX = " + lit(stored[i].value));
    EXPECT_EQ(row.value("FIRSTNAME"), "KEPT");
    EXPECT_EQ(row.value("LASTNAME"), QStringLiteral("OLD%1").arg(i));
  }
  EXPECT_TRUE(serverRows("SELECT * FROM MBXEXT WHERE LASTNAME NOT LIKE 'OLD%'") == others);

  plat::ui::MsgBoxRecorder::clear();
  EXPECT_EQ(subscribers([&](QWidget *w, CacheGrid *grid) {
              for (const suite::test::MailboxNumberCase &c : stored) {
                selectRow(grid, "MAILBOX", c.value);
                plat::ui::MsgBoxRecorder::answerNext(plat::ui::Yes);
                click(w, "btnRemove");
              }
              listDone(w);
            }),
            QDialog::Accepted)
      << boxes().join('\n').toStdString();
  for (const suite::test::MailboxNumberCase &c : stored) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(serverRows("SELECT * FROM MBXEXT WHERE MAILBOX = " + lit(c.value)).isEmpty());
    EXPECT_TRUE(
        serverRows("SELECT * FROM EmailDirectory WHERE Mailbox = " + lit(c.value)).isEmpty());
    if (filed(c.value)) {
      const QString root = server.filesRoot() + QLatin1Char('/') + folder(c.value);
      EXPECT_FALSE(QFile::exists(root + c.value + QStringLiteral(".GRS")));
      EXPECT_FALSE(QFile::exists(root + QStringLiteral("AU") + c.value + QStringLiteral(".001")));
      EXPECT_TRUE(QFile::exists(root + QStringLiteral("AD") + c.value + QStringLiteral(".001")));
    }
  }
  EXPECT_TRUE(serverRows("SELECT * FROM MBXEXT") == others) << "the other mailboxes as they were";
}

// A mailbox "~" can no longer be made, so a removal's deletion of the rows marked "~" takes the
// removed mailbox alone: every other mailbox stays (before, a mailbox "~" went with any removal
// while the Done named only the removed one).
TEST_F(RowIdentity, ARemovalTakesTheRemovedMailboxAlone) {
  const QList<QVariantMap> before = serverRows("SELECT * FROM MBXEXT WHERE MAILBOX <> '102'");
  EXPECT_EQ(subscribers([](QWidget *w, CacheGrid *grid) {
              onModal(kEditor, [](QWidget *e) {
                fillNew(e, "~", "250", "101: JOHN SMITH -- COS: STANDARD");
                click(e, "btnDone");
                EXPECT_TRUE(e->isVisible());
                click(e, "btnCancel");
              });
              click(w, "btnAdd");
              selectRow(grid, "MAILBOX", "102");
              click(w, "btnRemove");
              plat::ui::MsgBoxRecorder::answerNext(plat::ui::OK);
              click(w, "btnDone");
            }),
            QDialog::Accepted)
      << boxes().join('\n').toStdString();
  EXPECT_EQ(serverRows("SELECT * FROM MBXEXT"), before);
}

// ---- a stored value its readers refuse, mended ----

// A mailbox stored with an extension the switchboard cannot find it by (a blank at either end, a
// tab), that HoxClient reads as another number or none ("0102", "1e2", "Ä12", "9876543210"), or
// that another mailbox has too, as its extension or its number: its desk's HoxClient log-on is
// refused. The editor opens
// the extension's box for it (before, it was shut: the only way out was to remove the mailbox and
// lose its rows); a value the rule refuses or another mailbox's is refused there, a good one
// stored alone, and the desk logs on. A mailbox whose extension is sound keeps the box shut.
TEST_F(RowIdentity, AStoredExtensionItsReadersRefuseIsMendedInTheEditor) {
  const struct {
    const char *stored;
    const char *refused; // typed first, then refused with this
    const char *refusal;
  } cases[] = {
      {" 102", "102 ", "The extension cannot begin or end with a blank."},
      {"102 ", " 102", "The extension cannot begin or end with a blank."},
      {"102\t", "101", "Extension=101 already defined! 101 is mailbox <101>'s extension."},
      {"101", "210", "Extension=210 already defined! 210 is mailbox <110>'s extension."},
      // Another mailbox's number, stored or typed: the data service's log-on takes it for that
      // mailbox's.
      {"110", "210", "Extension=210 already defined! 210 is mailbox <110>'s extension."},
      {"102 ", "110", "Extension=110 already defined! 110 is mailbox <110>'s number."},
      // Texts HoxClient read as another number, or as none: its log-on refuses them now.
      {"0102", "0110",
       "The extension cannot begin with 0: HoxClient reads the number without it, which names "
       "another extension."},
      {"1e2", "100.0",
       "The extension cannot hold \".\": HoxClient reads an extension as a whole number, which "
       "is digits only."},
      {"\xc3\x84"
       "12",
       "9876543210",
       "The extension can be 2147483647 at most: HoxClient reads it as a whole number."},
      {"9876543210", "+102",
       "The extension cannot hold \"+\": HoxClient reads an extension as a whole number, which "
       "is digits only."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.stored);
    TearDown();
    SetUp();
    serverSql("UPDATE MBXEXT SET EXTENSION = " + lit(QString::fromUtf8(c.stored)) +
              " WHERE MAILBOX = '102'");
    const QList<QVariantMap> others = serverRows("SELECT * FROM MBXEXT WHERE MAILBOX <> '102'");
    EXPECT_NE(switchboard("102", "2222"), QString::number(hox::msgSCUserAuthorized));
    EXPECT_EQ(subscribers([&](QWidget *w, CacheGrid *grid) {
                selectRow(grid, "MAILBOX", "103");
                onModal(kEditor, [](QWidget *e) {
                  EXPECT_FALSE(control<QLineEdit>(e, "txtExtension")->isEnabled());
                  click(e, "btnCancel");
                });
                click(w, "btnEdit");
                selectRow(grid, "MAILBOX", "102");
                onModal(kEditor, [&](QWidget *e) {
                  if (!control<QLineEdit>(e, "txtExtension")->isEnabled()) {
                    ADD_FAILURE() << "the extension's box is shut";
                    click(e, "btnCancel");
                    return;
                  }
                  EXPECT_EQ(control<QLineEdit>(e, "txtExtension")->text(),
                            QString::fromUtf8(c.stored));
                  plat::ui::MsgBoxRecorder::clear();
                  type(e, "txtExtension", QString::fromUtf8(c.refused));
                  click(e, "btnDone");
                  EXPECT_TRUE(e->isVisible());
                  EXPECT_EQ(boxes(), QStringList{QLatin1String(c.refusal)});
                  type(e, "txtExtension", "102");
                  click(e, "btnDone");
                  EXPECT_FALSE(e->isVisible()) << boxes().join('\n').toStdString();
                });
                click(w, "btnEdit");
                plat::ui::MsgBoxRecorder::answerNext(plat::ui::OK);
                click(w, "btnDone");
              }),
              QDialog::Accepted)
        << boxes().join('\n').toStdString();
    EXPECT_EQ(serverRow("SELECT EXTENSION FROM MBXEXT WHERE MAILBOX = '102'").value("EXTENSION"),
              "102");
    EXPECT_EQ(serverRows("SELECT * FROM MBXEXT WHERE MAILBOX <> '102'"), others);
    EXPECT_EQ(switchboard("102", "2222"), QString::number(hox::msgSCUserAuthorized));
  }
}

// ---- a unique value taken from a mailbox being removed ----

// The case: mailbox 102 removed and a new mailbox 150 given extension 102 in one opening;
// the server refuses the removal's first step and the user presses Cancel. The new mailbox waited
// for the removal, so the server holds one mailbox with extension 102, 102's desk logs on as
// before, and a new opening shows 102 (before, 150's INSERT had gone: two mailboxes with
// extension 102, and 150's user got "Invalid Password!").
TEST_F(RowIdentity, ARefusedRemovalHoldsBackTheMailboxThatTookItsExtension) {
  EXPECT_EQ(subscribers([this](QWidget *w, CacheGrid *grid) {
              selectRow(grid, "MAILBOX", "102");
              click(w, "btnRemove");
              onModal(kEditor, [](QWidget *e) {
                fillNew(e, "150", "102", "101: JOHN SMITH -- COS: STANDARD");
                click(e, "btnDone");
              });
              click(w, "btnAdd");
              server.setErrorReply("DCMD SQL UPDATE MBXEXT SET MBXEXT.EXTENSION = '~'",
                                   "500 Server Error: Record is locked");
              plat::ui::MsgBoxRecorder::answerNext(plat::ui::OK);
              click(w, "btnDone");
              server.clearFaults();
              EXPECT_TRUE(w->isVisible());
              const QStringList told = boxes();
              EXPECT_TRUE(told.contains("Error processing deletion for subscriber mailbox 102."))
                  << told.join('\n').toStdString();
              EXPECT_TRUE(told.contains("Mailbox <150> was not stored: the extension 102 is "
                                        "mailbox <102>'s, whose removal has not gone through. "
                                        "Done sends both."))
                  << told.join('\n').toStdString();
              click(w, "btnCancel");
            }),
            QDialog::Rejected);
  EXPECT_TRUE(dcmdLines().filter("INSERT").isEmpty()) << dcmdLines().join('\n').toStdString();
  EXPECT_TRUE(serverRows("SELECT * FROM MBXEXT WHERE MAILBOX = '150'").isEmpty());
  expectUnique();
  EXPECT_EQ(switchboard("102", "2222"), QString::number(hox::msgSCUserAuthorized));
  EXPECT_EQ(subscribers([](QWidget *w, CacheGrid *grid) {
              EXPECT_TRUE(columnTexts(grid, "MAILBOX").contains("102"));
              EXPECT_FALSE(columnTexts(grid, "MAILBOX").contains("150"));
              click(w, "btnCancel");
            }),
            QDialog::Rejected);
}

// Generated over every unique column of the mailbox table with each column sharing its values
// (itself among them) and every step of a removal (the window's entries of the server changes),
// crossed with the step refused and the connection cut at it: a mailbox removed and a new mailbox
// given its value of that other column in the unique one (102's own for the column itself; 110's,
// whose number and extension differ, for another: a new mailbox 210, or one with extension 110),
// Done. The server never holds one value twice, the new mailbox is not stored while the removal
// has not gone through, and the next Done (the server sound again) stores both.
TEST_F(RowIdentity, AUniqueValueWaitsForTheRemovalOfItsMailboxAtEveryStep) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(1);
  std::vector<const ServerChange *> steps;
  for (const ServerChange &change : ServerChanges())
    if (QLatin1String(change.Key).startsWith(QLatin1String("dlgEditSubscribers.Removal")))
      steps.push_back(&change);
  ASSERT_GE(steps.size(), 7u);
  int cells = 0;
  int pairs = 0;
  const SchemaTable &table = SchemaTableOf("MBXEXT");
  for (const SchemaColumn *column : SchemaUniqueColumns(table)) {
    for (const SchemaColumn *rival : SchemaUniqueRivals(table, *column)) {
      ++pairs;
      const bool bOwn = rival == column;
      const QString removed = bOwn ? QStringLiteral("102") : QStringLiteral("110");
      const QString removedExtension = bOwn ? QStringLiteral("102") : QStringLiteral("210");
      const QString taken =
          QLatin1String(rival->name) == QLatin1String("MAILBOX") ? removed : removedExtension;
      const bool bNumber = QLatin1String(column->name) == QLatin1String("MAILBOX");
      const QString mailbox = bNumber ? taken : QStringLiteral("150");
      const QString extension = bNumber ? QStringLiteral("250") : taken;
      for (const ServerChange *step : steps) {
        for (const bool bCut : {false, true}) {
          SCOPED_TRACE(std::string(column->name) + " taking " + removed.toStdString() + "'s " +
                       rival->name + ", " + step->Key +
                       (bCut ? ", the connection cut" : ", refused"));
          ++cells;
          TearDown();
          SetUp();
          touch(QStringLiteral("messages/") + removed.right(1) + QLatin1Char('/') + removed.at(1) +
                QStringLiteral("/AU") + removed + QStringLiteral(".001"));
          const QString command = QLatin1String(step->Command);
          EXPECT_EQ(subscribers([&](QWidget *w, CacheGrid *grid) {
                      selectRow(grid, "MAILBOX", removed);
                      click(w, "btnRemove");
                      onModal(kEditor, [&](QWidget *e) {
                        fillNew(e, mailbox, extension, "101: JOHN SMITH -- COS: STANDARD");
                        click(e, "btnDone");
                      });
                      click(w, "btnAdd");
                      if (bCut)
                        server.faults().setDropFrom(command);
                      else
                        server.setErrorReply(command, "500 Server Error: Record is locked");
                      plat::ui::MsgBoxRecorder::answerNext(plat::ui::OK);
                      click(w, "btnDone");
                      server.clearFaults();
                      EXPECT_TRUE(w->isVisible()) << boxes().join('\n').toStdString();
                      expectUnique();
                      EXPECT_TRUE(serverRows("SELECT * FROM MBXEXT WHERE EXTENSION = '" +
                                             extension + "' AND MAILBOX = '" + mailbox + "'")
                                      .isEmpty())
                          << "stored while the removal has not gone through";
                      // Done again until the window closes; each Done either stores or says why.
                      for (int i = 0; i < 3 && w->isVisible(); ++i) {
                        plat::ui::MsgBoxRecorder::clear();
                        plat::ui::MsgBoxRecorder::answerNext(plat::ui::OK);
                        click(w, "btnDone");
                        expectUnique();
                      }
                      EXPECT_FALSE(w->isVisible()) << boxes().join('\n').toStdString();
                      if (w->isVisible())
                        click(w, "btnCancel");
                    }),
                    QDialog::Accepted);
          expectUnique();
          EXPECT_TRUE(serverRows("SELECT * FROM MBXEXT WHERE MAILBOX IN ('~') OR (MAILBOX = '" +
                                 removed + "' AND EXTENSION = '" + removedExtension + "')")
                          .isEmpty());
          EXPECT_EQ(serverRows("SELECT * FROM MBXEXT WHERE EXTENSION = '" + extension +
                               "' AND MAILBOX = '" + mailbox + "'")
                        .size(),
                    1);
        }
      }
    }
  }
  EXPECT_EQ(pairs, 4) << "the number and the extension, each with itself and the other";
  EXPECT_EQ(cells, 2 * pairs * static_cast<int>(steps.size()));
}

// ---- one set of values for the number and the extension ----

// The data service's log-on takes a mailbox number or an extension as its user name, so a number
// that is another mailbox's extension, or an extension that is another's number, would log on to
// either. Generated over every unique column with each column sharing its values, through every
// road that writes it (a new mailbox's number and extension, typed or pasted; a stored extension
// mended): mailbox 110's value (number 110, extension 210) is refused with the mailbox that holds
// it, the editor stays and the list's Done sends nothing. The cases are cells of it: a new
// mailbox 150 with extension 110, and a new mailbox 210 (before, both were stored, and LEE CHAN
// logged on as "210" with his own password). A mailbox's own number as its extension is taken.
TEST_F(RowIdentity, ANumberOrExtensionIsNoOtherMailboxsNumberOrExtension) {
  const SchemaTable &table = SchemaTableOf("MBXEXT");
  const QVariantMap holder = serverRow("SELECT * FROM MBXEXT WHERE MAILBOX = '110'");
  ASSERT_NE(holder.value("MAILBOX"), holder.value("EXTENSION"));
  int cells = 0;
  for (const SchemaColumn *column : SchemaUniqueColumns(table)) {
    for (const SchemaColumn *rival : SchemaUniqueRivals(table, *column)) {
      const QString value = holder.value(rival->name).toString();
      const QString held = value + " is mailbox <110>'s " + SchemaHeldAs(*rival) + ".";
      const bool bNumber = QLatin1String(column->name) == QLatin1String("MAILBOX");
      const QString mailbox = bNumber ? value : QStringLiteral("150");
      const QString extension = bNumber ? QStringLiteral("250") : value;
      for (const bool bPasted : {false, true}) {
        SCOPED_TRACE(std::string("a new mailbox's ") + column->name + " " + value.toStdString() +
                     (bPasted ? " pasted" : " typed"));
        ++cells;
        plat::ui::MsgBoxRecorder::clear();
        server.clearTranscript();
        EXPECT_EQ(subscribers([&](QWidget *w, CacheGrid *) {
                    onModal(kEditor, [&](QWidget *e) {
                      fillNew(e, "150", "250", "101: JOHN SMITH -- COS: STANDARD");
                      enter(e, "txtMailbox", mailbox, bPasted);
                      enter(e, "txtExtension", extension, bPasted);
                      click(e, "btnDone");
                      EXPECT_TRUE(e->isVisible());
                      click(e, "btnCancel");
                    });
                    click(w, "btnAdd");
                    click(w, "btnDone");
                  }),
                  QDialog::Accepted);
        EXPECT_EQ(boxes(), QStringList{"Mailbox=" + mailbox + " or Extension=" + extension +
                                       " already defined! " + held});
        EXPECT_TRUE(dcmdLines().isEmpty()) << dcmdLines().join('\n').toStdString();
      }
      if (column->role != ColumnRole::Edited)
        continue; // the number of a stored mailbox is never edited
      SCOPED_TRACE(std::string("a stored ") + column->name + " mended to " + value.toStdString());
      ++cells;
      serverSql(QStringLiteral("UPDATE MBXEXT SET \"%1\" = ' 102' WHERE MAILBOX = '102'")
                    .arg(QLatin1String(column->name)));
      const QList<QVariantMap> before = serverRows("SELECT * FROM MBXEXT");
      plat::ui::MsgBoxRecorder::clear();
      server.clearTranscript();
      EXPECT_EQ(subscribers([&](QWidget *w, CacheGrid *grid) {
                  selectRow(grid, "MAILBOX", "102");
                  onModal(kEditor, [&](QWidget *e) {
                    const QString box = QStringLiteral("txtExtension");
                    EXPECT_TRUE(control<QLineEdit>(e, box)->isEnabled());
                    type(e, box, value);
                    click(e, "btnDone");
                    EXPECT_TRUE(e->isVisible());
                    click(e, "btnCancel");
                  });
                  click(w, "btnEdit");
                  click(w, "btnDone");
                }),
                QDialog::Accepted);
      EXPECT_EQ(boxes(), QStringList{"Extension=" + value + " already defined! " + held});
      EXPECT_TRUE(dcmdLines().isEmpty()) << dcmdLines().join('\n').toStdString();
      EXPECT_EQ(serverRows("SELECT * FROM MBXEXT"), before);
      serverSql(QStringLiteral("UPDATE MBXEXT SET \"%1\" = '102' WHERE MAILBOX = '102'")
                    .arg(QLatin1String(column->name)));
    }
  }
  EXPECT_EQ(cells, 4 * 2 + 2) << "the number and the extension, each taking either, and a mend";
  // Its own number as its own extension.
  plat::ui::MsgBoxRecorder::clear();
  EXPECT_EQ(subscribers([](QWidget *w, CacheGrid *) {
              onModal(kEditor, [](QWidget *e) {
                fillNew(e, "150", "150", "101: JOHN SMITH -- COS: STANDARD");
                click(e, "btnDone");
                EXPECT_FALSE(e->isVisible()) << boxes().join('\n').toStdString();
                if (e->isVisible())
                  click(e, "btnCancel");
              });
              click(w, "btnAdd");
              plat::ui::MsgBoxRecorder::answerNext(plat::ui::OK);
              click(w, "btnDone");
            }),
            QDialog::Accepted)
      << boxes().join('\n').toStdString();
  EXPECT_EQ(serverRows("SELECT * FROM MBXEXT WHERE MAILBOX = '150' AND EXTENSION = '150'").size(),
            1);
  expectUnique();
}

// Mailboxes stored before the rule sharing a log-on name with mailbox 110 (number 110, extension
// 210), as an older tool may have stored them: 150 with extension 110, and 210. Each loads and
// shows as stored and takes an edit of its names, which is stored alone (a value left as read is
// not questioned); the box of an extension another mailbox's number holds, and 110's, whose
// extension is 210's number, is open to be mended, and a mend to a value another mailbox holds is
// refused with the mailbox that holds it; each is removed with its rows, 110 left as it was.
TEST_F(RowIdentity, AStoredMailboxSharingALogOnNameIsShownEditedAndRemoved) {
  seedMailbox("150", "110", "SHAREDA", "Sa");
  seedMailbox("210", "211", "SHAREDB", "Sb");
  const auto listDone = [](QWidget *w) {
    plat::ui::MsgBoxRecorder::answerNext(plat::ui::OK);
    click(w, "btnDone");
    if (w->isVisible()) {
      ADD_FAILURE() << "the list stayed: " << boxes().join('\n').toStdString();
      click(w, "btnCancel");
    }
  };
  const QVariantMap lee = serverRow("SELECT * FROM MBXEXT WHERE MAILBOX = '110'");
  const struct {
    const char *mailbox;
    const char *extension;
    bool bOpen;
  } stored[] = {{"150", "110", true}, {"210", "211", false}, {"110", "210", true}};
  EXPECT_EQ(subscribers([&](QWidget *w, CacheGrid *grid) {
              const QStringList numbers = columnTexts(grid, "MAILBOX");
              const QStringList extensions = columnTexts(grid, "EXTENSION");
              for (const auto &m : stored) {
                SCOPED_TRACE(m.mailbox);
                const qsizetype at = numbers.indexOf(QLatin1String(m.mailbox));
                ASSERT_GE(at, 0);
                EXPECT_EQ(extensions.value(at), QLatin1String(m.extension));
                selectRow(grid, "MAILBOX", m.mailbox);
                if (m.bOpen) {
                  onModal(kEditor, [](QWidget *e) {
                    plat::ui::MsgBoxRecorder::clear();
                    type(e, "txtExtension", "100");
                    click(e, "btnDone");
                    EXPECT_TRUE(e->isVisible());
                    EXPECT_EQ(boxes(), QStringList{"Extension=100 already defined! 100 is mailbox "
                                                   "<100>'s extension."});
                    click(e, "btnCancel");
                  });
                  click(w, "btnEdit");
                }
                onModal(kEditor, [&m](QWidget *e) {
                  EXPECT_EQ(control<QLineEdit>(e, "txtExtension")->isEnabled(), m.bOpen);
                  type(e, "txtFirstname", "Kept");
                  click(e, "btnDone");
                  EXPECT_FALSE(e->isVisible()) << boxes().join('\n').toStdString();
                  if (e->isVisible())
                    click(e, "btnCancel");
                });
                click(w, "btnEdit");
              }
              listDone(w);
            }),
            QDialog::Accepted)
      << boxes().join('\n').toStdString();
  for (const auto &m : stored) {
    SCOPED_TRACE(m.mailbox);
    const QVariantMap row =
        serverRow(QStringLiteral("SELECT * FROM MBXEXT WHERE MAILBOX = '%1'").arg(m.mailbox));
    EXPECT_EQ(row.value("EXTENSION"), QLatin1String(m.extension));
    EXPECT_EQ(row.value("FIRSTNAME"), "KEPT");
  }
  QVariantMap leeNow = serverRow("SELECT * FROM MBXEXT WHERE MAILBOX = '110'");
  leeNow["FIRSTNAME"] = lee.value("FIRSTNAME");
  EXPECT_EQ(leeNow, lee);

  const QVariantMap leeKept = serverRow("SELECT * FROM MBXEXT WHERE MAILBOX = '110'");
  EXPECT_EQ(subscribers([&](QWidget *w, CacheGrid *grid) {
              for (const char *mailbox : {"150", "210"}) {
                selectRow(grid, "MAILBOX", mailbox);
                plat::ui::MsgBoxRecorder::answerNext(plat::ui::Yes);
                click(w, "btnRemove");
              }
              listDone(w);
            }),
            QDialog::Accepted)
      << boxes().join('\n').toStdString();
  for (const char *mailbox : {"150", "210"}) {
    SCOPED_TRACE(mailbox);
    EXPECT_TRUE(serverRows(QStringLiteral("SELECT * FROM MBXEXT WHERE MAILBOX = '%1'").arg(mailbox))
                    .isEmpty());
    EXPECT_TRUE(
        serverRows(QStringLiteral("SELECT * FROM EmailDirectory WHERE Mailbox = '%1'").arg(mailbox))
            .isEmpty());
  }
  EXPECT_EQ(serverRow("SELECT * FROM MBXEXT WHERE MAILBOX = '110'"), leeKept);
  expectUnique();
}

// ---- a removal refused at one of its steps ----

// Generated over the steps of a removal (the window's entries of the server changes): mailbox 102,
// with rows in every table a mailbox owns, its own file, a message of each kind and 101's rule
// watching it, removed, and the server refuses that step ("500 Server Error: Disk full"). The
// window stays and says so. A refused mark leaves everything of 102 as it was and nothing more of
// the removal is sent (before, the rest went on: its rows, its file, the rule's reference and its
// messages went for a mailbox that stays). The next Done, the server sound again, completes the
// removal whichever step was refused: nothing of 102 is left and the session keeps no removal.
TEST_F(RowIdentity, ARemovalRefusedAtAnyStepIsCompletedByTheNextDone) {
  std::vector<const ServerChange *> steps;
  for (const ServerChange &change : ServerChanges())
    if (QLatin1String(change.Key).startsWith(QLatin1String("dlgEditSubscribers.Removal")))
      steps.push_back(&change);
  ASSERT_GE(steps.size(), 7u);
  const QString folder = QStringLiteral("messages/2/0/");
  const QStringList files = {"102.GRS", "AU102.001", "BN102.002", "CS102.003"};
  // Everything of 102 on the server: its rows in every table it owns, the rows naming it, its
  // files.
  const auto of102 = [this, &folder] {
    const auto text = [](const QString &table, const QVariantMap &row) {
      QStringList cells;
      for (auto it = row.begin(); it != row.end(); ++it)
        cells << it.key() + QLatin1Char('=') + it.value().toString();
      return table + QLatin1Char(' ') + cells.join('|');
    };
    QStringList held;
    for (const SchemaTable *table : MailboxOwnedTables())
      for (const QVariantMap &row :
           serverRows(QStringLiteral("SELECT * FROM %1 WHERE \"%2\" IN ('102', '~')")
                          .arg(QLatin1String(table->name), QLatin1String(table->owner))))
        held << text(QLatin1String(table->name), row);
    for (const SchemaReference &reference : MailboxReferences())
      for (const QVariantMap &row :
           serverRows(QStringLiteral("SELECT * FROM %1 WHERE \"%2\" = '102'")
                          .arg(QLatin1String(reference.table), QLatin1String(reference.column))))
        held << text(QLatin1String(reference.table) + QStringLiteral(" naming 102"), row);
    held << QDir(server.filesRoot() + QLatin1Char('/') + folder)
                .entryList(QDir::Files, QDir::Name)
                .join('|');
    return held;
  };
  const auto rowsOf102 = [this](const SchemaTable &table) {
    return serverRows(QStringLiteral("SELECT * FROM %1 WHERE \"%2\" = '102'")
                          .arg(QLatin1String(table.name), QLatin1String(table.owner)));
  };
  for (const ServerChange *step : steps) {
    SCOPED_TRACE(step->Key);
    TearDown();
    SetUp();
    // 101's rows of every table 102 has none in, copied to 102 (a number the server gives a row
    // is the server's to give).
    for (const SchemaTable *table : MailboxOwnedTables()) {
      if (!rowsOf102(*table).isEmpty())
        continue;
      QStringList columns;
      QStringList values;
      for (const SchemaColumn &column : table->columns) {
        if (column.role == ColumnRole::Key && column.kind == ColumnKind::Number && !column.newValue)
          continue;
        const QString name = QLatin1Char('"') + QLatin1String(column.name) + QLatin1Char('"');
        columns << name;
        values << (QLatin1String(column.name) == QLatin1String(table->owner)
                       ? QStringLiteral("'102'")
                       : name);
      }
      serverSql(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %1 WHERE \"%4\" = '101'")
                    .arg(QLatin1String(table->name), columns.join(", "), values.join(", "),
                         QLatin1String(table->owner)));
      ASSERT_FALSE(rowsOf102(*table).isEmpty()) << table->name;
    }
    for (const QString &name : files)
      touch(folder + name);
    const QStringList before = of102();
    ASSERT_GE(before.size(), MailboxOwnedTables().size() + 2);
    const bool bMark = QLatin1String(step->Key) == QLatin1String("dlgEditSubscribers.RemovalMark");
    QStringList told;
    QStringList afterRefusal;
    QStringList sent;
    plat::ui::MsgBoxRecorder::clear();
    EXPECT_EQ(subscribers([&](QWidget *w, CacheGrid *grid) {
                selectRow(grid, "MAILBOX", "102");
                click(w, "btnRemove");
                server.clearTranscript();
                server.setErrorReply(QLatin1String(step->Command), "500 Server Error: Disk full");
                plat::ui::MsgBoxRecorder::answerNext(plat::ui::OK);
                click(w, "btnDone");
                server.clearFaults();
                told = boxes();
                afterRefusal = of102();
                sent = server.receivedLines();
                EXPECT_TRUE(w->isVisible()) << "told as done: " << told.join('\n').toStdString();
                plat::ui::MsgBoxRecorder::clear();
                plat::ui::MsgBoxRecorder::answerNext(plat::ui::OK);
                click(w, "btnDone");
                EXPECT_FALSE(w->isVisible()) << boxes().join('\n').toStdString();
                if (w->isVisible())
                  click(w, "btnCancel");
              }),
              QDialog::Accepted);
    EXPECT_FALSE(told.filter(QRegularExpression(QStringLiteral("^(Error|Unable) "))).isEmpty())
        << told.join('\n').toStdString();
    if (bMark) {
      EXPECT_TRUE(told.contains("Error processing deletion for subscriber mailbox 102."))
          << told.join('\n').toStdString();
      EXPECT_EQ(afterRefusal, before) << "touched after a refused mark";
      for (const ServerChange *other : steps) {
        if (other == step)
          continue;
        EXPECT_TRUE(sent.filter(QRegularExpression(
                                    QStringLiteral("^") +
                                    QRegularExpression::escape(QLatin1String(other->Command))))
                        .isEmpty())
            << other->Key << " sent after a refused mark";
      }
    }
    // Completed by the next Done.
    for (const SchemaTable *table : MailboxOwnedTables())
      EXPECT_TRUE(rowsOf102(*table).isEmpty()) << table->name;
    EXPECT_TRUE(serverRows("SELECT * FROM MBXEXT WHERE MAILBOX = '~'").isEmpty());
    for (const SchemaReference &reference : MailboxReferences())
      EXPECT_TRUE(
          serverRows(QStringLiteral("SELECT * FROM %1 WHERE \"%2\" = '102'")
                         .arg(QLatin1String(reference.table), QLatin1String(reference.column)))
              .isEmpty());
    const QDir messages(server.filesRoot() + QLatin1Char('/') + folder);
    EXPECT_EQ(messages.entryList({"*102.*"}, QDir::Files, QDir::Name),
              QStringList({"AD102.001", "BD102.002", "CD102.003"}));
    const auto &entries = UnknownChanges().Entries();
    EXPECT_TRUE(std::none_of(entries.begin(), entries.end(),
                             [](const UnknownChange &e) { return e.Removal == "102"; }));
  }
}

// ---- what other mailboxes' rows say of a removed mailbox ----

// Generated over the schema's references to a mailbox: another mailbox's row naming 102 (the
// demo's rule of 101 that watches 102) and rows naming look-alikes ("1020", "10"). Removing 102
// clears the rows naming it as the schema says (before, 101's rule went on naming 102, and so the
// number's next owner); the look-alikes stay. A new mailbox under a number some row names (160)
// starts with no row naming it either.
TEST_F(RowIdentity, ARemovalLeavesNoRowNamingTheMailbox) {
  ASSERT_FALSE(MailboxReferences().empty());
  for (const SchemaReference &reference : MailboxReferences()) {
    SCOPED_TRACE(reference.table);
    TearDown();
    SetUp();
    const SchemaTable &table = SchemaTableOf(QLatin1String(reference.table));
    const QString t = QLatin1String(table.name);
    const QString c = QLatin1String(reference.column);
    // Rows of mailbox 100 in slots the demo leaves free, each naming one number.
    const QStringList named = {"102", "1020", "10", "160"};
    for (int i = 0; i < named.size(); ++i) {
      QStringList columns;
      QStringList values;
      for (const SchemaColumn &column : table.columns) {
        columns << QLatin1Char('"') + QLatin1String(column.name) + QLatin1Char('"');
        const QString name = QLatin1String(column.name);
        if (name == QLatin1String(table.owner))
          values << "'100'";
        else if (name == c)
          values << lit(named.at(i));
        else if (column.role == ColumnRole::Key)
          values << QString::number(5 + i);
        else if (column.kind == ColumnKind::Date)
          values << lit("01/01/2024");
        else if (column.kind == ColumnKind::Time)
          values << lit("12:00 AM");
        else if (column.kind == ColumnKind::Text)
          values << lit(SchemaNewValue(column, 5 + i));
        else
          values << (column.kind == ColumnKind::Flag ? "-1" : SchemaNewValue(column, 5 + i));
      }
      serverSql(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(t, columns.join(", "), values.join(", ")));
    }
    const auto naming = [&](const QString &number) {
      return serverRows(
          QStringLiteral("SELECT rowid AS K, * FROM %1 WHERE \"%2\" = %3").arg(t, c, lit(number)));
    };
    ASSERT_EQ(naming("102").size(), 2) << "the demo's rule of 101 and the one above";
    const QList<QVariantMap> lookAlikes = naming("1020") + naming("10");
    const QList<QVariantMap> toClear = naming("102");
    EXPECT_EQ(subscribers([](QWidget *w, CacheGrid *grid) {
                selectRow(grid, "MAILBOX", "102");
                click(w, "btnRemove");
                click(w, "btnDone");
              }),
              QDialog::Accepted)
        << boxes().join('\n').toStdString();
    EXPECT_TRUE(naming("102").isEmpty());
    for (const QVariantMap &was : toClear) {
      const QVariantMap now =
          serverRow(QStringLiteral("SELECT rowid AS K, * FROM %1 WHERE rowid = %2")
                        .arg(t)
                        .arg(was["K"].toInt()));
      for (const auto &[column, literal] : reference.sets) {
        const std::optional<QString> text = LiteralText(QLatin1String(literal));
        const QString stored = now.value(QLatin1String(column)).toString();
        if (QLatin1String(literal) == QLatin1String("False"))
          EXPECT_EQ(now.value(QLatin1String(column)).toInt(), 0) << column;
        else
          EXPECT_EQ(stored, text.value_or(QString())) << column;
      }
    }
    EXPECT_EQ(naming("1020") + naming("10"), lookAlikes);
    // A number given out anew.
    EXPECT_EQ(subscribers([](QWidget *w, CacheGrid *) {
                onModal(kEditor, [](QWidget *e) {
                  fillNew(e, "160", "260", "101: JOHN SMITH -- COS: STANDARD");
                  click(e, "btnDone");
                });
                click(w, "btnAdd");
                click(w, "btnDone");
              }),
              QDialog::Accepted)
        << boxes().join('\n').toStdString();
    EXPECT_TRUE(naming("160").isEmpty());
  }
}

} // namespace
