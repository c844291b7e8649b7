#include "message_player/SettingsSchema.h"

#include "message_player/General.h"

#include <QtGlobal>

#include <stdexcept>

namespace zrk {

namespace {

QStringList &unread() {
  static QStringList noted;
  return noted;
}

bool wholeNumber(const QString &text, qint64 low, qint64 high) {
  bool ok = false;
  const qint64 number = text.toLongLong(&ok);
  return ok && number >= low && number <= high;
}

} // namespace

const std::vector<SettingColumn> &SettingsSchema() {
  // The texts are what the configuration window shows and stores at a first start; the other
  // windows read a missing server, mailbox or return address as blank (see frmMain).
  static const std::vector<SettingColumn> columns = {
      {"Server", SettingKind::Text, "voiceserver"},
      {"Mailbox", SettingKind::Text, "123"},
      {"Password", SettingKind::Text, ""},
      {"ReturnAddress", SettingKind::Text, "name@example.com"},
      {"AutoPlay", SettingKind::Flag, "True"},
      {"AssociateExtension", SettingKind::Flag, "True"},
      {"ConfirmDelete", SettingKind::Flag, "True"},
      {"AutoCloseFwd", SettingKind::Flag, "True"},
      {"AutoCloseReply", SettingKind::Flag, "True"},
      {"AutoCloseDel", SettingKind::Flag, "True"},
      {"AutoCloseSave", SettingKind::Flag, "True"},
      {"AutoCloseFlag", SettingKind::Flag, "True"},
      {"TrackDelay", SettingKind::Flag, "False"},
      {"FormLeft", SettingKind::Position, "Default"},
      {"FormTop", SettingKind::Position, "0"},
      {"POPPassword", SettingKind::Text, "Quillmorn"},
      {"FTPPort", SettingKind::Port, "21"},
      {"SMTPPort", SettingKind::Port, "25"},
  };
  return columns;
}

const SettingColumn &SettingColumnOf(const QString &key) {
  for (const SettingColumn &column : SettingsSchema())
    if (key == QLatin1String(column.key))
      return column;
  throw std::out_of_range("no such setting: " + key.toStdString());
}

bool SettingReads(const SettingColumn &column, const QString &text) {
  switch (column.kind) {
  case SettingKind::Text:
    return true;
  case SettingKind::Flag:
    return text == QLatin1String("True") || text == QLatin1String("False");
  case SettingKind::Port:
    return wholeNumber(text.trimmed(), 1, 65535);
  case SettingKind::Position:
    return text == QLatin1String("Default") ||
           wholeNumber(text.trimmed(), -2147483647LL, 2147483647LL);
  }
  return false;
}

QString StoredSetting(const QString &key) {
  return GetSettingDefault(key, QLatin1String(SettingColumnOf(key).newValue));
}

QString SettingValue(const QString &key) {
  const SettingColumn &column = SettingColumnOf(key);
  const QString stored = StoredSetting(key);
  if (SettingReads(column, stored))
    return stored;
  const QString note = key + QStringLiteral(" (") + stored + u')';
  if (!unread().contains(note)) {
    unread() << note;
    qWarning("ZRKPlayer: setting %s does not read; a new configuration's value is used",
             qPrintable(note));
  }
  return QLatin1String(column.newValue);
}

bool SettingFlag(const QString &key) {
  return SettingValue(key) == QLatin1String("True");
}

QStringList UnreadSettings() {
  return unread();
}

} // namespace zrk
