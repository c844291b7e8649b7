#include "mailbox_editor/core/modUtils.h"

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
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <limits>

namespace tlx {

namespace {

const QString kPasswordValue = QStringLiteral("Password");

bool isPasswordValue(const QString &strName) {
  return strName.compare(kPasswordValue, Qt::CaseInsensitive) == 0;
}

double textToNumber(const QString &strText) {
  bool ok = false;
  const double value = strText.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(value))
    throw plat::Error(13, QStringLiteral("Type mismatch"));
  return value;
}

QString errorLine(const QString &strWhere, const plat::Error &err) {
  return strWhere + QString::number(err.number()) + QStringLiteral(" - ") + err.description();
}

} // namespace

std::int16_t TextToInt16(const QString &strText) {
  return plat::roundToInteger<std::int16_t>(textToNumber(strText));
}

std::int32_t TextToInt32(const QString &strText) {
  return plat::roundToInteger<std::int32_t>(textToNumber(strText));
}

QString CosOption(const QString &strCos, const QString &strToken, Qt::CaseSensitivity cs) {
  const qsizetype at = strCos.indexOf(strToken, 0, cs);
  if (at < 0)
    return {};
  const QString rest = strCos.mid(at + strToken.size());
  const qsizetype blank = rest.indexOf(QLatin1Char(' '));
  return blank >= 0 ? rest.left(blank) : rest;
}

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

QString GetAppSetting(const QString &strName) {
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

void SaveAppSetting(const QString &strName, const QString &strValue) {
  if (!gobjRegistry)
    return;
  QString stored = strValue;
  if (isPasswordValue(strName) && !strValue.isEmpty()) {
    const auto protectedText = plat::settings::protectText(strValue);
    // Never fall back to keeping the password in clear; the stored value stays as it was.
    if (!protectedText)
      return;
    stored = *protectedText;
  }
  gobjRegistry->CreateNewKey(clsRegistry::HKEY_LOCAL_MACHINE, clsRegistry::kTLXKey);
  gobjRegistry->SetKeyValue(clsRegistry::HKEY_LOCAL_MACHINE, clsRegistry::kTLXKey, strName, stored,
                            clsRegistry::REG_SZ);
}

void LoadIntegerSetting(const QString &strName, std::int16_t &intValue) {
  const QString text = GetAppSetting(strName);
  if (!text.isEmpty())
    intValue = TextToInt16(text);
  else
    SaveAppSetting(strName, QString::number(intValue));
}

void LoadStringSetting(const QString &strName, QString &strValue) {
  const QString text = GetAppSetting(strName);
  if (!text.isEmpty())
    strValue = text;
  else
    SaveAppSetting(strName, strValue);
}

void LoadYesNoSetting(const QString &strName, bool &bFlag) {
  const QString text = GetAppSetting(strName);
  if (!text.isEmpty())
    bFlag = text == QStringLiteral("Yes");
  else
    SaveYesNoSetting(strName, bFlag);
}

void SaveYesNoSetting(const QString &strName, bool bFlag) {
  SaveAppSetting(strName, YesNoText(bFlag ? 1 : 0));
}

// ---- start-up -------------------------------------------------------------------------------

namespace {

// One step of the start-up: an error is logged and the next step runs.
template <typename Step> void initStep(Step &&step) {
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

void InitializeGlobals(const std::function<void()> &beforeSoundCheck) {
  initStep([] { gobjRegistry = std::make_unique<clsRegistry>(); });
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
  if (beforeSoundCheck)
    initStep(beforeSoundCheck);
  initStep([] {
    if (plat::media::waveOutDeviceCount() == 0) {
      plat::ui::msgBox(
          plat::ui::NoWindow{},
          QStringLiteral(
              "No sound board detected.\r\nYou can not record or listen to sound files."),
          plat::ui::OKOnly | plat::ui::Question, QStringLiteral("Missing Sound Device"));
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
  return plat::cint(plat::ui::pixelsToTwipsX(pixels));
}
int twipsY(int pixels) {
  return plat::cint(plat::ui::pixelsToTwipsY(pixels));
}

// Left and top are the frame's, as the window manager shows it.
void placeForm(QWidget *frm, int leftTwips, int topTwips) {
  plat::ui::placeFrame(
      frm, QPoint(plat::ui::twipsToPixelsX(leftTwips), plat::ui::twipsToPixelsY(topTwips)));
}

} // namespace

void SaveThePositionThisForm(QWidget *frm, const QString &strKey) {
  try {
    // The outer frame's place and size, as the window manager draws it.
    const QRect frame = frm->frameGeometry();
    const QPoint place = plat::ui::framePosition(frm);
    SaveAppSetting(strKey + QStringLiteral(" Left"), QString::number(twipsX(place.x())));
    SaveAppSetting(strKey + QStringLiteral(" Top"), QString::number(twipsY(place.y())));
    SaveAppSetting(strKey + QStringLiteral(" Height"), QString::number(twipsY(frame.height())));
    SaveAppSetting(strKey + QStringLiteral(" Width"), QString::number(twipsX(frame.width())));
  } catch (const plat::Error &err) {
    WriteLog(1, errorLine(QStringLiteral("Error: SaveThePositionThisForm "), err));
  }
}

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
      QSize size = frm->size();
      if (!height.isEmpty())
        size.setHeight(plat::ui::twipsToPixelsY(TextToInt16(height)) - frameExtra.height());
      if (!width.isEmpty())
        size.setWidth(plat::ui::twipsToPixelsX(TextToInt16(width)) - frameExtra.width());
      frm->resize(size);
    }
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
  QString text = strText;
  text.remove(QLatin1Char('"'));
  return text;
}

QString QuoteSQL(const QString &strText) {
  QString text = strText;
  text.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QLatin1Char('\'') + text + QLatin1Char('\'');
}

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

QString TrueFalseText(int bFlag) {
  return bFlag != 0 ? QStringLiteral("True") : QStringLiteral("False");
}

QString SqlFlag(bool bFlag) {
  return TrueFalseText(bFlag ? -1 : 0);
}

QString SqlDate(const plat::OleDate &dtValue) {
  return QuoteSQL(plat::formatDate(dtValue, QStringLiteral("mm/dd/yyyy")));
}

QString SqlTime(const plat::OleDate &dtValue) {
  return QuoteSQL(plat::formatDate(dtValue, QStringLiteral("hh:mm AMPM")));
}

QString ActiveInactiveText(int bFlag) {
  return bFlag != 0 ? QStringLiteral("Active") : QStringLiteral("Inactive");
}

QString YesNoText(int bFlag) {
  return bFlag != 0 ? QStringLiteral("Yes") : QStringLiteral("No");
}

int ContainsText(const QString &strSought, const QString &strText) {
  return strText.contains(strSought, Qt::CaseSensitive) ? 1 : 0;
}

int IsTrue(int bFlag) {
  return bFlag != 0 ? 1 : 0;
}

// ---- greetings and mailboxes ----------------------------------------------------------------

QString GetGreetingName(int intIndex) {
  if (intIndex < 1 || intIndex > 14)
    return QStringLiteral("Unk Recording");
  return gstrGreetingNames.at(static_cast<std::size_t>(intIndex));
}

QString GetMailboxMessagePath(const QString &strMailbox) {
  if (strMailbox.size() < 2)
    return {};
  return QStringLiteral("messages\\") + strMailbox.right(1) + QLatin1Char('\\') +
         strMailbox.mid(strMailbox.size() - 2, 1) + QLatin1Char('\\');
}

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
  const QString name = (gstrFirstName + QLatin1Char(' ') + gstrLastName).trimmed();
  if (name.isEmpty())
    gstrMailboxCaption = QStringLiteral(" Mailbox ") + gstrMailbox + QLatin1Char(' ');
  else
    gstrMailboxCaption =
        QLatin1Char(' ') + name + QStringLiteral(" - ") + gstrMailbox + QLatin1Char(' ');
}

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
  if (QGuiApplication::overrideCursor() == nullptr)
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void SetNormalPointer() {
  while (QGuiApplication::overrideCursor() != nullptr)
    QGuiApplication::restoreOverrideCursor();
}

QString GetTimeStamp() {
  return QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"));
}

} // namespace tlx
