// The login window end to end against the simulator, through its named controls.

#include "call_client/link/frmLogin.h"
#include "call_client/link/frmSplash.h"
#include "call_client/link/frmWizard.h"
#include "platform/settings/Protection.h"
#include "platform/ui/Events.h"
#include "tests/call_client/link/HoxTestSupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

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
  // The password never reaches the transcript in clear.
  for (const QString &line : server.transcriptText())
    EXPECT_FALSE(line.contains(QString(QChar(0xB6)) + QStringLiteral("1234")))
        << line.toStdString();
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
       QStringLiteral("Switchboard is Not Responding, Try Again!")},
      {"data service refusing",
       [this](hox::frmLogin &l) {
         server.setRefuseLogin(true);
         fill(l, QStringLiteral("127.0.0.1:") + port());
       },
       QStringLiteral("DataServer is Not Responding, Try Again!")},
      {"port no number", [this](hox::frmLogin &l) { fill(l, QStringLiteral("127.0.0.1:abc")); },
       QStringLiteral("Application Error Locating Switchboard\r\nError: 13, Description: Type "
                      "mismatch")},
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
  }
  // Nothing was stored.
  EXPECT_EQ(option(QStringLiteral("SavePass")).toInt(), 0);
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
  EXPECT_TRUE(splash.lblVersion->text().startsWith(QLatin1String("Build: ")));
  hoxtest::SavePicture(&splash);
}

} // namespace
