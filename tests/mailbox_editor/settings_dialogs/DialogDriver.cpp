#include "DialogDriver.h"

#include "mailbox_editor/core/clsRegistry.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modUtils.h"
#include "platform/ui/MsgBox.h"
#include "tests/support/SecretScan.h"
#include "tests/support/SimRows.h"
#include "tests/support/TestEnvironment.h"
#include "tools/server_sim/ServerDatabase.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace dialogs_test {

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
  QTest::keyClicks(box, text);
}

void selectNode(QTreeWidget *tree, const QString &key) {
  QTreeWidgetItem *found = nullptr;
  for (QTreeWidgetItemIterator it(tree); *it; ++it) {
    if ((*it)->data(0, Qt::UserRole).toString() == key)
      found = *it;
  }
  ASSERT_NE(found, nullptr) << "no node " << key.toStdString();
  for (QTreeWidgetItem *p = found->parent(); p; p = p->parent())
    p->setExpanded(true);
  tree->setCurrentItem(found);
  tree->scrollToItem(found);
}

void clickNode(QTreeWidget *tree, const QString &key) {
  selectNode(tree, key);
  const QRect rect = tree->visualItemRect(tree->currentItem());
  ASSERT_TRUE(rect.isValid());
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
}

void doubleClickNode(QTreeWidget *tree, const QString &key) {
  selectNode(tree, key);
  const QRect rect = tree->visualItemRect(tree->currentItem());
  ASSERT_TRUE(rect.isValid());
  // The widget form of the test's double-click sends the double-click event alone; a user's
  // double-click starts with a click.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
  QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, rect.center());
}

QString nodeText(QTreeWidget *tree, const QString &key) {
  for (QTreeWidgetItemIterator it(tree); *it; ++it) {
    if ((*it)->data(0, Qt::UserRole).toString() == key)
      return (*it)->text(0);
  }
  return QStringLiteral("<no node %1>").arg(key);
}

void DialogTest::SetUp() {
  const QString name =
      QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
  ASSERT_TRUE(server.start(suite::test::freshDir(name + QStringLiteral("_sim"))))
      << server.errorString().toStdString();
  tlx::gobjRegistry = std::make_unique<tlx::clsRegistry>();
  tlx::gstrAppPath = suite::test::freshDir(name + QStringLiteral("_app")) + QLatin1Char('/');
  tlx::gstrServerIPAddress = server.ftpAddress();
  tlx::gstrServerHost = server.host().toString();
  tlx::glngServerPort = server.ftpPort();
  tlx::gbSavePassword = true;
  tlx::SetGreetingNames();
  logIn(QStringLiteral("101"), QStringLiteral("1234"), QStringLiteral("JOHN"),
        QStringLiteral("SMITH"));
  plat::ui::MsgBoxRecorder::clear();
}

void DialogTest::TearDown() {
  EXPECT_TRUE(allModalsSeen());
  suite::test::cancelModalWaits();
  server.stop();
  plat::ui::MsgBoxRecorder::clear();
  tlx::gobjRegistry.reset();
  tlx::gbSoundDevice = false;
}

void DialogTest::logIn(const QString &mailbox, const QString &password, const QString &first,
                       const QString &last) {
  tlx::gstrMailbox = mailbox;
  tlx::gstrPassword = password;
  tlx::gstrFirstName = first;
  tlx::gstrLastName = last;
  tlx::BuildMailboxCaption();
}

QList<QVariantMap> DialogTest::serverRows(const QString &sql) const {
  return suite::test::simRows(server.databasePath(), sql);
}

QVariantMap DialogTest::serverRow(const QString &sql) const {
  return suite::test::simRow(server.databasePath(), sql);
}

void DialogTest::serverSql(const QString &sql) const {
  suite::test::simSql(server.databasePath(), sql);
}

QStringList DialogTest::dcmdLines() const {
  return suite::test::dcmdLinesOf(server.receivedLines());
}

QStringList DialogTest::boxes() {
  return plat::ui::MsgBoxRecorder::texts();
}

} // namespace dialogs_test
