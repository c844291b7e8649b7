// The main window's E-mail Reader Settings entry: its loader fills the cache, then the contacts
// window opens on it.

#include "support_email.h"

#include "mailbox_editor/core/frmMain.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/email_admin/modCacheGrid.h"
#include "mailbox_editor/email_admin/modEmailAdminDialogs.h"

#include <QAction>
#include <QPushButton>

namespace {

using namespace tlx;
using namespace email_test;

class EmailReaderEntry : public EmailTest {};

TEST_F(EmailReaderEntry, TheEntryLoadsAndOpensTheContactsWindow) {
  // Whatever AddEmailAdminDialogs does to the static command list is undone at the end, so later
  // tests start from the saved list.
  const auto saved = frmMain::UserCommands;
  AddEmailAdminDialogs();
  gbEmailReader = true;
  gbAdministrator = false;
  {
    frmMain main;
    main.show();
    // Pass 0 opens the entry by the button Command2[4], pass 1 by the menu action mnuUser[4]; each
    // must open the contacts window on the loaded cache.
    for (int i = 0; i < 2; ++i) {
      onModal(QStringLiteral("dlgEMailContacts"), [](QWidget *w) {
        auto *grid = control<CacheGrid>(w, QStringLiteral("DataGrid1"));
        EXPECT_EQ(grid->RecordCount(), 2);
        click(w, QStringLiteral("btnCancel"));
      });
      if (i == 0)
        main.Command2[4]->click();
      else
        main.mnuUser[4]->trigger();
      // Fails if the onModal script never ran, meaning the window did not open.
      EXPECT_TRUE(allModalsSeen());
    }
    EXPECT_TRUE(main.Command2[4]->isEnabled());
  }
  frmMain::UserCommands = saved;
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
}

} // namespace
