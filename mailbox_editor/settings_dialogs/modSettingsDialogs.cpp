#include "mailbox_editor/settings_dialogs/modSettingsDialogs.h"

#include "mailbox_editor/core/frmMain.h"
#include "mailbox_editor/settings_dialogs/dlgEditGreetings.h"
#include "mailbox_editor/settings_dialogs/dlgEditName.h"
#include "mailbox_editor/settings_dialogs/dlgLocatorNumbers.h"
#include "mailbox_editor/settings_dialogs/dlgNotify.h"

namespace tlx {

namespace {

template <typename Dialog> void showModal(frmMain &frm) {
  Dialog dlg(&frm);
  dlg.exec();
}

} // namespace

void AddSettingsDialogs() {
  frmMain::UserCommands[0].dialog = showModal<dlgEditName>;
  frmMain::UserCommands[1].dialog = showModal<dlgEditGreetings>;
  frmMain::UserCommands[2].dialog = showModal<dlgNotify>;
  frmMain::UserCommands[3].dialog = showModal<dlgLocatorNumbers>;
}

} // namespace tlx
