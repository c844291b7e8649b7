/*
 * Helpers shared across the editor: reading typed text as whole numbers, reading and storing named
 * settings through gobjRegistry, starting up the session's globals, saving and restoring window
 * places in twips, and small text forms for SQL and display. Settings that could not be stored sit
 * in one program-wide record. GetAppSetting reads from that record before the registry, and every
 * SaveAppSettings call sends the kept values again along with its own, clearing the record only
 * when the store succeeds. InitializeGlobals makes gobjRegistry first; until then the settings
 * readers give empty text and the savers report success without storing.
 */
#include "mailbox_editor/core/modUtils.h"

#include "audio_media/SoundDevice.h"
#include "audio_media/clsAudioTools.h"
#include "mailbox_editor/core/clsRegistry.h"
#include "mailbox_editor/core/modLogging.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "platform/fs/Folders.h"
#include "platform/media/WaveDeviceCount.h"
#include "platform/net/NetErrors.h"
#include "platform/net/ServerAddress.h"
#include "platform/runtime/Error.h"
#include "platform/runtime/Format.h"
#include "platform/runtime/Rounding.h"
#include "platform/settings/Protection.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/Twips.h"
#include "platform/ui/WindowPlace.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTime>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <limits>
#include <optional>

namespace tlx {

namespace {

// The one setting name whose value is protected before it is stored and opened when it is read; it
// is matched without regard to case.
const QString kPasswordValue = QStringLiteral("Password");

bool isPasswordValue(const QString &strName) {
  return strName.compare(kPasswordValue, Qt::CaseInsensitive) == 0;
}

// Trims, then reads the text as a double. An empty text, a non-number or a non-finite result
// raises error 13 "Type mismatch", so every caller sees one error for any bad value.
double textToNumber(const QString &strText) {
  bool ok = false;
  const double value = strText.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(value))
    throw plat::Error(13, QStringLiteral("Type mismatch"));
  return value;
}

// Gives the log form "<where><number> - <description>", where strWhere carries its own trailing
// blank.
QString errorLine(const QString &strWhere, const plat::Error &err) {
  return strWhere + QString::number(err.number()) + QStringLiteral(" - ") + err.description();
}

} // namespace

// The text is read as a number first, so a decimal such as "12.6" is not refused here; turning it
// into a whole number is left to plat::roundToInteger.
std::int16_t TextToInt16(const QString &strText) {
  return plat::roundToInteger<std::int16_t>(textToNumber(strText));
}

std::int32_t TextToInt32(const QString &strText) {
  return plat::roundToInteger<std::int32_t>(textToNumber(strText));
}

// Finds the first occurrence of strToken anywhere in strCos, even inside a longer word, and
// returns what follows it up to the next blank. With "A=1 B=22 C" and token "B=" the result is
// "22". The result is empty when the token is absent or when a blank follows it directly.
QString CosOption(const QString &strCos, const QString &strToken, Qt::CaseSensitivity cs) {
  const qsizetype at = strCos.indexOf(strToken, 0, cs);
  if (at < 0)
    return {};
  const QString rest = strCos.mid(at + strToken.size());
  const qsizetype blank = rest.indexOf(QLatin1Char(' '));
  return blank >= 0 ? rest.left(blank) : rest;
}

// A blank entry clears the host, sets port 21 and returns false without raising. Any other entry
// is read with 21 as its default port. An unreadable entry raises ErrInvalidArgument carrying the
// refusal text, and host and port are then left unchanged. The result is the address's portNamed.
bool SplitServer(const QString &strServer, QString &strHost, std::int32_t &lngPort) {
  if (strServer.trimmed().isEmpty()) {
    strHost.clear();
    lngPort = 21;
    return false;
  }
  const auto address = plat::net::readServerAddress(strServer, 21);
  if (!address)
    throw plat::Error(
        plat::net::ErrInvalidArgument,
        plat::net::serverAddressRefusal(QStringLiteral("Server IP Address"), strServer),
        QStringLiteral("SplitServer"));
  strHost = address->host;
  lngPort = address->port;
  return address->portNamed;
}

// ---- settings -------------------------------------------------------------------------------

namespace {

// The values the session set that the settings could not take (another program held them, the
// file could not be written, a password could not be protected), each the last one set, and why
// the last store was refused. Every later store takes them along, so they are tried again at the
// user's next action; a read gives them, as the session holds them.
struct UnstoredValues {
  // Name and value pairs, at most one per name compared without regard to case; keepUnstored keeps
  // that rule.
  QList<QPair<QString, QString>> values;
  // The text UnstoredSettingsText shows for why the last store was refused.
  QString reason;
};

// A function-local static: one record for the whole program, made at its first use.
UnstoredValues &unstored() {
  static UnstoredValues record;
  return record;
}

// The kept entry whose name matches without regard to case, or -1 when there is none.
qsizetype unstoredIndex(const QString &strName) {
  const auto &values = unstored().values;
  for (qsizetype i = 0; i < values.size(); ++i)
    if (values.at(i).first.compare(strName, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

// Replaces an entry of the same name instead of adding a second, so only the last value set is
// kept.
void keepUnstored(const QString &strName, const QString &strValue) {
  const qsizetype at = unstoredIndex(strName);
  if (at >= 0)
    unstored().values[at].second = strValue;
  else
    unstored().values.append({strName, strValue});
}

// A lock violation gets the text saying another program holds the settings. Any other failure
// names the settings file's path.
QString refusalText(long result) {
  if (result == plat::settings::ERROR_LOCK_VIOLATION)
    return plat::settings::settingsHeldText();
  return QStringLiteral("The settings file %1 cannot be written.")
      .arg(QDir::toNativeSeparators(
          plat::settings::keyFilePath(clsRegistry::HKEY_LOCAL_MACHINE, clsRegistry::kTLXKey)));
}

} // namespace

// A kept value wins over the registry's, so the session reads back what it set even when storing
// failed. A missing value reads as a null string.
QString GetAppSetting(const QString &strName) {
  if (const qsizetype at = unstoredIndex(strName); at >= 0)
    return unstored().values.at(at).second;
  if (!gobjRegistry)
    return {};
  const QVariant value =
      gobjRegistry->QueryValue(clsRegistry::HKEY_LOCAL_MACHINE, clsRegistry::kTLXKey, strName);
  QString text = value.isValid() ? value.toString() : QString();
  if (isPasswordValue(strName) && plat::settings::looksProtected(text))
    // A protected value that this user cannot open reads as no password at all.
    text = plat::settings::unprotectText(text).value_or(QString());
  return text;
}

// The one-value form; it also sends any values kept from earlier failed stores.
bool SaveAppSetting(const QString &strName, const QString &strValue) {
  return SaveAppSettings({{strName, strValue}});
}

// Returns true when every wanted value was stored. With no registry it returns true and keeps
// nothing. If a name appears twice in values, the later value replaces the earlier, because the
// first is already in wanted when the second is met.
bool SaveAppSettings(const QList<QPair<QString, QString>> &values) {
  if (!gobjRegistry)
    return true;
  // The values not stored before go along, unless set again now.
  QList<QPair<QString, QString>> wanted = unstored().values;
  for (const auto &[name, value] : values) {
    bool replaced = false;
    for (auto &[keptName, keptValue] : wanted)
      if (keptName.compare(name, Qt::CaseInsensitive) == 0) {
        keptValue = value;
        replaced = true;
      }
    if (!replaced)
      wanted.append({name, value});
  }
  // Nothing new and nothing kept: no write is tried.
  if (wanted.isEmpty())
    return true;
  QList<QPair<QString, QString>> stored;
  std::optional<QString> unprotected; // a password that cannot be protected
  for (const auto &[name, value] : wanted) {
    // An empty password is stored as empty, not protected.
    if (!isPasswordValue(name) || value.isEmpty()) {
      stored.append({name, value});
      continue;
    }
    // Never fall back to keeping the password in clear: it stays unstored.
    if (const auto protectedText = plat::settings::protectText(value))
      stored.append({name, *protectedText});
    else
      unprotected = value;
  }
  // Starting at success means a call whose only value is an unprotectable password still clears
  // the other kept values and records the password's own reason.
  long result = plat::settings::ERROR_SUCCESS;
  if (!stored.isEmpty()) {
    // The key is made only when missing: one lock taken, so one wait when another holds it.
    result =
        gobjRegistry->SetKeyTexts(clsRegistry::HKEY_LOCAL_MACHINE, clsRegistry::kTLXKey, stored);
    // A missing key is made once and the write tried once more; any other failure is not retried.
    if (result == plat::settings::ERROR_FILE_NOT_FOUND) {
      result = gobjRegistry->CreateNewKey(clsRegistry::HKEY_LOCAL_MACHINE, clsRegistry::kTLXKey);
      if (result == plat::settings::ERROR_SUCCESS)
        result = gobjRegistry->SetKeyTexts(clsRegistry::HKEY_LOCAL_MACHINE, clsRegistry::kTLXKey,
                                           stored);
    }
  }
  // The record is cleared before the password is kept again, so the password is its only entry and
  // its reason replaces the old one.
  if (result == plat::settings::ERROR_SUCCESS) {
    unstored().values.clear();
    unstored().reason.clear();
    if (!unprotected)
      return true;
    const QString why = QStringLiteral("The password cannot be stored: the key that protects saved "
                                       "passwords (%1) cannot be read.")
                            .arg(plat::settings::protectionKeyPath());
    keepUnstored(kPasswordValue, *unprotected);
    unstored().reason = why;
    WriteLog(1, QStringLiteral("Error: SaveAppSetting Password not stored - ") + why);
    return false;
  }
  // On failure every wanted value is kept as given, a password in its unprotected form, for the
  // next store to try again.
  for (const auto &[name, value] : wanted)
    keepUnstored(name, value);
  unstored().reason = refusalText(result);
  WriteLog(1, QStringLiteral("Error: SaveAppSetting ") +
                  UnstoredSettings().join(QStringLiteral(", ")) + QStringLiteral(" not stored - ") +
                  unstored().reason);
  return false;
}

// Names come in the order they were first kept.
QStringList UnstoredSettings() {
  QStringList names;
  for (const auto &value : unstored().values)
    names << value.first;
  return names;
}

// Empty when nothing is kept, which callers treat as "nothing to tell".
QString UnstoredSettingsText() {
  if (unstored().values.isEmpty())
    return {};
  return QStringLiteral("These settings are not stored: ") +
         UnstoredSettings().join(QStringLiteral(", ")) + QStringLiteral(".\n") + unstored().reason +
         QStringLiteral("\nThey are kept for this session and stored at your next action.");
}

// Drops the kept values and the reason. InitializeGlobals calls it before the loads, so the loads
// read what the registry holds.
void ForgetUnstoredSettings() {
  unstored() = UnstoredValues();
}

// An empty or missing setting leaves the caller's value as its default. A non-number raises error
// 13 before the value is touched.
void LoadIntegerSetting(const QString &strName, std::int16_t &intValue) {
  const QString text = GetAppSetting(strName);
  if (!text.isEmpty())
    intValue = TextToInt16(text);
}

void LoadStringSetting(const QString &strName, QString &strValue) {
  const QString text = GetAppSetting(strName);
  if (!text.isEmpty())
    strValue = text;
}

// Only the exact text "Yes", matched with case, reads as true; any other non-empty text reads as
// false.
void LoadYesNoSetting(const QString &strName, bool &bFlag) {
  const QString text = GetAppSetting(strName);
  if (!text.isEmpty())
    bFlag = text == QStringLiteral("Yes");
}

// Writes the same "Yes" or "No" that LoadYesNoSetting reads.
bool SaveYesNoSetting(const QString &strName, bool bFlag) {
  return SaveAppSetting(strName, YesNoText(bFlag ? 1 : 0));
}

// ---- start-up -------------------------------------------------------------------------------

namespace {

// One step of the start-up: an error is logged and the next step runs.
template <typename Step> void initStep(Step &&step) {
  // Only plat::Error and std::exception are caught and logged; any other exception leaves
  // InitializeGlobals.
  try {
    step();
  } catch (const plat::Error &err) {
    WriteLog(1, QStringLiteral("Error: InitializeGlobals ") + QString::number(err.number()) +
                    QStringLiteral(" - ") + err.description());
  } catch (const std::exception &err) {
    WriteLog(1, QStringLiteral("Error: InitializeGlobals 0 - ") + QString::fromUtf8(err.what()));
  }
}

} // namespace

// Slots 1 to 9 are the timed greetings and 10 to 14 the named ones; slot 0 is never set.
// GetGreetingName reads only 1 to 14.
void SetGreetingNames() {
  for (int i = 1; i <= 9; ++i)
    gstrGreetingNames[static_cast<std::size_t>(i)] =
        QStringLiteral("Timed Greeting ") + QString::number(i);
  gstrGreetingNames[10] = QStringLiteral("Main Greeting");
  gstrGreetingNames[11] = QStringLiteral("Temporary Greeting");
  gstrGreetingNames[12] = QStringLiteral("Busy Greeting");
  gstrGreetingNames[13] = QStringLiteral("Internal Greeting");
  gstrGreetingNames[14] = QStringLiteral("Signature");
}

// The order matters: the registry comes first because every load reads through it, and the program
// folder is set before the Logs folder is made under it. An error in any step is logged and the
// steps after it still run.
void InitializeGlobals(const std::function<void()> &beforeSoundCheck) {
  initStep([] { gobjRegistry = std::make_unique<clsRegistry>(); });
  ForgetUnstoredSettings();
  initStep([] { gstrAppPath = plat::fs::tlxProgramFolder() + QLatin1Char('/'); });
  initStep([] {
    std::int16_t level = 1;
    LoadIntegerSetting(QStringLiteral("Log Level"), level);
  });
  initStep([] { LoadStringSetting(QStringLiteral("Mailbox"), gstrMailbox); });
  initStep([] { LoadStringSetting(QStringLiteral("Password"), gstrPassword); });
  initStep([] { LoadYesNoSetting(QStringLiteral("SavePassword"), gbSavePassword); });
  initStep([] { LoadStringSetting(QStringLiteral("ServerIPAddress"), gstrServerIPAddress); });
  initStep([] {
    QString port;
    LoadStringSetting(QStringLiteral("ServerUDPPort"), port);
    // No stored port gives 207. A stored non-number raises inside this step, so the port keeps its
    // earlier value and the error is logged.
    glngServerUDPPort = port.isEmpty() ? 207 : TextToInt32(port);
  });
  gbAdministrator = false;
  // The folders exist already after the first run; failing to make them is not reported.
  QDir().mkpath(gstrAppPath + QStringLiteral("Logs"));
  initStep([] {
    gobjAudioTools = std::make_unique<clsAudioTools>();
    gobjAudioTools->sTempDirectory = plat::fs::tlxTempFolder() + QLatin1Char('/');
  });
  initStep([] { (void)plat::fs::tlxTempFolder(); });
  SetGreetingNames();
  // The caller's step runs after the greeting names are set and before the sound check; its errors
  // are logged like the others.
  if (beforeSoundCheck)
    initStep(beforeSoundCheck);
  initStep([] {
    // No wave-out device: the user is told with no owner window, and gbSoundDevice stays false
    // until the next start-up.
    if (plat::media::waveOutDeviceCount() == 0) {
      TellMissingSoundDevice(plat::ui::NoWindow{});
      gbSoundDevice = false;
    } else {
      gbSoundDevice = true;
    }
  });
}

// ---- window positions -----------------------------------------------------------------------

namespace {

// Whole twips, as the windows sit at whole twips.
int twipsX(int pixels) {
  // plat::cint turns the converted twips into a whole number.
  return plat::cint(plat::ui::pixelsToTwipsX(pixels));
}
int twipsY(int pixels) {
  return plat::cint(plat::ui::pixelsToTwipsY(pixels));
}

// Left and top are the frame's, as the window manager shows it.
void placeForm(QWidget *frm, int leftTwips, int topTwips) {
  // The stored twips are turned back into pixels for the frame's top-left corner.
  plat::ui::placeFrame(
      frm, QPoint(plat::ui::twipsToPixelsX(leftTwips), plat::ui::twipsToPixelsY(topTwips)));
}

} // namespace

// Gives four settings named strKey plus " Left", " Top", " Height" and " Width"; for "Main" the
// first is "Main Left". The size is the frame's, so PositionThisForm takes the frame back off.
QList<QPair<QString, QString>> PositionValues(QWidget *frm, const QString &strKey) {
  // The outer frame's place and size, as the window manager draws it.
  const QRect frame = frm->frameGeometry();
  const QPoint place = plat::ui::framePosition(frm);
  return {{strKey + QStringLiteral(" Left"), QString::number(twipsX(place.x()))},
          {strKey + QStringLiteral(" Top"), QString::number(twipsY(place.y()))},
          {strKey + QStringLiteral(" Height"), QString::number(twipsY(frame.height()))},
          {strKey + QStringLiteral(" Width"), QString::number(twipsX(frame.width()))}};
}

void SaveThePositionThisForm(QWidget *frm, const QString &strKey) {
  try {
    // One change of the settings: a held lock costs the close one wait, not four.
    if (SaveAppSettings(PositionValues(frm, strKey)))
      return;
    // A window closing over another: that window tells what is kept, once the close is done (a
    // box would hold the close). The main window's close is TLX's end: its log says it.
    QWidget *owner = frm->parentWidget() != nullptr ? frm->parentWidget()->window() : nullptr;
    if (owner == nullptr || ProgramEnding())
      return;
    // With owner as the context the call is dropped if owner is destroyed first. The text is read
    // again when the call runs, so if a store succeeded in between, no box is shown.
    QTimer::singleShot(0, owner, [owner] {
      const QString text = UnstoredSettingsText();
      if (!text.isEmpty() && !ProgramEnding())
        plat::ui::msgBox(owner, text, plat::ui::OKOnly | plat::ui::Exclamation);
    });
  } catch (const plat::Error &err) {
    WriteLog(1, errorLine(QStringLiteral("Error: SaveThePositionThisForm "), err));
  }
}

// Any stored value that is not a number raises before the window is resized or moved, so the catch
// centres a window still at its own size.
void PositionThisForm(QWidget *frm, const QString &strKey, bool bRestoreSize) {
  try {
    // Read everything first: a bad value anywhere centres the window as a whole.
    const QString left = GetAppSetting(strKey + QStringLiteral(" Left"));
    const QString top = GetAppSetting(strKey + QStringLiteral(" Top"));
    const int leftTwips = left.isEmpty() ? -1 : TextToInt16(left);
    const int topTwips = top.isEmpty() ? -1 : TextToInt16(top);
    if (bRestoreSize) {
      const QString height = GetAppSetting(strKey + QStringLiteral(" Height"));
      const QString width = GetAppSetting(strKey + QStringLiteral(" Width"));
      // Stored sizes are the frame's; the window is sized inside its frame.
      const QSize frameExtra = frm->frameGeometry().size() - frm->size();
      // An empty height or width keeps the window's current size in that direction.
      QSize size = frm->size();
      if (!height.isEmpty())
        size.setHeight(plat::ui::twipsToPixelsY(TextToInt16(height)) - frameExtra.height());
      if (!width.isEmpty())
        size.setWidth(plat::ui::twipsToPixelsX(TextToInt16(width)) - frameExtra.width());
      frm->resize(size);
    }
    // Left and top are used only as a pair; with either one missing the window is centred, so the
    // -1 values are never placed.
    if (left.isEmpty() || top.isEmpty())
      plat::ui::centreWindow(frm);
    else
      placeForm(frm, leftTwips, topTwips);
  } catch (const plat::Error &err) {
    WriteLog(1, QStringLiteral("Error: PositionThisForm(") + strKey + QStringLiteral(") ") +
                    QString::number(err.number()) + QStringLiteral(" - ") + err.description());
    plat::ui::centreWindow(frm);
  }
}

// ---- texts and values -----------------------------------------------------------------------

QString StripDoubleQuotes(const QString &strText) {
  // Every double quote is removed, not only the outer ones.
  QString text = strText;
  text.remove(QLatin1Char('"'));
  return text;
}

// Doubles each single quote and wraps the text in quotes: it's becomes 'it''s'.
QString QuoteSQL(const QString &strText) {
  QString text = strText;
  text.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// A Null or an invalid value gives one blank, not an empty text. A value that cannot be read as
// text gives an empty text.
QString NullToSpace(const QVariant &vValue) {
  if (!vValue.isValid() || vValue.isNull())
    return QStringLiteral(" ");
  if (!vValue.canConvert<QString>())
    return {};
  return vValue.toString();
}

QString NullToZero(const QVariant &vValue) {
  if (!vValue.isValid() || vValue.isNull())
    return QStringLiteral("0");
  try {
    bool ok = false;
    const double number = vValue.typeId() == QMetaType::QString ? textToNumber(vValue.toString())
                                                                : vValue.toDouble(&ok);
    if (vValue.typeId() != QMetaType::QString && !ok)
      return QStringLiteral("0");
    return QString::number(plat::roundToInteger<std::int16_t>(number));
  } catch (const plat::Error &) {
    return QStringLiteral("0");
  }
}

// Any non-zero value, -1 among them, reads as "True".
QString TrueFalseText(int bFlag) {
  return bFlag != 0 ? QStringLiteral("True") : QStringLiteral("False");
}

// true becomes -1, the stored True, and gives the same unquoted text as TrueFalseText.
QString SqlFlag(bool bFlag) {
  return TrueFalseText(bFlag ? -1 : 0);
}

// Quoted, in the pattern mm/dd/yyyy as plat::formatDate reads it.
QString SqlDate(const plat::OleDate &dtValue) {
  return QuoteSQL(plat::formatDate(dtValue, QStringLiteral("mm/dd/yyyy")));
}

// Quoted, in the pattern hh:mm AMPM as plat::formatDate reads it.
QString SqlTime(const plat::OleDate &dtValue) {
  return QuoteSQL(plat::formatDate(dtValue, QStringLiteral("hh:mm AMPM")));
}

QString ActiveInactiveText(int bFlag) {
  return bFlag != 0 ? QStringLiteral("Active") : QStringLiteral("Inactive");
}

QString YesNoText(int bFlag) {
  return bFlag != 0 ? QStringLiteral("Yes") : QStringLiteral("No");
}

// Matching is case-sensitive. An empty strSought is contained in any text and gives 1.
int ContainsText(const QString &strSought, const QString &strText) {
  return strText.contains(strSought, Qt::CaseSensitive) ? 1 : 0;
}

// Turns any non-zero value, -1 included, into 1.
int IsTrue(int bFlag) {
  return bFlag != 0 ? 1 : 0;
}

// ---- greetings and mailboxes ----------------------------------------------------------------

QString GetGreetingName(int intIndex) {
  // Any index outside 1 to 14 gives "Unk Recording" instead of reading the array.
  if (intIndex < 1 || intIndex > 14)
    return QStringLiteral("Unk Recording");
  return gstrGreetingNames.at(static_cast<std::size_t>(intIndex));
}

// The last character names the first folder and the one before it the second: "1234" gives
// "messages\4\3\". A mailbox of fewer than two characters gives an empty path.
QString GetMailboxMessagePath(const QString &strMailbox) {
  if (strMailbox.size() < 2)
    return {};
  return QStringLiteral("messages\\") + strMailbox.right(1) + QLatin1Char('\\') +
         strMailbox.mid(strMailbox.size() - 2, 1) + QLatin1Char('\\');
}

// Maps each letter A to Z to its telephone-keypad digit and drops every other character; the first
// 10 digits are kept. "Sales" gives "72537". A name starting with '.' or holding no letter A to Z
// gives one blank. Letters outside A to Z are dropped even after toUpper.
QString MakeDirKey(const QString &strName) {
  if (strName.startsWith(QLatin1Char('.')))
    return QStringLiteral(" ");
  static const char *const kKeypad = "22233344455566677778889999";
  QString key;
  for (const QChar ch : strName.toUpper()) {
    const char16_t code = ch.unicode();
    if (code >= u'A' && code <= u'Z')
      key.append(QLatin1Char(kKeypad[code - u'A']));
  }
  if (key.isEmpty())
    return QStringLiteral(" ");
  return key.left(10);
}

void BuildMailboxCaption() {
  // Trimming drops the stray blank when only one of the names is set. The caption keeps a blank at
  // each end.
  const QString name = (gstrFirstName + QLatin1Char(' ') + gstrLastName).trimmed();
  if (name.isEmpty())
    gstrMailboxCaption = QStringLiteral(" Mailbox ") + gstrMailbox + QLatin1Char(' ');
  else
    gstrMailboxCaption =
        QLatin1Char(' ') + name + QStringLiteral(" - ") + gstrMailbox + QLatin1Char(' ');
}

// Returns false when no file matches. Otherwise it returns true only when every match was removed.
// The removal comes before && ok, so each file is tried even after an earlier one fails.
bool KillFiles(const QString &strPattern) {
  const QFileInfo pattern(strPattern);
  QDir folder = pattern.dir();
  // Matching ignores case, as the recordings' names arrive in either case from the server.
  folder.setNameFilters({pattern.fileName()});
  folder.setFilter(QDir::Files);
  const QStringList matches = folder.entryList();
  if (matches.isEmpty())
    return false;
  bool ok = true;
  for (const QString &name : matches)
    ok = QFile::remove(folder.filePath(name)) && ok;
  return ok;
}

void SetHourglass() {
  // A cursor is pushed only when none is set, so repeated calls leave a single override.
  if (QGuiApplication::overrideCursor() == nullptr)
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void SetNormalPointer() {
  // Pops every override cursor on the stack, including any set elsewhere.
  while (QGuiApplication::overrideCursor() != nullptr)
    QGuiApplication::restoreOverrideCursor();
}

QString GetTimeStamp() {
  // A 24-hour clock time with milliseconds, for log lines.
  return QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"));
}

} // namespace tlx
