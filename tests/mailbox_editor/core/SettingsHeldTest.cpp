// Every window the main window opens (its entries and its Administrator menu, from the main
// window's own lists, so a new window is walked by itself), closed by its user while another
// program holds the settings longer than one wait: the window closes in one wait at most, the
// main window stays and says which values are not stored and names the lock file, and the
// program goes on; the next store, once the other lets go, takes the values along.

#include "mailbox_editor/core/frmMain.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modUtils.h"
#include "mailbox_editor/email_admin/modEmailAdminDialogs.h"
#include "mailbox_editor/settings_dialogs/modSettingsDialogs.h"
#include "platform/fs/FileLock.h"
#include "platform/settings/Registry.h"
#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "tests/mailbox_editor/settings_dialogs/DialogDriver.h"
#include "tests/support/LockHolder.h"
#include "tests/support/ProgramEnds.h"

#include <QAction>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using plat::ui::MsgBoxRecorder;
using tlx::frmMain;

class SettingsHeld : public dialogs_test::DialogTest {
protected:
  void SetUp() override {
    DialogTest::SetUp();
    savedUser = frmMain::UserCommands;
    savedAdmin = frmMain::AdminCommands;
    tlx::AddSettingsDialogs();
    tlx::AddEmailAdminDialogs();
  }
  void TearDown() override {
    main.reset();
    frmMain::UserCommands = savedUser;
    frmMain::AdminCommands = savedAdmin;
    plat::settings::setSettingsLockWaitMs(plat::fs::FileLock::kDefaultTimeoutMs);
    DialogTest::TearDown();
  }

  std::unique_ptr<frmMain> main;
  std::array<frmMain::MainCommand, frmMain::kUserCommands> savedUser;
  std::array<frmMain::MainCommand, frmMain::kAdminCommands> savedAdmin;
};

TEST_F(SettingsHeld, EveryWindowClosedWhileAnotherProgramHoldsTheSettingsIsToldByTheMainWindow) {
  plat::settings::setSettingsLockWaitMs(200);
  struct Opening {
    QString name;
    std::function<void(frmMain &)> open;
  };
  std::vector<Opening> openings;
  for (int i = 0; i < frmMain::kUserCommands; ++i)
    openings.push_back({QStringLiteral("entry %1").arg(i),
                        [i](frmMain &m) { m.Command2[std::size_t(i)]->click(); }});
  for (int i = 0; i < frmMain::kAdminCommands; ++i)
    openings.push_back({QStringLiteral("administrator entry %1").arg(i),
                        [i](frmMain &m) { m.mnuAdmin[std::size_t(i)]->trigger(); }});
  for (const Opening &opening : openings) {
    SCOPED_TRACE(opening.name.toStdString());
    tlx::ForgetUnstoredSettings();
    logIn(QStringLiteral("101"), QStringLiteral("1234"), QStringLiteral("JOHN"),
          QStringLiteral("SMITH"));
    tlx::gbEmailReader = true;
    tlx::gbAdministrator = true;
    main = std::make_unique<frmMain>();
    main->show();
    MsgBoxRecorder::clear();
    std::shared_ptr<suite::test::LockHolder> other;
    QString window;
    int waits = -1;
    auto seen = std::make_shared<bool>(false);
    suite::test::whenUp(
        [this](QWidget *w) { return w != main.get() && qobject_cast<QMessageBox *>(w) == nullptr; },
        [&](QWidget *w) {
          window = w->objectName();
          other = std::make_shared<suite::test::LockHolder>(plat::settings::settingsLockPath());
          const int before = plat::fs::FileLock::waitsRunOut();
          suite::test::closeAsUser(w);
          waits = plat::fs::FileLock::waitsRunOut() - before;
        },
        seen);
    opening.open(*main);
    ASSERT_TRUE(*seen) << "the window came up; boxes: "
                       << MsgBoxRecorder::texts().join('|').toStdString();
    SCOPED_TRACE(window.toStdString());
    ASSERT_TRUE(other && other->holding());
    EXPECT_TRUE(plat::ui::waitFor([] { return !suite::test::anyModalOpen(); }, 10000))
        << "the window closed";
    EXPECT_LE(waits, 1) << "one wait for the lock at most";
    // The main window tells, once the close is done.
    EXPECT_TRUE(plat::ui::waitFor([] { return !MsgBoxRecorder::texts().isEmpty(); }, 10000));
    const QStringList said = MsgBoxRecorder::texts();
    ASSERT_EQ(said.size(), 1) << said.join('|').toStdString();
    EXPECT_TRUE(said[0].contains(QStringLiteral("Another program holds the settings")) &&
                said[0].contains(plat::settings::settingsLockPath()) &&
                said[0].contains(QStringLiteral(" Left")))
        << said[0].toStdString();
    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(tlx::ProgramEnding());
    const QStringList kept = tlx::UnstoredSettings();
    ASSERT_FALSE(kept.isEmpty());
    // Once the other lets go, the next store takes them along.
    other.reset();
    EXPECT_TRUE(tlx::SaveAppSettings({}));
    EXPECT_TRUE(tlx::UnstoredSettings().isEmpty());
    EXPECT_FALSE(tlx::GetAppSetting(kept.first()).isEmpty());
    main.reset();
  }
}

} // namespace
