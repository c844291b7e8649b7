// HoxConfig's recorder uploading a prompt, and the editor deleting one, x what a user does
// meanwhile (the window closed as a window manager does it, the same command again, a message
// box from a self-closing window), against a data service silent from the transfer on: no crash,
// one transfer on the wire, the recording kept, and Save works once the server does.

#include "tests/call_config/RecorderFixture.h"

#include "call_config/frmConfig.h"
#include "call_config/frmRecord.h"
#include "platform/media/WaveDevice.h"
#include "platform/net/FtpControl.h"
#include "tests/support/ShortTimeouts.h"
#include "tests/support/WaitActions.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {

using hoxcfg::frmRecord;
using suite::test::WaitAction;

using ConfigWaits = cfgtest::RecorderFixture;

TEST_F(ConfigWaits, ThePromptUploadSurvivesWhatTheUserDoesMeanwhile) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(2);
  int n = 0;
  for (WaitAction action : {WaitAction::Close, WaitAction::Again, WaitAction::Box}) {
    SCOPED_TRACE(suite::test::waitActionName(action));
    const QString name = QStringLiteral("wait%1").arg(++n);
    plat::ui::MsgBoxRecorder::clear();
    frmRecord form;
    form.findChild<plat::media::WaveDevice *>(QStringLiteral("MMControl1"))->setTimeSource(clock);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.txtPrompt->setFocus();
    QTest::keyClicks(form.txtPrompt, name);
    record(form, 2000);
    server.clearTranscript();
    server.setSilentFrom(QStringLiteral("STOR"));

    auto fired = std::make_shared<bool>(false);
    auto answered = std::make_shared<bool>(false);
    bool visibleAfterClose = false;
    suite::test::whenSeen(
        server, QStringLiteral("ftp"), QStringLiteral("STOR"),
        [&, answered] {
          switch (action) {
          case WaitAction::Close:
            suite::test::closeAsWindowManager(&form);
            visibleAfterClose = form.isVisible();
            break;
          case WaitAction::Again:
            form.cmdSave->click();
            break;
          case WaitAction::Box:
            suite::test::boxFromSelfClosingWindow(&form, answered);
            break;
          }
        },
        fired);
    form.cmdSave->click();
    plat::ui::pause(300);
    server.clearFaults();

    ASSERT_TRUE(*fired);
    EXPECT_EQ(suite::test::linesSeen(server, QStringLiteral("ftp"), QStringLiteral("STOR")), 1);
    if (action == WaitAction::Close) {
      EXPECT_TRUE(visibleAfterClose) << "the close waits for the upload";
      EXPECT_FALSE(form.isVisible()) << "and is carried out after it";
      continue;
    }
    if (action == WaitAction::Box) {
      EXPECT_TRUE(*answered);
    }
    // The recording is kept and Save uploads it once the server behaves.
    ASSERT_TRUE(form.isVisible());
    plat::ui::MsgBoxRecorder::clear();
    form.cmdSave->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(QFile::exists(serverPrompt(name + QStringLiteral(".vox"))));
  }
}

TEST_F(ConfigWaits, ThePromptDeleteSurvivesWhatTheUserDoesMeanwhile) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(2);
  // Each case deletes the server's greeting prompt once the server behaves; it is put back.
  const QString greeting = server.filesRoot() + QStringLiteral("/HOX/UserPrompts/101/Greeting.vox");
  QFile original(greeting);
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  const QByteArray greetingBytes = original.readAll();
  original.close();
  for (WaitAction action : {WaitAction::Close, WaitAction::Again, WaitAction::Box}) {
    SCOPED_TRACE(suite::test::waitActionName(action));
    QFile restore(greeting);
    ASSERT_TRUE(restore.open(QIODevice::WriteOnly | QIODevice::Truncate));
    restore.write(greetingBytes);
    restore.close();
    hoxcfg::frmConfig *form = openConfig();
    form->show();
    form->SSTab1->setCurrentIndex(hoxcfg::frmConfig::TabPrompts);
    const auto items =
        form->flstPrompts->findItems(QStringLiteral("greeting.wav"), Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    form->flstPrompts->setCurrentItem(items.first());
    QTest::mouseClick(form->flstPrompts->viewport(), Qt::LeftButton, {},
                      form->flstPrompts->visualItemRect(items.first()).center());
    ASSERT_EQ(form->txtPromptName->text(), QStringLiteral("greeting.wav"));
    plat::ui::MsgBoxRecorder::clear();
    plat::ui::MsgBoxRecorder::answerTo(QStringLiteral("Prompt greeting.wav"), plat::ui::Yes);
    server.clearTranscript();
    server.setSilentFrom(QStringLiteral("DELE"));

    auto fired = std::make_shared<bool>(false);
    auto answered = std::make_shared<bool>(false);
    bool visibleAfterClose = false;
    suite::test::whenSeen(
        server, QStringLiteral("ftp"), QStringLiteral("DELE"),
        [&, form, answered] {
          switch (action) {
          case WaitAction::Close:
            suite::test::closeAsWindowManager(form);
            visibleAfterClose = form->isVisible();
            break;
          case WaitAction::Again:
            plat::ui::MsgBoxRecorder::answerTo(QStringLiteral("Prompt greeting.wav"),
                                               plat::ui::Yes);
            QTest::mouseClick(form->cmdDeletePrompt, Qt::LeftButton);
            break;
          case WaitAction::Box:
            suite::test::boxFromSelfClosingWindow(form, answered);
            break;
          }
        },
        fired);
    QTest::mouseClick(form->cmdDeletePrompt, Qt::LeftButton);
    plat::ui::pause(300);
    server.clearFaults();

    ASSERT_TRUE(*fired);
    EXPECT_EQ(suite::test::linesSeen(server, QStringLiteral("ftp"), QStringLiteral("DELE")), 1);
    if (action == WaitAction::Close) {
      EXPECT_TRUE(visibleAfterClose) << "the close waits for the delete";
    }
    if (action == WaitAction::Box) {
      EXPECT_TRUE(*answered);
    }
    // A delete the server never answers ends the program with its one message, as any failed
    // delete does; the local prompt stays, as the server's does.
    EXPECT_EQ(boxes().filter(QStringLiteral("Application Error")).size(), 1)
        << boxes().join('|').toStdString();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(QFile::exists(hox::g_strPromptPath + QStringLiteral("/greeting.wav")));
    EXPECT_TRUE(QFile::exists(greeting));
    config.reset();
  }
}

} // namespace
