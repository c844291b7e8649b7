/*
 * Registers the E-mail Reader Settings entry, which shows dlgEMailContacts modally over the main
 * window, then lets AddAdminDialogs register the administrator's entries.
 */
#include "mailbox_editor/email_admin/modEmailAdminDialogs.h"

#include "mailbox_editor/core/modMainEntries.h"
#include "mailbox_editor/email_admin/dlgEMailContacts.h"
#include "mailbox_editor/email_admin/modAdminDialogs.h"

namespace tlx {

void AddEmailAdminDialogs() {
  RegisterMainDialog(MainEntry::EmailReaderSettings, [](frmMain &frm) {
    dlgEMailContacts dlg(&frm);
    dlg.exec();
  });
  AddAdminDialogs();
}

} // namespace tlx
