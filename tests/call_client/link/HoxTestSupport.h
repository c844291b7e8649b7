#pragma once

// A simulator with demo data and a fresh HOX shared folder whose Options row points at it
// (extension 101, password 1234), for the HoxClient tests.

#include "call_client/link/clsIPPort.h"
#include "call_client/link/modFileAccess.h"
#include "call_client/link/modFirstStart.h"
#include "call_client/link/modMain.h"
#include "platform/db/Connection.h"
#include "platform/ui/MsgBox.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/SimStart.h"
#include "tests/support/TestEnvironment.h"
#include "tools/server_sim/HoxControl.h"
#include "tools/server_sim/ServerSim.h"

#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace hoxtest {

class HoxFixture : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(suite::test::startSimulator(server));
    qputenv("SUITE_FTP_PORT", QByteArray::number(server.ftpPort()));
    hox::ResetProgramState();
    appFolder = suite::test::freshDir(QStringLiteral("hox-") + suite::test::currentTestName());
    hox::SetProgramPaths(appFolder);
    QString error;
    ASSERT_TRUE(hox::PrepareHoxFolder(appFolder, &error)) << error.toStdString();
    plat::ui::MsgBoxRecorder::clear();
  }
  void TearDown() override {
    suite::test::cancelModalWaits();
    server.stop();
    qunsetenv("SUITE_FTP_PORT");
    hox::ResetProgramState();
  }

  // Options as a previous login left them.
  void setLogin(const QString &extension = QStringLiteral("101"), int port = -1) {
    plat::db::Connection cn;
    cn.open(hox::g_strConfigDB);
    cn.execute(QStringLiteral("UPDATE Options SET Extension = ?, SBIPAddress = '127.0.0.1', "
                              "SBPort = ?"),
               {extension, port < 0 ? int(server.udpPort()) : port});
  }
  QVariant option(const QString &column) {
    plat::db::Connection cn;
    cn.open(hox::g_strConfigDB);
    auto rs =
        cn.openRecordset(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM Options"));
    return rs.field(0);
  }
  // The program-wide login as the call window reads it.
  void setProgramLogin() {
    hox::g_lngExtension = 101;
    hox::g_strPassword = QStringLiteral("1234");
    hox::g_strSBIPAddress = QStringLiteral("127.0.0.1");
    hox::g_lngSBPort = server.udpPort();
  }

  sim::ServerSim server;
  QString appFolder;
};

// Today's client log; empty when there is none.
inline QString todaysLog() {
  QFile file(hox::ClientLog().FilePath(hox::ClientLog().now().date()));
  if (!file.open(QIODevice::ReadOnly))
    return {};
  return QString::fromLatin1(file.readAll());
}

// A switchboard window that shows nothing: the window of a second link beside the call
// window's, as another workstation's.
class IdleSwitchboardWindow : public hox::SwitchboardWindow {
public:
  QTimer timer;
  int RoutingMode() const override { return 0; }
  QTimer *ReconnectTimer() override { return &timer; }
  void SetPanelText(int, const QString &) override {}
  void SetStatusPicture(bool) override {}
  void PlayWav(const QString &) override {}
};

// Draws a window offscreen to <build>/pictures/<objectName>.png.
inline void SavePicture(QWidget *window) {
  QDir().mkpath(QStringLiteral(HOX_TEST_PICTURES));
  window->grab().save(QStringLiteral(HOX_TEST_PICTURES "/") + window->objectName() +
                      QStringLiteral(".png"));
}

} // namespace hoxtest
