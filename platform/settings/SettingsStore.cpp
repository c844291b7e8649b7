/*
 * Reads and writes setting texts as values of the key SOFTWARE\<application>\<section> under
 * HKEY_CURRENT_USER through RegKey. Each read opens the key, queries one value and turns whatever
 * type it holds into text. Every write goes through store, which creates the key and hands all its
 * values to setValues as one change, turning any failure code into a raised plat::Error.
 * fillSetting adds a condition that setValues checks under the settings lock, and settingsRefusal
 * only asks checkKeyWritable, writing nothing.
 */
#include "platform/settings/SettingsStore.h"

#include "platform/runtime/Error.h"
#include "platform/settings/Registry.h"

#include <functional>

namespace plat::settings {

namespace {

// Application and section become key names; a "\" in them would reach another key.
QString keyPath(const QString &application, const QString &section) {
  // Backslashes become underscores, so application "A\B" with section "S" gives SOFTWARE\A_B\S and
  // not a deeper key.
  QString app = application;
  QString sec = section;
  app.replace(QLatin1Char('\\'), QLatin1Char('_'));
  sec.replace(QLatin1Char('\\'), QLatin1Char('_'));
  return QStringLiteral("SOFTWARE\\") + app + QLatin1Char('\\') + sec;
}

// A name of only spaces is refused before any key is opened: read and deleteSetting return false,
// store raises error 5.
bool validNames(const QString &application, const QString &section) {
  return !application.trimmed().isEmpty() && !section.trimmed().isEmpty();
}

bool read(const QString &application, const QString &section, const QString &key, RegValue &value) {
  if (!validNames(application, section))
    return false;
  RegKey regKey;
  if (RegKey::open(HKEY_CURRENT_USER, keyPath(application, section), regKey) != ERROR_SUCCESS)
    return false;
  return regKey.queryValue(key, value) == ERROR_SUCCESS;
}

// A DWORD reads as decimal (4000 gives "4000"); binary and other types have their bytes read as
// UTF-8.
QString asText(const RegValue &value) {
  switch (value.type) {
  case REG_SZ:
  case REG_EXPAND_SZ:
    return value.text;
  case REG_DWORD:
    return QString::number(value.dword);
  default:
    return QString::fromUtf8(value.data);
  }
}

} // namespace

std::optional<QString> findSetting(const QString &application, const QString &section,
                                   const QString &key) {
  RegValue value;
  if (!read(application, section, key, value))
    return std::nullopt;
  return asText(value);
}

QString getSetting(const QString &application, const QString &section, const QString &key,
                   const QString &defaultValue) {
  return findSetting(application, section, key).value_or(defaultValue);
}

bool hasSetting(const QString &application, const QString &section, const QString &key) {
  RegValue value;
  return read(application, section, key, value);
}

namespace {

const QString kAccessError = QStringLiteral("Path/File access error");

// Both failures raise error 75; only the description tells a held lock apart from any other
// refusal.
[[noreturn]] void raiseFor(long code) {
  if (code == ERROR_LOCK_VIOLATION)
    throw plat::Error(75, settingsHeldText(), QStringLiteral("SaveSetting"));
  throw plat::Error(75, kAccessError, QStringLiteral("SaveSetting"));
}

int store(const QString &application, const QString &section, const SettingTexts &texts,
          const std::function<bool(const QString &key, const RegValue *stored)> &when) {
  if (!validNames(application, section))
    throw plat::Error(5, QStringLiteral("Invalid procedure call or argument"),
                      QStringLiteral("SaveSetting"));
  QList<QPair<QString, RegValue>> values;
  values.reserve(texts.size());
  // Every text is stored as REG_SZ, whatever type the value had before.
  for (const auto &[key, text] : texts)
    values.append({key, RegValue::fromText(text)});
  RegKey regKey;
  int written = 0;
  // create makes the key and any missing parents, so a section's first save needs nothing before
  // it; a failure here skips setValues and is raised.
  long code = RegKey::create(HKEY_CURRENT_USER, keyPath(application, section), regKey);
  if (code == ERROR_SUCCESS)
    code = regKey.setValues(values, when, &written);
  if (code != ERROR_SUCCESS)
    raiseFor(code);
  // The count of values the condition let through, which fillSetting tests for above zero.
  return written;
}

} // namespace

void saveSetting(const QString &application, const QString &section, const QString &key,
                 const QString &value) {
  store(application, section, {{key, value}}, {});
}

void saveSettings(const QString &application, const QString &section, const SettingTexts &texts) {
  // An empty list writes nothing and does not even create the key.
  if (!texts.isEmpty())
    store(application, section, texts, {});
}

QString settingsRefusal(const QString &application, const QString &section) {
  if (!validNames(application, section))
    return QStringLiteral("Invalid procedure call or argument");
  switch (checkKeyWritable(HKEY_CURRENT_USER, keyPath(application, section))) {
  case ERROR_SUCCESS:
    return {};
  case ERROR_LOCK_VIOLATION:
    return settingsHeldText();
  default:
    return kAccessError;
  }
}

bool fillSetting(const QString &application, const QString &section, const QString &key,
                 const QString &value, const QString &placeholder) {
  return store(application, section, {{key, value}},
               [&placeholder](const QString &, const RegValue *stored) {
                 // Empty placeholder matches nothing, so a stored empty text counts as a value and
                 // stays.
                 return stored == nullptr ||
                        (!placeholder.isEmpty() && asText(*stored) == placeholder);
               }) > 0;
}

bool deleteSetting(const QString &application, const QString &section, const QString &key) {
  if (!validNames(application, section))
    return false;
  // An empty key deletes the whole section, and fails when it has subkeys.
  if (key.isEmpty())
    return RegKey::deleteKey(HKEY_CURRENT_USER, keyPath(application, section)) == ERROR_SUCCESS;
  RegKey regKey;
  if (RegKey::open(HKEY_CURRENT_USER, keyPath(application, section), regKey) != ERROR_SUCCESS)
    return false;
  return regKey.deleteValue(key) == ERROR_SUCCESS;
}

} // namespace plat::settings
