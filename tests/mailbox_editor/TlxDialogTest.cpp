/*
 * Shared fixture and widget helpers for the TLX dialog tests. SetUp gives each test its own
 * simulated server and application directory, points the editor's globals at that server, turns
 * reports of unnamed changes into test failures and empties the message-box recorder. TearDown
 * removes that handler, checks the modals, stops the server and drops the registry. Tests drive
 * windows with click, type and picture, and log in through logIn. They check results by querying
 * the simulator's database directly or by reading the DCMD lines it received.
 */
#include "tests/mailbox_editor/TlxDialogTest.h"

#include "mailbox_editor/core/clsRegistry.h"
#include "mailbox_editor/core/modReadBack.h"
#include "mailbox_editor/core/modServerChanges.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modUtils.h"
#include "platform/ui/MsgBox.h"
#include "tests/support/SecretScan.h"
#include "tests/support/SimRows.h"
#include "tests/support/TestEnvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace tlx_test {

void click(QWidget *window, const QString &name) {
  auto *button = control<QAbstractButton>(window, name);
  // A fatal assertion here returns only from this helper, so a missing button fails the test
  // without stopping its caller.
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->isEnabled()) << name.toStdString() << " is disabled";
  button->click();
}

void type(QWidget *window, const QString &name, const QString &text) {
  auto *box = control<QLineEdit>(window, name);
  ASSERT_NE(box, nullptr);
  if (box->echoMode() != QLineEdit::Normal || name.contains(QLatin1String("Password")))
    suite::test::registerSecret(text); // the run's secret scan looks for it
  // Selecting all and then pressing Delete empties the box, so the typed text replaces what was
  // there instead of adding to it.
  box->selectAll();
  QTest::keyClick(box, Qt::Key_Delete);
  for (const QChar ch : text) {
    if (ch.unicode() < 0x80) {
      QTest::keyClicks(box, QString(ch));
      continue;
    }
    // Characters from 0x80 up are committed as input-method text, one character per event, so 'é'
    // arrives as a single commit string.
    QInputMethodEvent event;
    event.setCommitString(QString(ch));
    QApplication::sendEvent(box, &event);
  }
}

void picture(QWidget *window, const QString &pictures) {
  QDir().mkpath(pictures);
  const QPixmap shot = window->grab();
  // A grab 100 pixels wide or less fails this expectation, but the picture is still saved.
  EXPECT_GT(shot.width(), 100) << window->objectName().toStdString();
  // The file is named after objectName, so two windows with the same name write the same picture
  // file.
  const QString path = pictures + QLatin1Char('/') + window->objectName() + QStringLiteral(".png");
  EXPECT_TRUE(shot.save(path)) << path.toStdString();
}

void TlxTest::SetUp() {
  const QString name =
      QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
  // The test's own name picks the simulator's directory, so each test starts from rows of its own.
  ASSERT_TRUE(server.start(suite::test::freshDir(name + QStringLiteral("_sim"))))
      << server.errorString().toStdString();
  tlx::gobjRegistry = std::make_unique<tlx::clsRegistry>();
  tlx::ForgetUnstoredSettings();
  tlx::gstrAppPath = suite::test::freshDir(name + QStringLiteral("_app")) + QLatin1Char('/');
  tlx::gstrServerIPAddress = server.ftpAddress();
  tlx::gstrServerHost = server.host().toString();
  tlx::glngServerPort = server.ftpPort();
  // Each test is a session of its own, against a server of its own.
  tlx::UnknownChanges().clear();
  // A change sent under no entry of the inventory, and a connection released with a change's
  // log-off unread, fail the test that walked them.
  tlx::SetUnnamedChangeHandler(
      [](const QString &report) { ADD_FAILURE() << report.toStdString(); });
  plat::ui::MsgBoxRecorder::clear();
}

void TlxTest::TearDown() {
  tlx::SetUnnamedChangeHandler({});
  EXPECT_TRUE(allModalsSeen());
  suite::test::cancelModalWaits();
  server.stop();
  plat::ui::MsgBoxRecorder::clear();
  tlx::gobjRegistry.reset();
}

void TlxTest::logIn(const QString &mailbox, const QString &password, const QString &first,
                    const QString &last) {
  tlx::gstrMailbox = mailbox;
  tlx::gstrPassword = password;
  tlx::gstrFirstName = first;
  tlx::gstrLastName = last;
  tlx::BuildMailboxCaption();
}

QList<QVariantMap> TlxTest::serverRows(const QString &sql) const {
  // Reads the simulator's database file directly, not through the editor's connection.
  return suite::test::simRows(server.databasePath(), sql);
}

QVariantMap TlxTest::serverRow(const QString &sql) const {
  return suite::test::simRow(server.databasePath(), sql);
}

void TlxTest::serverSql(const QString &sql) const {
  suite::test::simSql(server.databasePath(), sql);
}

QStringList TlxTest::dcmdLines() const {
  // Without the look-up of the mailboxes before a row a mailbox owns is written (clsDataServer's
  // MailboxHeld and ExpectMailboxes): what the tests count is what was written and read back.
  static const QRegularExpression ownerRead(
      QStringLiteral("^DCMD (XMLS \\S+ SELECT MBXEXT\\.MAILBOX FROM MBXEXT$|SQL SELECT "
                     "MBXEXT\\.MAILBOX INTO tmpMailboxesNamed )"));
  QStringList lines = suite::test::dcmdLinesOf(server.receivedLines());
  // For example, "DCMD XMLS x SELECT MBXEXT.MAILBOX FROM MBXEXT" is dropped, and so is any line
  // starting "DCMD SQL SELECT MBXEXT.MAILBOX INTO tmpMailboxesNamed ".
  lines.removeIf([](const QString &line) { return ownerRead.match(line).hasMatch(); });
  return lines;
}

QStringList TlxTest::boxes() {
  // Texts of the message boxes recorded since the last clear in SetUp.
  return plat::ui::MsgBoxRecorder::texts();
}

} // namespace tlx_test
