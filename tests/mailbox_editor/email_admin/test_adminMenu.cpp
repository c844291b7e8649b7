// The main window's Administrator menu: shown only to an administrator, and its two entries
// open the two list windows after their loaders.

#include "support_admin.h"

#include "mailbox_editor/core/frmMain.h"
#include "mailbox_editor/core/modMainEntries.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/email_admin/modAdminDialogs.h"
#include "mailbox_editor/email_admin/modCacheGrid.h"
#include "platform/ui/MsgBox.h"

#include <QAction>
#include <QGroupBox>
#include <QMenu>

#include <memory>

namespace {

using namespace tlx;
using namespace admin_test;

class AdminMenu : public AdminTest {
protected:
  void SetUp() override {
    AdminTest::SetUp();
    AddAdminDialogs();
  }
  void TearDown() override {
    main.reset();
    RegisterMainDialog(MainEntry::EmailMasterList, {});
    RegisterMainDialog(MainEntry::SubscriberList, {});
    AdminTest::TearDown();
  }
  void open(bool bAdministrator) {
    gbAdministrator = bAdministrator;
    main = std::make_unique<frmMain>();
    main->show();
  }

  std::unique_ptr<frmMain> main;
};

TEST_F(AdminMenu, AnOrdinaryMailboxSeesNoAdministratorEntries) {
  open(false);
  EXPECT_FALSE(main->mnuAdministratorMenu->menuAction()->isVisible());
  EXPECT_FALSE(main->mnuAdministratorMenu->menuAction()->isEnabled());
}

TEST_F(AdminMenu, EntriesOpenTheSubscriberAndMasterLists) {
  open(true);
  ASSERT_TRUE(main->mnuAdministratorMenu->menuAction()->isVisible());
  EXPECT_EQ(main->mnuAdmin[0]->text(), "&Email Master List");
  EXPECT_EQ(main->mnuAdmin[1]->text(), "&Subscriber List");

  // The administrator renames his own mailbox: the main window shows it once the list's Done
  // has stored it (a Cancel leaves the name the server holds).
  onModal("dlgEditSubscribers", [this](QWidget *w) {
    selectRow(control<CacheGrid>(w, "DataGrid1"), "MAILBOX", "100");
    onModal("dlgEditSubscriber", [](QWidget *e) {
      type(e, "txtFirstname", "Adele");
      click(e, "btnDone");
    });
    click(w, "btnEdit");
    EXPECT_EQ(main->Frame3->title(), " ADA ADMIN - 100 ");
    click(w, "btnDone");
  });
  main->mnuAdmin[1]->trigger();
  EXPECT_EQ(main->Frame3->title(), " ADELE ADMIN - 100 ");
  EXPECT_EQ(boxes().size(), 1) << boxes().join('\n').toStdString(); // Done's question
  plat::ui::MsgBoxRecorder::clear();
  onModal("dlgMasterEmails", [](QWidget *w) { w->close(); });
  main->mnuAdmin[0]->trigger();
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
  EXPECT_TRUE(main->mnuAdmin[0]->isEnabled());
}

} // namespace
