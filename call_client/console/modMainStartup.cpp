#include "call_client/console/modMainStartup.h"

#include "call_client/console/frmMain.h"
#include "call_client/link/HooksServer.h"
#include "call_client/link/HoxConfigSchema.h"
#include "call_client/link/HoxLogWriter.h"
#include "call_client/link/clsClientHooks.h"
#include "call_client/link/frmConsole.h"
#include "call_client/link/frmLogin.h"
#include "call_client/link/frmSplash.h"
#include "call_client/link/modConfigDatabase.h"
#include "call_client/link/modFileAccess.h"
#include "call_client/link/modFirstStart.h"
#include "call_client/link/modMain.h"
#include "call_client/link/modMisc.h"
#include "platform/db/Connection.h"
#include "platform/runtime/Error.h"
#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/ProgramEnd.h"
#include "platform/ui/SingleInstance.h"
#include "platform/ui/WaitGuard.h"

#include <QApplication>

#include <cmath>

namespace hox {

namespace {

const QString kProcedure = QStringLiteral("modMain.Main");

void log(int category, const QString &text, int level) {
  LogEvent(SrcClient, category, 0, text, kProcedure, QString(), level);
}

} // namespace

HoxClientProgram::HoxClientProgram() = default;

HoxClientProgram::~HoxClientProgram() {
  m_main.reset();
  if (g_frmConsole != nullptr) {
    delete g_frmConsole;
    g_frmConsole = nullptr;
  }
}

bool HoxClientProgram::fail(const QString &, int number, const QString &description) {
  g_lngErrNumber = number;
  g_strErrDescription = description;
  // Logged first: the box's "See Log File" holds even when the box is never answered.
  log(CatErro,
      QStringLiteral("Error Starting Application, Error: %1, Description: %2")
          .arg(number)
          .arg(description),
      LevelStandard);
  plat::ui::msgBox(plat::ui::NoWindow{},
                   QStringLiteral("Application Error!\r\nError: %1, Description: %2\r\nSee Log "
                                  "File For Details, Program Terminating!")
                       .arg(number)
                       .arg(description),
                   plat::ui::Critical, QStringLiteral("Application Error"));
  m_splash.reset();
  m_exitCode = 1;
  return m_main != nullptr && !m_main->ProgramEnded();
}

void HoxClientProgram::EndOnStopSignals() {
  plat::ui::ProgramEnd::endOnStopSignals([this] {
    log(CatSyst, QStringLiteral("Stop Signal Received, Program Ending."), LevelStandard);
    if (m_main != nullptr)
      m_main->RequestEnd(0);
  });
}

bool HoxClientProgram::Main() {
  // 1. One copy per user: a running call window is brought forward, else the user is told.
  m_instance = std::make_unique<plat::ui::SingleInstance>(QLatin1String(kClientHooksName));
  if (!m_instance->tryLock()) {
    if (ProgramWindowLoaded(QLatin1String(kClientHooksName))) {
      HooksRequest(QLatin1String(kClientHooksName), QStringLiteral("Raise"));
    } else {
      plat::ui::msgBox(plat::ui::NoWindow{},
                       QStringLiteral("HOX Already Running.\r\nProgram Terminating...."),
                       plat::ui::Critical, QStringLiteral("Application Already Running"));
    }
    m_exitCode = 0;
    return false;
  }
  m_hooks = std::make_unique<HooksServer>(QLatin1String(kClientHooksName));
  m_hooks->userData = [] { return clsClientHooks::UserData(); };
  // The call window counts as loaded from its creation after the login until its unload.
  m_hooks->windowLoaded = [this] { return m_main != nullptr && !m_main->ProgramEnded(); };
  m_hooks->raise = [this] {
    if (m_main != nullptr && !m_main->ProgramEnded())
      m_main->ForceForegroundWindow(m_main.get());
  };
  m_hooks->listen();

  // 2. The splash.
  m_splash = std::make_unique<frmSplash>();
  m_splash->setCursor(Qt::WaitCursor);
  m_splash->show();
  {
    // The splash paints; a close of it meanwhile waits.
    const plat::ui::WaitGuard painting(m_splash.get());
    plat::ui::doEvents(m_splash.get());
  }

  try {
    // 3 to 5. Paths, the first-start folders, the log.
    SetProgramPaths(appFolder);
    QString error;
    if (!PrepareHoxFolder(g_strAppPath, &error))
      throw plat::Error(75, QStringLiteral("Path/File access error: ") + error);
    g_bNodeClickByCode = false;
    ClientLog().setActive(true);
    SetLoggingDetail(1);
    g_frmConsole = new frmConsole;
    g_frmConsole->restorePosition = [](QWidget *w) {
      RestoreFormPosition(w, QStringLiteral("frmConsole"));
    };
    g_frmConsole->savePosition = [](QWidget *w) {
      SaveFormPosition(w, QStringLiteral("frmConsole"));
    };
    ClientLog().setConsoleSink([](const QString &line, quint32 colour) {
      if (g_frmConsole != nullptr)
        g_frmConsole->WriteConsoleLine(line, colour);
    });
    // 6, 7.
    log(CatSyst, QStringLiteral("HOX Client StartUp"), LevelStandard);
    LogCleanup();

    bool loginFailed = false;
    // 8. HoxConfig's editor is open: take over its login.
    if (ProgramWindowLoaded(QLatin1String(kConfigHooksName))) {
      const auto answer = HooksRequest(QLatin1String(kConfigHooksName), QStringLiteral("UserData"));
      if (!answer)
        throw plat::Error(429, QStringLiteral("ActiveX component can't create object"));
      g_strPassword = *answer;
      // An end at start says why, on the screen as in the log.
      if (g_strPassword == QLatin1String("Unauthorized")) {
        g_strPassword.clear();
        log(CatErro, QStringLiteral("HOX Client StartUp OLE Error"), LevelStandard);
        throw plat::Error(70, QStringLiteral("Permission denied: HOX Config's editor did not "
                                             "hand over its login"));
      }
      log(CatSyst, QStringLiteral("HOX Config Already Logged In."), LevelDetailed);
      {
        plat::db::Connection cn;
        cn.open(g_strConfigDB);
        plat::db::Recordset options = cn.openRecordset(QStringLiteral("Options"));
        // Through the schema: a Null or odd level is a new configuration's.
        SetLoggingDetail(config::Read(QStringLiteral("Options"), QStringLiteral("LoggingDetail"),
                                      options.eof()
                                          ? QVariant()
                                          : options.field(QStringLiteral("LoggingDetail")))
                             .value.toInt());
      }
      g_bLoggedIn = true;
    } else {
      // 9. The login window.
      frmLogin login;
      if (login.Form_Load() && !login.FatalError())
        login.exec();
      loginFailed = login.FatalError();
    }
    // A stop signal meanwhile ends the start-up here, a login or not.
    if (!g_bLoggedIn || plat::ui::ProgramEnd::stopSignal() != 0) {
      m_splash.reset();
      // A login the user left is no failure; one that could not run is.
      m_exitCode = loginFailed ? 1 : 0;
      return false;
    }
    m_main = std::make_unique<frmMain>();
    const bool running = m_main->Form_Load();
    m_splash.reset();
    if (!running || m_main->ProgramEnded()) {
      m_exitCode = m_main->ExitCode();
      return false;
    }
    return true;
  } catch (const plat::Error &e) {
    return fail(QString(), e.number(), e.description());
  }
}

} // namespace hox
