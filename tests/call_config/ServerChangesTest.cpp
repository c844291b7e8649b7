// Every command of HoxConfig that changes the server (the inventory in modServerChanges), crossed
// with the ways its answer goes astray: lost after the server acted, after the time-out, the
// window closed during the wait, 421 in answer to QUIT, the acknowledgement and the close
// together, a stale answer then a 421 refusal. In every cell what the window says matches what
// the server holds, and once the server behaves the command again finishes the change without
// sending twice.

#include "tests/call_config/RecorderFixture.h"

#include "audio_media/clsMMControl.h"
#include "call_config/clsFTP.h"
#include "call_config/frmConfig.h"
#include "call_config/frmRecord.h"
#include "call_config/modMain.h"
#include "call_config/modServerChanges.h"
#include "platform/media/WaveData.h"
#include "platform/media/WaveDevice.h"
#include "platform/net/FtpControl.h"
#include "platform/ui/ProgramEnd.h"
#include "tests/support/AnswerFaults.h"
#include "tests/support/ShortTimeouts.h"
#include "tests/support/WaitActions.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFont>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <cmath>
#include <csignal>
#include <functional>
#include <map>

namespace {

using hoxcfg::frmConfig;
using hoxcfg::frmRecord;
using hoxcfg::ServerChange;
using sim::SimFaults;

using suite::test::AnswerFault;
const auto &kFaults = suite::test::kAnswerFaults;
const auto faultName = suite::test::answerFaultName;

const QString k421 = QStringLiteral("421 Service not available, closing control connection.");

// What a cell saw.
struct Seen {
  bool windowSaysDone = false; // the window reported the change made
  bool serverHolds = false;    // the server holds the change
  bool localMatches = false;   // the local prompts show what the server holds
  bool closeHeld = true;       // a close during the wait waited for the outcome
  bool closed = false;         // the window closed at the end (ClosedDuringWait)
};

class ServerChanges : public cfgtest::RecorderFixture {
protected:
  void TearDown() override {
    cellTimers.reset();
    RecorderFixture::TearDown();
  }
  // Runs action once the simulator has seen a line starting with prefix; a cell's watches end
  // with it (newCell), so none outlives the simulator.
  void onLine(const QString &prefix, std::function<void()> action) {
    const int before = suite::test::linesSeen(server, QStringLiteral("ftp"), prefix);
    auto *timer = new QTimer(cellTimers.get());
    QObject::connect(timer, &QTimer::timeout, timer, [this, timer, prefix, before, action] {
      if (suite::test::linesSeen(server, QStringLiteral("ftp"), prefix) <= before)
        return;
      timer->stop();
      timer->deleteLater();
      action();
    });
    timer->start(5);
  }
  void newCell() { cellTimers = std::make_unique<QObject>(); }
  std::unique_ptr<QObject> cellTimers = std::make_unique<QObject>();

  QString serverDir() const { return server.filesRoot() + QStringLiteral("/HOX/UserPrompts/101/"); }
  // The server's file of that name (it matches names without regard to case); empty for none.
  QString serverFile(const QString &name) const {
    const QDir dir(serverDir());
    for (const QString &file : dir.entryList(QDir::Files))
      if (file.compare(name, Qt::CaseInsensitive) == 0)
        return dir.filePath(file);
    return {};
  }
  static QByteArray bytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  static void writeBytes(const QString &path, const QByteArray &data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
  }

  // Arms the fault for the command line `line`, the change's own.
  void arm(AnswerFault fault, const QString &line) {
    SimFaults &f = server.faults();
    switch (fault) {
    case AnswerFault::Lost:
      f.setAnswerFate(line, SimFaults::AnswerFate::Lost);
      break;
    case AnswerFault::Late:
      f.setAnswerFate(line, SimFaults::AnswerFate::Late, 3500);
      break;
    case AnswerFault::ClosedDuringWait:
      f.setAnswerFate(line, SimFaults::AnswerFate::Late, 700);
      break;
    case AnswerFault::Quit421:
      server.setErrorReply(QStringLiteral("QUIT"), k421);
      break;
    case AnswerFault::AckWithClose:
      f.setAnswerFate(line, SimFaults::AnswerFate::WithClose);
      break;
    case AnswerFault::StaleThen421: {
      // A stale "200 OK" just ahead of the change's own refusal; once: the read-back after it
      // meets a server that behaves.
      f.setStaleAnswerBefore(line);
      server.setErrorReply(line, k421);
      onLine(line, [this] {
        server.faults().setStaleAnswerBefore({});
        server.clearErrorReplies();
      });
      break;
    }
    }
  }

  // Delete Prompt of wave whose 250 is lost after the server deleted the prompt (deletedThere),
  // or never comes, the server keeping it; the read-back's listing is refused from the DELE on,
  // until clearErrorReplies: the window says the prompt may have been deleted there.
  void deleteNotConfirmed(frmConfig *form, const QString &wave, bool deletedThere) {
    form->SSTab1->setCurrentIndex(frmConfig::TabPrompts);
    select(form, wave);
    if (deletedThere)
      server.faults().setAnswerFate(QStringLiteral("DELE"), SimFaults::AnswerFate::Lost);
    else
      server.setSilentFrom(QStringLiteral("DELE"));
    onLine(QStringLiteral("DELE"), [this] {
      server.setErrorReply(QStringLiteral("LIST"), QStringLiteral("550 Cannot list"));
    });
    plat::ui::MsgBoxRecorder::answerTo(QStringLiteral("Prompt ") + wave, plat::ui::Yes);
    QTest::mouseClick(form->cmdDeletePrompt, Qt::LeftButton);
    server.setSilentFrom({});
    server.faults().clearAnswerFates();
  }
  // The Buttons tab: button number labelled "Desk", given the action Mobile and the prompt wave,
  // and saved to the working copy.
  void giveButton(frmConfig *form, int number, const QString &wave) {
    form->SSTab1->setCurrentIndex(frmConfig::TabButtons);
    form->SetGridRow(form->gridButtons, number);
    form->gridButtons->clicked(form->gridButtons->model()->index(number - 1, 1));
    form->txtButtonLabel->setPlainText(QStringLiteral("Desk"));
    form->cboButtonAction->setCurrentIndex(
        form->cboButtonAction->findText(QStringLiteral("Mobile")));
    const int offered = form->cboButtonPrompt->findText(wave);
    ASSERT_GE(offered, 0) << wave.toStdString();
    form->cboButtonPrompt->setCurrentIndex(offered);
    form->cmdSaveButton->click();
  }
  // The Buttons tab: button number given no prompt, and saved to the working copy.
  void giveButtonNoPrompt(frmConfig *form, int number) {
    form->SSTab1->setCurrentIndex(frmConfig::TabButtons);
    form->SetGridRow(form->gridButtons, number);
    form->gridButtons->clicked(form->gridButtons->model()->index(number - 1, 1));
    form->cboButtonPrompt->setCurrentIndex(form->cboButtonPrompt->findText(QStringLiteral("None")));
    form->cmdSaveButton->click();
  }
  // What HoxConfig.mdb must never hold: a button or contact naming a prompt the server lacks, or
  // one whose change the session's record still holds unsettled (nothing the file names was
  // deleted or sent with an unknown outcome before these tests store it).
  QStringList storedPromptFaults() {
    QStringList faults;
    plat::db::Connection cn;
    cn.open(hox::g_strConfigDB);
    for (const QString &table : {QStringLiteral("Buttons"), QStringLiteral("Contacts")}) {
      auto rs = cn.openRecordset(QStringLiteral("SELECT Prompt FROM ") + table);
      for (; !rs.eof(); rs.moveNext()) {
        const QString wave = rs.field(0).toString().trimmed();
        if (wave.isEmpty() || wave == QLatin1String("None"))
          continue;
        if (serverFile(wave.left(wave.size() - 3) + QStringLiteral("vox")).isEmpty())
          faults << table + QStringLiteral(" name ") + wave +
                        QStringLiteral(", which the server lacks");
        if (hoxcfg::UnknownChangeOfWave(wave) != nullptr)
          faults << table + QStringLiteral(" name ") + wave + QStringLiteral(", not confirmed");
      }
    }
    return faults;
  }
  // A session of its own: the stored button 2 names no prompt, the server holds afterhours.vox,
  // and the record and the program's end are new.
  void newSession() {
    const QStringList prompts{QStringLiteral("afterhours.vox"), QStringLiteral("Greeting.vox")};
    if (seedPrompts.isEmpty())
      for (const QString &vox : prompts)
        seedPrompts.insert(vox, bytes(serverFile(vox)));
    ended = false;
    hoxcfg::ForgetUnknownChanges();
    plat::ui::ProgramEnd::reset();
    server.clearFaults();
    server.clearErrorReplies();
    execute(QStringLiteral("UPDATE Buttons SET Prompt = 'None', Label = 'Two' WHERE Number = 2"));
    execute(QStringLiteral("UPDATE Buttons SET Prompt = 'None', Label = 'Three' WHERE Number = 3"));
    for (const QString &vox : prompts)
      if (serverFile(vox).isEmpty())
        writeBytes(serverDir() + vox, seedPrompts.value(vox));
    plat::ui::MsgBoxRecorder::clear();
  }
  // The server's prompts as the simulator seeded them.
  QMap<QString, QByteArray> seedPrompts;
  // The action the buttons are given.
  void addMobileAction() {
    execute(QStringLiteral("INSERT INTO Actions (Name, Function, Data, Interactive, FIndex) VALUES "
                           "('Mobile', 'Transfer to Phone Number', '5551234', 0, 1)"));
  }

  frmConfig *openPrompts() {
    frmConfig *form = openConfig();
    EXPECT_FALSE(hoxcfg::KillAppPending()) << errors();
    form->show();
    form->SSTab1->setCurrentIndex(frmConfig::TabPrompts);
    plat::ui::MsgBoxRecorder::clear();
    return form;
  }
  void select(frmConfig *form, const QString &file) {
    const auto items = form->flstPrompts->findItems(file, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << file.toStdString();
    QTest::mouseClick(form->flstPrompts->viewport(), Qt::LeftButton, {},
                      form->flstPrompts->visualItemRect(items.first()).center());
  }
  // Records ms in the recorder once it is up, then runs then.
  void inRecorder(int ms, const std::function<void(frmRecord *)> &then) {
    suite::test::onModal(QStringLiteral("frmRecord"), [this, ms, then](QWidget *w) {
      auto *form = static_cast<frmRecord *>(w);
      form->findChild<plat::media::WaveDevice *>(QStringLiteral("MMControl1"))
          ->setTimeSource(clock);
      record(*form, ms);
      then(form);
    });
  }

  // Opens the recorder with command, records 2 s under name (when given) and presses Save; the
  // recorder is closed, as a window manager closes it, once the STOR is on the wire.
  std::shared_ptr<suite::test::WaitActionState> saveClosedAtStor(QPushButton *command,
                                                                 const QString &name = {}) {
    std::shared_ptr<suite::test::WaitActionState> acted;
    inRecorder(2000, [&](frmRecord *r) {
      if (!name.isEmpty())
        r->txtPrompt->setText(name);
      acted = suite::test::actWhenSeen(server, QStringLiteral("ftp"), QStringLiteral("STOR"),
                                       suite::test::WaitAction::Close, r, [] {});
      QTest::mouseClick(r->cmdSave, Qt::LeftButton);
    });
    QTest::mouseClick(command, Qt::LeftButton);
    EXPECT_TRUE(suite::test::allModalsSeen());
    return acted;
  }

  // A new prompt recorded and saved in the recorder.
  Seen newPrompt(AnswerFault fault, const QString &name) {
    Seen seen;
    const QString vox = serverDir() + name + QStringLiteral(".vox");
    frmRecord form;
    form.findChild<plat::media::WaveDevice *>(QStringLiteral("MMControl1"))->setTimeSource(clock);
    form.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.txtPrompt->setFocus();
    QTest::keyClicks(form.txtPrompt, name);
    record(form, 2000);
    arm(fault, QStringLiteral("STOR"));
    std::shared_ptr<suite::test::WaitActionState> acted;
    if (fault == AnswerFault::ClosedDuringWait)
      acted = suite::test::actWhenSeen(server, QStringLiteral("ftp"), QStringLiteral("STOR"),
                                       suite::test::WaitAction::Close, &form, [] {});
    form.cmdSave->click();
    plat::ui::waitFor([&] { return !form.isVisible() || !boxes().isEmpty(); }, 10000);
    server.clearFaults();
    seen.windowSaysDone = boxes().isEmpty() && !form.isVisible();
    seen.serverHolds = QFile::exists(vox);
    seen.localMatches = QFile::exists(prompt(name + QStringLiteral(".wav"))) == seen.serverHolds;
    if (acted) {
      seen.closeHeld = acted->fired && acted->visibleAfterClose;
      seen.closed = plat::ui::waitFor([&] { return !form.isVisible(); }, 5000);
    }
    // Once the server behaves, Save again finishes it, never a second time.
    if (form.isVisible()) {
      plat::ui::MsgBoxRecorder::clear();
      server.clearTranscript();
      form.cmdSave->click();
      EXPECT_TRUE(boxes().isEmpty()) << boxes().join('|').toStdString();
      EXPECT_FALSE(form.isVisible());
      EXPECT_TRUE(QFile::exists(vox));
      EXPECT_LE(suite::test::linesSeen(server, QStringLiteral("ftp"), QStringLiteral("STOR")), 1);
    }
    return seen;
  }

  // Change Prompt of the greeting, saved in the recorder.
  Seen changePrompt(AnswerFault fault) {
    Seen seen;
    frmConfig *form = openPrompts();
    select(form, QStringLiteral("greeting.wav"));
    const QByteArray oldVox = bytes(serverFile(QStringLiteral("greeting.vox")));
    const QByteArray oldWave = bytes(prompt(QStringLiteral("greeting.wav")));
    const auto changed = [this] {
      return logText().count(QLatin1String("Prompt Changed, Prompt Name: greeting.wav"));
    };
    const qsizetype changedBefore = changed();
    arm(fault, QStringLiteral("STOR"));
    std::shared_ptr<suite::test::WaitActionState> acted;
    QPointer<frmRecord> recorder;
    inRecorder(2000, [&](frmRecord *r) {
      recorder = r;
      if (fault == AnswerFault::ClosedDuringWait)
        acted = suite::test::actWhenSeen(server, QStringLiteral("ftp"), QStringLiteral("STOR"),
                                         suite::test::WaitAction::Close, r, [] {});
      QTest::mouseClick(r->cmdSave, Qt::LeftButton);
      // A failed change keeps the recorder open; the user gives up.
      if (r->isVisible() && !(acted && acted->fired))
        QTest::mouseClick(r->cmdCancel, Qt::LeftButton);
    });
    QTest::mouseClick(form->cmdChangePrompt, Qt::LeftButton);
    EXPECT_TRUE(suite::test::allModalsSeen());
    server.clearFaults();
    const QByteArray nowVox = bytes(serverFile(QStringLiteral("greeting.vox")));
    seen.serverHolds = nowVox != oldVox && !nowVox.isEmpty();
    seen.windowSaysDone =
        boxes().filter(QStringLiteral("Prompt Change")).isEmpty() && changed() > changedBefore;
    const QByteArray localWave = bytes(prompt(QStringLiteral("greeting.wav")));
    seen.localMatches = (localWave != oldWave) == seen.serverHolds;
    EXPECT_TRUE(boxes().filter(QStringLiteral("Unable to Restore")).isEmpty())
        << boxes().join('|').toStdString();
    if (acted) {
      seen.closeHeld = acted->fired && acted->visibleAfterClose;
      seen.closed = recorder.isNull() || !recorder->isVisible();
    }
    return seen;
  }

  // A change the server refuses while its original is gone (a cut upload took it): the original
  // goes back up, under the fault.
  Seen restorePrompt(AnswerFault fault) {
    Seen seen;
    frmConfig *form = openPrompts();
    select(form, QStringLiteral("greeting.wav"));
    const QByteArray oldVox = bytes(serverFile(QStringLiteral("greeting.vox")));
    server.setErrorReply(QStringLiteral("STOR"), QStringLiteral("452 Insufficient storage"));
    // The refusal comes a moment late, so the original is surely gone before the change is read
    // back; the next STOR (the restore's) meets the fault.
    server.faults().setAnswerFate(QStringLiteral("STOR"), SimFaults::AnswerFate::Late, 400);
    auto switched = std::make_shared<bool>(false);
    onLine(QStringLiteral("STOR"), [this, fault, switched] {
      *switched = true;
      QFile::remove(serverFile(QStringLiteral("greeting.vox")));
      server.clearErrorReplies();
      server.faults().clearAnswerFates();
      arm(fault, QStringLiteral("STOR"));
    });
    std::shared_ptr<suite::test::WaitActionState> acted;
    QPointer<frmRecord> recorder;
    inRecorder(2000, [&](frmRecord *r) {
      recorder = r;
      QTest::mouseClick(r->cmdSave, Qt::LeftButton);
      if (r->isVisible())
        QTest::mouseClick(r->cmdCancel, Qt::LeftButton);
    });
    QTest::mouseClick(form->cmdChangePrompt, Qt::LeftButton);
    EXPECT_TRUE(*switched);
    server.clearFaults();
    const QByteArray nowVox = bytes(serverFile(QStringLiteral("greeting.vox")));
    // The original goes back as its wave converts again: about its length.
    seen.serverHolds = !nowVox.isEmpty() && std::abs(nowVox.size() - oldVox.size()) <= 16;
    seen.windowSaysDone = boxes().filter(QStringLiteral("Unable to Restore")).isEmpty();
    seen.localMatches = QFile::exists(prompt(QStringLiteral("greeting.wav")));
    return seen;
  }

  // Delete Prompt of the after-hours prompt.
  Seen deletePrompt(AnswerFault fault) {
    Seen seen;
    frmConfig *form = openPrompts();
    select(form, QStringLiteral("afterhours.wav"));
    arm(fault, QStringLiteral("DELE"));
    std::shared_ptr<suite::test::WaitActionState> acted;
    if (fault == AnswerFault::ClosedDuringWait)
      acted = suite::test::actWhenSeen(server, QStringLiteral("ftp"), QStringLiteral("DELE"),
                                       suite::test::WaitAction::Close, form, [] {});
    plat::ui::MsgBoxRecorder::answerTo(QStringLiteral("Prompt afterhours.wav"), plat::ui::Yes);
    QTest::mouseClick(form->cmdDeletePrompt, Qt::LeftButton);
    server.clearFaults();
    seen.serverHolds = !!serverFile(QStringLiteral("afterhours.vox")).isEmpty();
    // Not done: refused, or not confirmed (the server could not be read after it).
    seen.windowSaysDone = boxes().filter(QStringLiteral("Error Deleting Prompt")).isEmpty() &&
                          boxes().filter(QStringLiteral("may have been deleted")).isEmpty();
    seen.localMatches = QFile::exists(prompt(QStringLiteral("afterhours.wav"))) != seen.serverHolds;
    if (acted) {
      seen.closeHeld = acted->fired && acted->visibleAfterClose;
      seen.closed = plat::ui::waitFor([&] { return config->ProgramEnded(); }, 5000);
      return seen;
    }
    // No button can be given a prompt the server no longer holds.
    form->SSTab1->setCurrentIndex(frmConfig::TabButtons);
    EXPECT_EQ(form->PromptFiles().contains(QStringLiteral("afterhours.wav")), !seen.serverHolds);
    if (!seen.windowSaysDone) {
      // Once the server behaves, Delete again finishes it.
      form->SSTab1->setCurrentIndex(frmConfig::TabPrompts);
      select(form, QStringLiteral("afterhours.wav"));
      plat::ui::MsgBoxRecorder::clear();
      plat::ui::MsgBoxRecorder::answerTo(QStringLiteral("Prompt afterhours.wav"), plat::ui::Yes);
      QTest::mouseClick(form->cmdDeletePrompt, Qt::LeftButton);
      EXPECT_TRUE(boxes().filter(QStringLiteral("Error Deleting Prompt")).isEmpty())
          << boxes().join('|').toStdString();
      EXPECT_FALSE(!serverFile(QStringLiteral("afterhours.vox")).isEmpty());
    }
    return seen;
  }

  // What the user does next, in the same session, whatever the cell left: leaves the Prompts tab
  // (or the editor, when the cell closed it) and comes back, makes the same change again (the
  // same recording, or the same deletion), then Done. The list shows the prompt as the server
  // holds it, marked while its change is not confirmed; the change again sends only what the
  // server lacks; Done ends the program with the change where the window says it is.
  // notRestored: the cell told that the original prompt could not be put back on the server;
  // its copy here stays listed, so that it is not lost.
  void userGoesOn(ServerChange change, const QString &wave, bool notRestored) {
    server.clearFaults();
    server.setRefuseLogin(false);
    plat::ui::MsgBoxRecorder::clear();
    suite::test::cancelModalWaits();
    const QString vox = wave.left(wave.size() - 3) + QStringLiteral("vox");
    frmConfig *form = config && !ended ? config.get() : nullptr;
    if (form == nullptr) {
      config.reset();
      ended = false;
      form = openPrompts();
    }
    form->SSTab1->setCurrentIndex(frmConfig::TabButtons);
    form->SSTab1->setCurrentIndex(frmConfig::TabPrompts);
    const bool unknown = hoxcfg::UnknownChangeOf(vox) != nullptr;
    const bool listed = form->PromptFiles().contains(wave);
    // A prompt the start could not fetch is never listed: the next start offers it again.
    const bool missing = change == ServerChange::MissingPromptDelete;
    if (missing) {
      EXPECT_FALSE(listed);
    } else if (unknown) {
      if (listed) {
        EXPECT_TRUE(form->flstPrompts->findItems(wave, Qt::MatchExactly).first()->font().italic())
            << "listed as not confirmed";
      }
    } else if (!notRestored) {
      EXPECT_EQ(listed, !serverFile(vox).isEmpty()) << "listed as the server holds it";
    }
    server.clearTranscript();
    plat::ui::MsgBoxRecorder::clear();
    const bool deletion =
        change == ServerChange::PromptDelete || change == ServerChange::MissingPromptDelete;
    if (deletion) {
      if (listed) {
        const bool held = !serverFile(vox).isEmpty();
        select(form, wave);
        plat::ui::MsgBoxRecorder::answerTo(QStringLiteral("Prompt ") + wave, plat::ui::Yes);
        QTest::mouseClick(form->cmdDeletePrompt, Qt::LeftButton);
        EXPECT_TRUE(serverFile(vox).isEmpty());
        EXPECT_FALSE(form->PromptFiles().contains(wave));
        EXPECT_LE(suite::test::linesSeen(server, QStringLiteral("ftp"), QStringLiteral("DELE")),
                  held ? 1 : 0)
            << "a prompt the server no longer holds is not deleted again";
      }
    } else {
      // The same recording again: Change Prompt of a listed prompt, else New Prompt by its name
      // (which offers a recording a closed recorder kept).
      const QString name = wave.left(wave.size() - 4);
      inRecorder(2000, [name](frmRecord *r) {
        if (r->txtPrompt->isEnabled())
          r->txtPrompt->setText(name);
        QTest::mouseClick(r->cmdSave, Qt::LeftButton);
      });
      if (listed) {
        select(form, wave);
        QTest::mouseClick(form->cmdChangePrompt, Qt::LeftButton);
      } else {
        plat::ui::MsgBoxRecorder::answerTo(QStringLiteral("Prompt already exists"), plat::ui::Yes);
        QTest::mouseClick(form->cmdNewPrompt, Qt::LeftButton);
      }
      EXPECT_TRUE(suite::test::allModalsSeen());
      EXPECT_FALSE(serverFile(vox).isEmpty()) << boxes().join('|').toStdString();
      EXPECT_TRUE(form->PromptFiles().contains(wave));
      EXPECT_LE(suite::test::linesSeen(server, QStringLiteral("ftp"), QStringLiteral("STOR")), 1)
          << "sent once at most";
    }
    for (const QString &box : boxes())
      EXPECT_TRUE(box.startsWith(QLatin1String("Prompt ")) ||
                  box.startsWith(QLatin1String("The recording of prompt")))
          << box.toStdString();
    if (!missing) {
      EXPECT_TRUE(hoxcfg::UnknownChangeOf(vox) == nullptr) << "the change again settled it";
    }
    // Done.
    plat::ui::MsgBoxRecorder::clear();
    form->cmdOk->click();
    EXPECT_TRUE(ended) << boxes().join('|').toStdString();
    EXPECT_EQ(storedPromptFaults(), QStringList());
    // The next cell is a program started anew.
    plat::ui::ProgramEnd::reset();
  }

  // The start's offer to delete a file whose name no prompt can have (a leading blank).
  Seen deleteMissingPrompt(AnswerFault fault) {
    Seen seen;
    QFile::copy(serverFile(QStringLiteral("afterhours.vox")),
                serverDir() + QStringLiteral(" lost.vox"));
    // A download refused marks the end of the start's own downloads, which go as usual; the
    // offer's delete meets the fault.
    QFile::copy(serverFile(QStringLiteral("afterhours.vox")),
                serverDir() + QStringLiteral("unread.vox"));
    server.setErrorReply(QStringLiteral("RETR unread.vox"), QStringLiteral("550 Cannot read"));
    onLine(QStringLiteral("RETR unread.vox"),
           [this, fault] { arm(fault, QStringLiteral("DELE")); });
    plat::ui::MsgBoxRecorder::answerTo(QStringLiteral("The DataServer holds these files"),
                                       plat::ui::Yes);
    frmConfig *form = openConfig();
    server.clearFaults();
    QFile::remove(serverDir() + QStringLiteral("unread.vox"));
    EXPECT_FALSE(hoxcfg::KillAppPending()) << errors();
    seen.serverHolds = !!serverFile(QStringLiteral(" lost.vox")).isEmpty();
    seen.windowSaysDone = boxes().filter(QStringLiteral("Deleted from the DataServer")).size() == 1;
    seen.localMatches = form->PromptFiles().contains(QStringLiteral(" lost.wav")) == false;
    return seen;
  }
};

TEST_F(ServerChanges, EveryChangeUnderEveryAnswerFaultSaysWhatTheServerHolds) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(2);
  const std::map<ServerChange, std::function<Seen(AnswerFault, int)>> drivers{
      {ServerChange::PromptUpload,
       [this](AnswerFault f, int n) { return newPrompt(f, QStringLiteral("cell%1").arg(n)); }},
      {ServerChange::PromptRestore, [this](AnswerFault f, int) { return restorePrompt(f); }},
      {ServerChange::PromptDelete, [this](AnswerFault f, int) { return deletePrompt(f); }},
      {ServerChange::MissingPromptDelete,
       [this](AnswerFault f, int) { return deleteMissingPrompt(f); }},
  };
  // The prompt each driver changes.
  const std::map<ServerChange, std::function<QString(int)>> changedPrompt{
      {ServerChange::PromptUpload, [](int n) { return QStringLiteral("cell%1.wav").arg(n); }},
      {ServerChange::PromptRestore, [](int) { return QStringLiteral("greeting.wav"); }},
      {ServerChange::PromptDelete, [](int) { return QStringLiteral("afterhours.wav"); }},
      {ServerChange::MissingPromptDelete, [](int) { return QStringLiteral(" lost.wav"); }},
  };
  const QString root = server.filesRoot() + QStringLiteral("/HOX/UserPrompts/101");
  QMap<QString, QByteArray> seed;
  for (const QString &file : QDir(root).entryList(QDir::Files))
    seed.insert(file, bytes(root + QLatin1Char('/') + file));
  int n = 0;
  for (const hoxcfg::ServerChangeEntry &entry : hoxcfg::ServerChanges()) {
    // A change the inventory gains joins the matrix here, or the matrix fails.
    ASSERT_TRUE(drivers.count(entry.change) == 1) << entry.name << " has no driver";
    for (AnswerFault fault : kFaults) {
      SCOPED_TRACE(std::string(entry.name) + ", " + faultName(fault));
      // Every cell starts from the server's own prompts.
      for (const QString &file : QDir(root).entryList(QDir::Files))
        QFile::remove(root + QLatin1Char('/') + file);
      for (auto it = seed.cbegin(); it != seed.cend(); ++it)
        writeBytes(root + QLatin1Char('/') + it.key(), it.value());
      server.clearFaults();
      plat::ui::MsgBoxRecorder::clear();
      ended = false;
      // Every cell reaches the command that carries its change.
      auto reached = std::make_shared<bool>(false);
      onLine(QLatin1String(entry.line), [reached] { *reached = true; });
      const Seen seen = drivers.at(entry.change)(fault, ++n);
      EXPECT_TRUE(*reached) << "the cell never sent " << entry.line;
      EXPECT_EQ(seen.windowSaysDone, seen.serverHolds)
          << "the window says " << (seen.windowSaysDone ? "done" : "not done")
          << "; boxes: " << boxes().join('|').toStdString() << "\n"
          << errors();
      EXPECT_TRUE(seen.localMatches) << "the local prompts show what the server holds";
      if (fault == AnswerFault::ClosedDuringWait && entry.change != ServerChange::PromptRestore &&
          entry.change != ServerChange::MissingPromptDelete) {
        EXPECT_TRUE(seen.closeHeld) << "the close waits for the outcome";
        EXPECT_TRUE(seen.closed) << "and is carried out after it";
      }
      {
        SCOPED_TRACE("then the user leaves, comes back, makes the change again and presses Done");
        userGoesOn(entry.change, changedPrompt.at(entry.change)(n),
                   entry.change == ServerChange::PromptRestore && !seen.windowSaysDone);
      }
      suite::test::cancelModalWaits();
      newCell();
      config.reset();
      hoxcfg::ForgetUnknownChanges();
      hoxcfg::ForgetKeptRecordings();
      // Done's end released the converter, which the next cell's recorder uses.
      if (!hoxcfg::g_objAudioTools) {
        hoxcfg::g_objAudioTools = std::make_unique<clsAudioTools>();
        hoxcfg::g_objAudioTools->sTempDirectory = hox::g_strTempPath + QLatin1Char('/');
      }
    }
  }
}

// Change Prompt: Save, the server's 226 after the time-out, the recorder closed by the window
// manager meanwhile. The close waits for the outcome; the server is read back holding the new
// prompt, and the editor says so and plays it.
TEST_F(ServerChanges, AChangeWhose226IsLateWithTheRecorderClosedIsReadBackAsDone) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(2);
  frmConfig *form = openPrompts();
  select(form, QStringLiteral("greeting.wav"));
  const QByteArray oldVox = bytes(serverFile(QStringLiteral("greeting.vox")));
  const QByteArray oldWave = bytes(prompt(QStringLiteral("greeting.wav")));
  server.faults().setAnswerFate(QStringLiteral("STOR"), SimFaults::AnswerFate::Late, 3500);
  const auto acted = saveClosedAtStor(form->cmdChangePrompt);
  server.clearFaults();
  ASSERT_TRUE(acted && acted->fired);
  EXPECT_TRUE(acted->visibleAfterClose) << "the close waits for the outcome";
  const QByteArray nowVox = bytes(serverFile(QStringLiteral("greeting.vox")));
  EXPECT_NE(nowVox, oldVox) << "the server holds the new prompt";
  EXPECT_TRUE(boxes().filter(QStringLiteral("Prompt Change Failed")).isEmpty())
      << boxes().join('|').toStdString();
  EXPECT_TRUE(boxes().filter(QStringLiteral("Unable to Restore")).isEmpty());
  EXPECT_TRUE(logText().contains(QLatin1String("Prompt Changed, Prompt Name: greeting.wav")));
  EXPECT_NE(bytes(prompt(QStringLiteral("greeting.wav"))), oldWave)
      << "the editor plays the prompt the server holds";
}

// A prompt delete whose answer is lost after the server deleted it: the server is read back
// without it, the window says it is deleted, and no button can be given it.
TEST_F(ServerChanges, APromptDeleteWhoseAnswerIsLostIsReadBackAsDone) {
  frmConfig *form = openPrompts();
  select(form, QStringLiteral("afterhours.wav"));
  server.faults().setAnswerFate(QStringLiteral("DELE"), SimFaults::AnswerFate::Lost);
  plat::ui::MsgBoxRecorder::answerTo(QStringLiteral("Prompt afterhours.wav"), plat::ui::Yes);
  QTest::mouseClick(form->cmdDeletePrompt, Qt::LeftButton);
  server.clearFaults();
  EXPECT_FALSE(!serverFile(QStringLiteral("afterhours.vox")).isEmpty());
  EXPECT_TRUE(boxes().filter(QStringLiteral("This was not done")).isEmpty())
      << boxes().join('|').toStdString();
  EXPECT_FALSE(form->PromptFiles().contains(QStringLiteral("afterhours.wav")));
  form->SSTab1->setCurrentIndex(frmConfig::TabButtons);
  EXPECT_EQ(form->cboButtonPrompt->findText(QStringLiteral("afterhours.wav")), -1);
}

// Delete Prompt whose 250 is lost after the server deleted the prompt (or never comes, the server
// keeping it), and whose read-back listing is refused: the window says the prompt may have been
// deleted, never "This was not done"; the prompt stays listed, marked as not confirmed, and the
// user gives it to a button. Done reads the server before it stores that button: a prompt gone
// there goes here too and the button is refused, naming it; one still there is stored as named;
// a server that still cannot be read holds the Done, storing nothing. In every row what the
// window stores is what the server holds.
TEST_F(ServerChanges, APromptWhoseDeletionIsUnknownIsCheckedBeforeAButtonNamingItIsStored) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(2);
  addMobileAction();
  const struct {
    const char *name;
    bool deleted;        // the server carried out the DELE
    bool readableAtDone; // Done can read the server
  } rows[] = {
      {"deleted there, read at Done", true, true},
      {"kept there, read at Done", false, true},
      {"deleted there, unreadable at Done, then read", true, false},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    ended = false;
    hoxcfg::ForgetUnknownChanges();
    // No stored row names the prompt (an earlier row may have stored it).
    execute(QStringLiteral("UPDATE Buttons SET Prompt = 'None' WHERE Number = 2"));
    if (serverFile(QStringLiteral("afterhours.vox")).isEmpty())
      QFile::copy(serverFile(QStringLiteral("greeting.vox")),
                  serverDir() + QStringLiteral("afterhours.vox"));
    frmConfig *form = openPrompts();
    ASSERT_FALSE(hoxcfg::KillAppPending()) << errors();
    // The read-back after the DELE (a session of its own) cannot list the folder.
    deleteNotConfirmed(form, QStringLiteral("afterhours.wav"), row.deleted);
    ASSERT_EQ(serverFile(QStringLiteral("afterhours.vox")).isEmpty(), row.deleted);
    const QStringList told = boxes().filter(QStringLiteral("may have been deleted there"));
    ASSERT_EQ(told.size(), 1) << boxes().join('|').toStdString();
    EXPECT_TRUE(boxes().filter(QStringLiteral("This was not done")).isEmpty())
        << boxes().join('|').toStdString();
    // Listed, marked as not confirmed.
    ASSERT_TRUE(form->PromptFiles().contains(QStringLiteral("afterhours.wav")));
    EXPECT_TRUE(form->flstPrompts->findItems(QStringLiteral("afterhours.wav"), Qt::MatchExactly)
                    .first()
                    ->font()
                    .italic());

    // The user leaves the tab, gives the prompt to button 2 and saves the button.
    giveButton(form, 2, QStringLiteral("afterhours.wav"));
    const int offered = form->cboButtonPrompt->findText(QStringLiteral("afterhours.wav"));
    ASSERT_GE(offered, 0);
    EXPECT_TRUE(form->cboButtonPrompt->itemData(offered, Qt::FontRole).value<QFont>().italic());
    const QVariant storedBefore =
        value(QStringLiteral("SELECT Prompt FROM Buttons WHERE Number = 2"));

    plat::ui::MsgBoxRecorder::clear();
    if (!row.readableAtDone) {
      form->cmdOk->click();
      EXPECT_FALSE(ended) << "nothing is stored while the server cannot be read";
      EXPECT_EQ(boxes().filter(QStringLiteral("Nothing was stored")).size(), 1)
          << boxes().join('|').toStdString();
      EXPECT_EQ(value(QStringLiteral("SELECT Prompt FROM Buttons WHERE Number = 2")), storedBefore);
      plat::ui::MsgBoxRecorder::clear();
    }
    server.clearErrorReplies();
    server.clearTranscript();
    form->cmdOk->click();
    EXPECT_EQ(suite::test::linesSeen(server, QStringLiteral("ftp"), QStringLiteral("DELE")), 0)
        << "Done reads; it deletes nothing";
    if (row.deleted) {
      // Gone there: gone here, and the button naming it is refused, the window kept.
      EXPECT_FALSE(ended) << boxes().join('|').toStdString();
      EXPECT_EQ(boxes().filter(QStringLiteral("afterhours.wav")).size(), 1)
          << boxes().join('|').toStdString();
      EXPECT_FALSE(form->PromptFiles().contains(QStringLiteral("afterhours.wav")));
      EXPECT_EQ(value(QStringLiteral("SELECT Prompt FROM Buttons WHERE Number = 2")), storedBefore);
      // The user gives the button no prompt; Done stores it.
      form->cboButtonPrompt->setCurrentIndex(
          form->cboButtonPrompt->findText(QStringLiteral("None")));
      form->cmdSaveButton->click();
      plat::ui::MsgBoxRecorder::clear();
      form->cmdOk->click();
      EXPECT_TRUE(ended) << boxes().join('|').toStdString();
      EXPECT_EQ(value(QStringLiteral("SELECT Prompt FROM Buttons WHERE Number = 2")).toString(),
                QStringLiteral("None"));
    } else {
      // Still there: stored as named, no longer marked.
      EXPECT_TRUE(ended) << boxes().join('|').toStdString();
      EXPECT_EQ(value(QStringLiteral("SELECT Prompt FROM Buttons WHERE Number = 2")).toString(),
                QStringLiteral("afterhours.wav"));
    }
    EXPECT_TRUE(hoxcfg::UnknownChanges().empty());
    suite::test::cancelModalWaits();
    newCell();
    config.reset();
  }
}

// Two desks of one extension: while this editor is open the other deletes a prompt on the server.
// Done reads the server for every prompt the rows it stores name, in one read (one log-on, one
// listing), not only for the session's own unsettled changes: a row naming the deleted prompt,
// changed by the user or stored before, is refused with the reason, the prompt goes here too and
// nothing is stored; once the row names another prompt, Done stores. A prompt still there is
// stored as named. A server that cannot be read holds no Done: the copies here stand.
TEST_F(ServerChanges, APromptAnotherDeskDeletesOnTheServerIsCheckedByDone) {
  addMobileAction();
  const struct {
    const char *name;
    bool buttonChanged; // the user gives the prompt to button 2 (else button 3 names it as stored)
    bool deletedThere;  // the other desk deletes it meanwhile
    bool readable;      // Done can read the server
  } rows[] = {
      {"given to a button, deleted there", true, true, true},
      {"named by a stored button, deleted there", false, true, true},
      {"given to a button, still there", true, false, true},
      {"given to a button, deleted there, the server unreadable", true, true, false},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    newSession();
    execute(QStringLiteral("UPDATE Buttons SET Prompt = ?, Action = 'Mobile' WHERE Number = 3"),
            {row.buttonChanged ? QStringLiteral("None") : QStringLiteral("afterhours.wav")});
    // A contact naming the other prompt: every reference is read, in the same read.
    execute(QStringLiteral("INSERT INTO Contacts (Name, Phone, Priority, Prompt, Action) VALUES "
                           "('Ann', '555-1010', 0, 'greeting.wav', 'Mobile')"));
    frmConfig *form = openPrompts();
    if (row.buttonChanged)
      giveButton(form, 2, QStringLiteral("afterhours.wav"));
    else
      form->txtHold->setText(QStringLiteral("45"));
    if (row.deletedThere) {
      ASSERT_TRUE(QFile::remove(serverFile(QStringLiteral("afterhours.vox"))));
    }
    if (!row.readable)
      server.setRefuseLogin(true);
    server.clearTranscript();
    plat::ui::MsgBoxRecorder::clear();
    form->cmdOk->click();
    EXPECT_EQ(suite::test::linesSeen(server, QStringLiteral("ftp"), QStringLiteral("USER")), 1)
        << "one log-on";
    if (row.readable) {
      EXPECT_EQ(suite::test::linesSeen(server, QStringLiteral("ftp"), QStringLiteral("LIST")), 1)
          << "one listing for every prompt";
    }
    server.setRefuseLogin(false);
    const QString named =
        row.buttonChanged ? QStringLiteral("Button# 2") : QStringLiteral("Button# 3");
    if (!row.deletedThere || !row.readable) {
      // Stored as named (the copies here stand when the server cannot be read).
      EXPECT_TRUE(ended) << boxes().join('|').toStdString();
      EXPECT_EQ(value(QStringLiteral("SELECT Prompt FROM Buttons WHERE Number = 2")).toString(),
                QStringLiteral("afterhours.wav"));
    } else {
      EXPECT_FALSE(ended) << "nothing stored; the window stays";
      const QStringList told = boxes().filter(QStringLiteral("no longer on the DataServer"));
      ASSERT_EQ(told.size(), 1) << boxes().join('|').toStdString();
      EXPECT_TRUE(told.first().contains(named + QStringLiteral(": The prompt \"afterhours.wav\"")))
          << told.first().toStdString();
      EXPECT_FALSE(told.first().contains(QLatin1String("greeting.wav")));
      EXPECT_FALSE(form->PromptFiles().contains(QStringLiteral("afterhours.wav")));
      EXPECT_FALSE(QFile::exists(prompt(QStringLiteral("afterhours.wav"))));
      EXPECT_EQ(value(QStringLiteral("SELECT Prompt FROM Buttons WHERE Number = 2")).toString(),
                QStringLiteral("None"));
      EXPECT_EQ(value(QStringLiteral("SELECT HoldTimeOut FROM Options")).toInt() == 45, false);
      // The user gives that button no prompt; Done stores.
      giveButtonNoPrompt(form, row.buttonChanged ? 2 : 3);
      plat::ui::MsgBoxRecorder::clear();
      form->cmdOk->click();
      EXPECT_TRUE(ended) << boxes().join('|').toStdString();
      EXPECT_EQ(value(QStringLiteral("SELECT Prompt FROM Buttons WHERE Number = ?"),
                      {row.buttonChanged ? 2 : 3})
                    .toString(),
                QStringLiteral("None"));
    }
    EXPECT_EQ(value(QStringLiteral("SELECT Prompt FROM Contacts WHERE Name = 'Ann'")).toString(),
              QStringLiteral("greeting.wav"));
    if (row.readable) {
      EXPECT_EQ(storedPromptFaults(), QStringList());
    }
    execute(QStringLiteral("DELETE FROM Contacts WHERE Name = 'Ann'"));
    suite::test::cancelModalWaits();
    newCell();
    config.reset();
  }
}

// New Prompt, Save, the recorder closed during the wait, and the STOR refused late (452), or
// the answer never coming and the server unreadable after it: the close waits for the outcome,
// one message says what happens to the recording, the recorder closes, and the session keeps
// the recording. New Prompt offers it again with its name; its Save stores it, once (after an
// unknown outcome the server is read first).
TEST_F(ServerChanges, ARecordingSaidToBeKeptWhenTheRecorderClosesIsOfferedAgain) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(2);
  const struct {
    const char *name;
    bool unknown;
    const char *told;
  } rows[] = {
      {"refused late", false,
       "Error Saving Prompt, the Recording is Kept: New Prompt Offers it Again."},
      {"no answer, the server unreadable", true,
       "The Server Did Not Answer: the Prompt May Have Been Stored. The Recording is Kept: New "
       "Prompt Offers it Again, and its Save Checks the Server First."},
  };
  int n = 0;
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    const QString name = QStringLiteral("kept%1").arg(++n);
    hoxcfg::ForgetUnknownChanges();
    frmConfig *form = openPrompts();
    if (row.unknown) {
      // A dead network: the STOR is never answered, and no log-on gets through after it.
      server.setSilentFrom(QStringLiteral("STOR"));
      onLine(QStringLiteral("STOR"), [this] { server.setRefuseLogin(true); });
    } else {
      server.setErrorReply(QStringLiteral("STOR"), QStringLiteral("452 Insufficient storage"));
      server.faults().setAnswerFate(QStringLiteral("STOR"), SimFaults::AnswerFate::Late, 700);
    }
    const auto acted = saveClosedAtStor(form->cmdNewPrompt, name);
    server.clearFaults();
    server.setRefuseLogin(false);
    ASSERT_TRUE(acted && acted->fired);
    EXPECT_TRUE(acted->visibleAfterClose) << "the close waits for the outcome";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "and is carried out";
    EXPECT_EQ(boxes(), QStringList{QString::fromLatin1(row.told) +
                                   QStringLiteral("\r\nSee Log File for Details.")})
        << errors();
    ASSERT_EQ(hoxcfg::KeptRecordings().size(), 1U);
    EXPECT_TRUE(QFile::exists(hoxcfg::KeptRecordings().front().file));
    EXPECT_FALSE(form->PromptFiles().contains(name + QStringLiteral(".wav")));
    EXPECT_EQ(hoxcfg::UnknownChanges().size(), row.unknown ? 1U : 0U);

    // New Prompt again: the recording and its name are offered; Save stores them, once.
    plat::ui::MsgBoxRecorder::clear();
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
    EXPECT_EQ(boxes().filter(QStringLiteral("that could not be saved before is loaded")).size(), 1)
        << boxes().join('|').toStdString();
    EXPECT_EQ(boxes().size(), 1) << boxes().join('|').toStdString();
    EXPECT_TRUE(QFile::exists(serverPrompt(name + QStringLiteral(".vox")))) << errors();
    EXPECT_EQ(suite::test::linesSeen(server, QStringLiteral("ftp"), QStringLiteral("STOR")), 1);
    EXPECT_TRUE(form->PromptFiles().contains(name + QStringLiteral(".wav")));
    plat::media::WaveData saved;
    ASSERT_EQ(plat::media::readWaveFile(prompt(name + QStringLiteral(".wav")), saved),
              plat::media::WaveReadStatus::Ok);
    EXPECT_EQ(saved.frames(), 16000);
    EXPECT_TRUE(hoxcfg::KeptRecordings().empty());
    EXPECT_TRUE(hoxcfg::UnknownChanges().empty());
    suite::test::cancelModalWaits();
    newCell();
    config.reset();
  }
}

// The roads that store the working copy over HoxConfig.mdb once Apply has flagged it, as the user
// or the system takes them; each unloads the window, which stores it.
struct StoreRoad {
  const char *name;
  std::function<void(frmConfig *)> take;
  // The program's end: it asks the server nothing new, so what is unsettled stays unread.
  bool end = false;
};
const StoreRoad kStoreRoads[] = {
    {"the close box", [](frmConfig *form) { form->close(); }},
    {"the close box, HoxConfig.mdb changed meanwhile (the merge)",
     [](frmConfig *form) {
       plat::db::Connection cn;
       cn.open(hox::g_strConfigDB);
       cn.execute(QStringLiteral("UPDATE Options SET HoldTimeOut = 45"));
       cn.close();
       form->close();
     }},
    {"Cancel", [](frmConfig *form) { QTest::mouseClick(form->cmdCancel, Qt::LeftButton); }},
    {"the program's end", [](frmConfig *) { hoxcfg::RequestEnd(0); }, true},
    {"a stop signal", [](frmConfig *) { ::raise(SIGTERM); }, true},
};

// Apply, then Delete Prompt of afterhours.wav whose 250 is lost (the server deleted it, or kept
// it) and whose read-back is refused, then button 2 given that prompt; the working copy is then
// stored by each road that stores it, the server at that moment holding the prompt or not, or not
// to be read. Each road reads the server first, once (the program's end asks it nothing new, and
// stores as when it cannot be read): a prompt gone there goes here and the
// button is stored with "None", one still there is stored as named, and while the server cannot
// be read the button is not stored (it keeps its stored values) while the rest of what was
// applied is. HoxConfig.mdb never names a prompt the server lacks, and one message says what
// happened to the button.
TEST_F(ServerChanges, EveryRoadThatStoresTheWorkingCopyReadsAPromptNotConfirmedFirst) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(2);
  hoxcfg::EndOnStopSignals();
  addMobileAction();
  const struct {
    const char *name;
    bool deleted;  // the server carried out the DELE
    bool readable; // the server can be read at the store
  } servers[] = {
      {"the server deleted the prompt", true, true},
      {"the server kept the prompt", false, true},
      {"the server deleted the prompt and cannot be read", true, false},
  };
  for (const StoreRoad &road : kStoreRoads) {
    for (const auto &at : servers) {
      SCOPED_TRACE(std::string(road.name) + ", " + at.name);
      newSession();
      frmConfig *form = openPrompts();
      ASSERT_FALSE(hoxcfg::KillAppPending()) << errors();
      // Apply flags the working copy to be stored when the window goes.
      form->SSTab1->setCurrentIndex(frmConfig::TabGeneral);
      const bool autoMin = !form->chkAutoMin->isChecked();
      form->chkAutoMin->setChecked(autoMin);
      form->cmdApply->click();
      ASSERT_TRUE(form->SaveFlag()) << boxes().join('|').toStdString();
      deleteNotConfirmed(form, QStringLiteral("afterhours.wav"), at.deleted);
      ASSERT_EQ(boxes().filter(QStringLiteral("may have been deleted there")).size(), 1)
          << boxes().join('|').toStdString();
      giveButton(form, 2, QStringLiteral("afterhours.wav"));
      if (at.readable)
        server.clearErrorReplies();
      plat::ui::MsgBoxRecorder::clear();
      server.clearTranscript();

      road.take(form);
      ASSERT_TRUE(plat::ui::waitFor([this] { return ended; }, 15000))
          << "the program ends; boxes: " << boxes().join('|').toStdString();
      EXPECT_TRUE(config->ProgramEnded());
      server.clearErrorReplies();
      EXPECT_EQ(storedPromptFaults(), QStringList()) << boxes().join('|').toStdString();
      EXPECT_EQ(suite::test::linesSeen(server, QStringLiteral("ftp"), QStringLiteral("USER")),
                road.end ? 0 : 1)
          << "the store reads the server once, the end not at all";
      EXPECT_EQ(value(QStringLiteral("SELECT AutoMin FROM Options")).toInt(), autoMin ? 1 : 0)
          << "what was applied is stored";
      const QString prompt =
          value(QStringLiteral("SELECT Prompt FROM Buttons WHERE Number = 2")).toString();
      const QString label =
          value(QStringLiteral("SELECT Label FROM Buttons WHERE Number = 2")).toString();
      const QStringList told = boxes().filter(QStringLiteral("Button# 2"));
      if (!at.readable || road.end) {
        EXPECT_EQ(prompt, QStringLiteral("None"));
        EXPECT_EQ(label, QStringLiteral("Two")) << "the button keeps its stored values";
        EXPECT_EQ(told.size(), 1) << boxes().join('|').toStdString();
        EXPECT_TRUE(told.value(0).contains(QLatin1String("could not be read")))
            << told.value(0).toStdString();
        EXPECT_TRUE(told.value(0).contains(QLatin1String("afterhours.wav")));
        continue;
      }
      EXPECT_TRUE(hoxcfg::UnknownChanges().empty()) << "the read settled the record";
      EXPECT_EQ(label, QStringLiteral("Desk"));
      if (at.deleted) {
        EXPECT_EQ(prompt, QStringLiteral("None"));
        EXPECT_EQ(told.size(), 1) << boxes().join('|').toStdString();
        EXPECT_TRUE(told.value(0).contains(QLatin1String("afterhours.wav")))
            << told.value(0).toStdString();
      } else {
        EXPECT_EQ(prompt, QStringLiteral("afterhours.wav"));
        EXPECT_TRUE(told.isEmpty()) << boxes().join('|').toStdString();
      }
    }
  }
  suite::test::cancelModalWaits();
  newCell();
  config.reset();
}

// A close stays within one reply time-out and one read-back. Two prompts not confirmed, named by
// buttons 2 and 3, and a server silent to the listing at the close: one read for both, cut by its
// time-out, and neither button stored. A close held by another prompt's delete, whose answer never
// comes and whose read-back fails: the unload reads the server no more, and the button naming the
// prompt not confirmed before is not stored. Either way one message names what was not stored.
TEST_F(ServerChanges, AStoringCloseReadsTheServerOnceAndNotAfterTheChangeItWaitedFor) {
  const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(2);
  addMobileAction();
  for (const bool heldByADelete : {false, true}) {
    SCOPED_TRACE(heldByADelete ? "a close held by another prompt's delete"
                               : "two prompts, the server silent to the listing");
    newSession();
    frmConfig *form = openPrompts();
    ASSERT_FALSE(hoxcfg::KillAppPending()) << errors();
    form->cmdApply->click();
    ASSERT_TRUE(form->SaveFlag()) << boxes().join('|').toStdString();
    deleteNotConfirmed(form, QStringLiteral("afterhours.wav"), true);
    giveButton(form, 2, QStringLiteral("afterhours.wav"));
    if (!heldByADelete) {
      deleteNotConfirmed(form, QStringLiteral("greeting.wav"), true);
      giveButton(form, 3, QStringLiteral("greeting.wav"));
      server.clearErrorReplies();
      server.setSilentFrom(QStringLiteral("LIST"));
      server.clearTranscript();
      plat::ui::MsgBoxRecorder::clear();
      form->close();
    } else {
      // The close comes while greeting.wav's DELE waits for an answer that never comes.
      form->SSTab1->setCurrentIndex(frmConfig::TabPrompts);
      select(form, QStringLiteral("greeting.wav"));
      server.clearTranscript();
      server.setSilentFrom(QStringLiteral("DELE"));
      onLine(QStringLiteral("DELE"), [this] {
        server.setErrorReply(QStringLiteral("LIST"), QStringLiteral("550 Cannot list"));
      });
      const auto acted =
          suite::test::actWhenSeen(server, QStringLiteral("ftp"), QStringLiteral("DELE"),
                                   suite::test::WaitAction::Close, form, [] {});
      plat::ui::MsgBoxRecorder::clear();
      plat::ui::MsgBoxRecorder::answerTo(QStringLiteral("Prompt greeting.wav"), plat::ui::Yes);
      QTest::mouseClick(form->cmdDeletePrompt, Qt::LeftButton);
      EXPECT_TRUE(acted->fired && acted->visibleAfterClose) << "the close waits for the delete";
    }
    ASSERT_TRUE(plat::ui::waitFor([this] { return ended; }, 15000))
        << "the program ends; boxes: " << boxes().join('|').toStdString();
    server.setSilentFrom({});
    server.clearErrorReplies();
    EXPECT_EQ(suite::test::linesSeen(server, QStringLiteral("ftp"), QStringLiteral("LIST")), 1)
        << (heldByADelete ? "the delete's read-back only" : "one read for both prompts");
    EXPECT_EQ(storedPromptFaults(), QStringList()) << boxes().join('|').toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT Prompt FROM Buttons WHERE Number = 2")).toString(),
              QStringLiteral("None"));
    EXPECT_EQ(value(QStringLiteral("SELECT Prompt FROM Buttons WHERE Number = 3")).toString(),
              QStringLiteral("None"));
    const QStringList told = boxes().filter(QStringLiteral("Button# 2"));
    EXPECT_EQ(told.size(), 1) << boxes().join('|').toStdString();
    EXPECT_TRUE(told.value(0).contains(QLatin1String("could not be read")))
        << told.value(0).toStdString();
    EXPECT_EQ(told.value(0).contains(QLatin1String("Button# 3")), !heldByADelete)
        << told.value(0).toStdString();
    suite::test::cancelModalWaits();
    newCell();
    config.reset();
  }
}

// Change Prompt whose upload is given up after its last byte left: the data service's system takes
// the whole new prompt and its end, and its program hangs past the upload's pace. The recorder
// says the prompt may have been stored, and nothing is put back over it: the server stores the new
// prompt a moment after the user is told (as vsftpd does), and it stays. The next Save reads the
// server first and sends nothing again.
TEST_F(ServerChanges, AChangeGivenUpAfterItsLastByteMayHaveBeenStoredAndNothingIsPutBackOverIt) {
  frmConfig *form = openPrompts();
  select(form, QStringLiteral("greeting.wav"));
  const QString onServer = serverFile(QStringLiteral("greeting.vox"));
  ASSERT_FALSE(onServer.isEmpty());
  const QByteArray oldVox = bytes(onServer);
  const QString sent = hox::g_strTempPath + QStringLiteral("/greeting.vox");
  QByteArray storedLate;
  QByteArray afterFailure; // what the server holds once the failed Save is over
  bool visibleAfterFailure = false;
  server.faults().setHangingUploads(true);
  inRecorder(500, [&](frmRecord *r) {
    {
      // The short time-out is the Save's alone.
      const suite::test::ShortTimeouts<plat::net::FtpControl> shortTimeouts(2);
      plat::ui::MsgBoxRecorder::setShowBoxes(true);
      suite::test::onModal(QStringLiteral("MsgBox"), [&](QWidget *box) {
        plat::ui::MsgBoxRecorder::setShowBoxes(false);
        // The hung server goes on, and stores the whole new prompt.
        server.faults().setHangingUploads(false);
        storedLate = bytes(sent);
        writeBytes(onServer, storedLate);
        static_cast<QMessageBox *>(box)->button(QMessageBox::Ok)->click();
      });
      QTest::mouseClick(r->cmdSave, Qt::LeftButton);
    }
    visibleAfterFailure = r->isVisible();
    afterFailure = bytes(onServer);
    QTest::mouseClick(r->cmdSave, Qt::LeftButton);
    if (r->isVisible())
      QTest::mouseClick(r->cmdCancel, Qt::LeftButton);
  });
  QTest::mouseClick(form->cmdChangePrompt, Qt::LeftButton);
  EXPECT_TRUE(suite::test::allModalsSeen());
  server.clearFaults();
  EXPECT_TRUE(visibleAfterFailure) << "the recorder stays open with the recording";
  EXPECT_EQ(boxes().filter(QStringLiteral("the Prompt May Have Been Stored")).size(), 1)
      << boxes().join('|').toStdString();
  ASSERT_FALSE(storedLate.isEmpty());
  EXPECT_NE(storedLate, oldVox);
  EXPECT_EQ(afterFailure, storedLate) << "nothing was put back over the server's late store";
  EXPECT_EQ(bytes(onServer), storedLate);
  EXPECT_EQ(suite::test::linesSeen(server, QStringLiteral("ftp"), QStringLiteral("STOR")), 1)
      << "no put-back, and the next Save read the server first and sent nothing";
  EXPECT_TRUE(boxes().filter(QStringLiteral("Unable to Restore")).isEmpty());
  EXPECT_TRUE(logText().contains(QLatin1String("Prompt Changed, Prompt Name: greeting.wav")));
  EXPECT_EQ(hoxcfg::UnknownChangeOf(QStringLiteral("greeting.vox")), nullptr)
      << "the read that found the server holding it settled it";
}

} // namespace
