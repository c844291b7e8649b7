/*
 * Carries out each registry operation as one open (or create) of a key, one action, and a close,
 * and returns the registry's result code unchanged; nothing is raised. Values pass between
 * QVariant and the registry through SetTypedValue and QueryTypedValue, which know two stored
 * types: REG_SZ text and REG_DWORD integers. Only SetKeyValue writes to the log, and only when
 * another program's lock kept its value out.
 */
#include "mailbox_editor/core/clsRegistry.h"

#include "mailbox_editor/core/modLogging.h"

namespace tlx {

using plat::settings::ERROR_SUCCESS;
using plat::settings::RegKey;
using plat::settings::RegValue;

const QString clsRegistry::kTLXKey = QStringLiteral("SOFTWARE\\Tamrik\\Voice Processing\\TLX");

// Deleting a whole key needs no open key, so the call passes straight through.
long clsRegistry::DeleteKey(RegRoot lPredefinedKey, const QString &sKeyName) {
  return RegKey::deleteKey(lPredefinedKey, sKeyName);
}

long clsRegistry::DeleteValue(RegRoot lPredefinedKey, const QString &sKeyName,
                              const QString &sValueName) {
  RegKey key;
  // A failed open returns its own code, so the caller sees why; no key was opened, so none is
  // closed.
  long result = RegKey::open(lPredefinedKey, sKeyName, key);
  if (result != ERROR_SUCCESS)
    return result;
  result = key.deleteValue(sValueName);
  key.close();
  return result;
}

long clsRegistry::CreateNewKey(RegRoot lPredefinedKey, const QString &sNewKeyName) {
  RegKey key;
  // The create's code is what the caller gets; the close's result is not returned.
  const long result = RegKey::create(lPredefinedKey, sNewKeyName, key);
  key.close();
  return result;
}

long clsRegistry::SetKeyValue(RegRoot lPredefinedKey, const QString &sKeyName,
                              const QString &sValueName, const QVariant &vValueSetting,
                              int lValueType) {
  RegKey key;
  long result = RegKey::open(lPredefinedKey, sKeyName, key);
  if (result != ERROR_SUCCESS)
    return result;
  result = SetTypedValue(key, sValueName, lValueType, vValueSetting);
  key.close();
  // Many of these are stored where no box can be shown (a window's place as it closes): the log
  // keeps each value another program's lock kept out.
  if (result == plat::settings::ERROR_LOCK_VIOLATION)
    WriteLog(1, QStringLiteral("Error: SetKeyValue ") + sValueName +
                    QStringLiteral(" not stored - ") + plat::settings::settingsHeldText());
  return result;
}

long clsRegistry::SetKeyTexts(RegRoot lPredefinedKey, const QString &sKeyName,
                              const QList<QPair<QString, QString>> &values) {
  RegKey key;
  long result = RegKey::open(lPredefinedKey, sKeyName, key);
  if (result != ERROR_SUCCESS)
    return result;
  QList<QPair<QString, RegValue>> typed;
  // Each text becomes a REG_SZ value, and every pair goes to the key in a single setValues call.
  for (const auto &[name, text] : values)
    typed.append({name, RegValue::fromText(text)});
  result = key.setValues(typed);
  key.close();
  return result;
}

QVariant clsRegistry::QueryValue(RegRoot lPredefinedKey, const QString &sKeyName,
                                 const QString &sValueName) {
  RegKey key;
  QVariant value;
  if (RegKey::open(lPredefinedKey, sKeyName, key) != ERROR_SUCCESS)
    return value;
  // A value that exists but is of another type (QueryTypedValue's -1) also ends as an invalid
  // QVariant, so callers test validity rather than a code.
  if (QueryTypedValue(key, sValueName, value) != ERROR_SUCCESS)
    value = QVariant();
  key.close();
  return value;
}

long clsRegistry::SetTypedValue(RegKey &hKey, const QString &sValueName, int lType,
                                const QVariant &vValue) {
  switch (lType) {
  case REG_SZ:
    return hKey.setValue(sValueName, RegValue::fromText(vValue.toString()));
  case REG_DWORD:
    // Converting through toLongLong and then to quint32 keeps the low 32 bits: -1 is stored as
    // 4294967295 and 4294967296 as 0.
    return hKey.setValue(sValueName,
                         RegValue::fromDword(static_cast<quint32>(vValue.toLongLong())));
  default:
    return ERROR_SUCCESS;
  }
}

long clsRegistry::QueryTypedValue(const RegKey &hKey, const QString &sValueName, QVariant &vValue) {
  RegValue stored;
  const long result = hKey.queryValue(sValueName, stored);
  if (result != ERROR_SUCCESS)
    return result;
  switch (stored.type) {
  case REG_SZ:
    vValue = stored.textUpToNul();
    return ERROR_SUCCESS;
  case REG_DWORD:
    // The stored 32 bits are read back signed, so a stored 4294967295 comes back as -1.
    vValue = static_cast<qint32>(stored.dword);
    return ERROR_SUCCESS;
  default:
    // Any other stored type reports -1, which QueryValue turns into an empty value.
    return -1;
  }
}

} // namespace tlx
