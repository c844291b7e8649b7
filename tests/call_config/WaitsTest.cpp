// HoxConfig's recorder uploading a prompt x what a user does meanwhile (the recorder closed as a
// window manager does it, Save again, a message box from a self-closing window), against a data
// service silent from the upload on: no crash, one upload on the wire, the recording kept, and
// Save works once the server does.

#include "tests/call_config/RecorderFixture.h"

#include "call_config/frmRecord.h"
#include "platform/media/WaveDevice.h"
#include "platform/net/FtpControl.h"
#include "tests/support/ShortTimeouts.h"
#include "tests/support/WaitActions.h"

#include <QLineEdit>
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

} // namespace
