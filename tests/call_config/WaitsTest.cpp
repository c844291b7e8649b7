// HoxConfig's recorder uploading a prompt, the editor's downloads at its start and its delete of
// a prompt, x what a user does meanwhile (the window closed as a window manager does it, the
// same command again, a message box from a self-closing window), against a data service silent
// from the step on: no crash, the step once on the wire, the recording kept, a close cutting the
// step short with no box, and Save works once the server does.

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
#include <QTableView>
#include <QTest>

namespace {

using hoxcfg::frmRecord;
using suite::test::WaitAction;

using ConfigWaits = cfgtest::RecorderFixture;

TEST_F(ConfigWaits, ThePromptUploadSurvivesWhatTheUserDoesMeanwhile) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(2);
  int n = 0;
  for (WaitAction action :
       {WaitAction::Close, WaitAction::Again, WaitAction::Box, WaitAction::Input}) {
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

    const auto acted =
        suite::test::actWhenSeen(server, QStringLiteral("ftp"), QStringLiteral("STOR"), action,
                                 &form, [&] { form.cmdSave->click(); });
    form.cmdSave->click();
    plat::ui::pause(300);
    server.clearFaults();

    ASSERT_TRUE(acted->fired);
    EXPECT_EQ(suite::test::linesSeen(server, QStringLiteral("ftp"), QStringLiteral("STOR")), 1);
    if (action == WaitAction::Close) {
      EXPECT_TRUE(acted->visibleAfterClose) << "the close waits for the upload";
      EXPECT_FALSE(form.isVisible()) << "and is carried out after it";
      // The recording the failed save kept goes to the session, for the next recorder.
      ASSERT_EQ(hoxcfg::KeptRecordings().size(), 1U);
      EXPECT_EQ(hoxcfg::KeptRecordings().front().name, name);
      hoxcfg::ForgetKeptRecordings();
      continue;
    }
    if (action == WaitAction::Box) {
      EXPECT_TRUE(*acted->answered);
    }
    if (action == WaitAction::Input) {
      // The media keys among them: nothing was recorded over what Save uploads.
      EXPECT_GT(acted->inputsTried, 0);
      EXPECT_EQ(form.txtPrompt->text(), name);
    }
    // The recording is kept and Save uploads it once the server behaves.
    ASSERT_TRUE(form.isVisible());
    plat::ui::MsgBoxRecorder::clear();
    form.cmdSave->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(QFile::exists(serverPrompt(name + QStringLiteral(".vox"))));
  }
}

// The editor's downloads at its start (only the splash is up then, so there is no command to
// repeat) and a prompt's delete: a start the server never answers ends the program with its one
// message, a delete it never answers is told and the window stays, and nothing else is lost.
TEST_F(ConfigWaits, TheStartAndThePromptDeleteSurviveWhatTheUserDoesMeanwhile) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(2);
  const struct {
    const char *name;
    const char *step;    // the step the simulator falls silent at
    const char *message; // the program's one message when the step gets no answer
    bool atStart;        // the downloads the window's load makes
  } waits[] = {{"prompt delete", "DELE", "Error Deleting Prompt", false},
               {"downloads at start", "RETR", "Error Initializing Configuration", true}};
  // Each delete deletes the server's greeting prompt once the server behaves; it is put back.
  const QString greeting = server.filesRoot() + QStringLiteral("/HOX/UserPrompts/101/Greeting.vox");
  QFile original(greeting);
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  const QByteArray greetingBytes = original.readAll();
  original.close();
  for (const auto &wait : waits) {
    for (WaitAction action :
         {WaitAction::Close, WaitAction::Again, WaitAction::Box, WaitAction::Input}) {
      if (wait.atStart && (action == WaitAction::Again || action == WaitAction::Input))
        continue;
      SCOPED_TRACE(std::string(wait.name) + ", " + suite::test::waitActionName(action));
      QFile restore(greeting);
      ASSERT_TRUE(restore.open(QIODevice::WriteOnly | QIODevice::Truncate));
      restore.write(greetingBytes);
      restore.close();
      plat::ui::MsgBoxRecorder::clear();
      if (!wait.atStart) {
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
      }
      server.clearTranscript();
      server.setSilentFrom(QString::fromLatin1(wait.step));

      // The window is the one open when the step is seen: at the start it is made meanwhile.
      const auto acted = suite::test::actWhenSeen(
          server, QStringLiteral("ftp"), QString::fromLatin1(wait.step), action,
          [&]() -> QWidget * { return config.get(); },
          [&] {
            plat::ui::MsgBoxRecorder::answerTo(QStringLiteral("Prompt greeting.wav"),
                                               plat::ui::Yes);
            QTest::mouseClick(config->cmdDeletePrompt, Qt::LeftButton);
          });
      if (wait.atStart)
        openConfig();
      else
        QTest::mouseClick(config->cmdDeletePrompt, Qt::LeftButton);
      plat::ui::pause(300);
      server.clearFaults();

      ASSERT_TRUE(acted->fired);
      EXPECT_EQ(
          suite::test::linesSeen(server, QStringLiteral("ftp"), QString::fromLatin1(wait.step)), 1);
      if (action == WaitAction::Close && !wait.atStart) {
        EXPECT_TRUE(acted->visibleAfterClose) << "the close waits for the delete";
      }
      if (action == WaitAction::Box) {
        EXPECT_TRUE(*acted->answered);
      }
      if (action == WaitAction::Input) {
        // The tab bar and the other tabs among them: no button was given the prompt.
        EXPECT_GT(acted->inputsTried, 0);
      }
      // A start that gets no answer ends the program with its one message; a delete that gets
      // none is read back, told and the window stays, as any failed delete is. A close cuts the
      // start's downloads short with no message; a delete changes the server, so the close
      // waits for its outcome, which is told. The local prompt stays, as the server's does.
      EXPECT_EQ(boxes().filter(QString::fromLatin1(wait.message)).size(),
                action == WaitAction::Close && wait.atStart ? 0 : 1)
          << boxes().join('|').toStdString();
      if (wait.atStart || action == WaitAction::Close) {
        EXPECT_FALSE(config->isVisible());
        EXPECT_TRUE(plat::ui::waitFor([&] { return config->ProgramEnded(); }, 5000));
      } else {
        EXPECT_TRUE(config->isVisible());
        EXPECT_FALSE(config->ProgramEnded());
      }
      EXPECT_TRUE(QFile::exists(hox::g_strPromptPath + QStringLiteral("/greeting.wav")));
      EXPECT_TRUE(QFile::exists(greeting));
      config.reset();
    }
  }
}

// A click whose focus change the window refused (the number being left is not valid) does not
// act: one refusal, and New Action or Delete Action does nothing.
TEST_F(ConfigWaits, ACommandWhoseFocusChangeIsRefusedDoesNotAct) {
  for (const char *command : {"cmdNewAction", "cmdDeleteAction"}) {
    SCOPED_TRACE(command);
    plat::ui::MsgBoxRecorder::clear();
    hoxcfg::frmConfig *form = openConfig();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    form->SSTab1->setCurrentIndex(hoxcfg::frmConfig::TabActions);
    form->cmdNewAction->click();
    form->txtActionName->setText(QStringLiteral("Mobile"));
    form->cboActionFunction->setCurrentIndex(1);
    form->txtActionNumber->setText(QStringLiteral("5551234"));
    form->cmdSaveAction->click();
    const int rows = form->gridActions->model()->rowCount();
    int mobile = -1;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < form->gridActions->model()->columnCount(); ++c)
        if (form->gridActions->model()->index(r, c).data().toString() == QStringLiteral("Mobile"))
          mobile = r;
    ASSERT_GE(mobile, 0);
    form->SetGridRow(form->gridActions, mobile + 1);
    form->gridActions_Click();
    ASSERT_FALSE(form->txtActionNumber->isHidden());
    form->txtActionNumber->setFocus();
    ASSERT_TRUE(form->txtActionNumber->hasFocus());
    form->txtActionNumber->selectAll();
    QTest::keyClicks(form->txtActionNumber, QStringLiteral("55X"));
    plat::ui::MsgBoxRecorder::clear();

    QTest::mouseClick(form->findChild<QPushButton *>(QString::fromLatin1(command)), Qt::LeftButton);
    EXPECT_EQ(boxes().size(), 1) << boxes().join('|').toStdString();
    EXPECT_TRUE(boxes().value(0).startsWith(QStringLiteral("Invalid Phone Number")));
    EXPECT_TRUE(form->txtActionNumber->hasFocus());
    EXPECT_EQ(form->gridActions->model()->rowCount(), rows) << "nothing deleted";
    EXPECT_EQ(form->txtActionName->text(), QStringLiteral("Mobile")) << "no new action begun";
    form->txtActionNumber->setText(QStringLiteral("5551234"));
    form->cmdCancel->click();
    config.reset();
  }
}

} // namespace
