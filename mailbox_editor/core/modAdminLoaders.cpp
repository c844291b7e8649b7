#include "mailbox_editor/core/modAdminLoaders.h"

#include "mailbox_editor/core/modEmailLoader.h"
#include "mailbox_editor/core/modLoaderFamily.h"
#include "mailbox_editor/core/modLogging.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "platform/db/Connection.h"
#include "platform/runtime/Error.h"
#include "platform/ui/MsgBox.h"

#include <QWidget>

namespace tlx {

bool DSGetEMailMasterList(const LoaderView &view) {
  return RunLoad(view, [](SettingsLoad &load) {
    if (!load.Logon())
      return false;
    load.Progress(10);
    if (!load.ExtractAll({{ExtractAllMBXEXTMaster(), 20}, {ExtractAllEmailDirectoryMaster(), 30}}))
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
    load.CloseCache();
    load.Progress(70);
    return true;
  });
}

bool DSGetSubscribers(const LoaderView &view) {
  return RunLoad(view, [](SettingsLoad &load) {
    if (!load.Logon())
      return false;
    load.Progress(10);
    if (!load.ExtractAll({
            {ExtractAllMBXEXT(), 20},
            {ExtractAllEmailDirectory(), 30},
            {ExtractAllCOS(), 40},
        }))
      return false;
    if (!load.DownloadCache())
      return false;
    load.Progress(50);
    load.Logoff();
    plat::db::Connection &cn = load.OpenCache();
    load.Progress(60);
    // A failure ends the load without a message.
    AddFlagColumns(cn, QStringLiteral("tmpMBXEXT"), {"Changed", "New"});
    LoadCOSLIst(load.OwnerWindow(), cn);
    load.Progress(70);
    load.CloseCache();
    return true;
  });
}

void LoadCOSLIst(const QObject *owner, plat::db::Connection &cn) {
  gcolCOSNames = std::make_unique<QStringList>();
  try {
    // Jet orders and keys texts without regard to case.
    plat::db::Recordset rs = cn.openRecordset(
        QStringLiteral("SELECT tmpCOS.* FROM tmpCOS ORDER BY [NAME] COLLATE NOCASE"));
    for (; !rs.eof(); rs.moveNext()) {
      // A class without a readable name cannot be chosen; the others still are.
      CacheRow row(rs, {QStringLiteral("COS")});
      QString strName;
      row.Text("NAME", strName);
      if (row.Unread().isEmpty())
        AddKeyed(*gcolCOSNames, strName);
      else
        LogError(QStringLiteral("Warning: LoadCOSList: a COS row whose NAME is Null or "
                                "unreadable is left out"));
    }
    rs.close();
  } catch (const plat::Error &err) {
    ShowLoadError(owner, err, QStringLiteral("Class of Service names"));
  }
}

} // namespace tlx
