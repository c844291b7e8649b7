/*
 * Holds HoxConfig's program-wide values and the services around them: paths, the log, window
 * places, prompt file dates and the program's end. A window's place goes into the working copy's
 * Positions row through SaveFormPosition, which also notes the window's name. FormPositionsPlaced
 * reads back only the noted names, and StoreFormPositions writes those values into the
 * configuration database itself under its lock. The end runs from KillApp's single-shot timer or a
 * stop signal through RequestEnd, which gives finishEnd to ProgramEnd. ResetProgramState puts
 * every value and both delays back to their starting values for another life of the program.
 */
#include "call_config/modMain.h"

#include "audio_media/clsAudioTools.h"
#include "call_client/link/HoxConfigSchema.h"
#include "call_client/link/modConfigDatabase.h"
#include "call_client/link/modMain.h"
#include "call_config/frmConfig.h"
#include "call_config/modServerChanges.h"
#include "platform/db/Connection.h"
#include "platform/fs/FileLock.h"
#include "platform/runtime/Error.h"
#include "platform/runtime/OleDate.h"
#include "platform/ui/ProgramEnd.h"
#include "platform/ui/ProgramLoop.h"
#include "platform/ui/Twips.h"
#include "platform/ui/WindowPlace.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace hoxcfg {

using namespace hox;

QString g_strConfigCopyDB;
QString g_strCfgSysDataDB;
bool g_bSoundDevice = false;
QString PromptChangeState;
std::unique_ptr<clsAudioTools> g_objAudioTools;
plat::db::Recordset g_rsPositions;
QString g_strExtension;
QString g_strSBIPAddress;
frmConfig *g_frmConfig = nullptr;

namespace {

// The same 3000 ms that ResetProgramState restores; SetKillAppDelay changes it for the tests.
int g_killDelayMs = 3000;
int g_storeLockWaitMs = plat::fs::FileLock::kDefaultTimeoutMs;

// The windows whose places this run saved.
QStringList &placed() {
  // Holds each name once, in the order of its first save; FormPositionsPlaced reports only these
  // windows' columns.
  static QStringList names;
  return names;
}
// A guarded pointer, so a deleted timer reads as null to KillAppPending, ResetProgramState and the
// next KillApp.
QPointer<QTimer> g_killTimer;
std::function<void(int)> g_end;

void log(int category, const QString &text, const QString &procedure) {
  LogEvent(SrcClient, category, text, QStringLiteral("modMain.") + procedure);
}

// For example "Error Storing Form Positions, Error: 94, Description: Invalid use of Null".
QString errorLine(const QString &what, const plat::Error &e) {
  return QStringLiteral("%1, Error: %2, Description: %3")
      .arg(what)
      .arg(e.number())
      .arg(e.description());
}

QSize screenTwips(QWidget *window) {
  // Uses the window's own screen, then the primary screen, then a 1024 by 768 pixel size when no
  // screen is known.
  QScreen *screen = window->screen() != nullptr ? window->screen() : QApplication::primaryScreen();
  const QSize pixels = screen != nullptr ? screen->geometry().size() : QSize(1024, 768);
  return {int(std::lround(plat::ui::pixelsToTwipsX(pixels.width()))),
          int(std::lround(plat::ui::pixelsToTwipsY(pixels.height())))};
}

// A place through the schema; one that is Null or no number centres the window, logged.
int wholeField(const QString &column) {
  const hox::config::Reading reading =
      hox::config::Read(QStringLiteral("Positions"), column, g_rsPositions.field(column));
  // The raised error reaches RestoreFormPosition's catch, which logs it and centres the window.
  if (reading.fellBack())
    throw plat::Error(94, QStringLiteral("Invalid use of Null"));
  // Rounds to the nearest whole twip, so a stored 1234.6 becomes 1235.
  return int(std::lround(reading.value.toDouble()));
}

} // namespace

HoxLogWriter &ConfigLog() {
  static HoxLogWriter writer(HoxLogWriter::Variant::Config);
  return writer;
}

void LogEvent(int source, int category, const QString &text, const QString &procedure,
              const QString &body) {
  ConfigLog().LogEvent(source, category, text, procedure, body);
}

void SetProgramPaths(const QString &appFolder) {
  hox::SetProgramPaths(appFolder);
  // Must follow hox::SetProgramPaths, because both database paths are built on the g_strTempPath
  // it sets.
  g_strConfigCopyDB = g_strTempPath + QStringLiteral("/HoxConfig.mdb");
  g_strCfgSysDataDB = g_strTempPath + QStringLiteral("/CfgSysData.mdb");
  ConfigLog().setLogsFolder(g_strLogPath);
}

void ResetProgramState() {
  hox::ResetProgramState();
  g_strConfigCopyDB.clear();
  g_strCfgSysDataDB.clear();
  g_bSoundDevice = false;
  PromptChangeState.clear();
  ForgetUnknownChanges();
  placed().clear();
  // The kept recordings are files of the data folder: a new start offers them again.
  g_objAudioTools.reset();
  g_rsPositions = {};
  g_strExtension.clear();
  g_strSBIPAddress.clear();
  g_frmConfig = nullptr;
  // Deleting the timer clears the guarded pointer, so no end is left pending into the next life.
  if (g_killTimer)
    delete g_killTimer.data();
  g_killDelayMs = 3000;
  g_storeLockWaitMs = plat::fs::FileLock::kDefaultTimeoutMs;
  plat::ui::ProgramEnd::reset();
  ConfigLog().setActive(false);
}

void SaveFormPosition(QWidget *form, const QString &name) {
  const QString procedure = QStringLiteral("SaveFormPosition");
  try {
    if (!g_rsPositions.isOpen())
      throw plat::Error(3704,
                        QStringLiteral("Operation is not allowed when the object is closed."));
    // Moves back to the single row when the recordset stands before or after it.
    if (g_rsPositions.eof() || g_rsPositions.bof())
      g_rsPositions.moveFirst();
    // The frame's place, as the window manager shows it.
    const QPoint place = plat::ui::framePosition(form);
    g_rsPositions.setField(name + QStringLiteral("Left"),
                           float(plat::ui::pixelsToTwipsX(place.x())));
    g_rsPositions.setField(name + QStringLiteral("Top"),
                           float(plat::ui::pixelsToTwipsY(place.y())));
    g_rsPositions.update();
    // Notes the name only after the update succeeded, so a failed save is not reported as placed.
    if (!placed().contains(name))
      placed() << name;
    log(CatSyst, name + QStringLiteral(" form position saved."), procedure);
  } catch (const plat::Error &e) {
    // Drops the failed edit so that it is not left pending on the shared recordset for the next
    // save.
    g_rsPositions.discardEdit();
    log(CatErro,
        errorLine(QStringLiteral("Error saving ") + name + QStringLiteral(" form position"), e),
        procedure);
  }
}

QVariantMap FormPositionsPlaced() {
  QVariantMap places;
  // Both EOF and BOF mean the row set is empty, so there is nothing to report.
  if (!g_rsPositions.isOpen() || (g_rsPositions.eof() && g_rsPositions.bof()))
    return places;
  if (g_rsPositions.eof() || g_rsPositions.bof())
    g_rsPositions.moveFirst();
  for (const QString &name : placed())
    for (const char *side : {"Left", "Top"}) {
      // A window saved as "Main" gives the columns "MainLeft" and "MainTop".
      const QString column = name + QLatin1String(side);
      places.insert(column, g_rsPositions.field(column));
    }
  return places;
}

void StoreFormPositions(const QVariantMap &places) {
  const QString procedure = QStringLiteral("StoreFormPositions");
  if (places.isEmpty())
    return;
  try {
    // HoxClient writes its own columns of the file meanwhile: only these go in, read again
    // under the lock.
    const hox::ConfigDatabaseLock lock(g_strConfigDB);
    plat::db::Connection cn;
    cn.open(g_strConfigDB);
    plat::db::Recordset positions =
        cn.openRecordset(QStringLiteral("Positions"), {}, plat::db::LockType::Optimistic);
    if (positions.eof())
      throw plat::Error(3021, QStringLiteral("Either BOF or EOF is True, or the current record has "
                                             "been deleted."));
    // Only values that differ are set, so when nothing changed the edit mode stays None and
    // nothing is written or logged.
    for (auto it = places.cbegin(); it != places.cend(); ++it)
      if (positions.field(it.key()) != it.value())
        positions.setField(it.key(), it.value());
    if (positions.editMode() != plat::db::EditMode::None) {
      positions.update();
      log(CatSyst,
          QStringLiteral("Form Positions Stored: ") + places.keys().join(QStringLiteral(", ")),
          procedure);
    }
  } catch (const plat::Error &e) {
    log(CatErro, errorLine(QStringLiteral("Error Storing Form Positions"), e), procedure);
  }
}

void RestoreFormPosition(QWidget *form, const QString &name) {
  const QString procedure = QStringLiteral("RestoreFormPosition");
  const QSize screen = screenTwips(form);
  try {
    if (!g_rsPositions.isOpen())
      throw plat::Error(3704,
                        QStringLiteral("Operation is not allowed when the object is closed."));
    if (g_rsPositions.eof() || g_rsPositions.bof())
      g_rsPositions.moveFirst();
    const int left = wholeField(name + QStringLiteral("Left"));
    const int top = wholeField(name + QStringLiteral("Top"));
    // A value in range runs from 1 to the screen's size in twips, so 0, a negative value or one
    // past the edge counts as not valid.
    const bool leftValid = left >= 1 && left <= screen.width();
    const bool topValid = top >= 1 && top <= screen.height();
    if (!leftValid && !topValid) {
      plat::ui::centreWindow(form);
    } else {
      // Left and top are the frame's; one not valid is the centred one.
      const QPoint centred = plat::ui::centredFramePosition(form);
      // For example, an invalid left with a top of 600 places the frame at the centred x and at
      // 600 twips converted to pixels.
      plat::ui::placeFrame(form, QPoint(leftValid ? plat::ui::twipsToPixelsX(left) : centred.x(),
                                        topValid ? plat::ui::twipsToPixelsY(top) : centred.y()));
    }
    log(CatSyst, name + QStringLiteral(" form position restored."), procedure);
  } catch (const plat::Error &e) {
    log(CatErro,
        errorLine(QStringLiteral("Error restoring ") + name + QStringLiteral(" form position"), e),
        procedure);
    // Any failure, a Null column included, still leaves the window centred rather than where it
    // was created.
    plat::ui::centreWindow(form);
  }
}

qint64 GetSysTimeAsFILETIME(const QDateTime &when) {
  try {
    if (!when.isValid())
      throw plat::Error(13, QStringLiteral("Type mismatch"));
    // The local rules with their daylight saving, not only the standard bias; a minute the
    // clocks skip or pass twice still names one instant.
    const QDateTime local = when.timeSpec() == Qt::LocalTime ? when : when.toLocalTime();
    // Seconds and below are dropped, so 10:42:37 and 10:42:05 give the same file time.
    const qint64 msecs =
        plat::localDateTime(local.date(), QTime(local.time().hour(), local.time().minute()))
            .toMSecsSinceEpoch();
    constexpr qint64 kEpochOffset = 116444736000000000LL; // 1601 to 1970 in 100 ns
    // Milliseconds times 10000 gives 100 ns units; the Unix epoch itself, msecs 0, gives
    // 116444736000000000.
    return msecs * 10000 + kEpochOffset;
  } catch (const plat::Error &e) {
    log(CatErro, errorLine(QStringLiteral("Error Converting Filetime to Systime"), e),
        QStringLiteral("GetSysTimeAsFILETIME"));
    // Rethrown after logging, with this procedure named as its source.
    throw plat::Error(e.number(), e.description(), QStringLiteral("modMain.GetSysTimeAsFILETIME"));
  }
}

void SetPromptDate(const QString &fileName, const QDateTime &when) {
  try {
    QFile file(fileName);
    // The existence check comes first, so the read-write open never creates a missing prompt file.
    if (!QFile::exists(fileName) || !file.open(QIODevice::ReadWrite))
      throw plat::Error(kErrOpeningPrompt, QStringLiteral("Error Opening Prompt ") + fileName);
    const qint64 fileTime = GetSysTimeAsFILETIME(when);
    const QDateTime stamp =
        QDateTime::fromMSecsSinceEpoch((fileTime - 116444736000000000LL) / 10000, Qt::UTC);
    // With &&, the access time is not tried when setting the modification time fails.
    const bool set = file.setFileTime(stamp, QFileDevice::FileModificationTime) &&
                     file.setFileTime(stamp, QFileDevice::FileAccessTime);
    file.close();
    if (!set)
      throw plat::Error(kErrOpeningPrompt, QStringLiteral("Error Opening Prompt ") + fileName);
  } catch (const plat::Error &e) {
    log(CatErro, errorLine(QStringLiteral("Error Setting Prompt Time Stamp"), e),
        QStringLiteral("SetPromptDate"));
    throw plat::Error(e.number(), e.description(), QStringLiteral("modMain.SetPromptDate"));
  }
}

int StoreLockWaitMs() {
  return g_storeLockWaitMs;
}

void SetStoreLockWait(int ms) {
  g_storeLockWaitMs = ms;
}

void SetKillAppDelay(int ms) {
  g_killDelayMs = ms;
}

bool KillAppPending() {
  return !g_killTimer.isNull();
}

void KillApp() {
  // A second KillApp reuses the pending timer and restarts its countdown instead of making
  // another.
  if (!g_killTimer) {
    g_killTimer = new QTimer;
    g_killTimer->setSingleShot(true);
    QObject::connect(g_killTimer.data(), &QTimer::timeout, [] {
      QTimer *fired = g_killTimer.data();
      // Cleared before RequestEnd, so KillAppPending reads false during the end; deleteLater is
      // used because the timer is still emitting its own timeout.
      g_killTimer.clear();
      fired->deleteLater();
      RequestEnd(1);
    });
  }
  g_killTimer->start(g_killDelayMs);
  log(CatSyst, QStringLiteral("KillApp Timer Initialized"), QStringLiteral("KillApp"));
  // The editor hides at once, while the end waits for the timer.
  if (g_frmConfig != nullptr)
    g_frmConfig->hide();
}

namespace {

// The program's end once nothing is open over it: the window's unload ends the program with its
// own code; without a window the end is immediate.
void finishEnd(int code) {
  if (g_frmConfig != nullptr) {
    // The code is given to the editor before its close.
    g_frmConfig->RaiseExitCode(code);
    g_frmConfig->close();
  } else {
    EndProgram(code);
  }
}

} // namespace

void RequestEnd(int code) {
  log(CatSyst, QStringLiteral("Program End Requested."), QStringLiteral("RequestEnd"));
  // Set before the request, so ProgramEnd calls finishEnd once the open questions and modal
  // windows are closed.
  plat::ui::ProgramEnd::setFinish(finishEnd);
  plat::ui::ProgramEnd::request(code);
}

void EndOnStopSignals() {
  plat::ui::ProgramEnd::endOnStopSignals([] {
    log(CatSyst, QStringLiteral("Stop Signal Received, Program Ending."),
        QStringLiteral("EndOnStopSignals"));
    // A stop signal takes the same finish as RequestEnd, so both paths end through the editor's
    // close.
    plat::ui::ProgramEnd::setFinish(finishEnd);
  });
}

void SetProgramEnd(std::function<void(int)> end) {
  g_end = std::move(end);
}

void EndProgram(int code) {
  // A function given to SetProgramEnd replaces leaving the event loop.
  if (g_end)
    g_end(code);
  else
    plat::ui::endProgramLoop(code);
}

} // namespace hoxcfg
