#include "mailbox_editor/core/modNotifyLoader.h"

#include "mailbox_editor/core/clsDataServer.h"
#include "mailbox_editor/core/modLoaderFamily.h"
#include "mailbox_editor/core/modLogging.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modUtils.h"
#include "platform/db/Connection.h"
#include "platform/runtime/Error.h"
#include "platform/runtime/Format.h"
#include "platform/ui/MsgBox.h"

#include <exception>

namespace tlx {

namespace {

// Step 8b: the mailbox's own row. False when it is missing.
bool readMailboxRow(plat::db::Connection &cn) {
  plat::db::Recordset rs = cn.openRecordset(
      QStringLiteral(
          "SELECT tmpMBXEXT.* FROM tmpMBXEXT WHERE tmpMBXEXT.Mailbox = ? COLLATE NOCASE"),
      {gstrMailbox});
  if (rs.eof())
    return false;
  CacheRow row(rs, {QStringLiteral("MBXEXT")});
  row.Text("MBXNOTIFY", gNotifySettingsLoaded.MbxNotify);
  row.Date("NTYTIME", gNotifySettingsLoaded.NtyTime);
  row.Text("NTYNUMBER", gNotifySettingsLoaded.NtyNumber);
  if (!row.Unread().isEmpty())
    LogError(QStringLiteral("Warning: MBXEXT: ") + row.Unread().join(QStringLiteral(", ")) +
             QStringLiteral(" Null or unreadable, shown as for a new mailbox"));
  rs.close();
  return true;
}

} // namespace

bool DSGetUserNotifySettings(const LoaderView &view) {
  return RunLoad(view, [](SettingsLoad &load) {
    if (!load.Logon())
      return false;
    load.Progress(10);
    if (!load.ExtractAll({
            {ExtractMBXEXT(gstrMailbox, MailboxForm::Quoted), 20},
            {ExtractMBXEXTCOS(gstrMailbox, MailboxForm::Quoted), 30},
            {ExtractNotifyRules(gstrMailbox), 40},
            {ExtractUserAdvancedSettings(gstrMailbox, MailboxForm::DoubleQuoted), 50},
        }))
      return false;
    if (!load.DownloadCache())
      return false;
    load.Progress(60);
    if (!GetCFFileList(*load.Server())) {
      load.FailRead();
      return false;
    }
    load.Progress(70);
    load.Logoff();

    plat::db::Connection &cn = load.OpenCache();
    LoadAdvancedSettings(cn);
    load.Progress(80);
    if (!readMailboxRow(cn)) {
      load.Fail(QStringLiteral("Error reading Mailbox record!"),
                plat::ui::Exclamation | plat::ui::OKOnly);
      return false;
    }
    LoadCOSCFFileName(cn);
    load.Progress(90);
    LoadNotifyRules(load.OwnerWindow(), cn);
    load.Progress(100);
    load.CloseCache();
    gNotifySettings = gNotifySettingsLoaded;
    return true;
  });
}

bool GetCFFileList(clsDataServer &ds) {
  gcolCFFiles = std::make_unique<QStringList>();
  try {
    if (!ds.GetFileList(QStringLiteral("cfiles"), QStringLiteral("*.cf"))) {
      const int answer = plat::ui::msgBox(
          &ds,
          QStringLiteral("Unable to getlist of *.CF files for Advanced Notify Rules.  Continue?"),
          plat::ui::YesNo);
      return answer == plat::ui::Yes;
    }
    const int count = ds.GetFileCount();
    for (int k = 1; k <= count; ++k) {
      QString strName;
      plat::OleDate dtDate;
      std::int32_t lngSize = 0;
      if (ds.GetFileInfo(static_cast<std::int16_t>(k), strName, dtDate, lngSize))
        AddKeyed(*gcolCFFiles, strName);
    }
    return true;
  } catch (const std::exception &) {
    plat::ui::msgBox(&ds, QStringLiteral("Error getting *.CF file list from server..."),
                     plat::ui::Exclamation | plat::ui::OKOnly);
    return false;
  }
}

void LoadCOSCFFileName(plat::db::Connection &cn) {
  try {
    QString strCOS;
    {
      plat::db::Recordset rs =
          cn.openRecordset(QStringLiteral("SELECT tmpMBXEXTCOS.* FROM tmpMBXEXTCOS "
                                          "WHERE tmpMBXEXTCOS.Mailbox = ? COLLATE NOCASE"),
                           {gstrMailbox});
      if (!rs.eof())
        CacheRow(rs, {QStringLiteral("MBXEXT"), QStringLiteral("COS")}).Text("VMAIL3", strCOS);
      rs.close();
    }
    gNotifySettingsLoaded.CosNotifyFile =
        CosOption(strCOS, QStringLiteral("Cf"), Qt::CaseSensitive);
  } catch (const std::exception &) {
    // CosNotifyFile keeps its earlier value; the load goes on.
  }
}

void LoadNotifyRules(const QObject *owner, plat::db::Connection &cn) {
  for (int n = 1; n <= kRuleSlots; ++n)
    ResetNotifyRule(gNotifySettingsLoaded.Rules[n], n);
  const SlotReader reader{QStringLiteral("NotifyRules"),
                          QStringLiteral("SELECT tmpNotifyRules.* FROM tmpNotifyRules"),
                          QStringLiteral("RuleNumber"),
                          false,
                          QStringLiteral("LoadNotifyRules: Invalid Mailbox="),
                          QStringLiteral("LoadNotifyRules: Invalid RuleNumber="),
                          QStringLiteral("Notify Rule #")};
  try {
    ReadSlotRows(owner, cn, reader, [](CacheRow &row, int n) {
      NotifyRule &rule = gNotifySettingsLoaded.Rules[n];
      ReadRuleSchedule(row, rule, QStringLiteral("Notify Rule #") + QString::number(n));
      row.Flag("Pager", rule.Pager);
      row.Text("NotifyFile", rule.NotifyFile);
      row.Text("NotifyType", rule.NotifyType);
      row.Text("PhoneNumber", rule.PhoneNumber);
      row.Text("MessageType", rule.MessageType);
      row.Text("FromMailbox", rule.FromMailbox);
      row.Text("FromCallerID", rule.FromCallerID);
      row.Text("FromEmailAddress", rule.FromEmailAddress);
      row.Flag("Urgent", rule.Urgent);
      row.Number("MaxAttempts", rule.MaxAttempts);
    });
  } catch (const std::exception &) {
    // A table that cannot be opened: the rules keep their reset values, without a message.
  }
}

} // namespace tlx
