// TLX's files from its start through a greeting's download and conversion: every file and
// folder it leaves in the user's folders is private to the user.
#include "mailbox_editor/core/modGreetingLoader.h"
#include "mailbox_editor/core/modLoaderFamily.h"
#include "mailbox_editor/core/modLogging.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modUtils.h"
#include "mailbox_editor/settings_dialogs/modGreetingFiles.h"
#include "platform/fs/Folders.h"
#include "platform/settings/Protection.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/WaitGuard.h"
#include "tests/support/FileModes.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"
#include "tools/server_sim/ServerSim.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QFileInfo>
#include <QStatusBar>

namespace {

using namespace tlx;

TEST(TlxFileModes, EverythingTLXWritesIsPrivateToTheUser) {
  // What TLX's main does first.
  plat::fs::makeFilesPrivate();

  sim::ServerSim server;
  ASSERT_TRUE(server.start(suite::test::freshDir(QStringLiteral("sim"))))
      << server.errorString().toStdString();
  InitializeGlobals();
  gstrServerIPAddress = server.ftpAddress();
  gstrMailbox = QStringLiteral("101");
  gstrPassword = QStringLiteral("1234");

  // The greetings entry: the cache, then the main greeting fetched and converted.
  QStatusBar status;
  ASSERT_TRUE(DSGetGreetings(LoaderView{}))
      << plat::ui::MsgBoxRecorder::texts().join('\n').toStdString();
  {
    // The fetch is a wait of the window that asks it, here the status bar's.
    const plat::ui::WaitGuard fetching(&status);
    ASSERT_TRUE(GetGreetingRecFile(10, &status));
  }
  WriteLog(1, QStringLiteral("Error: a line for the error log"));
  const auto saved = plat::settings::protectText(QStringLiteral("1234"));
  ASSERT_TRUE(saved.has_value());
  SaveAppSetting(QStringLiteral("Password"), *saved);
  server.stop();

  // The scan saw what it is about.
  const QStringList files = suite::test::filesBelow();
  for (const char *name : {"/TLX/tlxdata.mdb", "/TLX/ERROR.LOG", "/TLX/101.GRS", "/TLX/101.GRS.wav",
                           "/TLX.ini", "/protection.key"}) {
    EXPECT_TRUE(std::any_of(files.begin(), files.end(),
                            [&](const QString &f) { return f.endsWith(QLatin1String(name)); }))
        << name << " not among " << files.join(' ').toStdString();
  }
  EXPECT_TRUE(QFileInfo(gstrAppPath + QStringLiteral("Logs")).isDir());
  const QStringList loose = suite::test::looseEntries();
  EXPECT_TRUE(loose.isEmpty()) << loose.join('\n').toStdString();
}

} // namespace
