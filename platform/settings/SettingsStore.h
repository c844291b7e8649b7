#pragma once

#include <QString>

namespace plat::settings {

// The per-user settings store of a program: texts by application, section and key, kept in
// the registry-like files of Registry.h as the key SOFTWARE\<application>\<section>, i.e.
// "$XDG_CONFIG_HOME/<application>/<section>.ini". Section and key names are compared without
// regard to case.

// The stored text, or `defaultValue` when the key is missing (nothing is written).
QString getSetting(const QString &application, const QString &section, const QString &key,
                   const QString &defaultValue = {});

// True when the store holds a value for the key (an empty text counts as held).
bool hasSetting(const QString &application, const QString &section, const QString &key);

// Stores the text; raises plat::Error 75 "Path/File access error" when it cannot be written.
void saveSetting(const QString &application, const QString &section, const QString &key,
                 const QString &value);

// Deletes one key, or the whole section when `key` is empty; false when there was nothing to
// delete or it could not be deleted.
bool deleteSetting(const QString &application, const QString &section, const QString &key = {});

} // namespace plat::settings
