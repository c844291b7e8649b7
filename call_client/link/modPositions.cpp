/*
 * Saves and restores window places in the in-memory Positions row, writes the logging level and
 * that row back to HoxConfig.mdb at exit, and runs the delayed shutdown after a fatal error.
 * Places are stored in twips and converted through plat::ui in both directions. Each function
 * catches its own plat::Error, logs it and falls back (centring the window, or keeping the earlier
 * stored values) rather than passing the error on. g_rsPositions must be open and hold a row
 * before a restore or save can work; SaveLogDetail closes it, so any save after that call only
 * logs error 8400.
 */
#include "call_client/link/HoxConfigSchema.h"
#include "call_client/link/HoxLogWriter.h"
#include "call_client/link/modConfigDatabase.h"
#include "call_client/link/modFileAccess.h"
#include "call_client/link/modMain.h"
#include "call_client/link/modMisc.h"
#include "platform/runtime/Error.h"
#include "platform/ui/ProgramLoop.h"
#include "platform/ui/Twips.h"
#include "platform/ui/WindowPlace.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace hox {

namespace {

// The start value of the KillApp delay. SetKillAppDelayMs replaces it for the rest of the process;
// ResetProgramState does not restore it.
int g_killDelayMs = 3000;

void log(int category, const QString &text, const QString &procedure, int level) {
  LogEvent(SrcClient, category, 0, text, procedure, QString(), level);
}

QSize screenTwips(QWidget *window) {
  // Uses the window's own screen, then the primary screen, then a fixed 1024 by 768 pixels when
  // there is no screen at all, so the bounds check in RestoreFormPosition always has a size to
  // test against.
  QScreen *screen = window->screen() != nullptr ? window->screen() : QApplication::primaryScreen();
  const QSize pixels = screen != nullptr ? screen->geometry().size() : QSize(1024, 768);
  return {int(plat::ui::pixelsToTwipsX(pixels.width())),
          int(plat::ui::pixelsToTwipsY(pixels.height()))};
}

// A place through the schema; one that is Null or no number centres the window, logged.
int wholeField(const QString &column) {
  const config::Reading reading =
      config::Read(QStringLiteral("Positions"), column, g_rsPositions.field(column));
  // A fallback reading is turned into error 13, which sends RestoreFormPosition into its catch
  // instead of placing the window at a substituted value.
  if (reading.fellBack())
    throw plat::Error(13, QStringLiteral("Type mismatch"));
  // The value is rounded to the nearest whole twip: 1234.6 gives 1235.
  return int(std::lround(reading.value.toDouble()));
}

} // namespace

void RestoreFormPosition(QWidget *window, const QString &name) {
  const QString procedure = QStringLiteral("modMisc.RestoreFormPosition");
  const bool console = name == QLatin1String("frmConsole");
  try {
    if (!g_rsPositions.isOpen())
      throw plat::Error(8400, QStringLiteral("g_rsPositions database is unavailable"));
    // An open recordset with no row counts as unavailable too.
    if (g_rsPositions.bof() && g_rsPositions.eof())
      throw plat::Error(8400, QStringLiteral("g_rsPositions database is unavailable"));
    // A cursor past either end is moved to the first row, the only row read or written.
    if (g_rsPositions.eof() || g_rsPositions.bof())
      g_rsPositions.moveFirst();
    const int left = wholeField(name + QStringLiteral("Left"));
    const int top = wholeField(name + QStringLiteral("Top"));
    if (console) {
      // The size is clamped to at least 2000 by 3000 twips and applied before the place is
      // checked. If a later step throws, the catch replaces this size with 7500 by 3800.
      const int height = std::max(wholeField(QStringLiteral("frmConsoleHeight")), 2000);
      const int width = std::max(wholeField(QStringLiteral("frmConsoleWidth")), 3000);
      window->resize(plat::ui::twipsToPixelsX(width), plat::ui::twipsToPixelsY(height));
    }
    // The shipped rows hold zero: a window never placed yet opens centred.
    if (left == 0 && top == 0) {
      plat::ui::centreWindow(window);
      log(CatSyst, name + QStringLiteral(" form centred."), procedure, LevelDetailed);
      return;
    }
    const QSize screen = screenTwips(window);
    // Any value below zero, or beyond the screen's size in twips, raises 8410, and the catch then
    // centres the window. For example, a left larger than the screen width is refused even when
    // top is valid.
    if (left < 0 || left > screen.width() || top < 0 || top > screen.height())
      throw plat::Error(8410, QStringLiteral("g_rsPositions database Positions table contains "
                                             "invalid coordinates"));
    // Left and top are the frame's; a window partly off the screen is brought onto it.
    plat::ui::placeFrame(window,
                         QPoint(plat::ui::twipsToPixelsX(left), plat::ui::twipsToPixelsY(top)));
    log(CatSyst, name + QStringLiteral(" form position restored."), procedure, LevelDetailed);
  } catch (const plat::Error &e) {
    log(CatErro,
        QStringLiteral("Error restoring %1 form position, Error: %2, Description: %3")
            .arg(name)
            .arg(e.number())
            .arg(e.description()),
        procedure, LevelStandard);
    // The console falls back to a fixed 7500 by 3800 twips; other windows keep their current size
    // and are only centred.
    if (console)
      window->resize(plat::ui::twipsToPixelsX(7500), plat::ui::twipsToPixelsY(3800));
    plat::ui::centreWindow(window);
  }
}

void SaveFormPosition(QWidget *window, const QString &name) {
  const QString procedure = QStringLiteral("modMisc.SaveFormPosition");
  try {
    // Fails with 8400 on a closed or empty recordset, which is the case after SaveLogDetail has
    // closed it.
    if (!g_rsPositions.isOpen() || (g_rsPositions.bof() && g_rsPositions.eof()))
      throw plat::Error(8400, QStringLiteral("g_rsPositions database is unavailable"));
    if (g_rsPositions.eof() || g_rsPositions.bof())
      g_rsPositions.moveFirst();
    const QPoint place = plat::ui::framePosition(window);
    // The values are taken from framePosition, which matches placeFrame in the restore. They are
    // stored as float twips in the in-memory row; the file only receives them through
    // SaveLogDetail's updateBatch.
    g_rsPositions.setField(name + QStringLiteral("Left"),
                           float(plat::ui::pixelsToTwipsX(place.x())));
    g_rsPositions.setField(name + QStringLiteral("Top"),
                           float(plat::ui::pixelsToTwipsY(place.y())));
    if (name == QLatin1String("frmConsole")) {
      g_rsPositions.setField(QStringLiteral("frmConsoleHeight"),
                             float(plat::ui::pixelsToTwipsY(window->height())));
      g_rsPositions.setField(QStringLiteral("frmConsoleWidth"),
                             float(plat::ui::pixelsToTwipsX(window->width())));
    }
    // Commits the edit to the in-memory row only.
    g_rsPositions.update();
    log(CatSyst, name + QStringLiteral(" form position saved."), procedure, LevelDetailed);
  } catch (const plat::Error &e) {
    log(CatErro,
        QStringLiteral("Error saving %1 form position, Error: %2, Description: %3")
            .arg(name)
            .arg(e.number())
            .arg(e.description()),
        procedure, LevelStandard);
  }
}

void SaveLogDetail() {
  const QString procedure = QStringLiteral("modMisc.SaveLogDetail");
  plat::db::Connection cn;
  try {
    // HoxConfig may be putting its working copy in the file's place: not meanwhile.
    const ConfigDatabaseLock lock(g_strConfigDB);
    cn.open(g_strConfigDB);
    {
      // The inner block releases the Options recordset before Positions is written through the
      // same connection and before cn.close.
      plat::db::Recordset options =
          cn.openRecordset(QStringLiteral("Options"), {}, plat::db::LockType::Optimistic);
      // A stored level that reads as the one in use stays as stored (a Null stays Null).
      if (!options.eof() && config::Read(QStringLiteral("Options"), QStringLiteral("LoggingDetail"),
                                         options.field(QStringLiteral("LoggingDetail")))
                                    .value.toInt() != g_lngLoggingDetail) {
        options.setField(QStringLiteral("LoggingDetail"), g_lngLoggingDetail);
        options.update();
        log(CatSyst, QStringLiteral("Logging Detail Saved."), procedure, LevelDetailed);
      }
    }
    if (g_rsPositions.isOpen()) {
      // A pending edit is committed first, so that updateBatch includes it.
      if (g_rsPositions.editMode() != plat::db::EditMode::None)
        g_rsPositions.update();
      // The disconnected copy is attached to this connection so that updateBatch can write its
      // changes into HoxConfig.mdb. It is closed afterwards, so later SaveFormPosition calls only
      // log 8400.
      g_rsPositions.setActiveConnection(cn);
      g_rsPositions.updateBatch();
      log(CatSyst, QStringLiteral("Screen Positions Saved."), procedure, LevelDetailed);
      g_rsPositions.close();
    }
    cn.close();
  } catch (const plat::Error &e) {
    // Any failure, the lock included, skips the remaining steps. The level can therefore already
    // be saved while the positions are not.
    log(CatErro,
        QStringLiteral("Error Saving Logging Detail Setting and Screen Positions (not kept: the "
                       "windows open at their earlier places), Error: %1, Description: %2")
            .arg(e.number())
            .arg(e.description()),
        procedure, LevelStandard);
  }
}

void EndProgram(int code) {
  // Only the event loop is ended with the code; windows are not closed here.
  plat::ui::endProgramLoop(code);
}

int KillAppDelayMs() {
  return g_killDelayMs;
}
void SetKillAppDelayMs(int ms) {
  g_killDelayMs = ms;
}

void KillApp(QWidget *mainWindow) {
  // The QPointer becomes null when the window is destroyed, which the lambda and the hide below
  // test for.
  QPointer<QWidget> window(mainWindow);
  // The timer goes with the window, so a window already gone ends nothing later.
  QTimer::singleShot(g_killDelayMs, mainWindow, [window] {
    if (window)
      window->close();
    // Only failures kill the program: its status says so, whatever the close ended with.
    EndProgram(1);
  });
  log(CatSyst, QStringLiteral("KillApp Timer Initialized."), QStringLiteral("modMain.KillApp"),
      LevelDetailed);
  // The window is hidden at once; its close, and the unload that goes with it, only come after the
  // delay.
  if (window)
    window->hide();
}

} // namespace hox
