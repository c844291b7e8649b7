#pragma once

// TLX's thin wrapper over the registry: each operation opens what it needs, does one thing,
// closes it and returns the registry's result code (0 for success). Nothing is raised; a value
// not stored because another program holds the settings is written to ERROR.LOG, and its caller
// (SaveAppSetting) keeps it and tells the user.

#include "platform/settings/Registry.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

namespace tlx {

class clsRegistry {
public:
  using RegRoot = plat::settings::RegRoot;
  static constexpr RegRoot HKEY_LOCAL_MACHINE = plat::settings::HKEY_LOCAL_MACHINE;
  static constexpr int REG_SZ = plat::settings::REG_SZ;
  static constexpr int REG_DWORD = plat::settings::REG_DWORD;
  // The key of all of TLX's settings.
  static const QString kTLXKey;

  long DeleteKey(RegRoot lPredefinedKey, const QString &sKeyName);
  long DeleteValue(RegRoot lPredefinedKey, const QString &sKeyName, const QString &sValueName);
  long CreateNewKey(RegRoot lPredefinedKey, const QString &sNewKeyName);
  long SetKeyValue(RegRoot lPredefinedKey, const QString &sKeyName, const QString &sValueName,
                   const QVariant &vValueSetting, int lValueType);
  // Sets several REG_SZ values as one change of the key (one lock, one write): all or none. Its
  // caller (SaveAppSettings) logs and keeps what was not stored.
  long SetKeyTexts(RegRoot lPredefinedKey, const QString &sKeyName,
                   const QList<QPair<QString, QString>> &values);
  // The value itself: a text for REG_SZ, a 32-bit integer for REG_DWORD, an empty (invalid)
  // value when the key or value is missing, unreadable or of another type.
  QVariant QueryValue(RegRoot lPredefinedKey, const QString &sKeyName, const QString &sValueName);

private:
  static long SetTypedValue(plat::settings::RegKey &hKey, const QString &sValueName, int lType,
                            const QVariant &vValue);
  static long QueryTypedValue(const plat::settings::RegKey &hKey, const QString &sValueName,
                              QVariant &vValue);
};

} // namespace tlx
