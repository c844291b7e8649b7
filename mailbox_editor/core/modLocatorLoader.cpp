#include "mailbox_editor/core/modLocatorLoader.h"

#include "mailbox_editor/core/modLoaderFamily.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "platform/db/Connection.h"
#include "platform/runtime/Error.h"
#include "platform/ui/MsgBox.h"

#include <QWidget>

namespace tlx {

bool DSGetLocatorSettings(const LoaderView &view) {
  return RunLoad(view, [](SettingsLoad &load) {
    if (!load.Logon())
      return false;
    load.Progress(10);
    // This loader quotes the mailbox of the flags' extract with single quotes.
    if (!load.ExtractAll({{ExtractLocatorNumbers(gstrMailbox), 20},
                          {ExtractUserAdvancedSettings(gstrMailbox, MailboxForm::Quoted), 30}}))
      return false;
    if (!load.DownloadCache())
      return false;
    load.Progress(40);
    load.Logoff();
    plat::db::Connection &cn = load.OpenCache();
    load.Progress(50);
    LoadAdvancedSettings(cn);
    load.Progress(60);
    LoadLocatorNumbers(load.OwnerWindow(), cn);
    load.Progress(70);
    load.CloseCache();
    gLocatorEntries = gLocatorEntriesLoaded;
    return true;
  });
}

void LoadLocatorNumbers(const QObject *owner, plat::db::Connection &cn) {
  for (int n = 1; n <= kRuleSlots; ++n)
    ResetLocatorEntry(gLocatorEntriesLoaded[n], n);
  const SlotReader reader{QStringLiteral("LocatorNumbers"),
                          QStringLiteral("SELECT tmpLocatorNumbers.* FROM tmpLocatorNumbers"),
                          QStringLiteral("LocatorNumber"),
                          false,
                          QStringLiteral("LoadLocatorNumbers: Invalid Mailbox="),
                          QStringLiteral("LoadLocatorNumbers: Invalid RuleNumber="),
                          QStringLiteral("Locator Number #")};
  try {
    ReadSlotRows(owner, cn, reader, [](CacheRow &row, int n) {
      LocatorEntry &entry = gLocatorEntriesLoaded[n];
      ReadRuleSchedule(row, entry, QStringLiteral("Locator Number #") + QString::number(n));
      row.Text("Method", entry.Method);
      row.Text("PhoneNumber", entry.PhoneNumber);
    });
  } catch (const plat::Error &err) {
    ShowLoadError(owner, err, QStringLiteral("Locator settings"));
  }
}

} // namespace tlx
