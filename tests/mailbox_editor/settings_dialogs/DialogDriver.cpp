/*
 * Test helpers that drive TLX's settings dialogs. They read files, press the record window's media
 * keys and check its layout, and find tree nodes by the key stored in each item's Qt::UserRole
 * data, then select, click or double-click them. StopDuringChange sets the simulator to hold back
 * one command's answer and raise SIGTERM once that command arrives; breaches() then reports
 * anything the program did after that point. DialogTest resets the dialogs' change marks and logs
 * in as mailbox 101 before each test.
 */
#include "DialogDriver.h"

#include "mailbox_editor/core/modLogging.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modUtils.h"
#include "mailbox_editor/settings_dialogs/dlgEditLocatorNumber.h"
#include "mailbox_editor/settings_dialogs/dlgEditLocatorRule.h"
#include "mailbox_editor/settings_dialogs/dlgLocatorNumbers.h"
#include "mailbox_editor/settings_dialogs/dlgNotify.h"
#include "mailbox_editor/settings_dialogs/dlgPlayRecord.h"
#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "tests/support/WaitActions.h"

#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <csignal>

namespace dialogs_test {

QByteArray contents(const QString &path) {
  QFile f(path);
  // A file that cannot be opened gives the same empty array as an empty file.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void pressKey(tlx::dlgPlayRecord *dlg, const char *key) {
  QTest::mouseClick(dlg->tlbMediaControl->widgetForAction(dlg->Key(QString::fromLatin1(key))),
                    Qt::LeftButton);
}

void expectEveryKeyInView(tlx::dlgPlayRecord *dlg) {
  QToolBar *toolbar = dlg->tlbMediaControl;
  const QRect bar = toolbar->rect();
  for (QAction *key : toolbar->actions()) {
    // Hidden actions belong to the window's other mode and are not checked.
    if (!key->isVisible())
      continue; // not a key of this mode
    const QWidget *button = toolbar->widgetForAction(key);
    // The button's whole geometry must lie inside the toolbar's rect, so a partly clipped key also
    // fails.
    EXPECT_TRUE(button != nullptr && button->isVisible() && bar.contains(button->geometry()))
        << key->objectName().toStdString() << " is not in view in a window of " << dlg->width()
        << "x" << dlg->height();
  }
  // Qt shows this extension button when some actions do not fit in the toolbar.
  const auto *more = toolbar->findChild<QWidget *>(QStringLiteral("qt_toolbar_ext_button"));
  EXPECT_FALSE(more != nullptr && more->isVisible()) << "the toolbar shows its overflow menu";
  const auto *slider = dlg->findChild<QWidget *>(QStringLiteral("KelvoSlider1"));
  ASSERT_NE(slider, nullptr);
  EXPECT_TRUE(slider->isVisible());
  EXPECT_GE(slider->height(), slider->sizeHint().height()) << "the position slider is squeezed";
}

void recordAndKeep(tlx::dlgPlayRecord *dlg) {
  // RECORD, a pause and then STOP give a non-empty recording; btnDone then keeps it.
  pressKey(dlg, "RECORD");
  // Long enough that a busy machine still records something.
  plat::ui::pause(1200);
  pressKey(dlg, "STOP");
  dlg->btnDone->click();
}

void selectNode(QTreeWidget *tree, const QString &key) {
  QTreeWidgetItem *found = nullptr;
  // The loop does not stop at a match, so with duplicate keys the last matching item is chosen.
  for (QTreeWidgetItemIterator it(tree); *it; ++it) {
    if ((*it)->data(0, Qt::UserRole).toString() == key)
      found = *it;
  }
  ASSERT_NE(found, nullptr) << "no node " << key.toStdString();
  // Collapsed ancestors would leave the item with no visual rect, and the clickers below assert
  // that the rect is valid.
  for (QTreeWidgetItem *p = found->parent(); p; p = p->parent())
    p->setExpanded(true);
  tree->setCurrentItem(found);
  tree->scrollToItem(found);
}

void clickNode(QTreeWidget *tree, const QString &key) {
  selectNode(tree, key);
  const QRect rect = tree->visualItemRect(tree->currentItem());
  ASSERT_TRUE(rect.isValid());
  // The rect is in viewport coordinates, so the click goes to the viewport at the item's centre.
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
  // The release closes the press that mouseDClick leaves, like a real double-click.
  QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, rect.center());
}

QString nodeText(QTreeWidget *tree, const QString &key) {
  for (QTreeWidgetItemIterator it(tree); *it; ++it) {
    if ((*it)->data(0, Qt::UserRole).toString() == key)
      return (*it)->text(0);
  }
  // A missing key yields a marked text rather than an empty one, so a failed comparison names the
  // key.
  return QStringLiteral("<no node %1>").arg(key);
}

void DialogTest::SetUp() {
  TlxTest::SetUp();
  // If the base setup failed, logging in here would only add more failures.
  if (HasFatalFailure())
    return;
  tlx::gbSavePassword = true;
  tlx::SetGreetingNames();
  // The dialogs and their editors keep their marks for the whole run; a test starts a run.
  tlx::dlgNotify::bChanged = false;
  tlx::dlgLocatorNumbers::bChanged = false;
  tlx::dlgEditLocatorRule::bChanged = false;
  tlx::dlgEditLocatorNumber::bChanged = false;
  logIn(QStringLiteral("101"), QStringLiteral("1234"), QStringLiteral("JOHN"),
        QStringLiteral("SMITH"));
  // Message boxes from the log-in are dropped so a test sees only its own.
  plat::ui::MsgBoxRecorder::clear();
}

void DialogTest::TearDown() {
  TlxTest::TearDown();
  // TlxFaults sets this flag to true, so it is reset after every test.
  tlx::gbSoundDevice = false;
}

StopDuringChange::StopDuringChange(sim::ServerSim &server, const QString &command)
    : m_server(server) {
  server.clearTranscript();
  // The answer comes 5000 ms late, past the short reply time-outs these tests set.
  server.faults().setAnswerFate(command, sim::SimFaults::AnswerFate::Late, 5000);
  suite::test::whenSeen(
      server, QStringLiteral("ftp"), command,
      [&server, seenBefore = m_seenBefore] {
        *seenBefore = server.receivedLines().size();
        // From here on every new log-on gets no answer.
        server.faults().setSilentFrom(QStringLiteral("USER"));
        ::raise(SIGTERM);
      },
      m_fired);
}

QStringList StopDuringChange::breaches(const QString &entry) const {
  QStringList found;
  if (!fired())
    found << QStringLiteral("the change never left");
  // Only lines after the command are checked, and the log-off's QUIT is allowed.
  for (const QString &line : m_server.receivedLines().mid(*m_seenBefore))
    if (!line.startsWith(QLatin1String("QUIT")))
      found << QStringLiteral("sent during the end: ") + line;
  for (const sim::TranscriptLine &line : m_server.transcript())
    if (line.text == QLatin1String("<accepted, never answered>"))
      found << QStringLiteral("a connection opened during the end");
  QFile log(tlx::ErrorLogPath());
  const QString logged =
      log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
  // The log must hold both the unknown-outcome phrase and the change's own entry.
  if (!logged.contains(QLatin1String("outcome is not known")) || !logged.contains(entry))
    found << QStringLiteral("ERROR.LOG does not name %1: %2").arg(entry, logged);
  return found;
}

} // namespace dialogs_test
