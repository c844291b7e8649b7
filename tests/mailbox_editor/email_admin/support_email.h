#pragma once

// What the personal e-mail windows' tests share: a simulator with fresh demo data, TLX logged in
// as mailbox 101 with the e-mail settings loaded into the cache, windows driven by their controls'
// names, the server's rows read back, and pictures of the windows.

#include "tests/support/ModalDriver.h"
#include "tests/support/TestHelpers.h"
#include "tools/server_sim/ServerSim.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

namespace email_test {

using suite::test::allModalsSeen;
using suite::test::onModal;

template <typename T> T *control(QWidget *window, const QString &name) {
  T *found = window->findChild<T *>(name);
  EXPECT_NE(found, nullptr) << "no control " << name.toStdString();
  return found;
}

// A click on an enabled button, as the user gives it.
void click(QWidget *window, const QString &name);
// Clears the box and types text into it (its length limit applies).
void type(QWidget *window, const QString &name, const QString &text);
// Saves the window, drawn offscreen, as <objectName>.png beside the build.
void picture(QWidget *window);

class EmailTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the e-mail loader as the main window does before it opens the contacts window.
  void load();
  QList<QVariantMap> serverRows(const QString &sql) const;
  QVariantMap serverRow(const QString &sql) const;
  void serverSql(const QString &sql) const;
  QList<QVariantMap> cacheRows(const QString &sql) const;
  // The data-service commands the server received since the last load.
  QStringList dcmdLines() const;
  static QStringList boxes();

  sim::ServerSim server;
};

} // namespace email_test
