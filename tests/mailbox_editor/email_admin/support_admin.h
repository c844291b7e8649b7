#pragma once

// What the administrator windows' tests share: a simulator with fresh demo data, TLX logged in
// as the administrator mailbox 100, the two administration loaders, windows and their grids
// driven by the controls' names, the server's rows read back, and pictures of the windows.

#include "tests/mailbox_editor/TlxDialogTest.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tlx {
class CacheGrid;
}

namespace admin_test {

using tlx_test::allModalsSeen;
using tlx_test::click;
using tlx_test::control;
using tlx_test::onModal;
using tlx_test::type;

// Saves the window, drawn offscreen, as <objectName>.png beside the build.
void picture(QWidget *window);

// The shown texts of one column, top to bottom.
QStringList columnTexts(tlx::CacheGrid *grid, const QString &strField);
// Makes the row whose field shows strText the current one, as a click on it does.
void selectRow(tlx::CacheGrid *grid, const QString &strField, const QString &strText);
// A click on a column header.
void clickHeader(tlx::CacheGrid *grid, int intColumn);

class AdminTest : public tlx_test::TlxTest {
protected:
  // TLX logged in as the administrator mailbox 100.
  void SetUp() override;
  void TearDown() override;

  // The loaders the Administrator menu's entries run before their windows open.
  void loadSubscribers();
  void loadMasterList();
  // Another administrator's removal of strMailbox, while this one's window is open: its rows
  // leave every table a mailbox owns.
  void removedMeanwhile(const QString &strMailbox) const;
};

} // namespace admin_test
