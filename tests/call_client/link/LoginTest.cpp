// The login window end to end against the simulator, through its named controls.

#include "call_client/link/frmLogin.h"
#include "call_client/link/frmSplash.h"
#include "call_client/link/frmWizard.h"
#include "call_client/link/modConfigDatabase.h"
#include "platform/db/Connection.h"
#include "platform/fs/FileLock.h"
#include "platform/net/ServerAddress.h"
#include "platform/settings/Protection.h"
#include "platform/ui/Events.h"
#include "tests/call_client/link/HoxTestSupport.h"
#include "tests/support/LockHolder.h"

#include <QApplication>
#include <QByteArray>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTcpServer>
#include <QTimer>

#include <iostream>
#include <memory>
#include <tuple>

namespace {

using hoxtest::HoxFixture;

class Login : public HoxFixture {
protected:
  void SetUp() override {
    HoxFixture::SetUp();
    setLogin();
  }
  void fill(hox::frmLogin &login, const QString &address, const QString &password = "1234") {
    login.findChild<QLineEdit *>(QStringLiteral("txtExtension"))->setText(QStringLiteral("101"));
    login.findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText(password);
    login.findChild<QLineEdit *>(QStringLiteral("txtIPAddress"))->setText(address);
  }
  void click(hox::frmLogin &login) {
    login.findChild<QPushButton *>(QStringLiteral("cmdLogin"))->click();
  }
  QString port() const { return QString::number(server.udpPort()); }
};

TEST_F(Login, ByAddressStoresTheLogin) {
  hox::frmLogin login;
  ASSERT_TRUE(login.Form_Load());
  fill(login, QStringLiteral("127.0.0.1:") + port());
  login.findChild<QCheckBox *>(QStringLiteral("chkSavePass"))->setChecked(true);
  click(login);
  EXPECT_TRUE(hox::g_bLoggedIn);
  EXPECT_EQ(hox::g_strPassword, QStringLiteral("1234"));
  EXPECT_TRUE(plat::ui::MsgBoxRecorder::shown().isEmpty())
      << plat::ui::MsgBoxRecorder::texts().join('|').toStdString();
  EXPECT_EQ(option(QStringLiteral("Extension")).toString(), QStringLiteral("101"));
  EXPECT_EQ(option(QStringLiteral("SBIPAddress")).toString(), QStringLiteral("127.0.0.1"));
  EXPECT_EQ(option(QStringLiteral("SBPort")).toInt(), int(server.udpPort()));
  EXPECT_EQ(option(QStringLiteral("SavePass")).toInt(), 1);
  const QString stored = option(QStringLiteral("Password")).toString();
  EXPECT_TRUE(stored.startsWith(QLatin1String("PROT1:")));
  EXPECT_FALSE(stored.contains(QLatin1String("1234")));
}

TEST_F(Login, ThePasswordNeverReachesTheClientsOwnLogInClear) {
  // At Debug every line carries its message body.
  plat::db::Connection cn;
  cn.open(hox::g_strConfigDB);
  cn.execute(QStringLiteral("UPDATE Options SET LoggingDetail = 3"));
  cn.close();
  hox::frmLogin login;
  ASSERT_TRUE(login.Form_Load());
  fill(login, QStringLiteral("127.0.0.1:") + port());
  click(login);
  ASSERT_TRUE(hox::g_bLoggedIn);
  const QString sep(QChar(0xB6));
  const QStringList lines = hoxtest::todaysLog().split(QStringLiteral("\r\n"));
  QStringList sent;
  for (const QString &line : lines) {
    if (line.contains(QLatin1String("msgCSValidateUser")))
      sent << line;
    EXPECT_FALSE(line.contains(sep + QStringLiteral("1234"))) << line.toStdString();
  }
  ASSERT_EQ(sent.size(), 1);
  EXPECT_TRUE(sent[0].endsWith(QStringLiteral(", Message Body: \"4030") + sep +
                               QStringLiteral("101") + sep + QStringLiteral("****\"")))
      << sent[0].toStdString();
}

TEST_F(Login, TextTheSwitchboardCannotReceiveIsRefusedInTheWindow) {
  struct Case {
    const char *what;
    QString extension, password;
    const char *box, *message;
  };
  const QString sep(QChar(0xB6));
  const QList<Case> cases = {
      {"extension outside the code page", QStringLiteral("10\u0142"), QStringLiteral("1234"),
       "txtExtension", "Extension Holds a Character That Cannot be Sent!"},
      {"password outside the code page", QStringLiteral("101"), QStringLiteral("12\u0142x"),
       "txtPassword", "Voice Mailbox Password Holds a Character That Cannot be Sent!"},
      {"password with the separator", QStringLiteral("101"), QStringLiteral("12") + sep + "x",
       "txtPassword", "Voice Mailbox Password Holds a Character That Cannot be Sent!"},
      {"extension with the separator", QStringLiteral("1") + sep + "01", QStringLiteral("1234"),
       "txtExtension", "Extension Holds a Character That Cannot be Sent!"},
  };
  // HoxClient's window, and HoxConfig's, whose lines go to its own writer.
  for (const bool config : {false, true}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.what) + (config ? " (HoxConfig)" : " (HoxClient)"));
      plat::ui::MsgBoxRecorder::clear();
      QStringList configLines;
      hox::frmLogin login;
      if (config)
        login.setConfigVariant(
            {[&configLines](int, int, const QString &text, const QString &procedure,
                            const QString &) { configLines << procedure + ", " + text; },
             [](const QString &, const QString &, const QString &) { return true; }});
      ASSERT_TRUE(login.Form_Load());
      login.show();
      fill(login, QStringLiteral("127.0.0.1:") + port(), c.password);
      login.txtExtension->setText(c.extension);
      const int sentBefore = server.transcriptText().filter(QStringLiteral("4030")).size();
      const QString logBefore = hoxtest::todaysLog();
      click(login);
      EXPECT_FALSE(login.FatalError());
      EXPECT_FALSE(hox::g_bLoggedIn);
      EXPECT_EQ(login.StatusText(), QLatin1String(c.message));
      EXPECT_EQ(plat::ui::MsgBoxRecorder::texts(), QStringList{QLatin1String(c.message)});
      EXPECT_TRUE(login.cmdLogin->isEnabled());
      QLineEdit *box = login.findChild<QLineEdit *>(QLatin1String(c.box));
      EXPECT_TRUE(box->isEnabled());
      EXPECT_EQ(login.focusWidget(), box);
      // Nothing went to the switchboard.
      EXPECT_EQ(server.transcriptText().filter(QStringLiteral("4030")).size(), sentBefore);
      // One error line, in the program's own log, that does not show the character.
      const QString added = hoxtest::todaysLog().mid(logBefore.size());
      const QString lines = config ? configLines.join('\n') : added;
      EXPECT_TRUE(lines.contains(QLatin1String("Holds a Character That Cannot be Sent to the "
                                               "Switchboard")))
          << lines.toStdString();
      EXPECT_FALSE(lines.contains(QChar(0x142)));
      if (config) {
        EXPECT_TRUE(added.isEmpty()) << added.toStdString();
      }
      // Corrected, the same window logs in.
      login.txtExtension->setText(QStringLiteral("101"));
      login.txtPassword->setText(QStringLiteral("1234"));
      click(login);
      EXPECT_TRUE(hox::g_bLoggedIn);
      hox::g_bLoggedIn = false;
    }
  }
}

TEST_F(Login, ByBroadcastOnLoopback) {
  hox::frmLogin login;
  ASSERT_TRUE(login.Form_Load());
  fill(login, QStringLiteral(":") + port());
  click(login);
  EXPECT_TRUE(hox::g_bLoggedIn);
  EXPECT_EQ(option(QStringLiteral("SBIPAddress")).toString(), QStringLiteral("127.0.0.1"));
}

TEST_F(Login, TheRefusalsLeaveTheWindowOpen) {
  struct Case {
    const char *what;
    std::function<void(hox::frmLogin &)> arrange;
    QString message;
    QString addressAfter = QStringLiteral("unchecked");
  };
  const QList<Case> cases = {
      {"wrong password",
       [this](hox::frmLogin &l) { fill(l, QStringLiteral("127.0.0.1:") + port(), "9999"); },
       QStringLiteral("Invalid Password!")},
      {"no switchboard",
       [](hox::frmLogin &l) {
         l.Timer1->setInterval(300);
         // A broadcast to a port nobody answers on.
         l.findChild<QLineEdit *>(QStringLiteral("txtExtension"))->setText("101");
         l.findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText("1234");
         l.findChild<QLineEdit *>(QStringLiteral("txtIPAddress"))->setText(":9");
       },
       QStringLiteral("Switchboard is Not Responding, Try Again!"),
       // The next try broadcasts on the same port.
       QStringLiteral(":9")},
      {"port 0 is the standard port",
       [](hox::frmLogin &l) {
         l.Timer1->setInterval(300);
         l.findChild<QLineEdit *>(QStringLiteral("txtExtension"))->setText("101");
         l.findChild<QLineEdit *>(QStringLiteral("txtPassword"))->setText("1234");
         l.findChild<QLineEdit *>(QStringLiteral("txtIPAddress"))->setText(":0");
       },
       QStringLiteral("Switchboard is Not Responding, Try Again!"), QString()},
      {"data service refusing",
       [this](hox::frmLogin &l) {
         server.setRefuseLogin(true);
         fill(l, QStringLiteral("127.0.0.1:") + port());
       },
       QStringLiteral("DataServer is Not Responding, Try Again!")},
      {"port no number", [this](hox::frmLogin &l) { fill(l, QStringLiteral("127.0.0.1:abc")); },
       plat::net::serverAddressRefusal(QStringLiteral("Switchboard IP Address"),
                                       QStringLiteral("127.0.0.1:abc")),
       QStringLiteral("127.0.0.1:abc")},
      {"not authorized",
       [this](hox::frmLogin &l) {
         server.hox().setAuthorized(QStringLiteral("101"), false);
         fill(l, QStringLiteral("127.0.0.1:") + port());
       },
       QStringLiteral("User Not Authorized to Use HOX!")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    plat::ui::MsgBoxRecorder::clear();
    server.setRefuseLogin(false);
    server.hox().setAuthorized(QStringLiteral("101"), true);
    hox::frmLogin login;
    ASSERT_TRUE(login.Form_Load());
    c.arrange(login);
    click(login);
    EXPECT_FALSE(hox::g_bLoggedIn);
    EXPECT_FALSE(login.FatalError());
    EXPECT_EQ(plat::ui::MsgBoxRecorder::texts(), QStringList{c.message});
    EXPECT_TRUE(login.cmdLogin->isEnabled());
    if (c.addressAfter != QLatin1String("unchecked")) {
      EXPECT_EQ(login.txtIPAddress->text(), c.addressAfter);
    }
  }
  // Nothing was stored.
  EXPECT_EQ(option(QStringLiteral("SavePass")).toInt(), 0);
}

// A text in the Switchboard IP Address that is no address: one box naming the field and the
// forms it takes, the text left for the correction, nothing sent, nothing stored.
TEST_F(Login, ASwitchboardAddressThatIsNoAddressIsRefusedNamingTheForms) {
  hox::frmLogin login;
  ASSERT_TRUE(login.Form_Load());
  for (const char *text : {"[::1", "[::1]:x", "[::1]34001", "127.0.0.1:", "127.0.0.1:65536",
                           "127.0.0.999", "host:1:2", "[host]:207", ":x",
                           // the resolver's own numeric forms, which reach other addresses (each
                           // kept within loopback, whichever way it is read)
                           "2130706433", "127.1:34001", "2147483647:34001", "0177.0.0.1",
                           "127.000.001.010", "0x7f.1"}) {
    SCOPED_TRACE(text);
    plat::ui::MsgBoxRecorder::clear();
    fill(login, QString::fromLatin1(text));
    click(login);
    EXPECT_FALSE(login.FatalError());
    EXPECT_FALSE(hox::g_bLoggedIn);
    const QStringList shown = plat::ui::MsgBoxRecorder::texts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], plat::net::serverAddressRefusal(QStringLiteral("Switchboard IP Address"),
                                                        QString::fromLatin1(text)));
    EXPECT_EQ(login.txtIPAddress->text(), QString::fromLatin1(text));
    EXPECT_TRUE(login.cmdLogin->isEnabled());
  }
  EXPECT_TRUE(server.transcriptText().filter(QStringLiteral("4030")).isEmpty());
  EXPECT_EQ(option(QStringLiteral("SBIPAddress")).toString(), QStringLiteral("127.0.0.1"));
}

// True when this machine serves the IPv6 loopback (a container may have it switched off).
bool hasIpv6Loopback() {
  QTcpServer probe;
  return probe.listen(QHostAddress::LocalHostIPv6, 0);
}

// A switchboard named by a literal in brackets logs in, is stored as its host and port, and the
// next start shows it in a form that logs in again. The IPv6 forms against the simulator on ::1.
TEST_F(Login, ALiteralAddressLogsInAndComesBackInAFormThatLogsIn) {
  struct Form {
    const char *simHost;
    const char *text; // %1: the switchboard's port
    const char *stored;
    const char *shownNext;
  };
  for (const Form &form : {Form{"::1", "[::1]:%1", "::1", "[::1]:%1"},
                           Form{"::1", " [IPv6:::1]:%1 ", "::1", "[::1]:%1"},
                           Form{"127.0.0.1", "[127.0.0.1]:%1", "127.0.0.1", "127.0.0.1:%1"}}) {
    SCOPED_TRACE(form.text);
    if (QLatin1String(form.simHost).contains(u':') && !hasIpv6Loopback()) {
      std::cout << "[  SKIPPED ] " << form.text << ": this machine has no IPv6 loopback (::1)\n";
      continue;
    }
    server.stop();
    sim::ServerSimOptions options;
    options.host = QLatin1String(form.simHost);
    ASSERT_TRUE(server.start(suite::test::freshDir(QStringLiteral("sim-literal")), options))
        << server.errorString().toStdString();
    qputenv("SUITE_FTP_PORT", QByteArray::number(server.ftpPort()));
    setLogin();
    plat::ui::MsgBoxRecorder::clear();
    hox::g_bLoggedIn = false;
    {
      hox::frmLogin login;
      ASSERT_TRUE(login.Form_Load());
      fill(login, QString::fromLatin1(form.text).arg(server.udpPort()));
      click(login);
      EXPECT_TRUE(hox::g_bLoggedIn) << plat::ui::MsgBoxRecorder::texts().join('|').toStdString();
      EXPECT_TRUE(plat::ui::MsgBoxRecorder::shown().isEmpty());
    }
    EXPECT_EQ(option(QStringLiteral("SBIPAddress")).toString(), QLatin1String(form.stored));
    EXPECT_EQ(option(QStringLiteral("SBPort")).toInt(), int(server.udpPort()));
    hox::g_bLoggedIn = false;
    hox::frmLogin next;
    ASSERT_TRUE(next.Form_Load());
    EXPECT_EQ(next.txtIPAddress->text(), QString::fromLatin1(form.shownNext).arg(server.udpPort()));
    next.txtPassword->setText(QStringLiteral("1234"));
    click(next);
    EXPECT_TRUE(hox::g_bLoggedIn) << plat::ui::MsgBoxRecorder::texts().join('|').toStdString();
    hox::g_bLoggedIn = false;
  }
}

// Each literal form is connected to without its brackets; a bare IPv6 address names no port (the
// switchboard's standard one), a bracketed one may.
TEST_F(Login, ALiteralAddressIsConnectedToWithoutBrackets) {
  hox::frmLogin login;
  ASSERT_TRUE(login.Form_Load());
  for (const auto &[text, host, portNamed] :
       {std::tuple{"::1", "::1", false}, std::tuple{"[::1]", "::1", false},
        std::tuple{"::ffff:127.0.0.2", "::ffff:127.0.0.2", false},
        std::tuple{"[::1]:2121", "::1", true}, std::tuple{"[127.0.0.1]:2121", "127.0.0.1", true}}) {
    SCOPED_TRACE(text);
    login.txtIPAddress->setText(QString::fromLatin1(text));
    EXPECT_TRUE(login.LocateSwitchboard());
    EXPECT_EQ(login.txtIPAddress->text(), QString::fromLatin1(host));
    if (portNamed) {
      EXPECT_EQ(login.StatusText(), QStringLiteral("Setting TCP & UDP Ports: 2121"));
    }
  }
}

TEST_F(Login, ASavedPasswordLogsInByItself) {
  plat::db::Connection cn;
  cn.open(hox::g_strConfigDB);
  cn.execute(QStringLiteral("UPDATE Options SET SavePass = 1, Password = ?"),
             {*plat::settings::protectText(QStringLiteral("1234"))});
  hox::frmLogin login;
  ASSERT_TRUE(login.Form_Load());
  EXPECT_EQ(login.txtPassword->text(), QStringLiteral("1234"));
  EXPECT_TRUE(login.LogonTimer->isActive());
  EXPECT_TRUE(plat::ui::waitFor([] { return hox::g_bLoggedIn; }, 20000));
}

TEST_F(Login, AStoredPasswordThatDoesNotUnprotectIsNoSavedPassword) {
  // Text that was never protected, and protected text this key cannot open. (No real password
  // is written in clear: the run's secret scan reads the database afterwards.)
  for (const char *stored : {"plain text", "PROT1:AAAA"}) {
    SCOPED_TRACE(stored);
    plat::db::Connection cn;
    cn.open(hox::g_strConfigDB);
    cn.execute(QStringLiteral("UPDATE Options SET SavePass = 1, Password = ?"),
               {QString::fromLatin1(stored)});
    cn.close();
    hox::frmLogin login;
    ASSERT_TRUE(login.Form_Load());
    EXPECT_TRUE(login.txtPassword->text().isEmpty());
    EXPECT_FALSE(login.LogonTimer->isActive());
    hoxtest::SavePicture(&login);
  }
}

TEST_F(Login, TheFirstRunShowsTheWizard) {
  setLogin(QString());
  bool shown = false;
  suite::test::onModal(QStringLiteral("frmWizard"), [&shown](QWidget *wizard) {
    shown = true;
    hoxtest::SavePicture(wizard);
    wizard->findChild<QPushButton *>(QStringLiteral("cmdNext"))->click();
  });
  hox::frmLogin login;
  EXPECT_TRUE(login.Form_Load());
  EXPECT_TRUE(shown);
  EXPECT_FALSE(login.LogonTimer->isActive());

  suite::test::onModal(QStringLiteral("frmWizard"), [](QWidget *wizard) {
    wizard->findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click();
  });
  hox::frmLogin again;
  EXPECT_FALSE(again.Form_Load());
}

TEST_F(Login, TheSplashShowsTheTitleAndBuild) {
  hox::frmSplash splash;
  splash.show();
  EXPECT_EQ(splash.lblProductName->text(), QStringLiteral("HOX Client"));
  // The build is the last field of the project's version, as the log banner and About say.
  EXPECT_EQ(splash.lblVersion->text(),
            QStringLiteral("Build: ") +
                QStringLiteral(HOX_PROJECT_VERSION).section(QLatin1Char('.'), -1));
  hoxtest::SavePicture(&splash);
}

// Another program holds HoxConfig.mdb (HoxConfig storing, a question of its own open) longer than
// the login waits: the login is not stored and the program does not end. The window stays with
// what the user typed and says in its status line and a box that another program holds the
// file, naming it; the next Login, once it is let go, stores.
TEST_F(Login, AConfigurationAnotherProgramHoldsKeepsTheWindowAndTheNextLoginStores) {
  hox::SetConfigLockWaitMs(300);
  const auto restore =
      qScopeGuard([] { hox::SetConfigLockWaitMs(plat::fs::FileLock::kDefaultTimeoutMs); });
  const QString lockFile = plat::fs::FileLock::beside(hox::g_strConfigDB);
  plat::db::Connection cn;
  cn.open(hox::g_strConfigDB);
  cn.execute(QStringLiteral("UPDATE Options SET Extension = '100'"));
  cn.close();
  hox::frmLogin login;
  ASSERT_TRUE(login.Form_Load());
  fill(login, QStringLiteral("127.0.0.1:") + port());
  suite::test::LockHolder other(lockFile);
  ASSERT_TRUE(other.holding());
  click(login);
  EXPECT_FALSE(hox::g_bLoggedIn);
  EXPECT_FALSE(login.FatalError()) << "the program goes on";
  EXPECT_EQ(login.result(), 0) << "the window stays";
  const QStringList told = plat::ui::MsgBoxRecorder::texts();
  ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
  EXPECT_TRUE(told.front().startsWith(QStringLiteral("Another program holds")) &&
              told.front().contains(QDir::toNativeSeparators(lockFile)) &&
              told.front().contains(QStringLiteral("press Login to try again")))
      << told.front().toStdString();
  EXPECT_TRUE(login.StatusText().contains(QStringLiteral("Not Stored")))
      << login.StatusText().toStdString();
  EXPECT_EQ(login.txtExtension->text(), QStringLiteral("101"));
  EXPECT_EQ(login.txtPassword->text(), QStringLiteral("1234"));
  EXPECT_TRUE(login.cmdLogin->isEnabled());
  EXPECT_EQ(option(QStringLiteral("Extension")).toString(), QStringLiteral("100"));
  other.release();
  plat::ui::MsgBoxRecorder::clear();
  click(login);
  EXPECT_TRUE(hox::g_bLoggedIn);
  EXPECT_TRUE(plat::ui::MsgBoxRecorder::texts().isEmpty())
      << plat::ui::MsgBoxRecorder::texts().join('|').toStdString();
  EXPECT_EQ(option(QStringLiteral("Extension")).toString(), QStringLiteral("101"));
}

// Another program listens on the port the desk would take its calls on (a second desk on the
// same computer): the login refuses before anything is registered, naming the port and saying
// another program uses it; the program goes on, the window keeps what was typed, and the next
// Login, once the port is free, logs in.
TEST_F(Login, AListenerPortAnotherProgramHoldsIsRefusedAtTheLogin) {
  const int listener = int(server.udpPort()) + 1;
  auto holder = std::make_unique<QTcpServer>();
  ASSERT_TRUE(holder->listen(QHostAddress::LocalHost, quint16(listener)));
  hox::frmLogin login;
  ASSERT_TRUE(login.Form_Load());
  fill(login, QStringLiteral("127.0.0.1:") + port());
  click(login);
  EXPECT_FALSE(hox::g_bLoggedIn);
  EXPECT_FALSE(login.FatalError()) << "the program goes on";
  EXPECT_EQ(login.result(), 0) << "the window stays";
  const QStringList told = plat::ui::MsgBoxRecorder::texts();
  ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
  EXPECT_TRUE(told.front().startsWith(QStringLiteral("Port %1, where the Hox Client listens for "
                                                     "its calls, is used by another program")
                                          .arg(listener)))
      << told.front().toStdString();
  EXPECT_EQ(login.txtPassword->text(), QStringLiteral("1234"));
  EXPECT_TRUE(server.hox().registeredExtensions().isEmpty());
  holder.reset();
  plat::ui::MsgBoxRecorder::clear();
  click(login);
  EXPECT_TRUE(hox::g_bLoggedIn) << plat::ui::MsgBoxRecorder::texts().join('|').toStdString();
}

// Every status the login shows fits its status line whole, read from the window's own source so
// that a new one is measured too (a long one was cut to "Login Not Stored, the Configuration is
// in"); a number in it is taken at its widest.
TEST_F(Login, EveryStatusTheLoginShowsFitsItsStatusLine) {
  QFile source(QStringLiteral(SUITE_SOURCE_ROOT "/call_client/link/frmLogin.cpp"));
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(source.readAll());
  static const QRegularExpression shown(
      QStringLiteral(R"re(setStatus\(\s*QStringLiteral\(\s*"((?:[^"\\]|\\.)*)"\s*\))re"));
  hox::frmLogin login;
  ASSERT_TRUE(login.Form_Load());
  login.show();
  QApplication::processEvents();
  QLabel *line = login.lblStatus;
  int found = 0;
  for (auto it = shown.globalMatch(text); it.hasNext();) {
    const QString status =
        it.next().captured(1).replace(QStringLiteral("%1"), QStringLiteral("65535"));
    ++found;
    line->setText(status);
    EXPECT_LE(line->heightForWidth(line->width()), line->height()) << status.toStdString();
  }
  EXPECT_GE(found, 10) << "the statuses were found in the source";
}

} // namespace
