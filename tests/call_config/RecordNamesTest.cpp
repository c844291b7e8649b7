// Prompt names on their whole road: every name the recorder accepts is uploaded, listed and
// downloaded back as the same name; a prompt the server will not give neither stops the editor's
// start nor costs the local copies.

#include "tests/call_config/RecorderFixture.h"

#include "call_client/link/PromptName.h"
#include "call_config/clsFTP.h"
#include "call_config/frmRecord.h"
#include "platform/media/WaveData.h"
#include "platform/media/WaveDevice.h"
#include "platform/ui/BoundedList.h"
#include "tests/support/WaitActions.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <functional>

namespace {

using cfgtest::RecorderFixture;

class PromptNames : public RecorderFixture {
protected:
  static QByteArray bytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  static void writeBytes(const QString &path, const QByteArray &data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
  }
};

TEST_F(PromptNames, BlanksAtEitherEndAreNoPartOfAName) {
  for (const char *name : {" lead", "trail ", "\xc2\xa0nbsp", "nbsp\xc2\xa0", " "})
    EXPECT_FALSE(hox::IsValidPromptName(QString::fromUtf8(name))) << name;
  for (const char *name : {"two  words", "a b", "lead"})
    EXPECT_TRUE(hox::IsValidPromptName(QString::fromUtf8(name))) << name;
}

TEST_F(PromptNames, EveryAcceptedNameComesBackThroughUploadListingAndDownload) {
  struct Case {
    const char *typed;
    const char *stored;
  };
  const Case cases[] = {
      {" lead", "lead"},
      {"trail ", "trail"},
      {"  both  ", "both"},
      {"two  words", "two  words"},
      {"Caf\xc3\xa9", "caf\xc3\xa9"},
      {"\xe2\x82\xac"
       "uro",
       "\xe2\x82\xac"
       "uro"},
      {"a.b", "a.b"},
      {"x-y_z(1)#&", "x-y_z(1)#&"},
      {"\xc5\xb8"
       "es.WAV",
       "\xc3\xbf"
       "es"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    plat::ui::MsgBoxRecorder::clear();
    auto form = std::make_unique<hoxcfg::frmRecord>();
    form->findChild<plat::media::WaveDevice *>(QStringLiteral("MMControl1"))->setTimeSource(clock);
    form->show();
    form->txtPrompt->setText(QString::fromUtf8(c.typed));
    record(*form, 500);
    form->cmdSave->click();
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join('|').toStdString();
    EXPECT_FALSE(form->isVisible());
  }

  // The next start's mirror: every local prompt goes and comes back from the server.
  for (const QString &wave : QDir(hox::g_strPromptPath).entryList(QDir::Files))
    ASSERT_TRUE(QFile::remove(prompt(wave)));
  hoxcfg::clsFTP ftp;
  ftp.Logon();
  ftp.GetPrompts();
  ftp.Logoff();
  EXPECT_TRUE(ftp.MissingPrompts().isEmpty()) << ftp.MissingPrompts().join('|').toStdString();
  QStringList listed;
  for (const auto &row : ftp.listing())
    listed << row.name;
  for (const Case &c : cases) {
    const QString stored = QString::fromUtf8(c.stored);
    EXPECT_TRUE(listed.contains(stored + QStringLiteral(".vox")))
        << c.stored << " not in " << listed.join('|').toStdString();
    plat::media::WaveData wave;
    EXPECT_EQ(plat::media::readWaveFile(prompt(stored + QStringLiteral(".wav")), wave),
              plat::media::WaveReadStatus::Ok)
        << c.stored;
    EXPECT_EQ(wave.frames(), 4000) << c.stored;
  }
}

TEST_F(PromptNames, AStartWithAPromptTheServerWillNotGiveGoesOnAndKeepsTheLocalCopies) {
  // A prompt the server lists and then refuses to give.
  const QString folder = server.filesRoot() + QStringLiteral("/HOX/UserPrompts/101/");
  ASSERT_TRUE(
      QFile::copy(folder + QStringLiteral("afterhours.vox"), folder + QStringLiteral("lead.vox")));
  server.setErrorReply(QStringLiteral("RETR lead.vox"),
                       QStringLiteral("550 lead.vox: Permission denied"));
  writeBytes(prompt(QStringLiteral("lead.wav")), "an older copy");
  writeBytes(prompt(QStringLiteral("greeting.wav")), "to be replaced");
  writeBytes(prompt(QStringLiteral("gone.wav")), "no longer on the server");

  hoxcfg::frmConfig *form = openConfig();
  EXPECT_FALSE(ended);
  EXPECT_FALSE(hoxcfg::KillAppPending());
  ASSERT_EQ(boxes().size(), 1) << boxes().join('|').toStdString();
  EXPECT_TRUE(boxes()[0].contains(QLatin1String("lead.vox")));
  EXPECT_EQ(plat::ui::MsgBoxRecorder::shown()[0].title, QStringLiteral("Prompts Not Loaded"));
  EXPECT_EQ(bytes(prompt(QStringLiteral("lead.wav"))), QByteArray("an older copy"));
  EXPECT_TRUE(bytes(prompt(QStringLiteral("greeting.wav"))).startsWith("RIFF"));
  EXPECT_TRUE(bytes(prompt(QStringLiteral("afterhours.wav"))).startsWith("RIFF"));
  EXPECT_FALSE(QFile::exists(prompt(QStringLiteral("gone.wav"))));
  EXPECT_EQ(form->PromptFiles(),
            (QStringList{QStringLiteral("afterhours.wav"), QStringLiteral("greeting.wav"),
                         QStringLiteral("lead.wav")}));
  EXPECT_TRUE(logText().contains(QLatin1String("Prompt: lead.vox Could Not Be Downloaded")));
}

// A download that fails (cut once, refused by the server) says nothing of the server's copy: the
// start tells what happened to it and whether a copy here is kept, and never offers to delete it.
// Only a file whose name no prompt can have is offered for deletion, and Yes deletes that one
// alone.
TEST_F(PromptNames, AFailedDownloadIsToldAndNeverOfferedForDeletion) {
  const QString folder = server.filesRoot() + QStringLiteral("/HOX/UserPrompts/101/");
  const struct {
    const char *name;
    std::function<void()> fault;
    const char *told;
    bool copyHere;
    bool badlyNamedToo; // a file whose name no prompt can have beside it, answered Yes
  } rows[] = {
      {"the greeting's download cut once",
       [this] { server.faults().setDataDropAfterBytes(100, QStringLiteral("RETR Greeting.vox")); },
       "its download failed: ", true, false},
      {"the greeting refused by the server",
       [this] {
         server.setErrorReply(QStringLiteral("RETR Greeting.vox"),
                              QStringLiteral("550 Greeting.vox: Permission denied"));
       },
       "its download failed: ", false, false},
      {"the greeting cut once, a file named badly beside it",
       [this] { server.faults().setDataDropAfterBytes(100, QStringLiteral("RETR Greeting.vox")); },
       "its download failed: ", true, true},
  };
  const QByteArray greeting = bytes(folder + QStringLiteral("Greeting.vox"));
  ASSERT_FALSE(greeting.isEmpty());
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    config.reset();
    server.clearFaults();
    server.clearErrorReplies();
    plat::ui::MsgBoxRecorder::clear();
    QFile::remove(prompt(QStringLiteral("greeting.wav")));
    if (row.copyHere)
      writeBytes(prompt(QStringLiteral("greeting.wav")), "an older copy");
    if (row.badlyNamedToo) {
      ASSERT_TRUE(QFile::copy(folder + QStringLiteral("afterhours.vox"),
                              folder + QStringLiteral(" stray.vox")));
    }
    row.fault();
    if (row.badlyNamedToo)
      plat::ui::MsgBoxRecorder::answerTo(QStringLiteral("The DataServer holds these files"),
                                         plat::ui::Yes);
    server.clearTranscript();
    openConfig();
    server.clearFaults();
    server.clearErrorReplies();
    EXPECT_FALSE(hoxcfg::KillAppPending()) << errors();
    const auto shown = plat::ui::MsgBoxRecorder::shown();
    ASSERT_GE(shown.size(), 1);
    const auto &box = shown.first();
    EXPECT_EQ(box.title, QStringLiteral("Prompts Not Loaded"));
    EXPECT_TRUE(box.text.contains(QStringLiteral("greeting.vox: ") + QLatin1String(row.told)))
        << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(row.copyHere ? QLatin1String("the copy here is kept")
                                               : QLatin1String("there is no copy here")))
        << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QLatin1String("the next start loads them again")));
    if (row.badlyNamedToo) {
      EXPECT_EQ(box.flags & plat::ui::YesNo, plat::ui::YesNo) << "the badly named file is offered";
      EXPECT_TRUE(box.text.contains(QLatin1String(" stray.vox: ")));
      EXPECT_EQ(suite::test::linesSeen(server, QStringLiteral("ftp"), QStringLiteral("DELE")), 1);
      EXPECT_FALSE(QFile::exists(folder + QStringLiteral(" stray.vox")));
    } else {
      EXPECT_EQ(shown.size(), 1);
      EXPECT_EQ(box.flags & plat::ui::YesNo, 0) << "no offer to delete: " << box.text.toStdString();
      EXPECT_EQ(suite::test::linesSeen(server, QStringLiteral("ftp"), QStringLiteral("DELE")), 0);
    }
    EXPECT_EQ(bytes(folder + QStringLiteral("Greeting.vox")), greeting) << "the server's copy";
    EXPECT_EQ(bytes(prompt(QStringLiteral("greeting.wav"))),
              row.copyHere ? QByteArray("an older copy") : QByteArray());
  }
}

// The longest name the files allow is saved and fetched back; one byte more is refused at Save,
// with the recording kept, whether the bytes are letters or characters beyond ASCII.
TEST_F(PromptNames, ANameLongerThanTheFilesAllowIsRefusedWhereItIsTyped) {
  const int limit = hoxcfg::clsFTP::PromptNameByteLimit();
  ASSERT_GT(limit, 200);
  const QString longest(limit, QLatin1Char('a'));
  const QString cases[] = {QString(limit + 1, QLatin1Char('b')),
                           QString(limit / 2 + 1, QChar(0xe9)) /* two bytes each */};
  auto form = std::make_unique<hoxcfg::frmRecord>();
  form->findChild<plat::media::WaveDevice *>(QStringLiteral("MMControl1"))->setTimeSource(clock);
  form->show();
  record(*form, 500);
  for (const QString &name : cases) {
    SCOPED_TRACE(name.size());
    plat::ui::MsgBoxRecorder::clear();
    form->txtPrompt->setText(name);
    form->cmdSave->click();
    ASSERT_EQ(boxes().size(), 1) << boxes().join('|').toStdString();
    EXPECT_TRUE(boxes()[0].startsWith(
        QStringLiteral("The prompt name is too long: a name may take %1 bytes").arg(limit)));
    EXPECT_TRUE(form->isVisible()) << "the recording is kept for another name";
    EXPECT_TRUE(QDir(server.filesRoot() + QStringLiteral("/HOX/UserPrompts/101"))
                    .entryList({QStringLiteral("b*"), QStringLiteral("\u00e9*")})
                    .isEmpty());
  }
  plat::ui::MsgBoxRecorder::clear();
  form->txtPrompt->setText(longest);
  form->cmdSave->click();
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('|').toStdString();
  EXPECT_FALSE(form->isVisible());

  // The next start fetches it back.
  ASSERT_TRUE(QFile::remove(prompt(longest + QStringLiteral(".wav"))));
  hoxcfg::clsFTP ftp;
  ftp.Logon();
  ftp.GetPrompts();
  ftp.Logoff();
  EXPECT_TRUE(ftp.MissingPrompts().isEmpty()) << ftp.MissingPrompts().join('|').toStdString();
  EXPECT_TRUE(QFile::exists(prompt(longest + QStringLiteral(".wav"))));
}

// Prompts the start cannot fetch (a name too long for the download's files, a name stored with
// a leading blank) are skipped and named, and the offer deletes them on the server and here;
// the next start is clean.
TEST_F(PromptNames, AStartOffersToDeleteThePromptsItCouldNotFetch) {
  const QString folder = server.filesRoot() + QStringLiteral("/HOX/UserPrompts/101/");
  const QString tooLong = QString(hoxcfg::clsFTP::PromptNameByteLimit() + 1, QLatin1Char('x'));
  for (const QString &name : {QStringLiteral(" lead"), tooLong})
    ASSERT_TRUE(QFile::copy(folder + QStringLiteral("afterhours.vox"),
                            folder + name + QStringLiteral(".vox")));
  writeBytes(prompt(QStringLiteral("lead.wav")), "an older copy");

  // No keeps both, named; the start goes on.
  hoxcfg::frmConfig *form = openConfig();
  EXPECT_FALSE(hoxcfg::KillAppPending());
  ASSERT_EQ(boxes().size(), 1) << boxes().join('|').toStdString();
  EXPECT_TRUE(boxes()[0].contains(QLatin1String("lead.vox")));
  // A name longer than a message's line is shown cut, as every item of a bounded list.
  EXPECT_TRUE(boxes()[0].contains(plat::ui::boundedItem(tooLong + QStringLiteral(".vox"))));
  EXPECT_TRUE(boxes()[0].endsWith(QLatin1String("Delete them from the DataServer and here?")));
  EXPECT_TRUE(QFile::exists(folder + QStringLiteral(" lead.vox")));
  EXPECT_TRUE(form->isVisible());
  form->cmdCancel->click();
  config.reset();

  // Yes deletes both, on the server and here, and says so.
  ended = false;
  plat::ui::MsgBoxRecorder::clear();
  plat::ui::MsgBoxRecorder::answerNext(plat::ui::Yes);
  form = openConfig();
  EXPECT_FALSE(hoxcfg::KillAppPending());
  ASSERT_EQ(boxes().size(), 2) << boxes().join('|').toStdString();
  EXPECT_TRUE(boxes()[1].startsWith(QLatin1String("Deleted from the DataServer and here:")))
      << boxes()[1].toStdString();
  EXPECT_FALSE(boxes()[1].contains(QLatin1String("Not deleted")));
  EXPECT_FALSE(QFile::exists(folder + QStringLiteral(" lead.vox")));
  EXPECT_FALSE(QFile::exists(folder + tooLong + QStringLiteral(".vox")));
  EXPECT_FALSE(QFile::exists(prompt(QStringLiteral("lead.wav"))));
  EXPECT_EQ(form->PromptFiles(),
            (QStringList{QStringLiteral("afterhours.wav"), QStringLiteral("greeting.wav")}));
  form->cmdCancel->click();
  config.reset();

  plat::ui::MsgBoxRecorder::clear();
  openConfig();
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('|').toStdString();
}

} // namespace
