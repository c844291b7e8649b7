#pragma once

// Drives TLX's modal dialogs the way a user does, against a simulator with the demo data: waits
// for a dialog to come up, finds its controls by name, clicks, types, double-clicks tree nodes,
// and reads the server's rows after a store.

#include "tests/mailbox_editor/TlxDialogTest.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <ostream>

class QLineEdit;
class QTreeWidget;

namespace tlx {
class dlgPlayRecord;
}

// Readable texts in the failure messages.

namespace dialogs_test {

using tlx_test::allModalsSeen;
using tlx_test::click;
using tlx_test::control;
using tlx_test::onModal;
using tlx_test::type;

// Select the tree node with this key, making it visible, and click or double-click it.
void clickNode(QTreeWidget *tree, const QString &key);
void doubleClickNode(QTreeWidget *tree, const QString &key);
void selectNode(QTreeWidget *tree, const QString &key);
QString nodeText(QTreeWidget *tree, const QString &key);

// A file's bytes; empty when it cannot be read.
QByteArray contents(const QString &path);
// A key of the record window's media bar, clicked.
void pressKey(tlx::dlgPlayRecord *dlg, const char *key);
// Records a short stretch of silence in the record window and keeps it.
void recordAndKeep(tlx::dlgPlayRecord *dlg);
// The record window as shown: every key its mode shows stands in the toolbar (none in the
// toolbar's overflow menu) and the position slider shows at its full height.
void expectEveryKeyInView(tlx::dlgPlayRecord *dlg);

// A stop signal to the program as soon as server has received command, whose answer is then due
// long after the reply time-out (the server took it); from then on the server answers no log-on,
// as a relay dropping its replies would. Set up before the Done that sends command.
class StopDuringChange {
public:
  StopDuringChange(sim::ServerSim &server, const QString &command);
  bool fired() const { return *m_fired; }
  // What broke the end's rules once the program ended: a line sent after command but the
  // log-off's, a connection opened meanwhile, ERROR.LOG not naming entry among the changes whose
  // outcome is not known. Empty when none did.
  QStringList breaches(const QString &entry) const;

private:
  sim::ServerSim &m_server;
  std::shared_ptr<bool> m_fired = std::make_shared<bool>(false);
  std::shared_ptr<qsizetype> m_seenBefore = std::make_shared<qsizetype>(0);
};

// Each test gets a simulator with fresh demo data and TLX logged in as mailbox 101.
class DialogTest : public tlx_test::TlxTest {
protected:
  void SetUp() override;
  void TearDown() override;
};

} // namespace dialogs_test
