#include "support_admin.h"

#include "mailbox_editor/core/clsRegistry.h"
#include "mailbox_editor/core/modAdminLoaders.h"
#include "mailbox_editor/core/modLoaderFamily.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modUtils.h"
#include "mailbox_editor/email_admin/modCacheGrid.h"
#include "platform/ui/MsgBox.h"
#include "tests/support/SecretScan.h"
#include "tests/support/SimRows.h"
#include "tests/support/TestEnvironment.h"
#include "tools/server_sim/ServerDatabase.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace admin_test {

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

QStringList columnTexts(tlx::CacheGrid *grid, const QString &strField) {
  QStringList texts;
  const int saved = grid->CurrentRow();
  for (int row = 0; row < grid->RecordCount(); ++row) {
    grid->SetCurrentRow(row);
    texts.append(grid->Text(strField));
  }
  grid->SetCurrentRow(saved);
  return texts;
}

void selectRow(tlx::CacheGrid *grid, const QString &strField, const QString &strText) {
  const int row = static_cast<int>(columnTexts(grid, strField).indexOf(strText));
  ASSERT_GE(row, 0) << "no row with " << strField.toStdString() << " " << strText.toStdString();
  grid->SetCurrentRow(row);
}

void clickHeader(tlx::CacheGrid *grid, int intColumn) {
  QHeaderView *header = grid->horizontalHeader();
  const int x = header->sectionViewportPosition(intColumn) + header->sectionSize(intColumn) / 2;
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
}

void AdminTest::SetUp() {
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
  tlx::gstrMailbox = QStringLiteral("100");
  tlx::gstrPassword = QStringLiteral("9999");
  tlx::gstrFirstName = QStringLiteral("ADA");
  tlx::gstrLastName = QStringLiteral("ADMIN");
  tlx::gbAdministrator = true;
  tlx::BuildMailboxCaption();
  plat::ui::MsgBoxRecorder::clear();
}

void AdminTest::TearDown() {
  EXPECT_TRUE(allModalsSeen());
  suite::test::cancelModalWaits();
  server.stop();
  plat::ui::MsgBoxRecorder::clear();
  tlx::gobjRegistry.reset();
  tlx::gbAdministrator = false;
}

void AdminTest::loadSubscribers() {
  ASSERT_TRUE(tlx::DSGetSubscribers(tlx::LoaderView{})) << boxes().join('\n').toStdString();
  server.clearTranscript();
  plat::ui::MsgBoxRecorder::clear();
}

void AdminTest::loadMasterList() {
  ASSERT_TRUE(tlx::DSGetEMailMasterList(tlx::LoaderView{})) << boxes().join('\n').toStdString();
  server.clearTranscript();
  plat::ui::MsgBoxRecorder::clear();
}

QList<QVariantMap> AdminTest::serverRows(const QString &sql) const {
  return suite::test::simRows(server.databasePath(), sql);
}

QVariantMap AdminTest::serverRow(const QString &sql) const {
  return suite::test::simRow(server.databasePath(), sql);
}

void AdminTest::serverSql(const QString &sql) const {
  suite::test::simSql(server.databasePath(), sql);
}

QStringList AdminTest::dcmdLines() const {
  return suite::test::dcmdLinesOf(server.receivedLines());
}

QStringList AdminTest::boxes() {
  return plat::ui::MsgBoxRecorder::texts();
}

} // namespace admin_test
