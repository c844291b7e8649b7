// Every end of the running call window (a stop signal, the extension taken over, the link shut
// down or No to "Extension In Use", a failed listener) in each state of the running program that
// HoxClient's list of states names (hox::kClientStates; the start-up's are driven on the real
// program by apps_program_ends_test): the end closes what is open, the question's default answer
// does nothing (no minimise, no 4010, no error box), and the program ends. The cases the users met
// are rows of their own, with the switchboard and the simulator doing what they did.

#include "call_client/console/frmInteractive.h"
#include "call_client/console/modProgramStates.h"
#include "call_client/link/HoxMessages.h"
#include "call_client/link/clsDaemon.h"
#include "call_client/link/clsIPPort.h"
#include "call_client/link/modConfigDatabase.h"
#include "call_client/link/modFileAccess.h"
#include "platform/fs/FileLock.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/ProgramEnd.h"
#include "tests/call_client/console/CallWindowFixture.h"
#include "tests/support/LockHolder.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ProgramEnds.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"
#include "tests/support/WaitActions.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpontaneKeyEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

using plat::ui::MsgBoxRecorder;

using suite::test::whenUp;

std::function<bool(QWidget *)> boxTitled(const QString &title) {
  return [title](QWidget *w) {
    return w->objectName() == QStringLiteral("MsgBox") && w->windowTitle() == title;
  };
}

std::function<bool(QWidget *)> boxSaying(const QString &start) {
  return [start](QWidget *w) {
    auto *box = qobject_cast<QMessageBox *>(w);
    return box != nullptr && box->text().startsWith(start);
  };
}

// The user's close from the title bar, as the window system delivers it (a spontaneous event;
// the offscreen platform's own close is not).
void closeAsUser(QWidget *window) {
  QCloseEvent close;
  QSpontaneKeyEvent::setSpontaneous(&close);
  qApp->notify(window, &close); // sendEvent would take the mark off
}

void press(QWidget *box, QMessageBox::StandardButton button) {
  static_cast<QMessageBox *>(box)->button(button)->click();
}

class ProgramEnds : public hoxtest::CallWindowFixture {
protected:
  void SetUp() override {
    CallWindowFixture::SetUp();
    // The folder dialogs are a modal window of their own, closed only by the user or the end.
    hox::SetConfigFolderPicker([this](const QString &title, const QString &) {
      if (!pickedFolder.isEmpty())
        return pickedFolder;
      QDialog picker;
      picker.setObjectName(QStringLiteral("FolderPicker"));
      picker.setWindowTitle(title);
      picker.setModal(true);
      return picker.exec() == QDialog::Accepted ? QStringLiteral("/nonexistent") : QString();
    });
  }
  void TearDown() override {
    holder.reset();
    suite::test::cancelModalWaits();
    MsgBoxRecorder::setShowBoxes(false);
    hox::SetConfigFolderPicker({});
    CallWindowFixture::TearDown();
    plat::ui::ProgramEnd::reset();
  }
  bool ended() {
    return plat::ui::waitFor([&] { return window->ProgramEnded(); }, 10000);
  }
  static int boxesTitled(const QString &title) {
    int count = 0;
    for (const auto &box : MsgBoxRecorder::shown())
      count += box.title == title ? 1 : 0;
    return count;
  }

  void normalSwitchboard() {
    server.clearFaults();
    server.hox().setSwitchboardFault(sim::HoxFault::None);
  }

public:
  // Another program holding HoxConfig.mdb, for the states of a store it refuses.
  std::unique_ptr<suite::test::LockHolder> holder;
  void holdConfiguration() {
    holder =
        std::make_unique<suite::test::LockHolder>(plat::fs::FileLock::beside(hox::g_strConfigDB));
    ASSERT_TRUE(holder->holding());
  }
  // The folder the import's picker gives at once ("" for the picker's own window).
  QString pickedFolder;
  // A configuration to import, as an export writes it.
  QString importDisc() {
    const QString disc = suite::test::freshDir(QStringLiteral("import-disc"));
    EXPECT_TRUE(QDir().mkpath(disc + QStringLiteral("/Sounds")));
    EXPECT_TRUE(QFile::copy(hox::g_strConfigDB, disc + QStringLiteral("/HoxConfig.mdb")));
    return disc;
  }

  // The transfer picker open for a call (node "k7") that asks for a phone number.
  hox::frmInteractive *pickerForANumber(hox::frmMain *w) {
    QTreeWidgetItem *node = hox::AddCallNode(w->tviewCalls, 7);
    hox::SetNodeBits(node, 16 | 8);
    hox::frmInteractive *picker = w->Interactive();
    picker->TransferCall([](int, const QString &, const QString &) {}, QStringLiteral("k7"),
                         hox::msgCASendCallToNumber, QStringLiteral("PickNumber"),
                         QStringLiteral("number.wav"));
    picker->show();
    return picker;
  }
  // Its number holds nothing to dial: OK says so in a box over the picker.
  void nothingToDial(hox::frmMain *w) {
    hox::frmInteractive *picker = pickerForANumber(w);
    picker->txtNumber->setText(QStringLiteral("xyz!"));
    picker->cmdOK->click();
  }

  // Once the window is registered, the switchboard answers its next registration with "Extension
  // In Use" and the link drops: the reconnect asks the question.
  void inUseOnTheNextRegistration() {
    window->IPPort()->ReconnectIntervalMs = 50;
    server.hox().setFloodLimit(0);
    server.hox().setSwitchboardFault(sim::HoxFault::Flood);
    server.hox().dropSwitchboardConnections();
  }
};

// The ends as the window hears of them: each one's entry, with its own box answered OK.
struct End {
  const char *name;
  int exitCode;
  const char *box; // the end's own box, "" for none
  std::function<void(hox::frmMain *)> fire;
};

const End kEnds[] = {
    {"SIGTERM (the session's end, a kill)", 0, "", [](hox::frmMain *) { ::raise(SIGTERM); }},
    {"SIGHUP (the terminal gone)", 0, "", [](hox::frmMain *) { ::raise(SIGHUP); }},
    {"SIGINT (Ctrl+C in the terminal)", 0, "", [](hox::frmMain *) { ::raise(SIGINT); }},
    {"registration usurped", 0, "Registration Usurped, Shutdown Initiated.",
     [](hox::frmMain *w) { emit w->IPPort()->SBStatusChange(-2); }},
    {"link shut down (No, or the program's end)", 0, "",
     [](hox::frmMain *w) { w->IPPort()->DisconnectExtension(); }},
    {"listener failed", 1, "Critical IP Daemon Error!",
     [](hox::frmMain *w) { emit w->Daemon()->DaemonError(); }},
};

// How the test brings the running program to each of its states: opened as the user or the
// program opens it; open() returns once it has closed (or at once, where the program opens it by
// itself, or the state is a window of no question). isUp: how it is seen, as the active modal
// window; none for a window that is no question (the end comes once open() returned).
struct Question {
  std::function<bool(QWidget *)> isUp;
  std::function<void(ProgramEnds *, hox::frmMain *)> open;
  // Shown by the user's exit, the link and the listener already ended: only a stop signal can
  // still come, and the program ends as the user asked.
  bool exiting = false;
};

// A box saying another program holds the configuration, with that title.
std::function<bool(QWidget *)> heldBoxTitled(const QString &title) {
  return [title](QWidget *w) {
    auto *box = qobject_cast<QMessageBox *>(w);
    return box != nullptr && box->windowTitle() == title &&
           box->text().startsWith(QStringLiteral("Another program holds"));
  };
}

TEST_F(ProgramEnds, EveryEndEndsTheProgramInEveryStateOfTheRunningProgram) {
  const std::map<QString, Question> drivers = {
      {QStringLiteral("CallWindow"), {{}, [](ProgramEnds *, hox::frmMain *) {}}},
      {QStringLiteral("ExitHoxline"),
       {boxTitled(QStringLiteral("Exit Hoxline?")),
        [](ProgramEnds *, hox::frmMain *w) { closeAsUser(w); }}},
      {QStringLiteral("ExtensionInUse"),
       {boxTitled(QStringLiteral("Extension In Use")),
        [](ProgramEnds *t, hox::frmMain *) { t->inUseOnTheNextRegistration(); }}},
      {QStringLiteral("ExportFolder"),
       {[](QWidget *w) { return w->windowTitle() == QStringLiteral("Export Configuration"); },
        [](ProgramEnds *, hox::frmMain *w) { w->mnuExport->trigger(); }}},
      {QStringLiteral("ImportFolder"),
       {[](QWidget *w) { return w->windowTitle() == QStringLiteral("Import Configuration"); },
        [](ProgramEnds *, hox::frmMain *w) { w->mnuImport->trigger(); }}},
      {QStringLiteral("ImportNotDone"),
       {heldBoxTitled(QStringLiteral("Import Configuration")),
        [](ProgramEnds *t, hox::frmMain *w) {
          t->pickedFolder = t->importDisc();
          t->holdConfiguration();
          w->mnuImport->trigger();
        }}},
      {QStringLiteral("ExitNotKept"),
       {heldBoxTitled(QStringLiteral("Exit Hoxline")),
        [](ProgramEnds *t, hox::frmMain *w) {
          t->holdConfiguration();
          whenUp(boxTitled(QStringLiteral("Exit Hoxline?")),
                 [](QWidget *box) { press(box, QMessageBox::No); });
          closeAsUser(w);
        },
        true}},
      {QStringLiteral("ListenerNotice"),
       {boxSaying(QStringLiteral("The Hox Client cannot listen")),
        [](ProgramEnds *, hox::frmMain *w) {
          emit w->Daemon()->ResumeFailed(QStringLiteral("Address in use"));
        }}},
      {QStringLiteral("Picker"),
       {{}, [](ProgramEnds *t, hox::frmMain *w) { t->pickerForANumber(w); }}},
      {QStringLiteral("NothingToDial"),
       {boxSaying(QStringLiteral("The phone number holds nothing to dial.")),
        [](ProgramEnds *t, hox::frmMain *w) { t->nothingToDial(w); }}},
  };
  const auto states = suite::test::drivenStates(
      hox::kClientStates, [&](const char *id) { return drivers.count(QLatin1String(id)) == 1; },
      drivers.size());
  plat::ui::ProgramEnd::endOnStopSignals();
  // The stores that another program's hold refuses wait once, briefly here.
  hox::SetConfigLockWaitMs(200);
  const auto restore =
      qScopeGuard([] { hox::SetConfigLockWaitMs(plat::fs::FileLock::kDefaultTimeoutMs); });
  for (const End &end : kEnds) {
    for (const plat::ui::ProgramState *state : states) {
      const Question &question = drivers.at(QLatin1String(state->id));
      const bool stopSignal = QLatin1String(end.name).startsWith(QLatin1String("SIG"));
      if (question.exiting && !stopSignal)
        continue;
      SCOPED_TRACE(std::string(end.name) + " in " + state->name);
      pickedFolder.clear();
      plat::ui::ProgramEnd::reset();
      MsgBoxRecorder::clear();
      normalSwitchboard();
      ASSERT_NE(openWindow(), nullptr);
      window->show();
      MsgBoxRecorder::setShowBoxes(true);
      hox::frmMain *w = window.get();
      auto asked = std::make_shared<bool>(false);
      auto endsBoxSeen = std::make_shared<bool>(false);
      // The end's own box comes once the end has closed the question, the unload under way.
      auto boxOverQuestion = std::make_shared<bool>(false);
      auto boxBeforeUnload = std::make_shared<bool>(false);
      QPointer<QWidget> open;
      // Another program still holding the configuration when the program's own end comes: the
      // unload says that the logging level and the windows' places were not kept (a stop
      // signal's end logs it only), and OK lets the end go on.
      auto notKeptSeen = std::make_shared<bool>(false);
      const auto fire = [&, w, asked, endsBoxSeen, boxOverQuestion, boxBeforeUnload,
                         notKeptSeen](QWidget *q) {
        open = q;
        *asked = true;
        if (holder && !stopSignal && !question.exiting)
          whenUp(
              heldBoxTitled(QStringLiteral("Exit Hoxline")),
              [](QWidget *box) { press(box, QMessageBox::Ok); }, notKeptSeen);
        if (*end.box != '\0')
          whenUp(
              boxSaying(QLatin1String(end.box)),
              [&open, boxOverQuestion, boxBeforeUnload](QWidget *box) {
                *boxOverQuestion = open != nullptr && open->isVisible();
                *boxBeforeUnload =
                    !hoxtest::todaysLog().contains(QLatin1String("Shutdown Initiated."));
                press(box, QMessageBox::Ok);
              },
              endsBoxSeen);
        end.fire(w);
      };
      if (question.isUp)
        whenUp(question.isUp, fire);
      question.open(this, w);
      if (!question.isUp)
        fire(nullptr);
      ASSERT_TRUE(plat::ui::waitFor([&] { return *asked; }, 20000))
          << "the question came up; boxes: " << MsgBoxRecorder::texts().join('|').toStdString()
          << " ended " << window->ProgramEnded();
      EXPECT_TRUE(ended()) << "the program ends";
      EXPECT_EQ(*notKeptSeen, holder && !stopSignal && !question.exiting)
          << "what was not kept is told";
      EXPECT_TRUE(open.isNull() || !open->isVisible()) << "the end closed the question";
      if (*end.box != '\0') {
        EXPECT_TRUE(*endsBoxSeen);
        EXPECT_FALSE(*boxOverQuestion) << "the end's box came over the open question";
        EXPECT_FALSE(*boxBeforeUnload) << "the end's box came before the shutdown";
      }
      EXPECT_EQ(window->ExitCode(), question.exiting ? 0 : end.exitCode);
      EXPECT_FALSE(window->isVisible());
      EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
      // The question's default answer did nothing: nothing taken over, nothing reported.
      const QString log = hoxtest::todaysLog();
      EXPECT_FALSE(log.contains(QLatin1String("msgCSRegistrationOverride")));
      EXPECT_TRUE(MsgBoxRecorder::texts().filter(QStringLiteral("Error Exporting")).isEmpty());
      EXPECT_TRUE(MsgBoxRecorder::texts().filter(QStringLiteral("Error Importing")).isEmpty());
      EXPECT_EQ(boxesTitled(QStringLiteral("Exit Hoxline?")),
                QLatin1String(state->id) == QLatin1String("ExitHoxline") || question.exiting ? 1
                                                                                             : 0);
      // The other program lets go: the next cell's start is the next start.
      holder.reset();
      MsgBoxRecorder::setShowBoxes(false);
      window.reset();
      server.clearFaults();
    }
  }
}

// What the users met: the window's close asks "Exit Hoxline?"; meanwhile another workstation
// takes the extension over (OK on "Registration Usurped, Shutdown Initiated."), or the link is
// lost and the reconnect's "Extension In Use" is answered No. Then the user answers Yes
// (minimise) at once, or leaves the question to the end. Either way the program ends instead of
// running minimised on a dead link.
TEST_F(ProgramEnds, AnEndWhileExitHoxlineIsOpenEndsTheProgramWhateverTheAnswer) {
  const struct {
    const char *name;
    bool usurped; // else No to "Extension In Use" after a lost link
    bool yesAfter;
  } rows[] = {
      {"usurped, then Yes (minimise)", true, true},
      {"usurped, the question left open", true, false},
      {"No to Extension In Use after a lost link, then Yes (minimise)", false, true},
      {"No to Extension In Use after a lost link, the question left open", false, false},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    MsgBoxRecorder::clear();
    normalSwitchboard();
    ASSERT_NE(openWindow(), nullptr);
    window->show();
    MsgBoxRecorder::setShowBoxes(true);
    hoxtest::IdleSwitchboardWindow other;
    hox::clsIPPort taker(&other);
    QPointer<QWidget> exitBox;
    bool answeredEnd = false;
    bool pressedYes = false;
    const auto afterEnd = [&] {
      answeredEnd = true;
      if (row.yesAfter && exitBox != nullptr && exitBox->isVisible()) {
        pressedYes = true;
        press(exitBox, QMessageBox::Yes);
      }
    };
    whenUp(boxTitled(QStringLiteral("Exit Hoxline?")), [&](QWidget *box) {
      exitBox = box;
      if (row.usurped) {
        whenUp(boxSaying(QStringLiteral("Registration Usurped")), [&](QWidget *usurped) {
          EXPECT_TRUE(exitBox.isNull() || !exitBox->isVisible())
              << "the question closed before the takeover's box";
          EXPECT_TRUE(hoxtest::todaysLog().contains(QLatin1String("Shutdown Initiated.")));
          press(usurped, QMessageBox::Ok);
          afterEnd();
        });
        // The other workstation's own question is answered Yes there.
        MsgBoxRecorder::answerTo(QStringLiteral("This Extension is already Registered"),
                                 plat::ui::Yes);
        taker.RegisterExtension();
      } else {
        whenUp(boxTitled(QStringLiteral("Extension In Use")), [&](QWidget *inUse) {
          press(inUse, QMessageBox::No);
          afterEnd();
        });
        inUseOnTheNextRegistration();
      }
    });
    closeAsUser(window.get());
    ASSERT_TRUE(plat::ui::waitFor([&] { return answeredEnd; }, 20000));
    EXPECT_TRUE(ended()) << "the program ends";
    // The takeover's end closes the question before its box comes: no Yes can follow.
    EXPECT_EQ(pressedYes, row.yesAfter && !row.usurped);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->tmrReconnect->isActive());
    EXPECT_EQ(window->ExitCode(), 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    MsgBoxRecorder::setShowBoxes(false);
    window.reset();
    server.clearFaults();
  }
}

// What a user met: an action asks for a phone number, "xyz!" and OK say the number holds
// nothing to dial, and meanwhile the caller hangs up. The picker closes, and its box goes with it
// (before, the box stayed over the call window until its OK). The program goes on.
TEST_F(ProgramEnds, ThePickersBoxGoesWithThePickerWhenTheCallerHangsUp) {
  normalSwitchboard();
  ASSERT_NE(openWindow(), nullptr);
  window->show();
  MsgBoxRecorder::clear();
  MsgBoxRecorder::setShowBoxes(true);
  QPointer<QWidget> box;
  bool hungUp = false;
  bool stayed = false;
  whenUp(boxSaying(QStringLiteral("The phone number holds nothing to dial.")), [&](QWidget *b) {
    box = b;
    hungUp = true;
    window->CallTerminated(7);
    // A box left behind is answered later, as its user would, so that the test ends.
    QTimer::singleShot(5000, b, [b, &stayed] {
      stayed = true;
      press(b, QMessageBox::Ok);
    });
  });
  nothingToDial(window.get());
  ASSERT_TRUE(hungUp) << MsgBoxRecorder::texts().join('|').toStdString();
  EXPECT_FALSE(stayed) << "the box went with the picker";
  EXPECT_TRUE(box.isNull() || !box->isVisible());
  EXPECT_TRUE(plat::ui::waitFor([] { return QApplication::activeModalWidget() == nullptr; }, 5000));
  EXPECT_TRUE(window->isVisible()) << "the program goes on";
  EXPECT_FALSE(window->ProgramEnded());
  MsgBoxRecorder::setShowBoxes(false);
}

} // namespace
