// The Prompts tab of a configuration window loaded from the simulator (demo prompts
// afterhours and greeting): selection, deletion with its usage test, and recording and changing
// through the recorder on the null wave device.

#include "tests/call_config/ConfigTestSupport.h"

#include "audio_media/MediaPanelControls.h"
#include "call_config/frmRecord.h"
#include "call_config/modKeptRecordings.h"
#include "platform/media/TimeSource.h"
#include "platform/media/WaveDevice.h"
#include "platform/media/WaveDeviceCount.h"
#include "platform/net/FtpControl.h"
#include "tests/support/ShortTimeouts.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

namespace {

using cfgtest::ConfigFixture;
using hoxcfg::frmConfig;

// Fixture for the Prompts tab: opens the window on that tab, selects prompts by mouse, and drives
// the recorder with a manual clock so a recording has an exact length without waiting.
class Prompts : public ConfigFixture {
protected:
  // Boxes shown while loading are cleared, so each test sees only those its own actions raise.
  frmConfig *openTab() {
    frmConfig *form = openConfig();
    EXPECT_FALSE(hoxcfg::KillAppPending()) << boxes().join('|').toStdString();
    form->SSTab1->setCurrentIndex(frmConfig::TabPrompts);
    plat::ui::MsgBoxRecorder::clear();
    return form;
  }
  // Clicks the centre of the item's rectangle in the viewport, as a mouse does, instead of setting
  // the current item; the name must match exactly one entry, and the name box must follow it.
  void select(frmConfig *form, const QString &file) {
    const auto items = form->flstPrompts->findItems(file, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << file.toStdString();
    const QRect rect = form->flstPrompts->visualItemRect(items.first());
    QTest::mouseClick(form->flstPrompts->viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_EQ(form->txtPromptName->text(), file);
  }
  // Tests read an empty path as the prompt being gone from the server.
  QString serverPrompt(const QString &vox) const { return serverCopyOf(vox); }
  QString localPrompt(const QString &wave) const {
    return hox::g_strPromptPath + QLatin1Char('/') + wave;
  }
  // A file that cannot be opened reads as an empty array, so a missing file never equals saved
  // non-empty contents.
  static QByteArray bytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // Schedules a recording of ms in the recorder, then what the user does next.
  void inRecorder(int ms, const std::function<void(hoxcfg::frmRecord *)> &then) {
    // Registers what happens when frmRecord is next shown modally; each test calls this before the
    // click that opens the recorder.
    suite::test::onModal(QStringLiteral("frmRecord"), [this, ms, then](QWidget *w) {
      auto *form = static_cast<hoxcfg::frmRecord *>(w);
      // The recorder's wave device takes the shared manual clock, so RECORD, an advance of ms and
      // STOP make a recording exactly ms long.
      form->findChild<plat::media::WaveDevice *>(QStringLiteral("MMControl1"))
          ->setTimeSource(clock);
      auto *toolbar = form->findChild<QToolBar *>(QStringLiteral("tlbMediaControl"));
      const auto key = [toolbar](const char *text) {
        return toolbar->widgetForAction(media_panel::findKey(toolbar, QString::fromLatin1(text)));
      };
      QTest::mouseClick(key("RECORD"), Qt::LeftButton);
      clock->advance(ms);
      QTest::mouseClick(key("STOP"), Qt::LeftButton);
      // Title and picture are taken before then, which may close the recorder.
      recorderTitle = form->windowTitle();
      cfgtest::SavePicture(form, QStringLiteral("_from_tab"));
      then(form);
    });
  }

  std::shared_ptr<plat::media::ManualTimeSource> clock =
      std::make_shared<plat::media::ManualTimeSource>();
  QString recorderTitle;
};

TEST_F(Prompts, TheTabListsTheServersPromptsAndShowsTheSelectedOne) {
  frmConfig *form = openTab();
  // Both demo prompts are listed, and on load the first is selected with its date shown and both
  // buttons enabled.
  EXPECT_EQ(form->PromptFiles(),
            (QStringList{QStringLiteral("afterhours.wav"), QStringLiteral("greeting.wav")}));
  EXPECT_EQ(form->txtPromptName->text(), QStringLiteral("afterhours.wav"));
  EXPECT_FALSE(form->txtPromptDate->text().isEmpty());
  EXPECT_TRUE(form->cmdChangePrompt->isEnabled());
  EXPECT_TRUE(form->cmdDeletePrompt->isEnabled());
  select(form, QStringLiteral("greeting.wav"));
  // The date box shows the local wave's modification time in the system locale's short format.
  EXPECT_EQ(form->txtPromptDate->text(),
            QLocale::system().toString(
                QFileInfo(localPrompt(QStringLiteral("greeting.wav"))).lastModified(),
                QLocale::ShortFormat));
  EXPECT_TRUE(
      logText().contains(QLatin1String("frmConfig.flstPrompts_Click, Prompt Listbox Clicked.")));
  cfgtest::SavePicture(form, QStringLiteral("_prompts"));
}

// The recorder's own files in the Prompts folder (a recording under way, the copy of a prompt
// being changed) are no prompts: the list never offers them to be changed, deleted or chosen.
TEST_F(Prompts, TheRecordersOwnFilesAreNoPromptsOfTheList) {
  frmConfig *form = openTab();
  const QStringList before = form->PromptFiles();
  // Copies of a real prompt under the recorder's working names, so only their names keep them off
  // the refreshed list.
  for (const char *file : {"NewPrompt.wav", "PromptChange.wav"})
    ASSERT_TRUE(QFile::copy(localPrompt(QStringLiteral("greeting.wav")),
                            localPrompt(QString::fromLatin1(file))));
  form->RefreshPromptList();
  EXPECT_EQ(form->PromptFiles(), before);
}

TEST_F(Prompts, APromptInUseIsNotDeleted) {
  // Each case sets button 7's prompt and Ann Lee's contact prompt; "None" leaves that side unused.
  struct Case {
    const char *what;
    const char *buttonPrompt; // button 7's prompt
    const char *contactPrompt;
    const char *text;
  };
  // The match ignores capitals, and when both use the prompt the refusal names the button, not the
  // contact.
  const Case cases[] = {
      {"a button, named in other capitals", "GREETING.wav", "None",
       "Unable to Delete this Prompt, It is in Use by Button# 7"},
      {"a button before a contact", "greeting.wav", "greeting.wav",
       "Unable to Delete this Prompt, It is in Use by Button# 7"},
      {"a contact", "None", "Greeting.WAV",
       "Unable to Delete this Prompt, It is in Use by Contact: "
       "Ann Lee"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    execute(QStringLiteral("UPDATE Buttons SET Prompt = ? WHERE Number = 7"),
            {QString::fromLatin1(c.buttonPrompt)});
    // Deleted first so that exactly one Ann Lee exists in each case.
    execute(QStringLiteral("DELETE FROM Contacts WHERE Name = 'Ann Lee'"));
    execute(QStringLiteral("INSERT INTO Contacts (Name, Phone, Priority, Prompt, Action) VALUES "
                           "('Ann Lee', '555-0142', 0, ?, 'Send to My Voicemail')"),
            {QString::fromLatin1(c.contactPrompt)});
    frmConfig *form = openTab();
    select(form, QStringLiteral("greeting.wav"));
    // Yes to the confirmation, so the usage test is what refuses: box 0 asks, box 1 refuses.
    plat::ui::MsgBoxRecorder::answerNext(plat::ui::Yes);
    QTest::mouseClick(form->cmdDeletePrompt, Qt::LeftButton);
    ASSERT_EQ(boxes().size(), 2);
    EXPECT_EQ(boxes()[1], QString::fromLatin1(c.text));
    EXPECT_EQ(plat::ui::MsgBoxRecorder::shown()[1].title,
              QStringLiteral("Error Updating Configuration"));
    EXPECT_FALSE(serverPrompt(QStringLiteral("greeting.vox")).isEmpty());
    EXPECT_TRUE(QFile::exists(localPrompt(QStringLiteral("greeting.wav"))));
    EXPECT_TRUE(form->cmdDeletePrompt->isEnabled());
    EXPECT_TRUE(form->cmdChangePrompt->isEnabled());
    // Closes this window so the next case opens its own on the changed rows.
    config.reset();
  }
}

TEST_F(Prompts, DeleteAsksAndThenDeletesOnTheServerAndLocally) {
  frmConfig *form = openTab();
  select(form, QStringLiteral("greeting.wav"));
  // No first: nothing is deleted and the button stays enabled.
  plat::ui::MsgBoxRecorder::answerNext(plat::ui::No);
  QTest::mouseClick(form->cmdDeletePrompt, Qt::LeftButton);
  EXPECT_EQ(boxes(), QStringList{QStringLiteral("Prompt greeting.wav will be permanently "
                                                "deleted.\r\nAre you sure?")});
  // Yes and No with No as the default, shown as information.
  EXPECT_EQ(plat::ui::MsgBoxRecorder::shown()[0].flags,
            plat::ui::YesNo | plat::ui::DefaultButton2 | plat::ui::Information);
  EXPECT_TRUE(form->cmdDeletePrompt->isEnabled());
  EXPECT_FALSE(serverPrompt(QStringLiteral("greeting.vox")).isEmpty());

  plat::ui::MsgBoxRecorder::answerNext(plat::ui::Yes);
  QTest::mouseClick(form->cmdDeletePrompt, Qt::LeftButton);
  EXPECT_TRUE(serverPrompt(QStringLiteral("greeting.vox")).isEmpty());
  EXPECT_FALSE(QFile::exists(localPrompt(QStringLiteral("greeting.wav"))));
  // The remaining prompt becomes the selection.
  EXPECT_EQ(form->PromptFiles(), QStringList{QStringLiteral("afterhours.wav")});
  EXPECT_EQ(form->txtPromptName->text(), QStringLiteral("afterhours.wav"));
  EXPECT_TRUE(logText().contains(QLatin1String("Prompt Deleted,Prompt Name: greeting.wav")));

  // The last prompt: the list, the boxes and both buttons are left empty and disabled.
  plat::ui::MsgBoxRecorder::answerNext(plat::ui::Yes);
  QTest::mouseClick(form->cmdDeletePrompt, Qt::LeftButton);
  EXPECT_TRUE(form->PromptFiles().isEmpty());
  EXPECT_TRUE(form->txtPromptName->text().isEmpty());
  EXPECT_TRUE(form->txtPromptDate->text().isEmpty());
  EXPECT_FALSE(form->cmdDeletePrompt->isEnabled());
  EXPECT_FALSE(form->cmdChangePrompt->isEnabled());
  // Cancel keeps the deletions: they were never part of the working copy.
  form->cmdCancel->click();
  EXPECT_TRUE(serverPrompt(QStringLiteral("afterhours.vox")).isEmpty());
}

// Without a sound device (the test removes it, whatever the machine has) the load says so in its
// "Missing Sound Device" box, and nothing that records or plays can be pressed: New Prompt,
// Change Prompt and the media panel's keys; a prompt can still be selected and deleted.
TEST_F(Prompts, WithoutASoundDeviceNothingThatRecordsOrPlaysIsEnabled) {
  // The null devices are removed for this test; the scope guard puts them back even when an
  // assertion ends the test early.
  plat::media::setNullDevicesPresent(false);
  const auto restore = qScopeGuard([] { plat::media::setNullDevicesPresent(true); });
  ASSERT_EQ(plat::media::waveOutDeviceCount(), 0);
  frmConfig *form = openConfig();
  // Exactly one box at load, the one about the missing device.
  ASSERT_EQ(plat::ui::MsgBoxRecorder::shown().size(), 1);
  const auto box = plat::ui::MsgBoxRecorder::shown().first();
  EXPECT_EQ(box.title, QStringLiteral("Missing Sound Device"));
  EXPECT_EQ(box.text, QStringLiteral("No sound board detected.\r\nYou can not record or listen "
                                     "to sound files."));
  EXPECT_EQ(box.flags, plat::ui::Question);
  EXPECT_FALSE(hoxcfg::g_bSoundDevice);
  EXPECT_TRUE(logText().contains(QLatin1String("System could not find a WAV Sound Device")));
  form->SSTab1->setCurrentIndex(frmConfig::TabPrompts);
  select(form, QStringLiteral("greeting.wav"));
  EXPECT_FALSE(form->cmdNewPrompt->isEnabled());
  EXPECT_FALSE(form->cmdChangePrompt->isEnabled());
  // Deleting needs no sound device, so of the three buttons only this one stays enabled.
  EXPECT_TRUE(form->cmdDeletePrompt->isEnabled());
  auto *toolbar = form->findChild<QToolBar *>(QStringLiteral("tlbMediaControl"));
  for (const char *key : {"PLAY", "RECORD"})
    EXPECT_FALSE(
        toolbar->widgetForAction(media_panel::findKey(toolbar, QLatin1String(key)))->isEnabled())
        << key;
  // Every alert play button is disabled as well.
  for (QPushButton *play : form->cmdPlayAlert)
    EXPECT_FALSE(play->isEnabled());
}

// A prompt chosen with the arrow keys is the one shown, played and deleted.
TEST_F(Prompts, ThePromptChosenWithTheArrowKeysIsTheOneDeleted) {
  frmConfig *form = openTab();
  select(form, QStringLiteral("greeting.wav"));
  form->flstPrompts->setFocus();
  // The list is sorted by name, so Up from greeting lands on afterhours; the name box follows the
  // key as it follows a click.
  QTest::keyClick(form->flstPrompts, Qt::Key_Up);
  ASSERT_EQ(form->flstPrompts->currentItem()->text(), QStringLiteral("afterhours.wav"));
  EXPECT_EQ(form->txtPromptName->text(), QStringLiteral("afterhours.wav"));
  plat::ui::MsgBoxRecorder::answerNext(plat::ui::Yes);
  QTest::mouseClick(form->cmdDeletePrompt, Qt::LeftButton);
  EXPECT_EQ(boxes().value(0), QStringLiteral("Prompt afterhours.wav will be permanently "
                                             "deleted.\r\nAre you sure?"));
  // The prompt chosen by key is the one gone; the one clicked before it stays.
  EXPECT_TRUE(serverPrompt(QStringLiteral("afterhours.vox")).isEmpty());
  EXPECT_FALSE(serverPrompt(QStringLiteral("greeting.vox")).isEmpty());
  EXPECT_EQ(form->PromptFiles(), QStringList{QStringLiteral("greeting.wav")});
}

// A deletion the server refuses, silently or by dropping the line, is told once; the session
// goes on with what it applied, and the prompt stays on both sides, listed and selected.
TEST_F(Prompts, AServerThatRefusesTheDeletionSaysSoAndTheSessionGoesOn) {
  // Three ways the server fails a DELE: an error reply, no reply at all, and a dropped connection.
  const struct {
    const char *name;
    std::function<void(sim::ServerSim &)> fault;
  } cases[] = {
      {"refusal",
       [](sim::ServerSim &s) {
         s.setErrorReply(QStringLiteral("DELE"), QStringLiteral("550 Permission denied"));
       }},
      {"silence", [](sim::ServerSim &s) { s.setSilentFrom(QStringLiteral("DELE")); }},
      {"drop", [](sim::ServerSim &s) { s.faults().setDropFrom(QStringLiteral("DELE")); }},
  };
  // Shortens FtpControl's waits for the life of this test, so the silent and dropped cases end
  // without the full wait.
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(2);
  frmConfig *form = openTab();
  // An applied change before the faults: SaveFlag in each case and the stored HoldTimeOut at the
  // end show it survives the failed deletions.
  form->txtHold->setText(QStringLiteral("77"));
  form->cmdApply->click();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    select(form, QStringLiteral("greeting.wav"));
    c.fault(server);
    plat::ui::MsgBoxRecorder::clear();
    plat::ui::MsgBoxRecorder::answerNext(plat::ui::Yes);
    QTest::mouseClick(form->cmdDeletePrompt, Qt::LeftButton);
    // Faults are cleared right after the click, so the next case and the final deletion start from
    // a server that behaves.
    server.clearFaults();
    ASSERT_EQ(boxes().size(), 2) << boxes().join('|').toStdString();
    EXPECT_TRUE(boxes()[1].startsWith(
        QLatin1String("Error Deleting Prompt, Prompt Name: greeting.wav, Error: ")))
        << boxes()[1].toStdString();
    // Besides naming the prompt and the error, the box says nothing was done and the window stays,
    // and the checks below find the prompt still listed and selected for another try.
    EXPECT_TRUE(boxes()[1].contains(QLatin1String("This was not done; the window stays open")));
    EXPECT_FALSE(ended);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->SaveFlag());
    EXPECT_FALSE(serverPrompt(QStringLiteral("greeting.vox")).isEmpty());
    EXPECT_TRUE(QFile::exists(localPrompt(QStringLiteral("greeting.wav"))));
    EXPECT_EQ(form->txtPromptName->text(), QStringLiteral("greeting.wav"));
    EXPECT_TRUE(form->cmdDeletePrompt->isEnabled());
  }
  // The same button deletes it once the server behaves, and Done keeps what was applied.
  plat::ui::MsgBoxRecorder::answerNext(plat::ui::Yes);
  QTest::mouseClick(form->cmdDeletePrompt, Qt::LeftButton);
  EXPECT_TRUE(serverPrompt(QStringLiteral("greeting.vox")).isEmpty());
  EXPECT_FALSE(QFile::exists(localPrompt(QStringLiteral("greeting.wav"))));
  // Done ends the program, and the hold time-out of 77 applied before the faults is the one
  // stored.
  form->cmdOk->click();
  EXPECT_TRUE(ended);
  EXPECT_EQ(value(QStringLiteral("SELECT HoldTimeOut FROM Options")).toInt(), 77);
}

// A prompt someone else already removed from the server is deleted here, as a deletion.
TEST_F(Prompts, APromptAlreadyGoneFromTheServerIsDeletedHere) {
  frmConfig *form = openTab();
  select(form, QStringLiteral("greeting.wav"));
  // Removed from the server after the window listed it; the only box is the confirmation, so the
  // deletion counts as done.
  ASSERT_TRUE(QFile::remove(serverPrompt(QStringLiteral("greeting.vox"))));
  plat::ui::MsgBoxRecorder::answerNext(plat::ui::Yes);
  QTest::mouseClick(form->cmdDeletePrompt, Qt::LeftButton);
  EXPECT_EQ(boxes().size(), 1) << boxes().join('|').toStdString();
  EXPECT_FALSE(QFile::exists(localPrompt(QStringLiteral("greeting.wav"))));
  EXPECT_EQ(form->PromptFiles(), QStringList{QStringLiteral("afterhours.wav")});
  EXPECT_FALSE(ended);
  EXPECT_TRUE(logText().contains(QLatin1String("Prompt Deleted,Prompt Name: greeting.wav")));
}

TEST_F(Prompts, ANewPromptIsRecordedUploadedAndListed) {
  frmConfig *form = openTab();
  ASSERT_TRUE(form->cmdNewPrompt->isEnabled());
  // The name typed as Lunch arrives as lunch.wav in the list and lunch.vox on the server.
  inRecorder(1500, [](hoxcfg::frmRecord *recorder) {
    recorder->txtPrompt->setText(QStringLiteral("Lunch"));
    QTest::mouseClick(recorder->cmdSave, Qt::LeftButton);
  });
  QTest::mouseClick(form->cmdNewPrompt, Qt::LeftButton);
  EXPECT_TRUE(suite::test::allModalsSeen());
  EXPECT_EQ(recorderTitle, QStringLiteral("Record Prompt"));
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('|').toStdString();
  EXPECT_TRUE(form->PromptFiles().contains(QStringLiteral("lunch.wav")));
  // 1500 ms gives about 4500 bytes, 3000 bytes a second, within 16; the 3000 ms change in the last
  // test gives 9000 the same way.
  EXPECT_NEAR(QFileInfo(serverPrompt(QStringLiteral("lunch.vox"))).size(), 4500, 16);
  // A new prompt does not move the selection from the first prompt.
  EXPECT_EQ(form->txtPromptName->text(), QStringLiteral("afterhours.wav"));
}

TEST_F(Prompts, AChangeWhoseUploadFailsKeepsTheOldPromptOnBothSides) {
  frmConfig *form = openTab();
  select(form, QStringLiteral("greeting.wav"));
  const QByteArray oldWave = bytes(localPrompt(QStringLiteral("greeting.wav")));
  const QByteArray oldVox = bytes(serverPrompt(QStringLiteral("greeting.vox")));
  // Each STOR gets 452, so every upload of the changed prompt fails.
  server.setErrorReply(QStringLiteral("STOR"), QStringLiteral("452 Insufficient storage"));
  // The failed save keeps the recorder open; the user gives up, and lets the recording go.
  plat::ui::MsgBoxRecorder::answerTo(
      QStringLiteral("The recording of prompt greeting could not be stored"), plat::ui::Yes);
  // Read inside the handler, after the failed Save and before Cancel, to show the recorder stayed
  // open.
  bool openAfterFailure = false;
  inRecorder(2000, [&openAfterFailure](hoxcfg::frmRecord *recorder) {
    QTest::mouseClick(recorder->cmdSave, Qt::LeftButton);
    openAfterFailure = recorder->isVisible();
    QTest::mouseClick(recorder->cmdCancel, Qt::LeftButton);
  });
  QTest::mouseClick(form->cmdChangePrompt, Qt::LeftButton);
  EXPECT_TRUE(suite::test::allModalsSeen());
  EXPECT_EQ(recorderTitle, QStringLiteral("Change Prompt"));
  EXPECT_TRUE(openAfterFailure);

  // Three boxes in order: the failed save inside the recorder, the kept recording that answerTo
  // answers Yes, and the failed change back on the tab.
  EXPECT_EQ(boxes().value(0), QStringLiteral("Error Saving Prompt, the Recording is Kept: Press "
                                             "Save to Try Again.\r\nSee Log File for Details."));
  EXPECT_TRUE(boxes().value(1).startsWith(QStringLiteral(
      "The recording of prompt greeting could not be stored on the DataServer and is kept.")));
  // The server still holds the original as it was fetched: nothing is sent to restore it.
  EXPECT_EQ(boxes().value(2), QStringLiteral("Prompt Change Failed, See Log File for Details."));
  EXPECT_EQ(boxes().size(), 3) << boxes().join('|').toStdString();
  // The Yes let the kept recording go, so none remains.
  EXPECT_TRUE(hoxcfg::KeptRecordings().empty()) << "let go in words";
  // The old wave is untouched and the working copy PromptChange.wav is gone.
  EXPECT_EQ(bytes(localPrompt(QStringLiteral("greeting.wav"))), oldWave);
  EXPECT_FALSE(QFile::exists(localPrompt(QStringLiteral("PromptChange.wav"))));
  EXPECT_EQ(bytes(serverPrompt(QStringLiteral("greeting.vox"))), oldVox);
  // The hand-off to the recorder is emptied after a failure too.
  EXPECT_TRUE(hoxcfg::PromptChangeState.isEmpty());
  EXPECT_TRUE(
      logText().contains(QLatin1String("Error Changing Prompt, Prompt Name: greeting.wav")));
  EXPECT_FALSE(ended);
}

TEST_F(Prompts, AChangeSavedOrCancelledIsLoggedAndTheHandOffEmptied) {
  frmConfig *form = openTab();
  select(form, QStringLiteral("greeting.wav"));
  // A Cancel first: it is logged with the prompt's name and the hand-off is emptied.
  inRecorder(500, [](hoxcfg::frmRecord *recorder) {
    QTest::mouseClick(recorder->cmdCancel, Qt::LeftButton);
  });
  QTest::mouseClick(form->cmdChangePrompt, Qt::LeftButton);
  EXPECT_TRUE(logText().contains(
      QLatin1String("Prompt Change Cancelled by User, Prompt Name: greeting.wav")));
  EXPECT_TRUE(hoxcfg::PromptChangeState.isEmpty());

  // The same prompt selected again, this time for a change that is saved.
  select(form, QStringLiteral("greeting.wav"));
  inRecorder(3000, [](hoxcfg::frmRecord *recorder) {
    QTest::mouseClick(recorder->cmdSave, Qt::LeftButton);
  });
  QTest::mouseClick(form->cmdChangePrompt, Qt::LeftButton);
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('|').toStdString();
  EXPECT_TRUE(logText().contains(QLatin1String("Prompt Changed, Prompt Name: greeting.wav")));
  EXPECT_NEAR(QFileInfo(serverPrompt(QStringLiteral("greeting.vox"))).size(), 9000, 16);
  EXPECT_TRUE(hoxcfg::PromptChangeState.isEmpty());
  EXPECT_TRUE(form->cmdChangePrompt->isEnabled());
}

} // namespace
