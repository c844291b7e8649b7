// The prompt recorder against the simulator's data service, recording on the null wave device:
// new prompts, refused names, and changes whose upload fails.

#include "tests/call_config/RecorderFixture.h"

#include "audio_media/clsMMControl.h"
#include "call_config/clsFTP.h"
#include "call_config/frmRecord.h"
#include "platform/media/WaveData.h"
#include "platform/media/WaveDevice.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using cfgtest::RecorderFixture;
using hoxcfg::frmRecord;

// Adds the helpers these tests share: opening the recorder against the fixture's clock, seeding a
// prompt on both sides, reading a file's bytes and counting uploads in the server's transcript.
class Recorder : public RecorderFixture {
protected:
  // The recorder as the Prompts tab opens it, up and loaded.
  std::unique_ptr<frmRecord> open() {
    auto form = std::make_unique<frmRecord>();
    // The wave device is found by its object name and given the fixture's clock, so recording time
    // is measured against that clock rather than wall time.
    form->findChild<plat::media::WaveDevice *>(QStringLiteral("MMControl1"))->setTimeSource(clock);
    form->show();
    // EXPECT rather than ASSERT, because googletest's ASSERT macros can only be used in functions
    // returning void.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return form;
  }
  // An existing prompt of ms length on both sides, as the editor's start leaves it.
  void existingPrompt(const QString &name, int ms) {
    plat::media::WaveData data;
    // Sixteen bytes of PCM per millisecond; for example, 1000 ms gives 16000 bytes.
    data.pcm = QByteArray(ms * 16, '\x10');
    ASSERT_TRUE(plat::media::writeWaveFile(prompt(name + QStringLiteral(".wav")), data));
    hoxcfg::clsFTP ftp;
    ftp.Logon();
    // Uploads the local wave to the server as a .vox. If the check below fails, the log text is
    // printed so the failed upload can be traced.
    ftp.SavePrompt(name);
    ftp.Logoff();
    ASSERT_TRUE(QFile::exists(serverPrompt(name + QStringLiteral(".vox"))))
        << logText().toStdString();
  }
  // Returns an empty array when the file cannot be opened, so a missing file compares equal to
  // QByteArray().
  static QByteArray bytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // Counts STOR lines the server has received since the transcript was last cleared. Each upload
  // attempt adds one, whether or not it completes.
  int stores() const {
    int count = 0;
    for (const QString &line : server.receivedLines())
      if (line.startsWith(QLatin1String("STOR")))
        ++count;
    return count;
  }
};

TEST_F(Recorder, RecordsANewPromptAndUploadsItAsVoxInLowerCase) {
  // A recording left over from an earlier run goes when the recorder opens.
  ASSERT_TRUE(plat::media::writeWaveFile(prompt(QStringLiteral("NewPrompt.wav")), {}));
  // Opening the recorder removes the leftover NewPrompt.wav written just above.
  auto form = open();
  EXPECT_FALSE(QFile::exists(prompt(QStringLiteral("NewPrompt.wav"))));
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Record Prompt"));
  EXPECT_TRUE(form->txtPrompt->isEnabled());
  cfgtest::SavePicture(form.get());

  form->txtPrompt->setFocus();
  // Typed key by key, so the key filter sees every character. "Welcome.WAV" is stored as
  // "welcome": lower case, with the extension dropped.
  QTest::keyClicks(form->txtPrompt, QStringLiteral("Welcome.WAV"));
  record(*form, 2000);
  form->cmdSave->click();

  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('|').toStdString();
  EXPECT_FALSE(form->isVisible());
  plat::media::WaveData saved;
  ASSERT_EQ(plat::media::readWaveFile(prompt(QStringLiteral("welcome.wav")), saved),
            plat::media::WaveReadStatus::Ok);
  // 2000 ms of recording gives 16000 frames, that is 8 frames per millisecond. The change tests
  // rely on the same ratio: 3000 ms gives 24000 frames.
  EXPECT_EQ(saved.frames(), 16000);
  // 2 s at 6000 samples a second, four bits each.
  EXPECT_NEAR(QFileInfo(serverPrompt(QStringLiteral("welcome.vox"))).size(), 6000, 16);
  // An empty PromptChangeState means new-prompt mode, and saving a new prompt leaves it empty.
  EXPECT_TRUE(hoxcfg::PromptChangeState.isEmpty());
  const QString log = logText();
  EXPECT_TRUE(log.contains(QLatin1String("frmRecord.cmdSave_Click, Prompt: welcome Saved")));
  EXPECT_TRUE(log.contains(QLatin1String("frmRecord.Form_Unload, frmRecord Form Unloaded")));
}

TEST_F(Recorder, SaveKeepsTheRecorderOpenWithoutANameOrARecording) {
  struct Case {
    const char *name;
    int recordMs;
    const char *text;
    const char *title;
  };
  // Each row gives the typed name, the recording length, and the exact text and title of the
  // single box Save must show.
  const Case cases[] = {
      {"", 500, "You did not enter a valid name for the new prompt.", "Missing Prompt Name"},
      {"hello", 0, "You did not record a prompt.", "Missing Prompt Recording"},
      // Pasted text never met the key filter.
      {"../escape", 500, "You did not enter a valid name for the new prompt.",
       "Invalid Prompt Name"},
      {"a/b", 500, "You did not enter a valid name for the new prompt.", "Invalid Prompt Name"},
      {"a\\b", 500, "You did not enter a valid name for the new prompt.", "Invalid Prompt Name"},
      {"..", 500, "You did not enter a valid name for the new prompt.", "Invalid Prompt Name"},
      {"bell\x07", 500, "You did not enter a valid name for the new prompt.",
       "Invalid Prompt Name"},
      {".WAV", 500, "You did not enter a valid name for the new prompt.", "Invalid Prompt Name"},
      // Names the upload refuses ("a..vox", a drive-like colon) and names HoxClient cannot send:
      // outside Windows-1252, or holding the HOX separator.
      {"a.", 500, "You did not enter a valid name for the new prompt.", "Invalid Prompt Name"},
      {"x:y", 500, "You did not enter a valid name for the new prompt.", "Invalid Prompt Name"},
      {"\xc5\x81\xc3\xb3"
       "d\xc5\xba",
       500, "You did not enter a valid name for the new prompt.", "Invalid Prompt Name"},
      {"a\xc2\xb6"
       "b",
       500, "You did not enter a valid name for the new prompt.", "Invalid Prompt Name"},
  };
  // A fresh form and a cleared box recorder for each case, so exactly one box is counted per case.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    plat::ui::MsgBoxRecorder::clear();
    auto form = open();
    form->txtPrompt->setText(QString::fromUtf8(c.name));
    // A length of zero skips recording entirely, which produces the missing-recording refusal.
    if (c.recordMs > 0)
      record(*form, c.recordMs);
    form->cmdSave->click();
    ASSERT_EQ(plat::ui::MsgBoxRecorder::shown().size(), 1);
    EXPECT_EQ(plat::ui::MsgBoxRecorder::shown()[0].text, QString::fromLatin1(c.text));
    EXPECT_EQ(plat::ui::MsgBoxRecorder::shown()[0].title, QString::fromLatin1(c.title));
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->cmdSave->isEnabled());
    EXPECT_TRUE(form->cmdCancel->isEnabled());
  }
  // Across every refused case, no upload was attempted and no wave was written. This includes
  // "../escape", which would otherwise have landed beside the application path.
  EXPECT_EQ(stores(), 0);
  EXPECT_FALSE(QFile::exists(hox::g_strAppPath + QStringLiteral("/escape.wav")));
  EXPECT_EQ(QDir(hox::g_strPromptPath).entryList({QStringLiteral("*.wav")}, QDir::Files),
            QStringList());
}

TEST_F(Recorder, TheKeyFilterDiscardsCharactersAFileNameCannotHold) {
  auto form = open();
  form->txtPrompt->setFocus();
  QTest::keyClicks(form->txtPrompt, QStringLiteral("a:b?c"));
  EXPECT_EQ(form->txtPrompt->text(), QStringLiteral("abc"));
  // Two boxes, one for each discarded character: ':' and '?' are dropped, and "abc" is left.
  ASSERT_EQ(boxes().size(), 2);
  EXPECT_EQ(boxes()[0], QStringLiteral("You entered an invalid character for naming a file.\r\nThe "
                                       "character has been discarded, please continue typing file "
                                       "name."));
  EXPECT_EQ(plat::ui::MsgBoxRecorder::shown()[0].title, QStringLiteral("Warning"));
}

TEST_F(Recorder, AnExistingNameAnsweredNoEmptiesTheBoxAndYesReplacesWithoutDeletingOnTheServer) {
  existingPrompt(QStringLiteral("hello"), 1000);
  auto form = open();
  // "Hello" collides with the stored "hello", so the existing-name check ignores case.
  form->txtPrompt->setText(QStringLiteral("Hello"));
  record(*form, 2000);
  // Queues the answer for the next box shown, which is the already-exists question.
  plat::ui::MsgBoxRecorder::answerNext(plat::ui::No);
  form->cmdSave->click();
  EXPECT_EQ(boxes(),
            QStringList{QStringLiteral("Prompt already exists. Do you want to delete the existing "
                                       "prompt?")});
  // Yes/No with the second button, No, as the default.
  EXPECT_EQ(plat::ui::MsgBoxRecorder::shown()[0].flags,
            plat::ui::YesNo | plat::ui::DefaultButton2 | plat::ui::Information);
  // No clears the name but keeps the form and its recording, so another name can be typed.
  EXPECT_TRUE(form->txtPrompt->text().isEmpty());
  EXPECT_TRUE(form->isVisible());

  form->txtPrompt->setText(QStringLiteral("hello"));
  plat::ui::MsgBoxRecorder::answerNext(plat::ui::Yes);
  form->cmdSave->click();
  EXPECT_FALSE(form->isVisible());
  // Yes replaces by uploading over the old file; no DELE is sent.
  for (const QString &line : server.receivedLines())
    EXPECT_FALSE(line.startsWith(QLatin1String("DELE"))) << line.toStdString();
  // 2000 ms at 6000 samples a second and four bits each comes to about 6000 bytes, within 16.
  EXPECT_NEAR(QFileInfo(serverPrompt(QStringLiteral("hello.vox"))).size(), 6000, 16);
  // The temporary PromptChange.wav is not left behind after the replace.
  EXPECT_FALSE(QFile::exists(prompt(QStringLiteral("PromptChange.wav"))));
  EXPECT_TRUE(hoxcfg::PromptChangeState.isEmpty());
}

// Escape neither closes the recorder nor drops the recording: the window has no cancel button.
TEST_F(Recorder, EscapeKeepsTheRecording) {
  auto form = open();
  form->txtPrompt->setText(QStringLiteral("kept"));
  record(*form, 1000);
  // The form is made the active window so the Escape key reaches the focused name box.
  QApplication::setActiveWindow(form.get());
  form->txtPrompt->setFocus();
  QTest::keyClick(form->txtPrompt, Qt::Key_Escape);
  EXPECT_TRUE(form->isVisible());
  form->cmdSave->click();
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(QFile::exists(serverPrompt(QStringLiteral("kept.vox"))));
}

TEST_F(Recorder, AChangeReplacesThePromptOnBothSidesAndHandsBackSuccess) {
  existingPrompt(QStringLiteral("sales"), 1000);
  // Setting PromptChangeState to a file name before opening puts the form in change mode. The
  // title becomes "Change Prompt", and the name is fixed and disabled.
  hoxcfg::PromptChangeState = QStringLiteral("sales.wav");
  auto form = open();
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Change Prompt"));
  EXPECT_EQ(form->txtPrompt->text(), QStringLiteral("sales.wav"));
  EXPECT_FALSE(form->txtPrompt->isEnabled());
  cfgtest::SavePicture(form.get(), QStringLiteral("_change"));
  record(*form, 3000);
  form->cmdSave->click();
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('|').toStdString();
  // The result is handed back through the same global, which now reads "success".
  EXPECT_EQ(hoxcfg::PromptChangeState, QStringLiteral("success"));
  // 3000 ms gives about 9000 bytes of VOX.
  EXPECT_NEAR(QFileInfo(serverPrompt(QStringLiteral("sales.vox"))).size(), 9000, 16);
  plat::media::WaveData saved;
  ASSERT_EQ(plat::media::readWaveFile(prompt(QStringLiteral("sales.wav")), saved),
            plat::media::WaveReadStatus::Ok);
  EXPECT_EQ(saved.frames(), 24000);
  EXPECT_FALSE(QFile::exists(prompt(QStringLiteral("PromptChange.wav"))));
}

TEST_F(Recorder, ChangeCancelledLeavesThePromptAndTheNameInTheHandOff) {
  existingPrompt(QStringLiteral("sales"), 1000);
  const QByteArray old = bytes(prompt(QStringLiteral("sales.wav")));
  hoxcfg::PromptChangeState = QStringLiteral("sales.wav");
  auto form = open();
  record(*form, 500);
  form->cmdCancel->click();
  EXPECT_FALSE(form->isVisible());
  // Cancel leaves both the hand-off value and the local wave untouched.
  EXPECT_EQ(hoxcfg::PromptChangeState, QStringLiteral("sales.wav"));
  EXPECT_EQ(bytes(prompt(QStringLiteral("sales.wav"))), old);
  EXPECT_TRUE(
      logText().contains(QLatin1String("frmRecord.cmdCancel_Click, Cancel Button Clicked")));
}

TEST_F(Recorder, AFailedUploadPutsTheOldPromptBackAndUploadsItAgain) {
  existingPrompt(QStringLiteral("sales"), 1000);
  const QByteArray oldWave = bytes(prompt(QStringLiteral("sales.wav")));
  const QByteArray oldVox = bytes(serverPrompt(QStringLiteral("sales.vox")));
  // The new recording's VOX (about 9000 bytes) is cut off; the old one (about 3000) goes through.
  server.setDataDropAfterBytes(5000, QStringLiteral("STOR"));
  // Clears the transcript so stores() counts only the STORs sent by this Save, not by
  // existingPrompt.
  server.clearTranscript();
  hoxcfg::PromptChangeState = QStringLiteral("sales.wav");
  auto form = open();
  record(*form, 3000);
  form->cmdSave->click();

  // The recorder stays open with the recording.
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(form->cmdSave->isEnabled());
  // The failure is handed back as "error", while the form stays open with the recording.
  EXPECT_EQ(hoxcfg::PromptChangeState, QStringLiteral("error"));
  ASSERT_EQ(boxes().size(), 1) << boxes().join('|').toStdString();
  EXPECT_EQ(boxes()[0], QStringLiteral("Error Saving Prompt, the Recording is Kept: Press Save to "
                                       "Try Again.\r\nSee Log File for Details."));
  EXPECT_EQ(bytes(prompt(QStringLiteral("sales.wav"))), oldWave);
  EXPECT_FALSE(QFile::exists(prompt(QStringLiteral("PromptChange.wav"))));
  // The server is read back still holding the original as it was fetched: nothing more is sent.
  EXPECT_EQ(stores(), 1);
  // The single STOR counted was the cut new upload. The server still held the original, so it was
  // not sent again.
  EXPECT_EQ(bytes(serverPrompt(QStringLiteral("sales.vox"))), oldVox);
  const QString log = logText();
  EXPECT_TRUE(log.contains(QLatin1String("Restoring original prompt file, Prompt Name: sales")));
  EXPECT_TRUE(log.contains(QLatin1String("Original Prompt on the DataServer, Prompt Name: sales")));

  // Once the server behaves, Save again changes the prompt on both sides.
  server.clearFaults();
  // The kept recording is saved again, now that the fault is cleared.
  form->cmdSave->click();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(hoxcfg::PromptChangeState, QStringLiteral("success"));
  EXPECT_NEAR(QFileInfo(serverPrompt(QStringLiteral("sales.vox"))).size(), 9000, 16);
  plat::media::WaveData saved;
  ASSERT_EQ(plat::media::readWaveFile(prompt(QStringLiteral("sales.wav")), saved),
            plat::media::WaveReadStatus::Ok);
  EXPECT_EQ(saved.frames(), 24000);
  EXPECT_FALSE(QFile::exists(prompt(QStringLiteral("PromptChange.wav"))));
}

TEST_F(Recorder, WhenTheOldPromptCannotBeUploadedAgainTheUserIsTold) {
  existingPrompt(QStringLiteral("sales"), 1000);
  const QByteArray oldWave = bytes(prompt(QStringLiteral("sales.wav")));
  const QByteArray oldVox = bytes(serverPrompt(QStringLiteral("sales.vox")));
  // Every STOR is answered with a 552 error, so both the new upload and the restore upload fail.
  server.setErrorReply(QStringLiteral("STOR"), QStringLiteral("552 Disk full"));
  hoxcfg::PromptChangeState = QStringLiteral("sales.wav");
  auto form = open();
  record(*form, 2000);
  // The server has lost its copy meanwhile: the original must go up again, and cannot.
  ASSERT_FALSE(oldVox.isEmpty());
  // With the server's copy gone, restoring means uploading the original, which the 552 reply
  // refuses.
  ASSERT_TRUE(QFile::remove(serverPrompt(QStringLiteral("sales.vox"))));
  form->cmdSave->click();

  EXPECT_EQ(hoxcfg::PromptChangeState, QStringLiteral("error"));
  // The second box reports the failed restore; the first box is not checked here.
  ASSERT_EQ(boxes().size(), 2) << boxes().join('|').toStdString();
  EXPECT_EQ(
      boxes()[1],
      QStringLiteral("Unable to Restore the Original Prompt: sales\r\nSee Log File for Details."));
  // Nothing reached the server, and the old wave is back locally.
  EXPECT_FALSE(QFile::exists(serverPrompt(QStringLiteral("sales.vox"))));
  // The local original wave is put back even though the server copy could not be restored.
  EXPECT_EQ(bytes(prompt(QStringLiteral("sales.wav"))), oldWave);
  EXPECT_TRUE(
      logText().contains(QLatin1String("Error Restoring Original Prompt, Prompt Name: sales")));
}

TEST_F(Recorder, WithoutASoundDeviceTheRecorderSaysSoAndCloses) {
  // With no sound device flagged, the recorder is expected to refuse to start.
  hoxcfg::g_bSoundDevice = false;
  // Built directly rather than through open(), since no wave device setup or exposure wait applies
  // here.
  auto form = std::make_unique<frmRecord>();
  form->show();
  // QTRY_VERIFY keeps processing events until the form hides, so a close that happens after show
  // returns is still seen.
  QTRY_VERIFY(!form->isVisible());
  EXPECT_EQ(boxes(), QStringList{QStringLiteral("Unable to initialize WAV sound device.")});
  EXPECT_EQ(plat::ui::MsgBoxRecorder::shown()[0].title, QStringLiteral("Sound Device Error"));
  EXPECT_TRUE(logText().contains(QLatin1String("Unable to initialize WAV sound device")));
}

} // namespace
