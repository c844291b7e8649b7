// The XML rowset of the server's mailbox directory as ZRKPlayer reads its local copy, and the
// To list resolved against what was read: the input is the file, a NUL, then the To list.
#include "FuzzSupport.h"

#include "message_player/MailboxList.h"
#include "platform/runtime/Error.h"
#include "platform/ui/MsgBox.h"

FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const auto [file, to] = fuzz::splitAtNul(data, size);
  zrk::MailboxList list;
  {
    QFile copy(list.LocalCopyPath());
    if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate))
      std::abort();
    copy.write(file);
  }
  // A fresh local copy is read as it is; nothing is downloaded.
  list.setVpimCheck([](const QString &mailbox, QString &address) {
    address = QStringLiteral("vpim-") + mailbox + QStringLiteral("@example.com");
    return mailbox.endsWith(u'7');
  });
  list.BuildList(false);
  if (list.Loaded()) {
    for (std::int32_t i = 0; i < list.Count(); ++i) {
      (void)list.Mailbox(i);
      (void)list.Display(i);
    }
    try {
      (void)list.Mailbox(list.Count());
      std::abort(); // past the end must refuse
    } catch (const plat::Error &) {
    }
  }
  QString toList = QString::fromUtf8(to);
  (void)list.FindMailboxIndex(toList);
  (void)list.ResolveToList(toList);
  plat::ui::MsgBoxRecorder::clear();
  return 0;
}
