#include "support_email.h"

#include "mailbox_editor/core/clsRegistry.h"
#include "mailbox_editor/core/modEmailLoader.h"
#include "mailbox_editor/core/modLoaderFamily.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modUtils.h"
#include "platform/db/Connection.h"
#include "platform/ui/MsgBox.h"
#include "tests/support/SecretScan.h"
#include "tests/support/SimRows.h"
#include "tests/support/TestEnvironment.h"
#include "tools/server_sim/ServerDatabase.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace email_test {

void click(QWidget *window, const QString &name) {
  auto *button = control<QAbstractButton>(window, name);
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->isEnabled()) << name.toStdString() << " is disabled";
  button->click();
}

void type(QWidget *window, const QString &name, const QString &text) {
  auto *box = control<QLineEdit>(window, name);
  ASSERT_NE(box, nullptr);
  if (box->echoMode() != QLineEdit::Normal || name.contains(QLatin1String("Password")))
    suite::test::registerSecret(text); // the run's secret scan looks for it
  box->selectAll();
  QTest::keyClick(box, Qt::Key_Delete);
  // Keys for ASCII; other characters arrive as an input method commits them.
  for (const QChar ch : text) {
    if (ch.unicode() < 0x80) {
      QTest::keyClicks(box, QString(ch));
      continue;
    }
    QInputMethodEvent event;
    event.setCommitString(QString(ch));
    QApplication::sendEvent(box, &event);
  }
}

void picture(QWidget *window) {
  QDir().mkpath(QStringLiteral(TLX_TEST_PICTURES));
  const QPixmap shot = window->grab();
  EXPECT_GT(shot.width(), 100) << window->objectName().toStdString();
  const QString path =
      QStringLiteral(TLX_TEST_PICTURES "/") + window->objectName() + QStringLiteral(".png");
  EXPECT_TRUE(shot.save(path)) << path.toStdString();
}

void EmailTest::SetUp() {
  QApplication::setApplicationDisplayName(QString::fromLatin1(tlx::kAppTitle));
  const QString name =
      QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
  ASSERT_TRUE(server.start(suite::test::freshDir(name + QStringLiteral("_sim"))))
      << server.errorString().toStdString();
  tlx::gobjRegistry = std::make_unique<tlx::clsRegistry>();
  tlx::gstrAppPath = suite::test::freshDir(name + QStringLiteral("_app")) + QLatin1Char('/');
  tlx::gstrServerIPAddress = server.ftpAddress();
  tlx::gstrServerHost = server.host().toString();
  tlx::glngServerPort = server.ftpPort();
  tlx::gstrMailbox = QStringLiteral("101");
  tlx::gstrPassword = QStringLiteral("1234");
  tlx::gstrFirstName = QStringLiteral("JOHN");
  tlx::gstrLastName = QStringLiteral("SMITH");
  tlx::BuildMailboxCaption();
  plat::ui::MsgBoxRecorder::clear();
}

void EmailTest::TearDown() {
  EXPECT_TRUE(allModalsSeen());
  suite::test::cancelModalWaits();
  server.stop();
  plat::ui::MsgBoxRecorder::clear();
  tlx::gobjRegistry.reset();
}

void EmailTest::load() {
  ASSERT_TRUE(tlx::DSGetEMailSettings(tlx::LoaderView{})) << boxes().join('\n').toStdString();
  server.clearTranscript();
  plat::ui::MsgBoxRecorder::clear();
}

QList<QVariantMap> EmailTest::serverRows(const QString &sql) const {
  return suite::test::simRows(server.databasePath(), sql);
}

QVariantMap EmailTest::serverRow(const QString &sql) const {
  return suite::test::simRow(server.databasePath(), sql);
}

void EmailTest::serverSql(const QString &sql) const {
  suite::test::simSql(server.databasePath(), sql);
}

QList<QVariantMap> EmailTest::cacheRows(const QString &sql) const {
  plat::db::Connection cn;
  cn.open(tlx::CacheFilePath());
  plat::db::Recordset rs = cn.openRecordset(sql);
  QList<QVariantMap> rows;
  for (; !rs.eof(); rs.moveNext()) {
    QVariantMap row;
    for (int i = 0; i < rs.fieldCount(); ++i)
      row.insert(rs.fieldName(i), rs.field(i));
    rows.append(row);
  }
  return rows;
}

QStringList EmailTest::dcmdLines() const {
  return suite::test::dcmdLinesOf(server.receivedLines());
}

QStringList EmailTest::boxes() {
  return plat::ui::MsgBoxRecorder::texts();
}

} // namespace email_test
