#include "call_config/modMainStartup.h"

#include "audio_media/clsAudioTools.h"
#include "call_client/link/HooksServer.h"
#include "call_client/link/HoxConfigSchema.h"
#include "call_client/link/clsClientHooks.h"
#include "call_client/link/frmLogin.h"
#include "call_client/link/frmSplash.h"
#include "call_client/link/modFirstStart.h"
#include "call_client/link/modMain.h"
#include "call_config/clsConfigHooks.h"
#include "call_config/clsFTP.h"
#include "call_config/frmConfig.h"
#include "call_config/modDBUpdate.h"
#include "call_config/modMain.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/runtime/Error.h"
#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/ProgramEnd.h"
#include "platform/ui/SingleInstance.h"
#include "platform/ui/WaitGuard.h"

#include <QApplication>

#include <optional>

namespace hoxcfg {

using hox::CatErro;
using hox::CatSyst;
using hox::SrcClient;

namespace {

const QString kProcedure = QStringLiteral("modMain.Main");

void log(int category, const QString &text) {
  LogEvent(SrcClient, category, text, kProcedure);
}

enum class HandOverCheck { Taken, Refused, Left };

// The hand-over's last step: the data service takes the handed-over password for the extension
// the configuration names (HoxClient's may be older than the server's, changed meanwhile). Read
// as the editor's own log-on will read them; a configuration that cannot be read is left to the
// editor's load to report. A wait that only reads, on the splash: its close and the program's end
// cut it short at once (Left).
HandOverCheck dataServiceTakes(const QString &password, QWidget *window) {
  QString extension;
  QString host;
  try {
    plat::db::Connection cn;
    cn.open(hox::g_strConfigDB);
    plat::db::Recordset options = cn.openRecordset(QStringLiteral("Options"));
    if (options.eof())
      return HandOverCheck::Taken;
    const auto text = [&options](const char *column) {
      return hox::config::Read(QStringLiteral("Options"), QLatin1String(column),
                               options.field(QLatin1String(column)))
          .value.toString();
    };
    extension = text("Extension");
    host = text("SBIPAddress");
  } catch (const plat::Error &) {
    return HandOverCheck::Taken;
  }
  const plat::ui::WaitGuard wait(window);
  clsFTP ftp;
  ftp.setWindow(window);
  const bool taken = ftp.LocateDataServer(extension, password, host);
  if (wait.closeHeld() || plat::ui::ProgramEnd::pending())
    return HandOverCheck::Left;
  return taken ? HandOverCheck::Taken : HandOverCheck::Refused;
}

} // namespace

HoxConfigProgram::HoxConfigProgram() {
  // The shared splash, wizard and login windows show the program's own title.
  hox::SetAppTitle(QStringLiteral("HOX Config"));
}

HoxConfigProgram::~HoxConfigProgram() {
  m_config.reset();
  m_splash.reset();
}

bool HoxConfigProgram::fail(int number, const QString &description) {
  hox::g_lngErrNumber = number;
  hox::g_strErrDescription = description;
  // Logged first: the box's "See Log File" holds even when the box is never answered.
  log(CatErro, QStringLiteral("Error Starting Application, Error: %1, Description: %2")
                   .arg(number)
                   .arg(description));
  plat::ui::msgBox(plat::ui::NoWindow{},
                   QStringLiteral("Application Error!\r\nError: %1, Description: %2\r\nSee Log "
                                  "File For Details, Program Terminating!")
                       .arg(number)
                       .arg(description),
                   plat::ui::Critical, QStringLiteral("Application Error"));
  m_splash.reset();
  m_exitCode = 1;
  return false;
}

void HoxConfigProgram::bringForward() {
  if (!m_config || m_config->ProgramEnded() || !m_config->isVisible())
    return;
  if (m_config->isMinimized())
    m_config->showNormal();
  else
    m_config->show();
  m_config->raise();
  m_config->activateWindow();
}

bool HoxConfigProgram::Main() {
  // 1. One copy per user: a running configuration window is brought forward, else the user
  //    is told.
  m_instance = std::make_unique<plat::ui::SingleInstance>(QLatin1String(hox::kConfigHooksName));
  if (!m_instance->tryLock()) {
    if (hox::ProgramWindowLoaded(QLatin1String(hox::kConfigHooksName)))
      hox::HooksRequest(QLatin1String(hox::kConfigHooksName), QStringLiteral("Raise"));
    else
      plat::ui::msgBox(plat::ui::NoWindow{},
                       QStringLiteral("HOX Already Running.\r\nProgram Terminating...."),
                       plat::ui::Question, QStringLiteral("Application Already Running"));
    m_exitCode = 0;
    return false;
  }
  m_hooks = std::make_unique<hox::HooksServer>(QLatin1String(hox::kConfigHooksName));
  m_hooks->userData = [] { return clsConfigHooks::UserData(); };
  // The window counts as loaded from its creation after the login until its unload.
  m_hooks->windowLoaded = [this] { return m_config != nullptr && !m_config->ProgramEnded(); };
  m_hooks->raise = [this] { bringForward(); };
  m_hooks->listen();

  // 2. The splash.
  m_splash = std::make_unique<hox::frmSplash>();
  m_splash->setCursor(Qt::WaitCursor);
  m_splash->show();
  {
    // The splash paints; a close of it meanwhile waits.
    const plat::ui::WaitGuard painting(m_splash.get());
    plat::ui::doEvents(m_splash.get());
  }

  try {
    // 3, 4. The paths and the log. A first start of the HOX programs makes their folder.
    SetProgramPaths(appFolder);
    QString error;
    if (!hox::PrepareHoxFolder(hox::g_strAppPath, &error))
      throw plat::Error(75, QStringLiteral("Path/File access error: ") + error);
    ConfigLog().setBuildRevision(hox::BuildNumber());
    ConfigLog().setActive(true);
    // 5.
    log(CatSyst, QStringLiteral("HOX Config Utility StartUp"));
    // 6.
    g_objAudioTools = std::make_unique<clsAudioTools>();
    g_objAudioTools->sTempDirectory = hox::g_strTempPath + QLatin1Char('/');
    log(CatSyst, QStringLiteral("Audio Converter Initialized."));
    // 7.
    ApplyDBFixes();
    // 8. HoxClient's call window is open: take over its login. A HoxClient that ends, or falls
    //    silent, between its two answers has handed nothing over: HoxConfig logs in itself, as
    //    when it is gone or silent from the start. A password the data service refuses has
    //    handed nothing over either: the user types the one it takes now.
    std::optional<QString> answer;
    if (hox::ProgramWindowLoaded(QLatin1String(hox::kClientHooksName))) {
      answer = hox::HooksRequest(QLatin1String(hox::kClientHooksName), QStringLiteral("UserData"));
      if (!answer)
        log(CatErro, QStringLiteral("HOX Client Did Not Answer for Its Login, Login Window Shown"));
    }
    if (answer) {
      // An end at start says why, on the screen as in the log.
      if (*answer == QLatin1String("Unauthorized")) {
        log(CatErro, QStringLiteral("HOX Config StartUp OLE Error"));
        throw plat::Error(70, QStringLiteral("Permission denied: HOX Client's call window did "
                                             "not hand over its login"));
      }
      const HandOverCheck check = dataServiceTakes(*answer, m_splash.get());
      if (check == HandOverCheck::Left) {
        // The splash's close or the program's end: nothing was asked, nothing more is.
        log(CatSyst, QStringLiteral("HOX Client's Login Check Left, Program Ending."));
        m_splash.reset();
        m_exitCode = 0;
        return false;
      }
      if (check == HandOverCheck::Refused) {
        log(CatErro, QStringLiteral("HOX Client's Login Not Taken by the DataServer, Login "
                                    "Window Shown"));
        answer.reset();
      }
    }
    if (answer) {
      hox::g_strPassword = *answer;
      log(CatSyst, QStringLiteral("HOX Client Already Logged In."));
      hox::g_bLoggedIn = true;
    } else {
      hox::frmLogin login;
      login.setConfigVariant(
          {[](int source, int category, const QString &text, const QString &procedure,
              const QString &body) { LogEvent(source, category, text, procedure, body); },
           [&login](const QString &user, const QString &password, const QString &host) {
             clsFTP ftp;
             ftp.setWindow(&login);
             return ftp.LocateDataServer(user, password, host);
           }});
      if (login.Form_Load() && !login.FatalError())
        login.exec();
      // A stop signal meanwhile ends the start-up here, a login or not.
      if (!hox::g_bLoggedIn || plat::ui::ProgramEnd::stopSignal() != 0) {
        m_splash.reset();
        m_exitCode = login.FatalError() ? 1 : 0;
        return false;
      }
    }
    // 9.
    m_config = std::make_unique<frmConfig>();
    m_config->setSplash(m_splash.get());
    const bool loaded = m_config->Form_Load();
    m_splash.reset();
    if (m_config->ProgramEnded()) {
      m_exitCode = m_config->ExitCode();
      return false;
    }
    // A failed load ends the program through KillApp, from the event loop.
    m_exitCode = loaded ? 0 : 1;
    return true;
  } catch (const plat::Error &e) {
    return fail(e.number(), e.description());
  }
}

} // namespace hoxcfg
