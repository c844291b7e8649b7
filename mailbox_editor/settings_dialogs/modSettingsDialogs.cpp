#include "mailbox_editor/settings_dialogs/modSettingsDialogs.h"

#include "mailbox_editor/core/modMainEntries.h"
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
  RegisterMainDialog(MainEntry::NameAndPassword, showModal<dlgEditName>);
  RegisterMainDialog(MainEntry::Greetings, showModal<dlgEditGreetings>);
  RegisterMainDialog(MainEntry::NotificationSettings, showModal<dlgNotify>);
  RegisterMainDialog(MainEntry::LocatorNumbers, showModal<dlgLocatorNumbers>);
}

} // namespace tlx
