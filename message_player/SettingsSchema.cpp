#include "message_player/SettingsSchema.h"

#include "message_player/General.h"
#include "platform/runtime/Error.h"
#include "platform/settings/Protection.h"
#include "platform/settings/SettingsStore.h"

#include <QtGlobal>

#include <stdexcept>

namespace zrk {

namespace {

const QString kApplication = QStringLiteral("ZRKPlayer");
const QString kSection = QStringLiteral("Settings");
// The store's marker for a key without a value, as older configurations may hold it. A user's
// value never reads as it: one that is the marker, or starts with the escape, is stored behind
// the escape (StoredText), so the marker is never a value a user can store.
const QString kMissing = QLatin1String(kMissingMarker);
const QString kEscape = QStringLiteral("ZRKText:");

QStringList &unread() {
  static QStringList noted;
  return noted;
}

// How many of the notes, from the first, were named to the user.
qsizetype &named() {
  static qsizetype count = 0;
  return count;
}

bool wholeNumber(const QString &text, qint64 low, qint64 high) {
  bool ok = false;
  const qint64 number = text.toLongLong(&ok);
  return ok && number >= low && number <= high;
}

bool isProtectedKey(const QString &key) {
  return key.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0 ||
         key.compare(QLatin1String("POPPassword"), Qt::CaseInsensitive) == 0;
}

enum class Stored { Value, Missing, Unreadable };

// The store's one reader. A missing key, or one holding the bare marker "ZRKDefault", gets the new
// value stored (the first reader of a new configuration fixes it); a password protected with a key
// that cannot be read now is not missing: it stays stored for the day the key is back. An escaped
// value reads as the user's own text.
QString GetSettingDefault(const SettingColumn &column, Stored *state, bool storeMissing = true) {
  const QString key = QLatin1String(column.key);
  const QString defaultValue = QLatin1String(column.newValue);
  *state = Stored::Value;
  QString value;
  const std::optional<QString> stored = plat::settings::findSetting(kApplication, kSection, key);
  bool missing = !stored;
  if (!missing) {
    value = *stored;
    if (isProtectedKey(key) && plat::settings::looksProtected(value)) {
      const auto plain = plat::settings::unprotectText(value);
      if (!plain) {
        *state = Stored::Unreadable;
        return defaultValue;
      }
      value = *plain;
    }
    missing = value == kMissing;
    if (value.startsWith(kEscape))
      value = value.mid(kEscape.size());
  }
  if (missing) {
    *state = Stored::Missing;
    if (!storeMissing)
      return defaultValue;
    try {
      // Another player may have stored a value since this one found none: that value stands.
      if (!FillSettingValue(key, defaultValue))
        return GetSettingDefault(column, state, false);
    } catch (const plat::Error &) {
      // A store that cannot be written still gives every reader the new value.
    }
    return defaultValue;
  }
  return value;
}

void note(const SettingColumn &column, const QString &stored) {
  const QString key = QLatin1String(column.key);
  const QString text = key + QStringLiteral(" (") +
                       (isProtectedKey(key) ? QStringLiteral("cannot be read") : stored) + u')';
  if (unread().contains(text))
    return;
  unread() << text;
  qWarning("ZRKPlayer: setting %s does not read; a new configuration's value is used",
           qPrintable(text));
}

} // namespace

const std::vector<SettingColumn> &SettingsSchema() {
  // A new configuration knows no server, mailbox or return address: every window reads them as
  // empty, and the configuration window offers an example in the empty box.
  static const std::vector<SettingColumn> columns = {
      {"Server", SettingKind::Text, "", "voiceserver"},
      {"Mailbox", SettingKind::Text, "", "123"},
      {"Password", SettingKind::Text, ""},
      {"ReturnAddress", SettingKind::Text, "", "name@example.com"},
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

QString StoredText(const QString &value) {
  return value == kMissing || value.startsWith(kEscape) ? kEscape + value : value;
}

QString StoredSetting(const QString &key) {
  Stored state;
  return GetSettingDefault(SettingColumnOf(key), &state);
}

namespace {

std::optional<QString> readSetting(const SettingColumn &column, bool storeMissing) {
  Stored state;
  const QString stored = GetSettingDefault(column, &state, storeMissing);
  if (state == Stored::Unreadable || !SettingReads(column, stored)) {
    note(column, stored);
    return std::nullopt;
  }
  return stored;
}

} // namespace

std::optional<QString> ReadSetting(const QString &key) {
  return readSetting(SettingColumnOf(key), true);
}

QString SettingValue(const QString &key) {
  return ReadSetting(key).value_or(QLatin1String(SettingColumnOf(key).newValue));
}

bool SettingFlag(const QString &key) {
  return SettingValue(key) == QLatin1String("True");
}

int SettingPort(const QString &key, const char *switchName) {
  const QString value = SettingValue(key);
  bool ok = false;
  const int override = qEnvironmentVariable(switchName).trimmed().toInt(&ok);
  if (ok && override >= 1 && override <= 65535)
    return override;
  return value.trimmed().toInt();
}

QStringList ReadEverySetting() {
  // A missing key is a new configuration's value, not an odd one: it is left for its first use
  // to store.
  for (const SettingColumn &column : SettingsSchema())
    readSetting(column, false);
  return UnnamedSettings();
}

QStringList UnnamedSettings() {
  const QStringList notes = unread().mid(named());
  named() = unread().size();
  return notes;
}

QStringList UnreadSettings() {
  return unread();
}

QString UnreadSettingsText(const QStringList &notes) {
  return QStringLiteral("Some stored settings could not be read; a new configuration's values "
                        "are used for them, and they stay stored as they are until changed in "
                        "File - Configuration:\r\n") +
         notes.join(QStringLiteral("\r\n"));
}

void ForgetUnreadSettings() {
  unread().clear();
  named() = 0;
}

} // namespace zrk
