#pragma once

// What the administrator windows' tests share: a simulator with fresh demo data, TLX logged in
// as the administrator mailbox 100, the two administration loaders, windows and their grids
// driven by the controls' names, the server's rows read back, and pictures of the windows.

#include "tests/support/ModalDriver.h"
#include "tests/support/TestHelpers.h"
#include "tools/server_sim/ServerSim.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

namespace tlx {
class CacheGrid;
}

namespace admin_test {

using suite::test::allModalsSeen;
using suite::test::onModal;

template <typename T> T *control(QWidget *window, const QString &name) {
  T *found = window->findChild<T *>(name);
  EXPECT_NE(found, nullptr) << "no control " << name.toStdString();
  return found;
}

// A click on an enabled button or check box, as the user gives it.
void click(QWidget *window, const QString &name);
// Clears the box and types text into it (its length limit applies).
void type(QWidget *window, const QString &name, const QString &text);
// Saves the window, drawn offscreen, as <objectName>.png beside the build.
void picture(QWidget *window);

// The shown texts of one column, top to bottom.
QStringList columnTexts(tlx::CacheGrid *grid, const QString &strField);
// Makes the row whose field shows strText the current one, as a click on it does.
void selectRow(tlx::CacheGrid *grid, const QString &strField, const QString &strText);
// A click on a column header.
void clickHeader(tlx::CacheGrid *grid, int intColumn);

class AdminTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // The loaders the Administrator menu's entries run before their windows open.
  void loadSubscribers();
  void loadMasterList();
  QList<QVariantMap> serverRows(const QString &sql) const;
  QVariantMap serverRow(const QString &sql) const;
  void serverSql(const QString &sql) const;
  // The data-service commands the server received since the last load.
  QStringList dcmdLines() const;
  static QStringList boxes();

  sim::ServerSim server;
};

} // namespace admin_test
