// The recordings HoxConfig says it keeps ("... the Recording is Kept: New Prompt Offers it
// Again."): each way a recording comes to be kept, crossed with each way the user or the system
// then leaves the editor, then a new start. The recording survives the end, the start names it,
// New Prompt offers it with its name and Save stores it once; a recording the user lets go is
// gone for good. Its files are private and a crash's leftovers are never offered.

#include "tests/call_config/RecorderFixture.h"

#include "audio_media/clsMMControl.h"
#include "call_config/frmConfig.h"
#include "call_config/frmRecord.h"
#include "call_config/modKeptRecordings.h"
#include "call_config/modServerChanges.h"
#include "platform/media/WaveData.h"
#include "platform/media/WaveDevice.h"
#include "platform/net/FtpControl.h"
#include "platform/ui/Events.h"
#include "platform/ui/ProgramEnd.h"
#include "tests/support/ShortTimeouts.h"
#include "tests/support/WaitActions.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QThread>

#include <csignal>
#include <functional>
#include <memory>

#include <sys/stat.h>

namespace {

using hoxcfg::frmConfig;
using hoxcfg::frmRecord;
using plat::ui::MsgBoxRecorder;
using plat::ui::ProgramEnd;
using sim::SimFaults;

// Another HoxConfig's process on the same HOX folder (two desks sharing a home folder): this test
// program started again, running one disabled test of this file, its part. line is the folder
// the two signal each other through: a file "at-<step>" says the other has reached a step,
// "go-<step>" lets it go on, "stop" ends a reader.
std::unique_ptr<QProcess> startOtherProgram(const char *part, const QString &line,
                                            const QString &name = {}) {
  auto process = std::make_unique<QProcess>();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char *variable : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_FILTER"})
    environment.remove(QLatin1String(variable));
  environment.insert(QStringLiteral("KEPT_LINE"), line);
  environment.insert(QStringLiteral("KEPT_HOX"), hox::g_strAppPath);
  environment.insert(QStringLiteral("KEPT_NAME"), name);
  process->setProcessEnvironment(environment);
  process->setProcessChannelMode(QProcess::MergedChannels);
  process->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_also_run_disabled_tests"),
                  QStringLiteral("--gtest_filter=KeptFolder.") + QLatin1String(part)});
  return process;
}

void touch(const QString &path) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly))
    file.close();
}

bool seen(const QString &path, const QProcess *other = nullptr) {
  const QDeadlineTimer deadline(120000);
  while (!QFile::exists(path)) {
    if (deadline.hasExpired() || (other != nullptr && other->state() == QProcess::NotRunning))
      return false;
    QThread::msleep(1);
  }
  return true;
}

// The other program's part: the folder and the extension, as its start sets them.
QString otherProgramsLine() {
  const QString line = qEnvironmentVariable("KEPT_LINE");
  if (!line.isEmpty()) {
    hox::g_strAppPath = qEnvironmentVariable("KEPT_HOX");
    hoxcfg::g_strExtension = QStringLiteral("101");
  }
  return line;
}

// The steps of a keep where the other program may stand when this one reads, or be killed.
const char *const kKeepSteps[] = {"wave-half", "wave-written", "wave-in-place",
                                  "description-written", "done"};

QStringList filesIn(const QString &folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

class KeptRecordings : public cfgtest::RecorderFixture {
protected:
  void SetUp() override {
    RecorderFixture::SetUp();
    hoxcfg::EndOnStopSignals();
  }
  void TearDown() override {
    ProgramEnd::reset();
    RecorderFixture::TearDown();
  }

public:
  using ConfigFixture::server;
  // New Prompt: records 2 s under name, presses Save, and does then to the recorder once the
  // line step (the STOR, say) is on the wire.
  void saveAndAt(frmConfig *form, const QString &name, const QString &step,
                 const std::function<void(QWidget *)> &then) {
    suite::test::onModal(QStringLiteral("frmRecord"), [this, name, step, then](QWidget *w) {
      auto *r = static_cast<frmRecord *>(w);
      r->findChild<plat::media::WaveDevice *>(QStringLiteral("MMControl1"))->setTimeSource(clock);
      record(*r, 2000);
      r->txtPrompt->setText(name);
      const QPointer<QWidget> recorder = r;
      suite::test::whenSeen(
          server, QStringLiteral("ftp"), step,
          [recorder, then] {
            if (recorder)
              then(recorder);
          },
          std::make_shared<bool>(false));
      QTest::mouseClick(r->cmdSave, Qt::LeftButton);
    });
    QTest::mouseClick(form->cmdNewPrompt, Qt::LeftButton);
    EXPECT_TRUE(suite::test::allModalsSeen());
  }
  void saveAndAtStor(frmConfig *form, const QString &name,
                     const std::function<void(QWidget *)> &then) {
    saveAndAt(form, name, QStringLiteral("STOR"), then);
  }
  QString serverDir() const { return server.filesRoot() + QStringLiteral("/HOX/UserPrompts/101/"); }
  QStringList keptNames() const {
    QStringList names;
    for (const hoxcfg::KeptRecording &k : hoxcfg::KeptRecordings())
      names << k.name;
    return names;
  }
  // The kept recordings as the start names them.
  static QStringList keptLabels() {
    QStringList labels;
    for (const hoxcfg::KeptRecording &k : hoxcfg::KeptRecordings())
      labels << hoxcfg::KeptRecordingLabel(k);
    return labels;
  }
  // What the start's "Recordings Kept" box says is kept (empty when there is no box).
  QString startSays() const {
    const QString head = QStringLiteral("are kept:\r\n");
    for (const QString &box : boxes())
      if (box.contains(head))
        return box.mid(box.indexOf(head) + head.size())
            .section(QStringLiteral("\r\nNew Prompt offers"), 0, 0);
    return {};
  }
  // A wave file of ms of sound, its samples from seed.
  static QByteArray waveBytes(int ms, int seed) {
    const QString path = suite::test::freshDir(QStringLiteral("kept-wave")) + "/w.wav";
    plat::media::WaveData data;
    data.pcm.resize(ms * 16);
    for (qsizetype i = 0; i < data.pcm.size(); ++i)
      data.pcm[i] = char((i * 7 + seed) % 251);
    EXPECT_TRUE(plat::media::writeWaveFile(path, data));
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  static bool keep(const QString &name, const QByteArray &bytes, bool unknown = false) {
    return hoxcfg::KeepRecording(
        name,
        [&bytes](const QString &file) {
          QFile out(file);
          return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
        },
        unknown);
  }
  // New Prompt, with act done in the recorder (its clock the test's); what it offered.
  struct Offered {
    QString name;
    int length = 0;
  };
  Offered inNewRecorder(frmConfig *form, const std::function<void(frmRecord *)> &act) {
    Offered offered;
    suite::test::onModal(QStringLiteral("frmRecord"), [&](QWidget *w) {
      auto *r = static_cast<frmRecord *>(w);
      r->findChild<plat::media::WaveDevice *>(QStringLiteral("MMControl1"))->setTimeSource(clock);
      offered = {r->txtPrompt->text(),
                 r->MediaPanel() != nullptr ? r->MediaPanel()->WaveLength() : 0};
      act(r);
    });
    QTest::mouseClick(form->cmdNewPrompt, Qt::LeftButton);
    EXPECT_TRUE(suite::test::allModalsSeen());
    return offered;
  }
  void recordIn(frmRecord &form, int ms) { record(form, ms); }
  // The end of a start the test left open: the configuration window's Cancel.
  void endStart() {
    if (!ended && config)
      QTest::mouseClick(config->cmdCancel, Qt::LeftButton);
    EXPECT_TRUE(plat::ui::waitFor([this] { return ended; }, 20000));
  }
};

// How a recording comes to be kept: the recorder closed while its Save waited, and the server
// refusing the upload late or never answering (and then unreadable), or not answering the Save's
// log-on; or a stop signal while the Save waited, which ends the program itself.
struct KeepWay {
  const char *name;
  std::function<void(KeptRecordings *)> arm; // the server's fault, before Save
  bool signal;                               // a stop signal at the step, not the recorder's close
  bool unknown;                              // the upload's outcome is not known
  const char *step = "STOR";                 // the line the close or the signal waits for
};

const KeepWay kKeepWays[] = {
    {"the recorder closed, the upload refused late (452)",
     [](KeptRecordings *t) {
       t->server.setErrorReply(QStringLiteral("STOR"), QStringLiteral("452 Insufficient storage"));
       t->server.faults().setAnswerFate(QStringLiteral("STOR"), SimFaults::AnswerFate::Late, 700);
     },
     false, false},
    {"the recorder closed, no answer and the server unreadable",
     [](KeptRecordings *t) {
       t->server.setSilentFrom(QStringLiteral("STOR"));
       suite::test::whenSeen(
           t->server, QStringLiteral("ftp"), QStringLiteral("STOR"),
           [t] { t->server.setRefuseLogin(true); }, std::make_shared<bool>(false));
     },
     false, true},
    {"a stop signal while the upload waits for its answer",
     [](KeptRecordings *t) { t->server.setSilentFrom(QStringLiteral("STOR")); }, true, true},
    // Nothing left: the close cuts the log-on short. The box that says the recording is kept
    // was not shown (the closing recorder's boxes are quiet), though the recording was kept.
    {"the recorder closed while the Save's log-on waits for PASS's answer",
     [](KeptRecordings *t) { t->server.setSilentFrom(QStringLiteral("PASS")); }, false, false,
     "PASS"},
    {"a stop signal while the Save's log-on waits for PASS's answer",
     [](KeptRecordings *t) { t->server.setSilentFrom(QStringLiteral("PASS")); }, true, false,
     "PASS"},
};

// How the editor is then left.
struct WayOut {
  const char *name;
  std::function<void(frmConfig *)> take;
};

const WayOut kWaysOut[] = {
    {"Done", [](frmConfig *form) { QTest::mouseClick(form->cmdOk, Qt::LeftButton); }},
    {"Cancel", [](frmConfig *form) { QTest::mouseClick(form->cmdCancel, Qt::LeftButton); }},
    {"the close box", [](frmConfig *form) { suite::test::closeAsWindowManager(form); }},
    {"a stop signal", [](frmConfig *) { ::raise(SIGTERM); }},
};

TEST_F(KeptRecordings, AKeptRecordingSurvivesEveryWayOutAndTheNextStartOffersIt) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(2);
  int n = 0;
  for (const KeepWay &way : kKeepWays) {
    for (const WayOut &out : kWaysOut) {
      // A stop signal during the Save ends the program by itself: one way out.
      if (way.signal && &out != &kWaysOut[0])
        continue;
      SCOPED_TRACE(std::string(way.name) + ", then " + (way.signal ? "the end" : out.name));
      const QString name = QStringLiteral("keep%1").arg(++n);
      frmConfig *form = newStart();
      way.arm(this);
      saveAndAt(form, name, QLatin1String(way.step), [&way](QWidget *recorder) {
        if (way.signal)
          ::raise(SIGTERM);
        else
          suite::test::closeAsWindowManager(recorder);
      });
      ASSERT_TRUE(
          plat::ui::waitFor([] { return QApplication::activeModalWidget() == nullptr; }, 20000));
      if (!way.signal) {
        const QString told = way.unknown
                                 ? QStringLiteral("The Recording is Kept: New Prompt Offers it "
                                                  "Again, and its Save Checks the Server First.")
                                 : QStringLiteral("the Recording is Kept: New Prompt Offers it "
                                                  "Again.");
        EXPECT_EQ(boxes().filter(told).size(), 1) << boxes().join('|').toStdString();
        ASSERT_FALSE(ended);
        out.take(form);
      }
      ASSERT_TRUE(plat::ui::waitFor([this] { return ended; }, 20000)) << "the program ends";
      server.clearFaults();
      server.setRefuseLogin(false);
      EXPECT_EQ(keptNames(), QStringList{name}) << "kept past the end";

      // The next start names it, and New Prompt offers it with its name and its recording.
      form = newStart();
      const QStringList atStart = boxes().filter(QStringLiteral("Recordings Kept"));
      EXPECT_EQ(boxes().filter(QStringLiteral("are kept:\r\n") + name).size(), 1)
          << boxes().join('|').toStdString() << atStart.join('|').toStdString();
      // The server may have stored the upload whose answer never came: it is there again.
      MsgBoxRecorder::answerTo(QStringLiteral("Prompt already exists"), plat::ui::Yes);
      server.clearTranscript();
      QString offeredName;
      int offeredLength = 0;
      suite::test::onModal(QStringLiteral("frmRecord"), [&](QWidget *w) {
        auto *r = static_cast<frmRecord *>(w);
        offeredName = r->txtPrompt->text();
        offeredLength = r->MediaPanel() != nullptr ? r->MediaPanel()->WaveLength() : 0;
        QTest::mouseClick(r->cmdSave, Qt::LeftButton);
      });
      QTest::mouseClick(form->cmdNewPrompt, Qt::LeftButton);
      ASSERT_TRUE(suite::test::allModalsSeen());
      EXPECT_EQ(offeredName, name);
      EXPECT_EQ(offeredLength, 2000);
      EXPECT_FALSE(serverCopyOf(name + QStringLiteral(".vox")).isEmpty()) << errors();
      EXPECT_EQ(suite::test::linesSeen(server, QStringLiteral("ftp"), QStringLiteral("STOR")), 1);
      EXPECT_TRUE(form->PromptFiles().contains(name + QStringLiteral(".wav")));
      EXPECT_TRUE(keptNames().isEmpty()) << "stored: let go";
      QTest::mouseClick(form->cmdCancel, Qt::LeftButton);
      ASSERT_TRUE(ended);

      // Stored, it is offered no more.
      newStart();
      EXPECT_TRUE(boxes().filter(QStringLiteral("Recordings Kept")).isEmpty() &&
                  boxes().filter(QStringLiteral("are kept")).isEmpty())
          << boxes().join('|').toStdString();
      QTest::mouseClick(config->cmdCancel, Qt::LeftButton);
    }
  }
}

// Offered again, the recording is let go by the user in words: Yes to the question of Cancel in
// the recorder, or of its close box. No later start offers it; No (the question's default) keeps
// it, and a start ended by a stop signal while it was offered lets nothing go.
TEST_F(KeptRecordings, ARecordingTheUserLetsGoIsOfferedNoMore) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(2);
  const auto cancel = [](frmRecord *r) { QTest::mouseClick(r->cmdCancel, Qt::LeftButton); };
  const auto closeBox = [](frmRecord *r) { suite::test::closeAsWindowManager(r); };
  const struct {
    const char *name;
    std::function<void(frmRecord *)> leave;
    int answer; // to the question, 0: unanswered (its default)
    bool letGo;
    bool ends = false;
  } rows[] = {
      {"Cancel, Yes", cancel, plat::ui::Yes, true},
      {"the close box, Yes", closeBox, plat::ui::Yes, true},
      {"Cancel, No", cancel, plat::ui::No, false},
      {"the close box, unanswered", closeBox, 0, false},
      {"a stop signal", [](frmRecord *) { ::raise(SIGTERM); }, 0, false, true},
  };
  int n = 0;
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    const QString name = QStringLiteral("drop%1").arg(++n);
    frmConfig *form = newStart();
    kKeepWays[0].arm(this);
    saveAndAtStor(form, name, [](QWidget *r) { suite::test::closeAsWindowManager(r); });
    ASSERT_TRUE(
        plat::ui::waitFor([] { return QApplication::activeModalWidget() == nullptr; }, 20000));
    server.clearFaults();
    QTest::mouseClick(form->cmdCancel, Qt::LeftButton);
    ASSERT_EQ(keptNames(), QStringList{name});

    form = newStart();
    if (row.answer != 0)
      MsgBoxRecorder::answerTo(QStringLiteral("The recording of prompt ") + name +
                                   QStringLiteral(" could not be stored"),
                               row.answer);
    QString offered;
    suite::test::onModal(QStringLiteral("frmRecord"), [&](QWidget *w) {
      auto *r = static_cast<frmRecord *>(w);
      offered = r->txtPrompt->text();
      row.leave(r);
    });
    QTest::mouseClick(form->cmdNewPrompt, Qt::LeftButton);
    ASSERT_TRUE(suite::test::allModalsSeen());
    EXPECT_EQ(offered, name);
    if (row.ends) {
      ASSERT_TRUE(plat::ui::waitFor([this] { return ended; }, 20000));
    }
    EXPECT_EQ(keptNames(), row.letGo ? QStringList() : QStringList{name});
    EXPECT_TRUE(serverCopyOf(name + QStringLiteral(".vox")).isEmpty()) << "nothing sent";
    if (!ended)
      QTest::mouseClick(config->cmdCancel, Qt::LeftButton);
    newStart();
    EXPECT_EQ(boxes().filter(QStringLiteral("are kept:\r\n") + name).size(), row.letGo ? 0 : 1)
        << boxes().join('|').toStdString();
    QTest::mouseClick(config->cmdCancel, Qt::LeftButton);
    hoxcfg::ForgetKeptRecordings();
  }
}

// The kept files are the user's alone, each recording under a name of its own; what an end
// between the steps of keeping leaves (a description without its recording, a part of one, a
// recording without its description) is never offered, and goes.
TEST_F(KeptRecordings, KeptFilesArePrivateAndLeftoversAreNeverOffered) {
  const QByteArray wave = [] {
    const QString path = suite::test::freshDir(QStringLiteral("kept-wave")) + "/w.wav";
    plat::media::WaveData data;
    data.pcm.resize(3200);
    EXPECT_TRUE(plat::media::writeWaveFile(path, data));
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }();
  const auto write = [&wave](const QString &file) {
    QFile out(file);
    return out.open(QIODevice::WriteOnly) && out.write(wave) == wave.size();
  };
  ASSERT_TRUE(hoxcfg::KeepRecording(QStringLiteral("one"), write));
  ASSERT_TRUE(hoxcfg::KeepRecording(QStringLiteral("two"), write));
  // Kept again under the same name: the earlier goes.
  ASSERT_TRUE(hoxcfg::KeepRecording(QStringLiteral("one"), write));
  EXPECT_EQ(keptNames(), (QStringList{QStringLiteral("two"), QStringLiteral("one")}));
  const QString folder = hoxcfg::KeptRecordingsFolder();
  const auto mode = [](const QString &path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
  };
  EXPECT_EQ(mode(folder), 0700);
  const QStringList files = QDir(folder).entryList(QDir::Files);
  EXPECT_EQ(files.size(), 4) << "a description and a recording each";
  for (const QString &file : files)
    EXPECT_EQ(mode(folder + QLatin1Char('/') + file), 0600) << file.toStdString();
  // Another extension's recordings are not this one's.
  hoxcfg::g_strExtension = QStringLiteral("102");
  EXPECT_TRUE(keptNames().isEmpty());
  hoxcfg::g_strExtension = QStringLiteral("101");

  // What ends between the steps leave.
  const auto put = [&folder](const QString &name, const QByteArray &bytes) {
    QFile file(folder + QLatin1Char('/') + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  };
  put(QStringLiteral("00000000000001-1-1.txt"), R"({"prompt":"lost","extension":"101"})");
  put(QStringLiteral("00000000000002-1-1.part"), wave.left(20));
  put(QStringLiteral("00000000000003-1-1.wav"), wave);
  put(QStringLiteral("00000000000004-1-1.txt"), "not a description");
  put(QStringLiteral("00000000000004-1-1.wav"), wave);
  // A description in place is a keep that completed: told as damaged, never tidied away.
  EXPECT_EQ(keptLabels(), (QStringList{QStringLiteral("lost (damaged)"),
                                       QStringLiteral("00000000000004-1-1.txt (damaged)"),
                                       QStringLiteral("two"), QStringLiteral("one")}));
  EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 7)
      << "the leftovers of unfinished keeps went";

  // A recording that cannot be written is not kept, and leaves nothing.
  EXPECT_FALSE(
      hoxcfg::KeepRecording(QStringLiteral("three"), [](const QString &) { return false; }));
  EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 7);
}

// Offered a kept recording, the user records another under another name and saves it: that one
// is stored, and the kept one stays, named at the next start and offered again.
TEST_F(KeptRecordings, ASaveUnderAnotherNameLeavesTheOfferedRecordingKept) {
  const QByteArray kept1 = waveBytes(1000, 1);
  ASSERT_TRUE(keep(QStringLiteral("kept1"), kept1));
  frmConfig *form = newStart();
  const Offered offered = inNewRecorder(form, [this](frmRecord *r) {
    r->txtPrompt->setText(QStringLiteral("another"));
    record(*r, 2000);
    QTest::mouseClick(r->cmdSave, Qt::LeftButton);
  });
  EXPECT_EQ(offered.name, QStringLiteral("kept1"));
  EXPECT_EQ(offered.length, 1000);
  EXPECT_FALSE(serverCopyOf(QStringLiteral("another.vox")).isEmpty()) << errors();
  ASSERT_EQ(keptNames(), QStringList{QStringLiteral("kept1")});
  QFile file(hoxcfg::KeptRecordings().front().file);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), kept1) << "whole, as kept";
  endStart();

  newStart();
  EXPECT_EQ(startSays(), QStringLiteral("kept1"));
  endStart();
}

// Save refused (452) leaves the recorder open saying the recording is kept; the user's session
// then ends by a stop signal (a log-out): the recording is kept, the next start names it, and New
// Prompt offers it and stores it once.
TEST_F(KeptRecordings, ARefusedSaveIsKeptThroughAStopSignalWithTheRecorderOpen) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(2);
  int n = 0;
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGHUP");
    const QString name = QStringLiteral("refused%1").arg(++n);
    frmConfig *form = newStart();
    server.setErrorReply(QStringLiteral("STOR"), QStringLiteral("452 Insufficient storage"));
    bool openAfterFailure = false;
    inNewRecorder(form, [&](frmRecord *r) {
      record(*r, 2000);
      r->txtPrompt->setText(name);
      QTest::mouseClick(r->cmdSave, Qt::LeftButton);
      openAfterFailure = r->isVisible();
      ::raise(signal);
    });
    ASSERT_TRUE(plat::ui::waitFor([this] { return ended; }, 20000));
    EXPECT_TRUE(openAfterFailure);
    EXPECT_EQ(boxes()
                  .filter(QStringLiteral("Error Saving Prompt, the Recording is Kept: Press "
                                         "Save to Try Again."))
                  .size(),
              1)
        << boxes().join('|').toStdString();
    server.clearFaults();
    EXPECT_EQ(keptNames(), QStringList{name});

    form = newStart();
    EXPECT_EQ(startSays(), name);
    server.clearTranscript();
    const Offered offered =
        inNewRecorder(form, [](frmRecord *r) { QTest::mouseClick(r->cmdSave, Qt::LeftButton); });
    EXPECT_EQ(offered.name, name);
    EXPECT_EQ(offered.length, 2000);
    EXPECT_FALSE(serverCopyOf(name + QStringLiteral(".vox")).isEmpty()) << errors();
    EXPECT_EQ(suite::test::linesSeen(server, QStringLiteral("ftp"), QStringLiteral("STOR")), 1);
    EXPECT_TRUE(keptNames().isEmpty()) << "stored: let go";
    endStart();
  }
}

// Change Prompt's 226 comes after the time-out and the server cannot be read: the outcome is
// unknown. The session ends (a log-out). The next start says the kept recording may have been
// stored, and its Save reads the server first: it holds the very recording, so nothing is sent
// again and nothing is asked about an existing prompt.
TEST_F(KeptRecordings, AKeepOfUnknownOutcomeIsToldSoAndItsSaveReadsTheServerFirst) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(2);
  frmConfig *form = newStart();
  auto *list = form->flstPrompts;
  const auto items = list->findItems(QStringLiteral("greeting.wav"), Qt::MatchExactly);
  ASSERT_EQ(items.size(), 1);
  list->setCurrentItem(items.first());
  form->flstPrompts_Click();
  server.faults().setAnswerFate(QStringLiteral("STOR"), SimFaults::AnswerFate::Late, 4000);
  suite::test::whenSeen(
      server, QStringLiteral("ftp"), QStringLiteral("STOR"),
      [this] { server.setRefuseLogin(true); }, std::make_shared<bool>(false));
  suite::test::onModal(QStringLiteral("frmRecord"), [this](QWidget *w) {
    auto *r = static_cast<frmRecord *>(w);
    r->findChild<plat::media::WaveDevice *>(QStringLiteral("MMControl1"))->setTimeSource(clock);
    record(*r, 2000);
    QTest::mouseClick(r->cmdSave, Qt::LeftButton);
    EXPECT_TRUE(r->isVisible());
    ::raise(SIGTERM);
  });
  QTest::mouseClick(form->cmdChangePrompt, Qt::LeftButton);
  ASSERT_TRUE(suite::test::allModalsSeen());
  ASSERT_TRUE(plat::ui::waitFor([this] { return ended; }, 20000));
  EXPECT_EQ(boxes()
                .filter(QStringLiteral("The Server Did Not Answer: the Prompt May Have Been "
                                       "Stored. The Recording is Kept"))
                .size(),
            1)
      << boxes().join('|').toStdString();
  server.clearFaults();
  server.setRefuseLogin(false);
  ASSERT_TRUE(plat::ui::waitFor(
      [this] { return !serverCopyOf(QStringLiteral("greeting.vox")).isEmpty(); }, 20000));
  const QByteArray stored = [this] {
    QFile file(serverCopyOf(QStringLiteral("greeting.vox")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }();
  EXPECT_EQ(keptLabels(), QStringList{QStringLiteral("greeting (may have been stored)")});

  form = newStart();
  EXPECT_EQ(startSays(), QStringLiteral("greeting (may have been stored)"));
  server.clearTranscript();
  const Offered offered =
      inNewRecorder(form, [](frmRecord *r) { QTest::mouseClick(r->cmdSave, Qt::LeftButton); });
  EXPECT_EQ(offered.name, QStringLiteral("greeting"));
  EXPECT_EQ(offered.length, 2000);
  EXPECT_EQ(suite::test::linesSeen(server, QStringLiteral("ftp"), QStringLiteral("STOR")), 0)
      << "the same bytes are not sent again";
  EXPECT_TRUE(boxes().filter(QStringLiteral("Prompt already exists")).isEmpty())
      << boxes().join('|').toStdString();
  EXPECT_EQ(boxes()
                .filter(QStringLiteral("The DataServer holds this recording of prompt greeting "
                                       "already"))
                .size(),
            1)
      << boxes().join('|').toStdString();
  QFile file(serverCopyOf(QStringLiteral("greeting.vox")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), stored);
  EXPECT_TRUE(keptNames().isEmpty()) << "its save confirmed by the server: let go";
  EXPECT_TRUE(form->PromptFiles().contains(QStringLiteral("greeting.wav")));
  endStart();
}

// The same in one session: Save's outcome is unknown (its 226 after the time-out, the server
// unreadable), the recorder stays open saying the recording is kept, and Save again reads the
// server first: it holds the recording, so nothing is sent again and the record is settled.
TEST_F(KeptRecordings, SaveAgainAfterAnUnknownOutcomeSendsNothingTheServerHolds) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(2);
  frmConfig *form = newStart();
  server.faults().setAnswerFate(QStringLiteral("STOR"), SimFaults::AnswerFate::Late, 4000);
  suite::test::whenSeen(
      server, QStringLiteral("ftp"), QStringLiteral("STOR"),
      [this] { server.setRefuseLogin(true); }, std::make_shared<bool>(false));
  server.clearTranscript();
  QStringList keptWhileOpen;
  inNewRecorder(form, [&](frmRecord *r) {
    record(*r, 2000);
    r->txtPrompt->setText(QStringLiteral("welcome"));
    QTest::mouseClick(r->cmdSave, Qt::LeftButton);
    keptWhileOpen = keptLabels();
    server.clearFaults();
    server.setRefuseLogin(false);
    ASSERT_TRUE(plat::ui::waitFor(
        [this] { return !serverCopyOf(QStringLiteral("welcome.vox")).isEmpty(); }, 20000));
    QTest::mouseClick(r->cmdSave, Qt::LeftButton);
  });
  EXPECT_EQ(keptWhileOpen, QStringList{QStringLiteral("welcome (may have been stored)")});
  EXPECT_EQ(suite::test::linesSeen(server, QStringLiteral("ftp"), QStringLiteral("STOR")), 1)
      << "sent once";
  EXPECT_EQ(boxes()
                .filter(QStringLiteral("The DataServer holds this recording of prompt welcome "
                                       "already"))
                .size(),
            1)
      << boxes().join('|').toStdString();
  EXPECT_TRUE(keptNames().isEmpty());
  EXPECT_TRUE(hoxcfg::UnknownChanges().empty()) << "settled";
  EXPECT_TRUE(form->PromptFiles().contains(QStringLiteral("welcome.wav")));
  endStart();
}

// A kept wave that is empty, a header only or garbage is named as damaged at the start, and New
// Prompt says so and offers to let it go: Yes lets it go, No keeps it; the recorder then opens
// empty.
TEST_F(KeptRecordings, ADamagedKeptRecordingIsToldAsDamagedAndMayBeLetGo) {
  const struct {
    const char *name;
    QByteArray bytes;
  } damages[] = {
      {"empty", QByteArray()},
      {"a header only", waveBytes(0, 0)},
      {"garbage", QByteArray("RIFF\x10\0\0\0WAVEgarbage, no sound at all")},
  };
  int n = 0;
  for (const auto &damage : damages) {
    for (const bool letGo : {true, false}) {
      SCOPED_TRACE(std::string(damage.name) + (letGo ? ", let go" : ", kept"));
      const QString name = QStringLiteral("damaged%1").arg(++n);
      ASSERT_TRUE(keep(name, damage.bytes));
      frmConfig *form = newStart();
      EXPECT_EQ(startSays(), name + QStringLiteral(" (damaged)"));
      MsgBoxRecorder::answerTo(QStringLiteral("The recording of prompt ") + name +
                                   QStringLiteral(" that could not be saved before is damaged"),
                               letGo ? plat::ui::Yes : plat::ui::No);
      const Offered offered = inNewRecorder(
          form, [](frmRecord *r) { QTest::mouseClick(r->cmdCancel, Qt::LeftButton); });
      EXPECT_EQ(boxes().filter(QStringLiteral(" is damaged")).size(), 1)
          << boxes().join('|').toStdString();
      EXPECT_TRUE(boxes().filter(QStringLiteral("is loaded")).isEmpty());
      EXPECT_EQ(offered.name, QString());
      EXPECT_EQ(offered.length, 0);
      EXPECT_EQ(keptNames(), letGo ? QStringList() : QStringList{name});
      endStart();
      hoxcfg::ForgetKeptRecordings();
    }
  }

  // A damaged recording kept after a whole one: both are told, and the whole one is offered.
  ASSERT_TRUE(keep(QStringLiteral("whole"), waveBytes(1000, 4)));
  ASSERT_TRUE(keep(QStringLiteral("broken"), QByteArray()));
  frmConfig *form = newStart();
  EXPECT_EQ(startSays(), QStringLiteral("whole\r\nbroken (damaged)"));
  const Offered offered =
      inNewRecorder(form, [](frmRecord *r) { QTest::mouseClick(r->cmdCancel, Qt::LeftButton); });
  EXPECT_EQ(boxes()
                .filter(QStringLiteral("The recording of prompt broken that could not be saved "
                                       "before is damaged"))
                .size(),
            1);
  EXPECT_EQ(offered.name, QStringLiteral("whole"));
  EXPECT_EQ(offered.length, 1000);
  EXPECT_EQ(keptNames(), (QStringList{QStringLiteral("whole"), QStringLiteral("broken")}))
      << "No, the default of both questions, keeps them";
  endStart();
}

// A kept recording whose description is cut, garbage, empty or nameless, whose wave is gone, or
// whose wave holds less sound than its header says, completed its keep (its user was told it is
// kept): the start names it as damaged, New Prompt tells it and offers to let it go (Yes removes
// both files, No leaves them byte for byte), and nothing of it goes unasked.
TEST_F(KeptRecordings, ADamagedDescriptionOrACutWaveIsToldNeverRemovedUnasked) {
  enum class Mend { Description, Wave };
  const struct {
    const char *what;
    Mend mend;
    std::function<QByteArray(const QByteArray &)> damage; // the file's new bytes
    bool named;                                           // its prompt's name still reads
    const char *told;
  } cases[] = {
      {"a description cut to 15 bytes", Mend::Description,
       [](const QByteArray &b) { return b.left(15); }, false, "its description does not read"},
      {"a garbage description", Mend::Description,
       [](const QByteArray &) { return QByteArray("\x01\x02 not json {"); }, false,
       "its description does not read"},
      {"an empty description", Mend::Description, [](const QByteArray &) { return QByteArray(); },
       false, "its description does not read"},
      {"a description without its prompt", Mend::Description,
       [](const QByteArray &) { return QByteArray(R"({"extension":"101"})"); }, false,
       "its description does not read"},
      {"a description with an empty prompt", Mend::Description,
       [](const QByteArray &) { return QByteArray(R"({"prompt":"","extension":"101"})"); }, false,
       "its description does not read"},
      {"a description whose wave is gone", Mend::Wave, nullptr, true, "its sound file is gone"},
      {"a wave cut short", Mend::Wave, [](const QByteArray &b) { return b.left(b.size() / 2); },
       true, "it was cut short"},
  };
  const QString folder = hoxcfg::KeptRecordingsFolder();
  int n = 0;
  for (const auto &c : cases) {
    for (const bool letGo : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (letGo ? ", let go" : ", kept"));
      const QString name = QStringLiteral("cut%1").arg(++n);
      ASSERT_TRUE(keep(name, waveBytes(1000, n)));
      const QStringList files = filesIn(folder);
      ASSERT_EQ(files.size(), 2);
      const QString wave = folder + QLatin1Char('/') + files.filter(QStringLiteral(".wav")).first();
      const QString meta = folder + QLatin1Char('/') + files.filter(QStringLiteral(".txt")).first();
      const QString mended = c.mend == Mend::Description ? meta : wave;
      if (c.damage) {
        QFile file(mended);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = c.damage(file.readAll());
        file.close();
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
      } else {
        ASSERT_TRUE(QFile::remove(mended));
      }
      const QStringList before = filesIn(folder);
      const QString label = c.named ? name : QFileInfo(meta).fileName();
      frmConfig *form = newStart();
      EXPECT_EQ(startSays(), label + QStringLiteral(" (damaged)"));
      EXPECT_EQ(filesIn(folder), before) << "the start removed nothing";
      MsgBoxRecorder::answerTo(QStringLiteral("The recording of "),
                               letGo ? plat::ui::Yes : plat::ui::No);
      const Offered offered = inNewRecorder(
          form, [](frmRecord *r) { QTest::mouseClick(r->cmdCancel, Qt::LeftButton); });
      const QStringList told = boxes().filter(QStringLiteral(" is damaged: "));
      ASSERT_EQ(told.size(), 1) << boxes().join('|').toStdString();
      EXPECT_TRUE(told.first().contains(QLatin1String(c.told))) << told.first().toStdString();
      EXPECT_TRUE(told.first().startsWith(c.named ? QStringLiteral("The recording of prompt ") +
                                                        name + QStringLiteral(" that")
                                                  : QStringLiteral("The recording of kept in ")))
          << told.first().toStdString();
      EXPECT_EQ(offered.name, QString());
      EXPECT_EQ(offered.length, 0) << "a damaged recording is never loaded to be saved";
      EXPECT_EQ(filesIn(folder), letGo ? QStringList() : before);
      EXPECT_FALSE(logText().contains(QLatin1String("Leftover of an Unfinished Keep Removed")));
      endStart();
      hoxcfg::ForgetKeptRecordings();
    }
  }
}

// A let-go that cannot be carried out (the description cannot be removed) is told in a box, the
// recording stays kept and is offered again, and the log says it was not let go: from the
// damaged recording's question and from the recorder's Cancel.
TEST_F(KeptRecordings, ALetGoThatFailsIsToldAndTheRecordingStaysKept) {
  const struct {
    const char *road;
    QByteArray bytes;
    const char *question; // the box answered Yes
  } roads[] = {
      {"the damaged recording's question", QByteArray(), "The recording of prompt stuck"},
      {"the recorder's Cancel", waveBytes(1000, 9), "The recording of prompt stuck could not be"},
  };
  const QString folder = hoxcfg::KeptRecordingsFolder();
  for (const auto &road : roads) {
    SCOPED_TRACE(road.road);
    ASSERT_TRUE(keep(QStringLiteral("stuck"), road.bytes));
    const QString meta = folder + QLatin1Char('/') + filesIn(folder).filter(".txt").first();
    QByteArray description;
    // The description cannot be removed while the let-go runs: a folder in its place.
    hoxcfg::SetKeepStepHook([&](const char *step) {
      if (qstrcmp(step, "letting go") != 0)
        return;
      QFile file(meta);
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      description = file.readAll();
      file.close();
      ASSERT_TRUE(QFile::remove(meta));
      ASSERT_TRUE(QDir().mkpath(meta));
      touch(meta + QStringLiteral("/held"));
    });
    frmConfig *form = newStart();
    MsgBoxRecorder::answerTo(QLatin1String(road.question), plat::ui::Yes);
    inNewRecorder(form, [](frmRecord *r) { QTest::mouseClick(r->cmdCancel, Qt::LeftButton); });
    hoxcfg::SetKeepStepHook({});
    ASSERT_FALSE(description.isEmpty()) << "the let-go ran";
    ASSERT_TRUE(QDir(meta).removeRecursively());
    QFile file(meta);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(description);
    file.close();
    const QStringList told = boxes().filter(QStringLiteral("could not be let go"));
    ASSERT_EQ(told.size(), 1) << boxes().join('|').toStdString();
    EXPECT_TRUE(told.first().startsWith(QStringLiteral("The recording of prompt stuck could not "
                                                       "be let go: its description could not be "
                                                       "deleted")))
        << told.first().toStdString();
    EXPECT_TRUE(
        told.first().contains(QLatin1String("It stays kept, and New Prompt offers it again")));
    EXPECT_EQ(keptNames(), QStringList{QStringLiteral("stuck")});
    EXPECT_TRUE(logText().contains(QLatin1String("Kept Recording Not Let Go, It Stays Kept")));
    EXPECT_FALSE(logText().contains(QLatin1String("Let Go by User")));
    // Offered (or told) again by the next New Prompt.
    const Offered again = inNewRecorder(form, [](frmRecord *r) {
      MsgBoxRecorder::answerTo(QStringLiteral("The recording of prompt stuck could not be"),
                               plat::ui::No);
      QTest::mouseClick(r->cmdCancel, Qt::LeftButton);
    });
    if (road.bytes.isEmpty())
      EXPECT_EQ(boxes().filter(QStringLiteral(" is damaged: ")).size(), 2);
    else
      EXPECT_EQ(again.name, QStringLiteral("stuck"));
    EXPECT_EQ(keptNames(), QStringList{QStringLiteral("stuck")});
    endStart();
    hoxcfg::ForgetKeptRecordings();
  }
}

// A recording kept with its Save's outcome unknown, whose name another program has since stored
// with another sound: its Save reads the server, finds another prompt there and asks before
// anything is sent over it, as for a prompt listed here. No sends nothing and keeps the
// recording; Yes stores it and lets it go.
TEST_F(KeptRecordings, ASaveOfUnknownOutcomeAsksBeforeReplacingAnotherProgramsPrompt) {
  int n = 0;
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "Yes" : "No");
    const QString name = QStringLiteral("taken%1").arg(++n);
    ASSERT_TRUE(keep(name, waveBytes(1000, 20 + n), true));
    frmConfig *form = newStart();
    // Another desk stores the prompt after this start read the server.
    const QByteArray theirs = QByteArray(4000, char(0x33));
    {
      QFile file(serverDir() + name + QStringLiteral(".vox"));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      ASSERT_EQ(file.write(theirs), theirs.size());
    }
    server.clearTranscript();
    MsgBoxRecorder::answerTo(QStringLiteral("Prompt already exists"),
                             replace ? plat::ui::Yes : plat::ui::No);
    const Offered offered = inNewRecorder(form, [](frmRecord *r) {
      QTest::mouseClick(r->cmdSave, Qt::LeftButton);
      if (r->isVisible())
        QTest::mouseClick(r->cmdCancel, Qt::LeftButton);
    });
    EXPECT_EQ(offered.name, name);
    EXPECT_EQ(boxes().filter(QStringLiteral("Prompt already exists")).size(), 1)
        << boxes().join('|').toStdString();
    QFile file(serverCopyOf(name + QStringLiteral(".vox")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    if (replace) {
      EXPECT_NE(file.readAll(), theirs);
      EXPECT_TRUE(keptNames().isEmpty()) << "stored: let go";
    } else {
      EXPECT_EQ(file.readAll(), theirs) << "nothing sent over another program's prompt";
      EXPECT_EQ(suite::test::linesSeen(server, QStringLiteral("ftp"), QStringLiteral("STOR")), 0);
      EXPECT_EQ(keptNames(), QStringList{name});
    }
    endStart();
    hoxcfg::ForgetKeptRecordings();
  }
}

// The other program's part: keeps the recording in line/wave as KEPT_NAME, stopping at each step
// until it is let go on (or killed there).
TEST(KeptFolder, DISABLED_Keeper) {
  const QString line = otherProgramsLine();
  if (line.isEmpty())
    GTEST_SKIP() << "the part of another process";
  QFile in(line + QStringLiteral("/wave"));
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const QByteArray bytes = in.readAll();
  const auto at = [&line](QString step) {
    step.replace(QLatin1Char(' '), QLatin1Char('-'));
    touch(line + QStringLiteral("/at-") + step);
    while (!QFile::exists(line + QStringLiteral("/go-") + step))
      QThread::msleep(1);
  };
  // It stops at the keep's steps only (not at the let-go of the copy the keep replaces).
  hoxcfg::SetKeepStepHook([&at](const char *step) {
    if (qstrcmp(step, "letting go") != 0)
      at(QLatin1String(step));
  });
  const bool kept =
      hoxcfg::KeepRecording(qEnvironmentVariable("KEPT_NAME"), [&](const QString &file) {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes.left(bytes.size() / 2)) < 0 ||
            !out.flush())
          return false;
        at(QStringLiteral("wave-half"));
        return out.write(bytes.mid(bytes.size() / 2)) >= 0 && out.flush();
      });
  hoxcfg::SetKeepStepHook({});
  EXPECT_TRUE(kept);
}

// The other program's part: reads the kept recordings (as its start and New Prompt do) over and
// over until told to stop.
TEST(KeptFolder, DISABLED_Reader) {
  const QString line = otherProgramsLine();
  if (line.isEmpty())
    GTEST_SKIP() << "the part of another process";
  touch(line + QStringLiteral("/at-reading"));
  while (!QFile::exists(line + QStringLiteral("/stop")))
    hoxcfg::KeptRecordings();
}

// Another program keeps a recording on the same folder; this one reads the folder at each step
// of that keep (its start, New Prompt): it never lists the keep before it is whole, never removes
// any of its files, and lists it whole once it is.
TEST_F(KeptRecordings, AnotherProgramsReadsNeverTakeAKeepBeingWritten) {
  const QByteArray kept0 = waveBytes(1000, 1);
  const QByteArray greeting = waveBytes(1500, 2);
  ASSERT_TRUE(keep(QStringLiteral("kept0"), kept0));
  const QString line = suite::test::freshDir(QStringLiteral("kept-line"));
  QFile wave(line + QStringLiteral("/wave"));
  ASSERT_TRUE(wave.open(QIODevice::WriteOnly) && wave.write(greeting) == greeting.size());
  wave.close();
  const auto other = startOtherProgram("DISABLED_Keeper", line, QStringLiteral("greeting"));
  const QString folder = hoxcfg::KeptRecordingsFolder();
  for (const char *step : kKeepSteps) {
    SCOPED_TRACE(step);
    ASSERT_TRUE(seen(line + QStringLiteral("/at-") + QLatin1String(step), other.get()))
        << other->readAll().toStdString();
    const QStringList before = filesIn(folder);
    const bool whole = QLatin1String(step) == QLatin1String("done");
    EXPECT_EQ(keptNames(), whole
                               ? (QStringList{QStringLiteral("kept0"), QStringLiteral("greeting")})
                               : QStringList{QStringLiteral("kept0")});
    EXPECT_EQ(filesIn(folder), before) << "nothing of the other program's removed";
    touch(line + QStringLiteral("/go-") + QLatin1String(step));
  }
  ASSERT_TRUE(other->waitForFinished(120000));
  EXPECT_EQ(other->exitCode(), 0) << other->readAll().toStdString();
  ASSERT_EQ(keptNames(), (QStringList{QStringLiteral("kept0"), QStringLiteral("greeting")}));
  QFile file(hoxcfg::KeptRecordings().back().file);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), greeting);
  EXPECT_EQ(filesIn(folder).size(), 4) << filesIn(folder).join(' ').toStdString();
}

// A program killed (SIGKILL) at each step of keeping a recording again: the copy kept before stays
// whole and is the one listed; what the kill left is tidied by the next read.
TEST_F(KeptRecordings, AKeepKilledMidWriteLeavesTheEarlierCopyWhole) {
  const QByteArray greeting = waveBytes(1500, 3);
  for (const char *step : kKeepSteps) {
    SCOPED_TRACE(step);
    hoxcfg::ForgetKeptRecordings();
    ASSERT_TRUE(keep(QStringLiteral("greeting"), greeting));
    const QString line = suite::test::freshDir(QStringLiteral("kept-line"));
    QFile wave(line + QStringLiteral("/wave"));
    ASSERT_TRUE(wave.open(QIODevice::WriteOnly) && wave.write(greeting) == greeting.size());
    wave.close();
    const auto other = startOtherProgram("DISABLED_Keeper", line, QStringLiteral("greeting"));
    for (const char *passed : kKeepSteps) {
      ASSERT_TRUE(seen(line + QStringLiteral("/at-") + QLatin1String(passed), other.get()))
          << other->readAll().toStdString();
      if (passed == step)
        break;
      touch(line + QStringLiteral("/go-") + QLatin1String(passed));
    }
    other->kill();
    ASSERT_TRUE(other->waitForFinished(120000));
    ASSERT_EQ(keptNames(), QStringList{QStringLiteral("greeting")});
    QFile file(hoxcfg::KeptRecordings().front().file);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), greeting) << "whole";
    const QStringList files = filesIn(hoxcfg::KeptRecordingsFolder());
    EXPECT_EQ(files.size(), 2) << files.join(' ').toStdString();
  }
}

// The recorder's roads, generated: each state it can hold a kept recording in, left each way,
// with this program alone on the folder or with another reading it all the while. Every kept
// recording is afterwards stored by its own save or let go by its user's Yes, never gone
// otherwise, and the next start names each truly. (A kill in the middle of a keep is the test
// above: the copy kept before stays whole.)
class KeptRecordingRoads : public KeptRecordings {};

// The recorder's states. Each starts with "kept0" offered by New Prompt; the state may keep a
// recording of its own, under the cell's name.
struct RecorderState {
  const char *name;
  std::function<void(KeptRecordings *, frmRecord *, const QString &name)> enter;
  bool keeps = false;   // a recording of its own, under the cell's name
  bool unknown = false; // ... of which the server may hold the save
};

const RecorderState kRecorderStates[] = {
    {"a kept recording offered", [](KeptRecordings *, frmRecord *, const QString &) {}},
    {"recording over it",
     [](KeptRecordings *t, frmRecord *r, const QString &) { t->recordIn(*r, 1500); }},
    {"its Save refused (452)",
     [](KeptRecordings *t, frmRecord *r, const QString &name) {
       t->server.setErrorReply(QStringLiteral("STOR"), QStringLiteral("452 Insufficient storage"));
       t->recordIn(*r, 1500);
       r->txtPrompt->setText(name);
       QTest::mouseClick(r->cmdSave, Qt::LeftButton);
       t->server.clearFaults();
     },
     true},
    {"its Save of unknown outcome",
     [](KeptRecordings *t, frmRecord *r, const QString &name) {
       t->server.setSilentFrom(QStringLiteral("STOR"));
       suite::test::whenSeen(
           t->server, QStringLiteral("ftp"), QStringLiteral("STOR"),
           [t] { t->server.setRefuseLogin(true); }, std::make_shared<bool>(false));
       t->recordIn(*r, 1500);
       r->txtPrompt->setText(name);
       QTest::mouseClick(r->cmdSave, Qt::LeftButton);
       t->server.clearFaults();
       t->server.setRefuseLogin(false);
     },
     true, true},
};

// The ways out of the recorder.
struct RecorderWayOut {
  const char *name;
  std::function<void(frmRecord *, const QString &other)> take;
  int answer = 0;      // to Cancel's or the close's question; 0: unanswered (its default, No)
  bool letsGo = false; // the user's Yes
  bool ends = false;   // the program ends
  bool stores = false; // the other name is stored
};

const RecorderWayOut kRecorderWaysOut[] = {
    {"Save under another name",
     [](frmRecord *r, const QString &other) {
       r->txtPrompt->setText(other);
       QTest::mouseClick(r->cmdSave, Qt::LeftButton);
     },
     0, false, false, true},
    {"Cancel, No",
     [](frmRecord *r, const QString &) { QTest::mouseClick(r->cmdCancel, Qt::LeftButton); },
     plat::ui::No},
    {"Cancel, Yes",
     [](frmRecord *r, const QString &) { QTest::mouseClick(r->cmdCancel, Qt::LeftButton); },
     plat::ui::Yes, true},
    {"the close box", [](frmRecord *r, const QString &) { suite::test::closeAsWindowManager(r); }},
    {"the program's end",
     [](frmRecord *, const QString &) {
       hoxcfg::SetKillAppDelay(0);
       hoxcfg::KillApp();
     },
     0, false, true},
    {"SIGTERM", [](frmRecord *, const QString &) { ::raise(SIGTERM); }, 0, false, true},
    {"SIGHUP", [](frmRecord *, const QString &) { ::raise(SIGHUP); }, 0, false, true},
};

TEST_F(KeptRecordingRoads, EveryKeptRecordingIsStoredOrLetGoByItsUserOnEveryRoad) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(2);
  const QByteArray kept0 = waveBytes(1000, 1);
  int n = 0;
  // What the last cell left kept: the next cell's start must name it so (one start serves both).
  QStringList expected;
  std::string lastCell;
  for (const int programs : {1, 2}) {
    std::unique_ptr<QProcess> other;
    QString line;
    if (programs == 2) {
      line = suite::test::freshDir(QStringLiteral("kept-reader"));
      other = startOtherProgram("DISABLED_Reader", line);
      ASSERT_TRUE(seen(line + QStringLiteral("/at-reading"), other.get()))
          << other->readAll().toStdString();
    }
    for (const RecorderState &state : kRecorderStates) {
      for (const RecorderWayOut &way : kRecorderWaysOut) {
        const std::string cell = std::string(state.name) + ", then " + way.name +
                                 (programs == 2 ? ", another program reading the folder" : "");
        const QString name = QStringLiteral("road%1").arg(++n);
        const QString otherName = QStringLiteral("other%1").arg(n);
        frmConfig *form = newStart();
        {
          SCOPED_TRACE("the start after " + lastCell);
          EXPECT_EQ(startSays(), expected.join(QStringLiteral("\r\n")));
        }
        SCOPED_TRACE(cell);
        hoxcfg::ForgetKeptRecordings();
        ASSERT_TRUE(keep(QStringLiteral("kept0"), kept0));
        if (way.answer != 0) {
          // The question names what the window holds: kept0, and the state's own.
          MsgBoxRecorder::answerTo(QStringLiteral("The recording of prompt kept0 could not"),
                                   way.answer);
          MsgBoxRecorder::answerTo(QStringLiteral("The recordings of prompts kept0, "), way.answer);
        }
        const Offered offered = inNewRecorder(form, [&](frmRecord *r) {
          state.enter(this, r, name);
          way.take(r, otherName);
        });
        EXPECT_EQ(offered.name, QStringLiteral("kept0"));
        if (way.ends)
          ASSERT_TRUE(plat::ui::waitFor([this] { return ended; }, 20000));
        else
          endStart();
        if (way.stores)
          EXPECT_FALSE(serverCopyOf(otherName + QStringLiteral(".vox")).isEmpty()) << errors();
        expected.clear();
        if (!way.letsGo) {
          expected << QStringLiteral("kept0");
          if (state.keeps)
            expected << name +
                            (state.unknown ? QStringLiteral(" (may have been stored)") : QString());
        }
        EXPECT_EQ(keptLabels(), expected);
        lastCell = cell;
      }
    }
    if (other) {
      touch(line + QStringLiteral("/stop"));
      ASSERT_TRUE(other->waitForFinished(120000));
      EXPECT_EQ(other->exitCode(), 0) << other->readAll().toStdString();
    }
  }
  newStart();
  SCOPED_TRACE("the start after " + lastCell);
  EXPECT_EQ(startSays(), expected.join(QStringLiteral("\r\n")));
  endStart();
}

} // namespace
