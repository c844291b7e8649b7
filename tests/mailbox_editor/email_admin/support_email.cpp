/*
 * Runs the personal e-mail tests' setup: log in as mailbox 101, run the e-mail loader, then clear
 * the server transcript and recorded message boxes so checks see only the test's own traffic.
 */
#include "support_email.h"

#include "mailbox_editor/core/modEmailLoader.h"
#include "mailbox_editor/core/modLoaderFamily.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "platform/db/Connection.h"
#include "platform/ui/MsgBox.h"

#include <QApplication>

namespace email_test {

void picture(QWidget *window) {
  tlx_test::picture(window, QStringLiteral(TLX_TEST_PICTURES));
}

void EmailTest::SetUp() {
  QApplication::setApplicationDisplayName(QString::fromLatin1(tlx::kAppTitle));
  TlxTest::SetUp();
  // The login is skipped once the base setup has failed fatally.
  if (HasFatalFailure())
    return;
  logIn(QStringLiteral("101"), QStringLiteral("1234"), QStringLiteral("JOHN"),
        QStringLiteral("SMITH"));
}

void EmailTest::load() {
  // On failure, the recorded message boxes are shown.
  ASSERT_TRUE(tlx::DSGetEMailSettings(tlx::LoaderView{})) << boxes().join('\n').toStdString();
  server.clearTranscript();
  plat::ui::MsgBoxRecorder::clear();
}

// Opens its own connection to the cache file; each row maps column names to values, and no match
// gives an empty list.
QList<QVariantMap> EmailTest::cacheRows(const QString &sql) const {
  plat::db::Connection cn;
  cn.open(tlx::CacheFilePath());
  plat::db::Recordset rs = cn.openRecordset(sql);
  QList<QVariantMap> rows;
  for (; !rs.eof(); rs.moveNext()) {
    QVariantMap row;
    for (int i = 0; i < rs.fieldCount(); ++i)
      row.insert(rs.fieldName(i), rs.field(i));
    rows.append(row);
  }
  return rows;
}

} // namespace email_test
