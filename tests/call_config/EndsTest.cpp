// Every end of HoxConfig that can come while a question is open (a stop signal: the session's end,
// a kill; a failed load's KillApp) in each state of the running program that HoxConfig's list of
// its states names (hoxcfg::kProgramStates), each opened as the user opens it: the end closes what
// is open, the question's answer does nothing (no prompt deleted or uploaded, no action deleted, no
// time-out stored), the window unloads and the program ends with its code. The user's own ends
// (Done, Cancel, the window's close) cannot come while a question is open: the question holds the
// window's close until it is answered (the waits' rule), and Done's own question is a row here.

#include "call_config/frmConfig.h"
#include "call_config/frmRecord.h"
#include "call_config/modKeptRecordings.h"
#include "call_config/modMain.h"
#include "call_config/modProgramStates.h"
#include "call_config/modServerChanges.h"
#include "platform/fs/FileLock.h"
#include "platform/media/WaveData.h"
#include "platform/media/WaveDevice.h"
#include "platform/net/FtpControl.h"
#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/ProgramEnd.h"
#include "tests/call_config/RecorderFixture.h"
#include "tests/support/LockHolder.h"
#include "tests/support/ProgramEnds.h"
#include "tests/support/ShortTimeouts.h"
#include "tests/support/WaitActions.h"

#include "audio_media/MediaPanelControls.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

using hoxcfg::frmConfig;
using plat::ui::MsgBoxRecorder;
using plat::ui::ProgramEnd;

class ProgramEnds : public cfgtest::RecorderFixture {
protected:
  void SetUp() override {
    RecorderFixture::SetUp();
    hoxcfg::EndOnStopSignals();
  }
  void TearDown() override {
    otherWriter.reset();
    holder.reset();
    MsgBoxRecorder::setShowBoxes(false);
    ProgramEnd::reset();
    RecorderFixture::TearDown();
  }

public:
  // Another writer holding HoxConfig.mdb's lock, for the cell that needs one.
  std::unique_ptr<cfgtest::OtherWriter> otherWriter;
  // Another program holding it, for the cells whose box asks to retry.
  std::unique_ptr<suite::test::LockHolder> holder;
  void holdConfiguration() {
    holder =
        std::make_unique<suite::test::LockHolder>(plat::fs::FileLock::beside(hox::g_strConfigDB));
    ASSERT_TRUE(holder->holding());
  }
  QString serverFolder() const {
    return server.filesRoot() + QStringLiteral("/HOX/UserPrompts/101/");
  }
  using ConfigFixture::config;
  using ConfigFixture::execute;
  using ConfigFixture::openConfig;
  frmConfig *onTab(int tab) {
    frmConfig *form = openConfig();
    form->SSTab1->setCurrentIndex(tab);
    return form;
  }
  void select(frmConfig *form, const QString &file) {
    const auto items = form->flstPrompts->findItems(file, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << file.toStdString();
    const QRect rect = form->flstPrompts->visualItemRect(items.first());
    QTest::mouseClick(form->flstPrompts->viewport(), Qt::LeftButton, {}, rect.center());
  }
  QStringList column(const QString &sql) {
    plat::db::Connection cn;
    cn.open(hox::g_strConfigDB);
    auto rs = cn.openRecordset(sql);
    QStringList out;
    for (; !rs.eof(); rs.moveNext())
      out << rs.field(0).toString();
    return out;
  }
  // Every file of a folder with its bytes.
  static QMap<QString, QByteArray> filesOf(const QString &folder) {
    QMap<QString, QByteArray> files;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files)) {
      QFile file(dir.filePath(name));
      if (file.open(QIODevice::ReadOnly))
        files.insert(name, file.readAll());
    }
    return files;
  }
  // What the end must leave as it was: the server's and the local prompts, and HoxConfig.mdb's
  // actions, contacts and time-outs.
  struct Held {
    QMap<QString, QByteArray> serverPrompts;
    QMap<QString, QByteArray> localPrompts;
    QStringList actions;
    QStringList contactActions;
    QStringList timeOuts;
    QStringList kept; // the recordings a failed save kept
    bool operator==(const Held &) const = default;
  };
  Held held() {
    QStringList kept;
    for (const hoxcfg::KeptRecording &recording : hoxcfg::KeptRecordings())
      kept << recording.name;
    return {filesOf(serverFolder()),
            filesOf(hox::g_strPromptPath),
            column(QStringLiteral("SELECT Name FROM Actions ORDER BY ActionID")),
            column(QStringLiteral("SELECT Action FROM Contacts ORDER BY ContactID")),
            column(QStringLiteral("SELECT HoldTimeOut FROM Options")) +
                column(QStringLiteral("SELECT NoAnswerTimeOut FROM Options")),
            kept};
  }
  // A recording a failed save kept (one with sound, or a damaged one: a header only), and the
  // start's box that names it answered.
  void keepRecording(bool sound) {
    hoxcfg::g_strExtension = QStringLiteral("101");
    plat::media::WaveData wave;
    if (sound)
      wave.pcm.resize(3200);
    ASSERT_TRUE(hoxcfg::KeepRecording(QStringLiteral("keep1"), [&wave](const QString &file) {
      return plat::media::writeWaveFile(file, wave);
    }));
    suite::test::whenUp(
        suite::test::boxTitled(QStringLiteral("Recordings Kept")),
        [](QWidget *box) { static_cast<QMessageBox *>(box)->button(QMessageBox::Ok)->click(); });
  }
  // Records a moment in the recorder and saves it under a prompt's name.
  void saveInRecorder(const QString &name) {
    suite::test::whenUp(suite::test::windowNamed(QStringLiteral("frmRecord")), [this,
                                                                                name](QWidget *w) {
      auto *form = static_cast<hoxcfg::frmRecord *>(w);
      form->findChild<plat::media::WaveDevice *>(QStringLiteral("MMControl1"))
          ->setTimeSource(clock);
      record(*form, 1500);
      form->findChild<QLineEdit *>(QStringLiteral("txtPrompt"))->setText(name);
      QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("cmdSave")), Qt::LeftButton);
    });
  }
  // The Contacts and a button that use the action Desk.
  void addReferences() {
    execute(QStringLiteral("INSERT INTO Actions (Name, Function, Data, Interactive, FIndex) VALUES "
                           "('Desk', 'Transfer to Extension', '102', 0, 0)"));
    execute(QStringLiteral("INSERT INTO Contacts (Name, Phone, Priority, Prompt, Action) VALUES "
                           "('Ann', '555-1010', 0, 'None', 'Desk')"));
  }
  void selectAction(const QString &name) {
    const int row =
        column(QStringLiteral("SELECT Name FROM Actions ORDER BY ActionID")).indexOf(name);
    ASSERT_GE(row, 0) << name.toStdString();
    config->SSTab1->setCurrentIndex(frmConfig::TabActions);
    config->SetGridRow(config->gridActions, row + 1);
    config->gridActions_Click();
  }
};

const QString kUnloadable = QStringLiteral(" lead.vox");

// The box that asks to retry while another program holds the configuration, saying what Retry does.
std::function<bool(QWidget *)> inUseBoxSaying(const QString &retry) {
  return [retry](QWidget *w) {
    auto *box = qobject_cast<QMessageBox *>(w);
    return box != nullptr && box->windowTitle() == QStringLiteral("Configuration in Use") &&
           box->text().contains(retry);
  };
}

// The ends, as the program hears of them.
struct End {
  const char *name;
  int exitCode;
  std::function<void()> fire;
};

const End kEnds[] = {
    {"SIGTERM (the session's end, a kill)", 0, [] { ::raise(SIGTERM); }},
    {"a failed load's end (KillApp)", 1,
     [] {
       hoxcfg::SetKillAppDelay(0);
       hoxcfg::KillApp();
     }},
};

// How the test brings the running program to each state HoxConfig's list names (the start-up's
// are driven on the real program by apps_program_ends_test), as the user does; open() returns
// once the question has closed. isUp: how it is seen, as the active modal window; none for a
// window that is no question (the end comes once open() returned).
struct Question {
  std::function<bool(QWidget *)> isUp;
  std::function<void(ProgramEnds *)> open;
};

TEST_F(ProgramEnds, EveryEndEndsTheProgramInEveryStateOfTheRunningProgram) {
  const std::map<QString, Question> drivers = {
      {QStringLiteral("Config"), {{}, [](ProgramEnds *t) { t->openConfig(); }}},
      {QStringLiteral("ConfirmDeletion"),
       {suite::test::boxTitled(QStringLiteral("Confirm Deletion")),
        [](ProgramEnds *t) {
          frmConfig *form = t->onTab(frmConfig::TabPrompts);
          t->select(form, QStringLiteral("greeting.wav"));
          QTest::mouseClick(form->cmdDeletePrompt, Qt::LeftButton);
        }}},
      {QStringLiteral("Recorder"),
       {suite::test::windowNamed(QStringLiteral("frmRecord")),
        [](ProgramEnds *t) {
          frmConfig *form = t->onTab(frmConfig::TabPrompts);
          QTest::mouseClick(form->cmdNewPrompt, Qt::LeftButton);
        }}},
      {QStringLiteral("RecordingKept"),
       {suite::test::boxTitled(QStringLiteral("Recording Kept")),
        [](ProgramEnds *t) {
          t->keepRecording(true);
          frmConfig *form = t->onTab(frmConfig::TabPrompts);
          QTest::mouseClick(form->cmdNewPrompt, Qt::LeftButton);
        }}},
      {QStringLiteral("KeptRecordingDamaged"),
       {suite::test::boxTitled(QStringLiteral("Kept Recording Damaged")),
        [](ProgramEnds *t) {
          t->keepRecording(false);
          frmConfig *form = t->onTab(frmConfig::TabPrompts);
          QTest::mouseClick(form->cmdNewPrompt, Qt::LeftButton);
        }}},
      {QStringLiteral("LetKeptRecordingGo"),
       {suite::test::boxTitled(QStringLiteral("Let Kept Recording Go")),
        [](ProgramEnds *t) {
          t->keepRecording(true);
          suite::test::whenUp(suite::test::boxTitled(QStringLiteral("Recording Kept")),
                              [](QWidget *box) {
                                static_cast<QMessageBox *>(box)->button(QMessageBox::Ok)->click();
                              });
          suite::test::whenUp(
              suite::test::windowNamed(QStringLiteral("frmRecord")), [](QWidget *w) {
                QTest::mouseClick(static_cast<hoxcfg::frmRecord *>(w)->cmdCancel, Qt::LeftButton);
              });
          frmConfig *form = t->onTab(frmConfig::TabPrompts);
          QTest::mouseClick(form->cmdNewPrompt, Qt::LeftButton);
        }}},
      {QStringLiteral("RecorderSoundDeviceError"),
       {suite::test::boxTitled(QStringLiteral("Sound Device Error")),
        [](ProgramEnds *t) {
          frmConfig *form = t->onTab(frmConfig::TabPrompts);
          hoxcfg::g_bSoundDevice = false;
          QTest::mouseClick(form->cmdNewPrompt, Qt::LeftButton);
        }}},
      {QStringLiteral("RecorderFileSystemError"),
       {suite::test::boxTitled(QStringLiteral("File System Error")),
        [](ProgramEnds *t) {
          frmConfig *form = t->onTab(frmConfig::TabPrompts);
          // A folder where the last recording was: no delete takes it.
          ASSERT_TRUE(QDir().mkpath(hox::g_strPromptPath + QStringLiteral("/NewPrompt.wav/in")));
          QTest::mouseClick(form->cmdNewPrompt, Qt::LeftButton);
        }}},
      {QStringLiteral("PromptExists"),
       {suite::test::boxTitled(QStringLiteral("Prompt Already Exists")),
        [](ProgramEnds *t) {
          frmConfig *form = t->onTab(frmConfig::TabPrompts);
          t->saveInRecorder(QStringLiteral("greeting"));
          QTest::mouseClick(form->cmdNewPrompt, Qt::LeftButton);
        }}},
      {QStringLiteral("DeletionConfirmation"),
       {suite::test::boxTitled(QStringLiteral("Deletion Confirmation")),
        [](ProgramEnds *t) {
          t->addReferences();
          frmConfig *form = t->openConfig();
          t->selectAction(QStringLiteral("Desk"));
          form->cmdDeleteAction->click();
        }}},
      {QStringLiteral("PromptsNotLoaded"),
       {suite::test::boxTitled(QStringLiteral("Prompts Not Loaded")),
        [](ProgramEnds *t) {
          // A prompt the server lists and will not give (a name with a leading blank).
          ASSERT_TRUE(QFile::copy(t->serverFolder() + QStringLiteral("afterhours.vox"),
                                  t->serverFolder() + kUnloadable));
          t->openConfig();
        }}},
      {QStringLiteral("RecordingsKept"),
       {suite::test::boxTitled(QStringLiteral("Recordings Kept")),
        [](ProgramEnds *t) {
          hoxcfg::g_strExtension = QStringLiteral("101");
          ASSERT_TRUE(hoxcfg::KeepRecording(QStringLiteral("kept"), [](const QString &file) {
            return plat::media::writeWaveFile(file, plat::media::WaveData{});
          }));
          t->openConfig();
        }}},
      {QStringLiteral("ConfigurationHeld"),
       {suite::test::boxSaying(QStringLiteral("Another program is using the configuration")),
        [](ProgramEnds *t) {
          hoxcfg::SetStoreLockWait(200);
          frmConfig *form = t->openConfig();
          form->txtHold->setText(QStringLiteral("33"));
          form->cmdApply->click();
          t->otherWriter = std::make_unique<cfgtest::OtherWriter>(hox::g_strConfigDB);
          form->close();
        }}},
      {QStringLiteral("KeepAsStored"),
       {suite::test::boxSaying(QStringLiteral("The Hold timeout holds 0 as stored")),
        [](ProgramEnds *t) {
          t->execute(QStringLiteral("UPDATE Options SET HoldTimeOut = 0"));
          frmConfig *form = t->openConfig();
          form->cmdOk->click();
        }}},
      {QStringLiteral("OpenConfigurationInUse"),
       {inUseBoxSaying(QStringLiteral("Retry opens it")),
        [](ProgramEnds *t) {
          hoxcfg::SetStoreLockWait(200);
          t->holdConfiguration();
          t->openConfig();
        }}},
      {QStringLiteral("StoreConfigurationInUse"),
       {inUseBoxSaying(QStringLiteral("Retry stores them")),
        [](ProgramEnds *t) {
          // Done's merge question (another program stored a contact of the same name), and
          // another program taking the configuration while it is open.
          hoxcfg::SetStoreLockWait(200);
          frmConfig *form = t->openConfig();
          form->SSTab1->setCurrentIndex(frmConfig::TabContacts);
          form->cmdNewContact->click();
          form->txtContactName->setText(QStringLiteral("Sales Desk"));
          form->txtContactNumber->setText(QStringLiteral("555-4040"));
          form->cmdSaveContact->click();
          t->execute(QStringLiteral("INSERT INTO Contacts (Name, Phone, Priority, Prompt, Action) "
                                    "VALUES ('Sales Desk', '555-3030', 0, 'None', 'Send to My "
                                    "Voicemail')"));
          suite::test::whenUp(suite::test::boxSaying(QStringLiteral("Another program stored the")),
                              [t](QWidget *box) {
                                t->holdConfiguration();
                                static_cast<QMessageBox *>(box)->button(QMessageBox::Yes)->click();
                              });
          form->cmdOk->click();
        }}},
  };
  const auto states = suite::test::drivenStates(
      hoxcfg::kProgramStates, [&](const char *id) { return drivers.count(QLatin1String(id)) == 1; },
      drivers.size());
  for (const End &end : kEnds) {
    for (const plat::ui::ProgramState *state : states) {
      SCOPED_TRACE(std::string(end.name) + " in " + state->name);
      const Question &question = drivers.at(QLatin1String(state->id));
      // Every cell starts from a new configuration, logged in.
      config.reset();
      ProgramEnd::reset();
      ended = false;
      exitCode = -1;
      QFile::remove(serverFolder() + kUnloadable);
      QDir(hox::g_strPromptPath + QStringLiteral("/NewPrompt.wav")).removeRecursively();
      hoxcfg::ForgetKeptRecordings();
      ASSERT_TRUE(QFile::remove(hox::g_strConfigDB));
      ASSERT_TRUE(hox::PrepareHoxFolder(appFolder));
      setLogin();
      MsgBoxRecorder::clear();
      MsgBoxRecorder::setShowBoxes(true);
      auto asked = std::make_shared<bool>(false);
      const auto cellOver = std::make_shared<bool>(false);
      QPointer<QWidget> open;
      Held before;
      QElapsedTimer sinceEnd;
      const auto fire = [&, asked, cellOver](QWidget *q) {
        open = q;
        *asked = true;
        before = held();
        sinceEnd.start();
        end.fire();
        // A recorder whose loop outlived the end would hold the cell for good: it is ended late
        // here (shown first: a hidden dialog's loop is not left by its close), and the cell
        // fails on the time the end took.
        QTimer::singleShot(20000, qApp, [cellOver] {
          if (*cellOver)
            return;
          for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(w);
                dialog != nullptr && w->objectName() == QLatin1String("frmRecord")) {
              dialog->show();
              dialog->done(QDialog::Rejected);
            }
        });
      };
      if (question.isUp)
        suite::test::whenUp(question.isUp, fire);
      question.open(this);
      if (!question.isUp)
        fire(nullptr);
      ASSERT_TRUE(plat::ui::waitFor([&] { return *asked; }, 20000))
          << "the question came up; boxes: " << MsgBoxRecorder::texts().join('|').toStdString()
          << "; errors logged: "
          << logText()
                 .split(QStringLiteral("\r\n"))
                 .filter(QStringLiteral("ERRO"))
                 .join('|')
                 .toStdString();
      EXPECT_TRUE(plat::ui::waitFor([&] { return ended; }, 15000)) << "the program ends";
      *cellOver = true;
      EXPECT_LT(sinceEnd.elapsed(), 15000) << "the end proceeds at once";
      // What the user applied could not be stored: no success.
      // Nor is a start that never opened, or a Done whose store another program refused.
      const bool noSuccess = QLatin1String(state->id) == QLatin1String("ConfigurationHeld") ||
                             QLatin1String(state->id) == QLatin1String("OpenConfigurationInUse") ||
                             QLatin1String(state->id) == QLatin1String("StoreConfigurationInUse");
      EXPECT_EQ(exitCode, noSuccess ? 1 : end.exitCode);
      otherWriter.reset();
      holder.reset();
      ASSERT_NE(config, nullptr);
      EXPECT_TRUE(config->ProgramEnded()) << "the window unloaded";
      EXPECT_FALSE(config->isVisible());
      EXPECT_TRUE(open.isNull() || !open->isVisible()) << "the end closed the question";
      EXPECT_TRUE(plat::ui::waitFor([] { return !suite::test::anyModalOpen(); }, 10000));
      // The answer did nothing.
      EXPECT_TRUE(held() == before) << "nothing deleted, uploaded or stored";
      MsgBoxRecorder::setShowBoxes(false);
    }
  }
  config.reset();
}

// Each of HoxConfig's waits for the data service (a prompt's delete, a recording's upload, the
// downloads of the start) x where the service falls silent (at once: it accepts and says nothing,
// as a stopped server does; or at the change's own command) x the end that comes meanwhile (a
// stop signal; the waiting window's close, where the user can close it). Before the change
// leaves, the end cuts the wait short at once and the change is not sent; once it has left, the
// window stays until its outcome is known, at most its reply time-out.
TEST_F(ProgramEnds, AnEndDuringAWaitEndsItAtOnceUnlessItsChangeHasLeft) {
  constexpr int kReplySeconds = 8;
  constexpr qint64 kAtOnceMs = 3000;
  const suite::test::ShortTimeouts<plat::net::FtpControl> timeouts(kReplySeconds);
  const QString greeting = serverFolder() + QStringLiteral("Greeting.vox");
  QFile original(greeting);
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  const QByteArray greetingBytes = original.readAll();
  original.close();
  struct Wait {
    const char *name;
    const char *change; // the command that changes the server, "" for none
    const char *step;   // the command the service falls silent at
    bool startUp;       // the window is not shown yet: only a stop signal ends it
    // Starts the wait; returns once it is over. window(): the waiting window, once it waits.
    std::function<void(ProgramEnds *)> start;
    std::function<QWidget *(ProgramEnds *)> window;
  };
  const auto configWindow = [](ProgramEnds *t) -> QWidget * { return t->config.get(); };
  const auto recorder = [](ProgramEnds *) -> QWidget * {
    for (QWidget *w : QApplication::topLevelWidgets())
      if (w->objectName() == QLatin1String("frmRecord") && w->isVisible())
        return w;
    return nullptr;
  };
  const auto deletePrompt = [](ProgramEnds *t) {
    frmConfig *form = t->config.get();
    plat::ui::MsgBoxRecorder::answerTo(QStringLiteral("Prompt greeting.wav"), plat::ui::Yes);
    QTest::mouseClick(form->cmdDeletePrompt, Qt::LeftButton);
  };
  const auto uploadPrompt = [](ProgramEnds *t) {
    t->saveInRecorder(QStringLiteral("fresh"));
    QTest::mouseClick(t->config->cmdNewPrompt, Qt::LeftButton);
  };
  const Wait waits[] = {
      {"prompt delete, the service silent", "DELE", "", false, deletePrompt, configWindow},
      {"prompt delete, silent at its DELE", "DELE", "DELE", false, deletePrompt, configWindow},
      {"recording upload, the service silent", "STOR", "", false, uploadPrompt, recorder},
      {"recording upload, silent at its STOR", "STOR", "STOR", false, uploadPrompt, recorder},
      {"downloads at the start, the service silent", "", "", true,
       [](ProgramEnds *t) { t->openConfig(); }, configWindow},
      {"downloads at the start, silent at a download", "", "RETR", true,
       [](ProgramEnds *t) { t->openConfig(); }, configWindow},
  };
  enum class EndBy { StopSignal, Close };
  for (const Wait &wait : waits) {
    for (const EndBy endBy : {EndBy::StopSignal, EndBy::Close}) {
      if (endBy == EndBy::Close && wait.startUp)
        continue;
      SCOPED_TRACE(std::string(wait.name) + (endBy == EndBy::Close ? ", closed" : ", SIGTERM"));
      config.reset();
      ProgramEnd::reset();
      hoxcfg::ForgetUnknownChanges();
      ended = false;
      server.clearFaults();
      QFile restore(greeting);
      ASSERT_TRUE(restore.open(QIODevice::WriteOnly | QIODevice::Truncate));
      restore.write(greetingBytes);
      restore.close();
      ASSERT_TRUE(QFile::remove(hox::g_strConfigDB));
      ASSERT_TRUE(hox::PrepareHoxFolder(appFolder));
      setLogin();
      MsgBoxRecorder::clear();
      if (!wait.startUp) {
        frmConfig *form = onTab(frmConfig::TabPrompts);
        form->show();
        select(form, QStringLiteral("greeting.wav"));
      }
      server.clearTranscript();
      const bool leaves = *wait.change != '\0' && QLatin1String(wait.step) == wait.change;
      QPointer<QWidget> waiting;
      bool visibleAfterEnd = false;
      QElapsedTimer sinceEnd;
      const auto end = [&] {
        waiting = wait.window(this);
        sinceEnd.start();
        if (endBy == EndBy::StopSignal)
          ::raise(SIGTERM);
        else
          suite::test::closeAsWindowManager(waiting);
        plat::ui::doEvents();
        visibleAfterEnd = waiting != nullptr && waiting->isVisible();
      };
      auto fired = std::make_shared<bool>(false);
      if (*wait.step != '\0') {
        server.setSilentFrom(QLatin1String(wait.step));
        suite::test::whenSeen(server, QStringLiteral("ftp"), QLatin1String(wait.step), end, fired);
      } else {
        server.setSilent(true);
        // Once the waiting window's guard lives, the log-on waiting for the greeting.
        auto *poll = new QTimer(qApp);
        QObject::connect(poll, &QTimer::timeout, poll, [&, poll, fired] {
          QWidget *w = wait.window(this);
          if (w == nullptr || !plat::ui::WaitGuard::busy(w))
            return;
          poll->deleteLater();
          poll->stop();
          *fired = true;
          QTimer::singleShot(200, qApp, end);
        });
        poll->start(5);
      }
      wait.start(this);
      ASSERT_TRUE(plat::ui::waitFor([&] { return *fired && sinceEnd.isValid(); }, 20000));
      const auto gone = [&] {
        return endBy == EndBy::StopSignal ? ended : waiting.isNull() || !waiting->isVisible();
      };
      ASSERT_TRUE(plat::ui::waitFor(gone, (kReplySeconds * 3 + 10) * 1000)) << "the end ends";
      const qint64 took = sinceEnd.elapsed();
      server.clearFaults();
      if (leaves) {
        EXPECT_TRUE(visibleAfterEnd) << "the close waits for the change that left";
        EXPECT_EQ(suite::test::linesSeen(server, QStringLiteral("ftp"), QLatin1String(wait.change)),
                  1);
      } else {
        EXPECT_LT(took, kAtOnceMs) << "the end cut the wait short; " << errors();
        if (*wait.change != '\0') {
          EXPECT_EQ(
              suite::test::linesSeen(server, QStringLiteral("ftp"), QLatin1String(wait.change)), 0)
              << "the change was not sent";
        }
      }
      EXPECT_TRUE(plat::ui::waitFor([] { return !suite::test::anyModalOpen(); }, 10000));
      // A change cut short before it left is not sent, never of unknown outcome; one that left
      // is read back by a close, but an end asks the server nothing new: no second log-on, and
      // the outcome stays unknown.
      if (leaves && endBy == EndBy::StopSignal) {
        EXPECT_EQ(suite::test::linesSeen(server, QStringLiteral("ftp"), QStringLiteral("USER")), 1)
            << "no new log-on once the end is asked";
        EXPECT_FALSE(hoxcfg::UnknownChanges().empty());
      } else {
        EXPECT_TRUE(hoxcfg::UnknownChanges().empty());
      }
      MsgBoxRecorder::setShowBoxes(false);
    }
  }
  server.clearFaults();
  config.reset();
}

} // namespace
