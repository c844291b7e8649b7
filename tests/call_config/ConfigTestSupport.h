#pragma once

#include "tests/support/TestHelpers.h"

// A simulator with demo data and a fresh HOX shared folder whose Options row points at it
// (extension 101, password 1234, logged in), for the HoxConfig tests. openConfig() loads the
// configuration window against it; the program's end is recorded instead of leaving the loop.

#include "audio_media/clsAudioTools.h"
#include "call_client/link/modFirstStart.h"
#include "call_client/link/modMain.h"
#include "call_config/frmConfig.h"
#include "call_config/modMain.h"
#include "platform/db/Connection.h"
#include "platform/fs/FileLock.h"
#include "platform/ui/MsgBox.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/SimStart.h"
#include "tests/support/TestEnvironment.h"
#include "tools/server_sim/ServerSim.h"

#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

namespace cfgtest {

class ConfigFixture : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(suite::test::startSimulator(server));
    qputenv("SUITE_FTP_PORT", QByteArray::number(server.ftpPort()));
    hoxcfg::ResetProgramState();
    appFolder = suite::test::freshDir(QStringLiteral("hoxcfg-") + suite::test::currentTestName());
    hoxcfg::SetProgramPaths(appFolder);
    QString error;
    ASSERT_TRUE(hox::PrepareHoxFolder(appFolder, &error)) << error.toStdString();
    hoxcfg::ConfigLog().setActive(true);
    hoxcfg::g_objAudioTools = std::make_unique<clsAudioTools>();
    hoxcfg::g_objAudioTools->sTempDirectory = hox::g_strTempPath + QLatin1Char('/');
    hoxcfg::SetProgramEnd([this](int code) {
      ended = true;
      exitCode = code;
    });
    setLogin();
    hox::g_strPassword = QStringLiteral("1234");
    hox::g_bLoggedIn = true;
    plat::ui::MsgBoxRecorder::clear();
  }
  void TearDown() override {
    suite::test::cancelModalWaits();
    config.reset();
    server.stop();
    qunsetenv("SUITE_FTP_PORT");
    hoxcfg::SetProgramEnd({});
    hoxcfg::ResetProgramState();
  }

  // Options as a login left them.
  void setLogin(const QString &extension = QStringLiteral("101")) {
    execute(
        QStringLiteral("UPDATE Options SET Extension = ?, SBIPAddress = '127.0.0.1', SBPort = ?"),
        {extension, int(server.udpPort())});
  }
  // A statement on HoxConfig.mdb (the master copy).
  void execute(const QString &sql, const QVariantList &params = {}) {
    plat::db::Connection cn;
    cn.open(hox::g_strConfigDB);
    cn.execute(sql, params);
  }
  // The first column of the first row of a query on HoxConfig.mdb.
  QVariant value(const QString &sql, const QVariantList &params = {}) {
    plat::db::Connection cn;
    cn.open(hox::g_strConfigDB);
    auto rs = cn.openRecordset(sql, params);
    return rs.eof() ? QVariant() : rs.field(0);
  }
  // Loads the configuration window as the start-up does.
  hoxcfg::frmConfig *openConfig() {
    // The previous window's close released the converter, as the program's end does.
    if (!hoxcfg::g_objAudioTools) {
      hoxcfg::g_objAudioTools = std::make_unique<clsAudioTools>();
      hoxcfg::g_objAudioTools->sTempDirectory = hox::g_strTempPath + QLatin1Char('/');
    }
    config = std::make_unique<hoxcfg::frmConfig>();
    config->Form_Load();
    return config.get();
  }
  QStringList boxes() const { return plat::ui::MsgBoxRecorder::texts(); }
  // The server's copy of a prompt of extension 101 (the server matches names without regard to
  // case); empty when there is none.
  QString serverCopyOf(const QString &vox) const {
    QDir dir(server.filesRoot() + QStringLiteral("/HOX/UserPrompts/101"));
    for (const QString &file : dir.entryList(QDir::Files))
      if (file.compare(vox, Qt::CaseInsensitive) == 0)
        return dir.filePath(file);
    return {};
  }
  // The ERRO lines of the log, for failure messages.
  std::string errors() const {
    QStringList lines;
    for (const QString &line : logText().split(QStringLiteral("\r\n")))
      if (line.contains(QLatin1String(" ERRO ")))
        lines << line;
    return lines.join(QLatin1Char('\n')).toStdString();
  }
  QString logText() const {
    QFile file(hoxcfg::ConfigLog().FilePath(QDate::currentDate()));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
  }

  sim::ServerSim server;
  QString appFolder;
  std::unique_ptr<hoxcfg::frmConfig> config;
  bool ended = false;
  int exitCode = -1;
};

// HoxConfig.mdb's lock held by another writer until release() (a thread of its own excludes this
// one as another process does).
class OtherWriter {
public:
  explicit OtherWriter(const QString &database) {
    m_thread = std::thread([this, database] {
      plat::fs::FileLock lock(plat::fs::FileLock::beside(database));
      m_holding = lock.locked();
      m_taken = true;
      while (!m_release)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    while (!m_taken)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~OtherWriter() { release(); }
  bool holding() const { return m_holding; }
  void release() {
    m_release = true;
    if (m_thread.joinable())
      m_thread.join();
  }

private:
  std::thread m_thread;
  std::atomic<bool> m_taken{false};
  std::atomic<bool> m_holding{false};
  std::atomic<bool> m_release{false};
};

using suite::test::ZoneOverride;

// Draws a window offscreen to <build>/pictures/<objectName><suffix>.png.
inline void SavePicture(QWidget *window, const QString &suffix = {}) {
  QDir().mkpath(QStringLiteral(HOXCFG_TEST_PICTURES));
  window->grab().save(QStringLiteral(HOXCFG_TEST_PICTURES "/") + window->objectName() + suffix +
                      QStringLiteral(".png"));
}

} // namespace cfgtest
