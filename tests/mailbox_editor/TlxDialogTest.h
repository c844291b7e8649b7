#pragma once

// What the tests of TLX's windows share: a simulator with fresh demo data for each test, TLX's
// program-wide values of a logged-in mailbox, windows driven by their controls' names as a user
// drives them, the server's rows and commands read back, and pictures of the windows.

#include "tests/support/ModalDriver.h"
#include "tests/support/TestHelpers.h"
#include "tools/server_sim/ServerSim.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

namespace tlx_test {

using suite::test::allModalsSeen;
using suite::test::onModal;

template <typename T> T *control(QWidget *window, const QString &name) {
  T *found = window->findChild<T *>(name);
  EXPECT_NE(found, nullptr) << "no control " << name.toStdString();
  return found;
}

// A click on an enabled button, check box or option button, as the user gives it.
void click(QWidget *window, const QString &name);
// Clears the box and types text into it (the box's length limit applies): keys for ASCII, other
// characters as an input method commits them.
void type(QWidget *window, const QString &name, const QString &text);
// Saves the window, drawn offscreen, as <objectName>.png in the folder pictures.
void picture(QWidget *window, const QString &pictures);

class TlxTest : public ::testing::Test {
protected:
  // A simulator of the test's own and the cache folder; the mailbox is logged in.
  void SetUp() override;
  void TearDown() override;

  // TLX's program-wide values of a logged-in mailbox.
  static void logIn(const QString &mailbox, const QString &password, const QString &first,
                    const QString &last);
  // Rows of the server database (column names as keys).
  QList<QVariantMap> serverRows(const QString &sql) const;
  QVariantMap serverRow(const QString &sql) const;
  void serverSql(const QString &sql) const;
  // The data-service commands the server received since its transcript was last cleared.
  QStringList dcmdLines() const;
  static QStringList boxes();

  sim::ServerSim server;
};

} // namespace tlx_test
