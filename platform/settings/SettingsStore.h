#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace plat::settings {

// The per-user settings store of a program: texts by application, section and key, kept in
// the registry-like files of Registry.h as the key SOFTWARE\<application>\<section>, i.e.
// "$XDG_CONFIG_HOME/<application>/<section>.ini". Section and key names are compared without
// regard to case. Each save or delete changes that one key of the file as it stands at the time,
// under a lock the programs share (see Registry.h), so programs storing different keys at once
// keep each other's.

// The stored text, or nothing when the key is missing: one read of the file, so a reader that
// needs both learns them from the same copy.
std::optional<QString> findSetting(const QString &application, const QString &section,
                                   const QString &key);

// The stored text, or `defaultValue` when the key is missing (nothing is written).
QString getSetting(const QString &application, const QString &section, const QString &key,
                   const QString &defaultValue = {});

// True when the store holds a value for the key (an empty text counts as held).
bool hasSetting(const QString &application, const QString &section, const QString &key);

// Stores the text; raises plat::Error 75 "Path/File access error" when it cannot be written, its
// description saying so when another program holds the settings lock (settingsHeldText()).
void saveSetting(const QString &application, const QString &section, const QString &key,
                 const QString &value);

// Keys and their texts, stored together.
using SettingTexts = QList<QPair<QString, QString>>;

// Stores every text as one change of the file (one lock, one write): all of them, or none when
// it raises (as saveSetting does). A window's action that changes several keys stores them so,
// waiting once for another program's lock, never leaving half its values behind.
void saveSettings(const QString &application, const QString &section, const SettingTexts &texts);

// Why a change to the section could not be stored now, in the words saveSetting would raise
// (settingsHeldText() when another program holds the settings lock); empty when it could. Writes
// nothing; waits for the lock once at most. A road that changes something else before it stores
// (a server) asks first, so that its store is rarely refused after the other change.
QString settingsRefusal(const QString &application, const QString &section);

// Stores the text only when the key is missing, or holds exactly `placeholder` when one is given
// (a store's marker for a missing value), as the file stands under the settings lock: a value
// filled in for one found missing never replaces one another program stored meanwhile. True when
// it was stored; false when another value stands (read it again). Raises as saveSetting does.
bool fillSetting(const QString &application, const QString &section, const QString &key,
                 const QString &value, const QString &placeholder = {});

// Deletes one key, or the whole section when `key` is empty; false when there was nothing to
// delete or it could not be deleted.
bool deleteSetting(const QString &application, const QString &section, const QString &key = {});

} // namespace plat::settings
