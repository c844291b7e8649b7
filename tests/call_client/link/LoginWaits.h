#pragma once

// The login window's waits that only read (HoxClient's and HoxConfig's alike): for each, the
// address the user types and a peer that never answers at the wait's step, with what tells that
// the wait hangs there. Header-only.

#include "call_client/link/frmLogin.h"
#include "platform/ui/WaitGuard.h"
#include "tests/support/HungPeers.h"
#include "tests/support/WaitActions.h"
#include "tools/server_sim/ServerSim.h"

#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace hoxtest {

struct LoginHang {
  QString address;                           // what the user types into the address box
  std::function<bool(hox::frmLogin &)> hung; // true once the wait hangs at its step
};

// The peers the login's waits hang on, made as a row needs them.
struct LoginPeers {
  std::unique_ptr<suite::test::SilentDiscovery> discovery;
  std::unique_ptr<suite::test::SilentSwitchboard> silent;
  std::unique_ptr<suite::test::MuteSwitchboard> mute;
};

// The login's wait named id (SwitchboardSearch, SwitchboardConnect, SwitchboardCheck,
// DataServerCheck), hanging on peers (made here) or on server; nullopt for another name.
inline std::optional<LoginHang> loginHang(const QString &id, sim::ServerSim &server,
                                          LoginPeers &peers) {
  if (id == QLatin1String("SwitchboardSearch")) {
    peers.discovery = std::make_unique<suite::test::SilentDiscovery>();
    suite::test::SilentDiscovery *discovery = peers.discovery.get();
    return LoginHang{QStringLiteral(":%1").arg(discovery->port()),
                     [discovery](hox::frmLogin &) { return discovery->asked(); }};
  }
  if (id == QLatin1String("SwitchboardConnect")) {
    peers.silent = std::make_unique<suite::test::SilentSwitchboard>();
    return LoginHang{QStringLiteral("127.0.0.1:%1").arg(peers.silent->port()),
                     [](hox::frmLogin &login) {
                       return login.StatusText() == QLatin1String("Connecting to Switchboard") &&
                              plat::ui::WaitGuard::busy(&login);
                     }};
  }
  if (id == QLatin1String("SwitchboardCheck")) {
    peers.mute = std::make_unique<suite::test::MuteSwitchboard>();
    suite::test::MuteSwitchboard *mute = peers.mute.get();
    return LoginHang{QStringLiteral("127.0.0.1:%1").arg(mute->port()),
                     [mute](hox::frmLogin &) { return mute->received().startsWith("4030"); }};
  }
  if (id == QLatin1String("DataServerCheck")) {
    server.setSilentFrom(QStringLiteral("PASS"));
    return LoginHang{
        QStringLiteral("127.0.0.1:%1").arg(server.udpPort()), [&server](hox::frmLogin &) {
          return suite::test::linesSeen(server, QStringLiteral("ftp"), QStringLiteral("PASS")) > 0;
        }};
  }
  return std::nullopt;
}

// Types extension 101, password 1234 and the hang's address into a loaded login, runs act once
// the wait hangs at its step (polled from inside the wait), and presses Login; returns once the
// Login command has returned.
inline void loginUntilLeft(hox::frmLogin &login, const LoginHang &hang,
                           const std::function<void()> &act) {
  login.Timer1->setInterval(10000); // as shipped: the wait must be left long before it
  login.show();
  login.txtExtension->setText(QStringLiteral("101"));
  login.txtPassword->setText(QStringLiteral("1234"));
  login.txtIPAddress->setText(hang.address);
  login.activateWindow();
  auto *poll = new QTimer(&login);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, &login, hung = hang.hung, act] {
    if (!hung(login))
      return;
    poll->deleteLater();
    act();
  });
  poll->start(5);
  login.cmdLogin->click();
}

} // namespace hoxtest
