#include "message_player/SettingsSchema.h"

#include "message_player/General.h"
#include "platform/mail/MailLink.h"
#include "platform/net/MailboxNumber.h"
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

// The store's one reader. A missing key, or one holding the bare marker "ZRKDefault", reads as
// the new value and nothing is stored: a start or a window that reads never writes (and so never
// waits for another program's lock), a value is stored when its user sets it. A password
// protected with a key that cannot be read now is not missing: it stays stored for the day the
// key is back. An escaped value reads as the user's own text.
QString GetSettingDefault(const SettingColumn &column, Stored *state) {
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
    return defaultValue;
  }
  return value;
}

// The text with each control character shown by its picture ("\u240D" for a carriage return),
// so that a note shows a stored line break instead of breaking its own line.
QString visible(const QString &text) {
  QString shown = text;
  for (QChar &c : shown)
    if (c.unicode() < 0x20)
      c = QChar(0x2400 + c.unicode());
    else if (c.unicode() == 0x7f)
      c = QChar(0x2421);
  return shown;
}

void note(const SettingColumn &column, const QString &stored) {
  const QString key = QLatin1String(column.key);
  const QString text = key + QStringLiteral(" (") +
                       (isProtectedKey(key) ? QStringLiteral("cannot be read") : visible(stored)) +
                       u')';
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
      {"Server", SettingKind::Host, "", "voiceserver", "Voice Server Name"},
      {"Mailbox", SettingKind::Mailbox, "", "123", "Mailbox Number"},
      {"Password", SettingKind::Text, "", nullptr, "Mailbox Password"},
      {"ReturnAddress", SettingKind::Address, "", "name@example.com", "Return E-mail Address"},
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
  return SettingRefusal(column, text).isEmpty();
}

QString SettingRefusal(const SettingColumn &column, const QString &text) {
  const QString what = column.caption ? QString::fromLatin1(column.caption).toLower()
                                      : QStringLiteral("setting ") + QLatin1String(column.key);
  const auto refusal = [&what](const char *sentence) {
    return QStringLiteral("The %1 %2").arg(what, QLatin1String(sentence));
  };
  // Every value goes on a protocol line, into a mail header or onto a line of its own in the
  // settings file: a line break or a tab would make lines of its own there.
  for (const QChar c : text)
    if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
        c.category() == QChar::Separator_Paragraph)
      return refusal("holds a line break, a tab or another control character.");
  switch (column.kind) {
  case SettingKind::Text:
    return {};
  case SettingKind::Host:
    if (text.trimmed().isEmpty() || plat::mail::isServerName(text))
      return {};
    return refusal("is neither a host name nor an address (such as voice.example.com, "
                   "192.0.2.10 or 2001:db8::10).");
  case SettingKind::Mailbox:
    return text.isEmpty() ? QString() : MailboxNumberRefusal(text, what);
  case SettingKind::Address:
    for (const QChar c : text)
      if (c.unicode() > 0x7e)
        return refusal("holds a character that cannot be stored.");
    return {};
  case SettingKind::Flag:
    if (text == QLatin1String("True") || text == QLatin1String("False"))
      return {};
    return refusal("is neither True nor False.");
  case SettingKind::Port:
    if (wholeNumber(text.trimmed(), 1, 65535))
      return {};
    return refusal("is no port number from 1 to 65535.");
  case SettingKind::Position:
    if (text == QLatin1String("Default") ||
        wholeNumber(text.trimmed(), -2147483647LL, 2147483647LL))
      return {};
    return refusal("is neither a whole number nor Default.");
  }
  return refusal("cannot be read.");
}

QString MailboxNumberRefusal(const QString &text, const QString &what) {
  // The rule of every reader of a mailbox number (the data service's log-on, the server's mail
  // service, the sender's address, the address lists, the registration, the removal's mark).
  using plat::net::MailboxFault;
  const plat::net::MailboxCheck check = plat::net::checkMailboxNumber(text);
  switch (check.fault) {
  case MailboxFault::TooLong:
    return QStringLiteral("The %1 takes at most %2 characters.")
        .arg(what)
        .arg(plat::net::kMailboxNumberLength);
  case MailboxFault::Marker:
    return QStringLiteral("The %1 cannot be \"~\": the voice server marks a mailbox being "
                          "removed with it.")
        .arg(what);
  default:
    return plat::net::mailboxNumberRefusal(check, what);
  }
}

bool SameMailbox(const QString &a, const QString &b) {
  return !a.trimmed().isEmpty() && a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

QString StoredText(const QString &value) {
  return value == kMissing || value.startsWith(kEscape) ? kEscape + value : value;
}

QString StoredSetting(const QString &key) {
  Stored state;
  return GetSettingDefault(SettingColumnOf(key), &state);
}

namespace {

std::optional<QString> readSetting(const SettingColumn &column) {
  Stored state;
  const QString stored = GetSettingDefault(column, &state);
  if (state == Stored::Unreadable || !SettingReads(column, stored)) {
    note(column, stored);
    return std::nullopt;
  }
  return stored;
}

} // namespace

std::optional<QString> ReadSetting(const QString &key) {
  return readSetting(SettingColumnOf(key));
}

QString SettingValue(const QString &key) {
  return ReadSetting(key).value_or(QLatin1String(SettingColumnOf(key).newValue));
}

QString ShownSetting(const QString &key) {
  return SettingValue(key);
}

QString MissingSettings(const std::vector<NeededSetting> &needed) {
  QStringList lines;
  for (const NeededSetting &setting : needed) {
    const SettingColumn &column = SettingColumnOf(QLatin1String(setting.key));
    const QString name = u'"' + QLatin1String(column.caption ? column.caption : column.key) + u'"';
    const std::optional<QString> value = readSetting(column);
    if (!value)
      lines << name + QStringLiteral(" holds a value that cannot be used.");
    else if (setting.mustBeSet && value->trimmed().isEmpty())
      lines << name + QStringLiteral(" is not set.");
  }
  if (lines.isEmpty())
    return {};
  lines << (lines.size() == 1 ? QStringLiteral("Set it in File - Configuration.")
                              : QStringLiteral("Set them in File - Configuration."));
  return lines.join(QStringLiteral("\r\n"));
}

bool SettingFlag(const QString &key) {
  return SettingValue(key) == QLatin1String("True");
}

int SettingPort(const QString &key, const char *switchName) {
  const QString value = SettingValue(key);
  // The switch takes a port by the setting's own rule.
  const QString override = qEnvironmentVariable(switchName);
  if (!override.isEmpty() && SettingReads(SettingColumnOf(key), override))
    return override.trimmed().toInt();
  return value.trimmed().toInt();
}

QStringList ReadEverySetting() {
  // A missing key is a new configuration's value, not an odd one.
  for (const SettingColumn &column : SettingsSchema())
    readSetting(column);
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
