#include "mailbox_editor/core/modGreetingLoader.h"

#include "mailbox_editor/core/clsDataServer.h"
#include "mailbox_editor/core/modFiles.h"
#include "mailbox_editor/core/modLoaderFamily.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modTLXRecords.h"
#include "mailbox_editor/core/modUtils.h"
#include "platform/db/Connection.h"
#include "platform/runtime/Error.h"
#include "platform/ui/MsgBox.h"

#include <algorithm>
#include <exception>
#include <optional>

namespace tlx {

namespace {

// Once the rules table has shown a row, a step that fails is passed over and the load goes on.
template <typename Step> bool absorb(Step &&step) {
  try {
    step();
    return true;
  } catch (const std::exception &) {
    return false;
  }
}

} // namespace

int RecFileSlot(const QString &strExtension, bool &bActive) {
  const QString ext = strExtension.toUpper();
  if (ext == QLatin1String("SIG")) {
    bActive = true;
    return 14;
  }
  if (!ext.startsWith(QLatin1String("GR")) && !ext.startsWith(QLatin1String("GD")))
    return 0;
  if (ext.size() < 3)
    return 0;
  bActive = ext.at(1) == QLatin1Char('R');
  const QChar kind = ext.at(2);
  if (kind >= QLatin1Char('1') && kind <= QLatin1Char('9'))
    return kind.unicode() - '0';
  switch (kind.unicode()) {
  case 'S':
    return 10;
  case 'T':
    return 11;
  case 'B':
    return 12;
  case 'I':
    return 13;
  default:
    return 0;
  }
}

bool GetRecFileInfo(clsDataServer &ds, const QString &strFileSpec) {
  try {
    // A pattern that matches nothing is an empty listing; any other failure is no listing.
    if (!ds.GetFileList(GetMailboxMessagePath(gstrMailbox), gstrMailbox + strFileSpec))
      return ds.ListingFoundNothing();
    const int count = ds.GetFileCount();
    for (int k = 1; k <= count; ++k) {
      QString strName;
      plat::OleDate dtDate;
      std::int32_t lngSize = 0;
      if (!ds.GetFileInfo(static_cast<std::int16_t>(k), strName, dtDate, lngSize))
        continue;
      strName = strName.toUpper();
      QString strFolder;
      QString strBase;
      QString strExtension;
      SplitPath(strName, strFolder, strBase, strExtension);
      bool bActive = false;
      const int slot = RecFileSlot(strExtension, bActive);
      if (slot == 0)
        continue;
      RecFileInfo &info = gRecFilesLoaded[slot];
      info.OnServer = true;
      info.FileName = strName.mid(
          std::max(strName.lastIndexOf(QLatin1Char('\\')), strName.lastIndexOf(QLatin1Char('/'))) +
          1);
      info.FileDate = dtDate;
      info.FileSize = lngSize;
      info.Active = bActive;
      info.InfoText = RecFileInfoText(dtDate, lngSize);
    }
    return true;
  } catch (const std::exception &) {
    return false;
  }
}

bool DSGetGreetings(const LoaderView &view) {
  SettingsLoad load(view);
  bool bRulesFound = false;
  try {
    load.Begin();
    load.Progress(10);
    if (!load.Logon())
      return false;
    load.Progress(15);
    for (int slot = 1; slot <= kRecFileSlots; ++slot)
      ResetRecFileInfo(gRecFilesLoaded[slot], slot, gstrMailbox);

    // The active files come last, so a slot with both forms on the server shows the active one.
    const struct {
      const char *pattern;
      int progress;
    } listings[] = {{".sig", 20}, {".gd?", 30}, {".gr?", 40}};
    for (const auto &listing : listings) {
      // A listing refused or cut midway would show recorded greetings as "Not Recorded", and a
      // Done would then treat them as such: the load fails instead.
      if (!GetRecFileInfo(*load.Server(), QLatin1String(listing.pattern)))
        throw plat::Error(52, QStringLiteral("The greetings could not be listed."));
      load.Progress(listing.progress);
    }

    if (!load.ExtractAll(
            {{ExtractGreetingRules(gstrMailbox), 50},
             {ExtractUserAdvancedSettings(gstrMailbox, MailboxForm::DoubleQuoted), 60}}))
      return false;
    if (!load.DownloadCache())
      return false;
    load.Progress(70);
    load.Logoff();

    plat::db::Connection &cn = load.OpenCache();
    load.Progress(0);
    const SlotReader reader{QStringLiteral("GreetingRules"),
                            QStringLiteral("SELECT tmpGreetingRules.* FROM tmpGreetingRules"),
                            QStringLiteral("GreetingNumber"),
                            true,
                            QStringLiteral("GetGreetings: Invalid Mailbox="),
                            QStringLiteral("GetGreetings: Invalid GreetingNumber="),
                            QStringLiteral("Greeting Rule #")};
    absorb([&] {
      bRulesFound = cn.openRecordset(reader.strSql).recordCount() > 0;
      ReadSlotRows(load.OwnerWindow(), cn, reader, [&load](CacheRow &row, int n) {
        // The rule editor shows its own description for a rule stored without one.
        ReadRuleSchedule(row, gRecFilesLoaded[n].Rule, QString());
        load.Progress(n * 80 / kRuleSlots);
      });
    });

    const auto step = [&](auto &&action) {
      if (bRulesFound)
        absorb(action);
      else
        action();
    };
    step([&] { load.Progress(80); });
    step([&] { LoadAdvancedSettings(cn); });
    step([&] { load.Progress(90); });
    step([&] { load.CloseCache(); });
    step([&] { gRecFiles = gRecFilesLoaded; });
    load.Progress(100);
    load.End();
    return true;
  } catch (const std::exception &) {
    load.Fail(QStringLiteral("Unable to get greeting data from server."),
              plat::ui::Exclamation | plat::ui::OKOnly);
    return false;
  }
}

void DeleteLocalGreetingFiles() {
  for (const char *pattern : {".sig*", ".gr*", ".gd*"})
    KillFiles(gstrAppPath + gstrMailbox + QString::fromLatin1(pattern));
}

} // namespace tlx
