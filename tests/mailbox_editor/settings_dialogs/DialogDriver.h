#pragma once

// Drives TLX's modal dialogs the way a user does, against a simulator with the demo data: waits
// for a dialog to come up, finds its controls by name, clicks, types, double-clicks tree nodes,
// and reads the server's rows after a store.

#include "tests/support/ModalDriver.h"
#include "tests/support/TestHelpers.h"
#include "tools/server_sim/ServerSim.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <ostream>

class QLineEdit;
class QTreeWidget;

// Readable texts in the failure messages.

namespace dialogs_test {

using suite::test::allModalsSeen;
using suite::test::onModal;

template <typename T> T *control(QWidget *window, const QString &name) {
  T *found = window->findChild<T *>(name);
  EXPECT_NE(found, nullptr) << "no control " << name.toStdString();
  return found;
}

// A click on a button, check box or option button, as the user gives it.
void click(QWidget *window, const QString &name);
// Clears the box and types text into it (the box's length limit applies).
void type(QWidget *window, const QString &name, const QString &text);
// Select the tree node with this key, making it visible, and click or double-click it.
void clickNode(QTreeWidget *tree, const QString &key);
void doubleClickNode(QTreeWidget *tree, const QString &key);
void selectNode(QTreeWidget *tree, const QString &key);
QString nodeText(QTreeWidget *tree, const QString &key);

// Each test gets a simulator with fresh demo data and TLX logged in as mailbox 101.
class DialogTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // TLX's program-wide values of a logged-in mailbox.
  void logIn(const QString &mailbox, const QString &password, const QString &first,
             const QString &last);
  // Rows of the server database (column names as keys).
  QList<QVariantMap> serverRows(const QString &sql) const;
  QVariantMap serverRow(const QString &sql) const;
  void serverSql(const QString &sql) const;
  // The data-service commands the server received.
  QStringList dcmdLines() const;
  static QStringList boxes();

  sim::ServerSim server;
};

} // namespace dialogs_test
