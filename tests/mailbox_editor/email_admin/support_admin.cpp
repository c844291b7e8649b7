/*
 * Gives the admin window tests their setup and grid helpers. The fixture logs in as an
 * administrator and sets the administrator flag, and clears the flag after the base teardown. Each
 * loader fetches one list, then clears the server transcript and the recorded boxes, so a test
 * sees only its own traffic. Grid helpers read a column by moving the current row, select a row by
 * its text, and click a header at a column's centre.
 */
#include "support_admin.h"

#include "mailbox_editor/core/modAdminLoaders.h"
#include "mailbox_editor/core/modLoaderFamily.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXSchema.h"
#include "mailbox_editor/email_admin/modCacheGrid.h"
#include "platform/ui/MsgBox.h"

#include <QApplication>
#include <QHeaderView>
#include <QTest>

namespace admin_test {

void picture(QWidget *window) {
  tlx_test::picture(window, QStringLiteral(TLX_TEST_PICTURES));
}

QStringList columnTexts(tlx::CacheGrid *grid, const QString &strField) {
  QStringList texts;
  // Text reads only the current row, so each row is made current in turn and the saved row is
  // restored afterwards; an empty grid gives an empty list.
  const int saved = grid->CurrentRow();
  for (int row = 0; row < grid->RecordCount(); ++row) {
    grid->SetCurrentRow(row);
    texts.append(grid->Text(strField));
  }
  grid->SetCurrentRow(saved);
  return texts;
}

void selectRow(tlx::CacheGrid *grid, const QString &strField, const QString &strText) {
  // indexOf gives -1 when no row matches, which fails the assert; with duplicate texts the first
  // row is chosen.
  const int row = static_cast<int>(columnTexts(grid, strField).indexOf(strText));
  ASSERT_GE(row, 0) << "no row with " << strField.toStdString() << " " << strText.toStdString();
  grid->SetCurrentRow(row);
}

void clickHeader(tlx::CacheGrid *grid, int intColumn) {
  QHeaderView *header = grid->horizontalHeader();
  // Centre of the section in viewport coordinates: a section at 100 that is 60 wide is clicked at
  // x = 130.
  const int x = header->sectionViewportPosition(intColumn) + header->sectionSize(intColumn) / 2;
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
}

void AdminTest::SetUp() {
  QApplication::setApplicationDisplayName(QString::fromLatin1(tlx::kAppTitle));
  TlxTest::SetUp();
  // If the base setup failed, the login is skipped.
  if (HasFatalFailure())
    return;
  logIn(QStringLiteral("100"), QStringLiteral("9999"), QStringLiteral("ADA"),
        QStringLiteral("ADMIN"));
  tlx::gbAdministrator = true;
}

void AdminTest::TearDown() {
  TlxTest::TearDown();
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

void AdminTest::removedMeanwhile(const QString &strMailbox) const {
  // Deletes the mailbox's rows from each owned table directly through serverSql, not through the
  // editor.
  for (const tlx::SchemaTable *table : tlx::MailboxOwnedTables())
    serverSql(QStringLiteral("DELETE FROM %1 WHERE \"%2\" = '%3'")
                  .arg(QLatin1String(table->name), QLatin1String(table->owner), strMailbox));
}

} // namespace admin_test
