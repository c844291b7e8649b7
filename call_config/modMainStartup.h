#pragma once

// HoxConfig's start-up (modMain.Main): one copy per user, its hooks, the splash, the log, the
// converter, the database upgrade, then HoxClient's login taken over or the login window, and
// the configuration window. The object keeps what lives as long as the program.

#include <QString>

#include <memory>

namespace plat::ui {
class SingleInstance;
}

namespace hox {
class HooksServer;
class frmSplash;
} // namespace hox

namespace hoxcfg {

class frmConfig;

class HoxConfigProgram {
public:
  HoxConfigProgram();
  ~HoxConfigProgram();

  // Runs Main; true when the configuration window runs the program from here
  // (QApplication::exec()), false when the program ends now with ExitCode().
  bool Main();
  int ExitCode() const { return m_exitCode; }

  frmConfig *ConfigWindow() const { return m_config.get(); }
  hox::HooksServer *Hooks() const { return m_hooks.get(); }
  // The HOX shared folder to use (tests); empty: plat::fs::hoxFolder().
  QString appFolder;

private:
  bool fail(int number, const QString &description);
  void bringForward();

  std::unique_ptr<plat::ui::SingleInstance> m_instance;
  std::unique_ptr<hox::HooksServer> m_hooks;
  std::unique_ptr<hox::frmSplash> m_splash;
  std::unique_ptr<frmConfig> m_config;
  int m_exitCode = 0;
};

} // namespace hoxcfg
