#include "platform/settings/SettingsStore.h"

#include "platform/runtime/Error.h"
#include "platform/settings/Registry.h"

#include <functional>

namespace plat::settings {

namespace {

// Application and section become key names; a "\" in them would reach another key.
QString keyPath(const QString &application, const QString &section) {
  QString app = application;
  QString sec = section;
  app.replace(QLatin1Char('\\'), QLatin1Char('_'));
  sec.replace(QLatin1Char('\\'), QLatin1Char('_'));
  return QStringLiteral("SOFTWARE\\") + app + QLatin1Char('\\') + sec;
}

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

bool store(const QString &application, const QString &section, const QString &key,
           const QString &value, const std::function<bool(const RegValue *stored)> &when) {
  if (!validNames(application, section))
    throw plat::Error(5, QStringLiteral("Invalid procedure call or argument"),
                      QStringLiteral("SaveSetting"));
  RegKey regKey;
  bool written = false;
  long code = RegKey::create(HKEY_CURRENT_USER, keyPath(application, section), regKey);
  if (code == ERROR_SUCCESS)
    code = regKey.setValueWhen(key, RegValue::fromText(value), when, &written);
  if (code == ERROR_LOCK_VIOLATION)
    throw plat::Error(75, settingsHeldText(), QStringLiteral("SaveSetting"));
  if (code != ERROR_SUCCESS)
    throw plat::Error(75, QStringLiteral("Path/File access error"), QStringLiteral("SaveSetting"));
  return written;
}

} // namespace

void saveSetting(const QString &application, const QString &section, const QString &key,
                 const QString &value) {
  store(application, section, key, value, [](const RegValue *) { return true; });
}

bool fillSetting(const QString &application, const QString &section, const QString &key,
                 const QString &value, const QString &placeholder) {
  return store(application, section, key, value, [&placeholder](const RegValue *stored) {
    return stored == nullptr || (!placeholder.isEmpty() && asText(*stored) == placeholder);
  });
}

bool deleteSetting(const QString &application, const QString &section, const QString &key) {
  if (!validNames(application, section))
    return false;
  if (key.isEmpty())
    return RegKey::deleteKey(HKEY_CURRENT_USER, keyPath(application, section)) == ERROR_SUCCESS;
  RegKey regKey;
  if (RegKey::open(HKEY_CURRENT_USER, keyPath(application, section), regKey) != ERROR_SUCCESS)
    return false;
  return regKey.deleteValue(key) == ERROR_SUCCESS;
}

} // namespace plat::settings
