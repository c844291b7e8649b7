#pragma once

// HoxClient's start-up (modMain.Main): one copy per user, the hooks, the splash, the first-start
// folders, the first log lines, then HoxConfig's login taken over or the login window, and the
// call window. The object keeps what lives as long as the program.

#include <QString>

#include <memory>

namespace plat::ui {
class SingleInstance;
}

namespace hox {

class HooksServer;
class frmMain;
class frmSplash;

class HoxClientProgram {
public:
  HoxClientProgram();
  ~HoxClientProgram();

  // Runs Main; true when the call window runs the program from here (QApplication::exec()),
  // false when the program ends now with ExitCode().
  bool Main();
  // SIGTERM, SIGINT, SIGHUP and SIGQUIT end HoxClient through its one end: before the call window,
  // the login and its boxes close; once it runs, the call window unloads (its log's shutdown
  // lines, its place kept).
  void EndOnStopSignals();
  int ExitCode() const { return m_exitCode; }

  frmMain *MainWindow() const { return m_main.get(); }
  HooksServer *Hooks() const { return m_hooks.get(); }
  // The HOX shared folder to use (tests); empty: plat::fs::hoxFolder().
  QString appFolder;

private:
  bool fail(const QString &what, int number, const QString &description);

  std::unique_ptr<plat::ui::SingleInstance> m_instance;
  std::unique_ptr<HooksServer> m_hooks;
  std::unique_ptr<frmSplash> m_splash;
  std::unique_ptr<frmMain> m_main;
  int m_exitCode = 0;
};

} // namespace hox
