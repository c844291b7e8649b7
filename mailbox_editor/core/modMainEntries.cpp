#include "mailbox_editor/core/modMainEntries.h"

namespace tlx {

namespace {

frmMain::MainCommand &commandOf(MainEntry entry) {
  const auto index = static_cast<std::size_t>(entry);
  if (index < frmMain::UserCommands.size())
    return frmMain::UserCommands[index];
  return frmMain::AdminCommands[index - frmMain::UserCommands.size()];
}

} // namespace

void RegisterMainDialog(MainEntry entry, frmMain::Dialog dialog) {
  commandOf(entry).dialog = std::move(dialog);
}

bool HasMainDialog(MainEntry entry) {
  return static_cast<bool>(commandOf(entry).dialog);
}

QString MainEntryName(MainEntry entry) {
  switch (entry) {
  case MainEntry::NameAndPassword:
    return QStringLiteral("Name & Password");
  case MainEntry::Greetings:
    return QStringLiteral("Signatures & Greetings");
  case MainEntry::NotificationSettings:
    return QStringLiteral("Notification Settings");
  case MainEntry::LocatorNumbers:
    return QStringLiteral("Locator Numbers");
  case MainEntry::EmailReaderSettings:
    return QStringLiteral("E-mail Reader Settings");
  case MainEntry::EmailMasterList:
    return QStringLiteral("Email Master List");
  case MainEntry::SubscriberList:
    return QStringLiteral("Subscriber List");
  }
  return {};
}

QString MainEntryMissingMessage(MainEntry entry) {
  return QStringLiteral("The %1 window is not available in this build of TLX.")
      .arg(MainEntryName(entry));
}

} // namespace tlx
