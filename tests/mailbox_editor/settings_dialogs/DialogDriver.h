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

// Each test gets a simulator with fresh demo data and TLX logged in as mailbox 101.
class DialogTest : public tlx_test::TlxTest {
protected:
  void SetUp() override;
  void TearDown() override;
};

} // namespace dialogs_test
