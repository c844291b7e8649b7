/*
 * Registers the Email Master List and Subscriber List entries with the main window; each entry
 * opens its dialog modally, with the main window as parent.
 */
#include "mailbox_editor/email_admin/modAdminDialogs.h"

#include "mailbox_editor/core/modMainEntries.h"
#include "mailbox_editor/email_admin/dlgEditSubscribers.h"
#include "mailbox_editor/email_admin/dlgMasterEmails.h"

namespace tlx {

void AddAdminDialogs() {
  RegisterMainDialog(MainEntry::EmailMasterList, [](frmMain &frm) {
    dlgMasterEmails dlg(&frm);
    dlg.exec();
  });
  RegisterMainDialog(MainEntry::SubscriberList, [](frmMain &frm) {
    dlgEditSubscribers dlg(&frm);
    dlg.exec();
  });
}

} // namespace tlx
