#include "mailbox_editor/core/modEmailLoader.h"

#include "mailbox_editor/core/modLoaderFamily.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "platform/db/Connection.h"
#include "platform/runtime/Error.h"
#include "platform/ui/MsgBox.h"

#include <exception>

#include <QWidget>

namespace tlx {

bool DSGetEMailSettings(const LoaderView &view) {
  return RunLoad(view, [](SettingsLoad &load) {
    if (!load.Logon())
      return false;
    load.Progress(10);
    if (!load.ExtractAll({
            {ExtractEmailDirectoryPersonal(gstrMailbox), 20},
            {ExtractEmailTextReplies(gstrMailbox), 30},
            {ExtractAccounts(gstrMailbox), 35},
        }))
      return false;
    if (!load.DownloadCache())
      return false;
    load.Progress(40);
    load.Logoff();
    plat::db::Connection &cn = load.OpenCache();
    load.Progress(50);
    if (!CloneEmailDirectory(load, cn))
      return false;
    load.Progress(60);
    LoadEmailReplies(load.OwnerWindow(), cn);
    load.Progress(70);
    gEmailReplies = gEmailRepliesLoaded;
    gbEmailRepliesChanged = false;
    load.CloseCache();
    load.Progress(80);
    return true;
  });
}

bool CloneEmailDirectory(SettingsLoad &load, plat::db::Connection &cn) {
  if (CloneEmailDirectory(cn))
    return true;
  load.CloseCache();
  load.Fail(QLatin1String(kEmailDirectoryFailedText), plat::ui::Exclamation | plat::ui::OKOnly);
  return false;
}

bool CloneEmailDirectory(plat::db::Connection &cn) {
  try {
    // A primary key admits no row without a number, which a unique index alone would allow.
    plat::db::Recordset missing = cn.openRecordset(
        QStringLiteral("SELECT COUNT(*) AS Missing FROM tmpEmailDirectory WHERE UniqueID IS NULL"));
    if (CacheLong(missing.field(0)) > 0)
      return false;
    missing.close();
    cn.execute(QStringLiteral("CREATE UNIQUE INDEX idxUniqueID ON tmpEmailDirectory (UniqueID)"));
    // Rows the windows insert without a UniqueID take the next number of the table.
    cn.execute(QStringLiteral(
        "CREATE TRIGGER trgtmpEmailDirectoryUniqueID AFTER INSERT ON tmpEmailDirectory "
        "WHEN NEW.UniqueID IS NULL BEGIN "
        "UPDATE tmpEmailDirectory SET UniqueID = "
        "(SELECT IFNULL(MAX(UniqueID), 0) + 1 FROM tmpEmailDirectory) "
        "WHERE rowid = NEW.rowid; END"));
    AddFlagColumns(cn, QStringLiteral("tmpEmailDirectory"), {"Changed", "New", "Deleted"});
  } catch (const std::exception &) {
    return false;
  }
  try {
    AddFlagColumns(cn, QStringLiteral("tmpAccounts"), {"Changed"});
  } catch (const std::exception &) {
    // No tmpAccounts after the master-list extracts.
  }
  return true;
}

void LoadEmailReplies(const QObject *owner, plat::db::Connection &cn) {
  for (int n = 1; n <= kRuleSlots; ++n)
    ResetEmailReply(gEmailRepliesLoaded[n]);
  const SlotReader reader{QStringLiteral("EmailTextReplies"),
                          QStringLiteral("SELECT tmpEmailTextReplies.* FROM tmpEmailTextReplies"),
                          QStringLiteral("ReplyNumber"),
                          true,
                          QStringLiteral("LoadEmailReplies: Invalid Mailbox="),
                          QStringLiteral("LoadEmailReplies: Invalid ReplyNumber="),
                          QStringLiteral("E-mail Reply #")};
  try {
    ReadSlotRows(owner, cn, reader, [](CacheRow &row, int n) {
      EmailReply &reply = gEmailRepliesLoaded[n];
      reply.InDatabase = true;
      row.Text("ReplyText", reply.ReplyText);
    });
  } catch (const plat::Error &err) {
    ShowLoadError(owner, err, QStringLiteral("E-mail replies"));
  }
}

} // namespace tlx
