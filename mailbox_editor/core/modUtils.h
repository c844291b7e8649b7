#pragma once

// TLX's shared procedures: the settings helpers and start-up, the window position store, and the
// small text, value and file helpers that the windows and dialogs share.

#include "platform/runtime/OleDate.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>

class QWidget;

namespace tlx {

// Settings (one registry key for all of TLX). "Password" is kept protected for the user.
// A value the settings could not take (another program holds them, the file cannot be written, a
// password cannot be protected) is kept for the session: a read gives it, every later store
// takes it along (so it is tried again at the user's next action), and UnstoredSettingsText()
// names it and why, for the window to tell its user.
QString GetAppSetting(const QString &strName);
// True when stored; false when kept unstored.
bool SaveAppSetting(const QString &strName, const QString &strValue);
// Several values as one change of the settings (one lock, one write): all of them, or none kept
// but in the session. True when stored.
bool SaveAppSettings(const QList<QPair<QString, QString>> &values);
// The names of the values kept unstored, and the words that name them and say why (the lock file
// another program holds); empty when every value set is stored.
QStringList UnstoredSettings();
QString UnstoredSettingsText();
// Forgets the values kept unstored, as a new start of the program does.
void ForgetUnstoredSettings();
// A missing or empty setting leaves the caller's default as it is, and nothing is stored: a start
// or a window that reads never writes (nor waits for another program's lock).
void LoadIntegerSetting(const QString &strName, std::int16_t &intValue);
void LoadStringSetting(const QString &strName, QString &strValue);
void LoadYesNoSetting(const QString &strName, bool &bFlag);
bool SaveYesNoSetting(const QString &strName, bool bFlag);

// Reads every setting (missing ones keep their defaults), makes the folders, names the
// greetings and looks for a sound device. Errors are logged and the next step runs.
// beforeSoundCheck runs just before the sound device check, whose message must not open under
// the splash window: the start-up closes the splash there.
void InitializeGlobals(const std::function<void()> &beforeSoundCheck = {});
// gstrGreetingNames: "Timed Greeting 1" to "9", then the main, temporary, busy and internal
// greetings and the signature.
void SetGreetingNames();

// Window positions in twips under "<key> Left", " Top", " Height" and " Width".
void SaveThePositionThisForm(QWidget *frm, const QString &strKey);
// The values SaveThePositionThisForm stores, for an action that stores them with others.
QList<QPair<QString, QString>> PositionValues(QWidget *frm, const QString &strKey);
void PositionThisForm(QWidget *frm, const QString &strKey, bool bRestoreSize);

// Texts and values.
QString StripDoubleQuotes(const QString &strText);
QString QuoteSQL(const QString &strText);
QString NullToSpace(const QVariant &vValue);
QString NullToZero(const QVariant &vValue);
QString TrueFalseText(int bFlag);
// Values as the data-service statements write them: True or False; a date as 'mm/dd/yyyy' and a
// time as 'hh:mm AMPM', in single quotes.
QString SqlFlag(bool bFlag);
QString SqlDate(const plat::OleDate &dtValue);
QString SqlTime(const plat::OleDate &dtValue);
QString ActiveInactiveText(int bFlag);
QString YesNoText(int bFlag);
// Check-box states: 1 ticked, 0 not.
int ContainsText(const QString &strSought, const QString &strText);
int IsTrue(int bFlag);

// Greetings and mailboxes.
QString GetGreetingName(int intIndex);
QString GetMailboxMessagePath(const QString &strMailbox);
QString MakeDirKey(const QString &strName);
void BuildMailboxCaption();
bool KillFiles(const QString &strPattern);

// The hourglass while TLX works, and the normal pointer back.
void SetHourglass();
void SetNormalPointer();

// The local time of day as "hh:mm:ss.mmm".
QString GetTimeStamp();

// Whole numbers read from text as the settings and server fields hold them: blanks around the
// digits are accepted, a fraction is rounded halves to even. Raise plat::Error 13 (not a number)
// or 6 (out of range).
std::int16_t TextToInt16(const QString &strText);
std::int32_t TextToInt32(const QString &strText);
// The text that follows strToken in a class-of-service option string, up to the next blank;
// a null string when the token is not there.
QString CosOption(const QString &strCos, const QString &strToken, Qt::CaseSensitivity cs);
// The server field's "host[:port]" (plat::net::readServerAddress) into the host a connection
// goes to and the port, 21 when none is named. True when a port was named; an empty text gives
// no host. Raises plat::Error (ErrInvalidArgument) naming the field and the forms it takes for a
// text that is no server address.
bool SplitServer(const QString &strServer, QString &strHost, std::int32_t &lngPort);

} // namespace tlx
