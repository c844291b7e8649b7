// Every end of the running call window (the extension taken over, the link shut down or No to
// "Extension In Use", a failed listener) with each of the program's questions and boxes open:
// the end closes what is open, the question's default answer does nothing (no minimise, no 4010,
// no error box), and the program ends. The cases the users met are rows of their own, with the
// switchboard and the simulator doing what they did.

#include "call_client/link/clsDaemon.h"
#include "call_client/link/clsIPPort.h"
#include "call_client/link/modFileAccess.h"
#include "platform/ui/MsgBox.h"
#include "tests/call_client/console/CallWindowFixture.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ProgramEnds.h"
#include "tests/support/TestHelpers.h"
#include "tests/support/WaitActions.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpontaneKeyEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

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
    hox::SetConfigFolderPicker([](const QString &title, const QString &) {
      QDialog picker;
      picker.setObjectName(QStringLiteral("FolderPicker"));
      picker.setWindowTitle(title);
      picker.setModal(true);
      return picker.exec() == QDialog::Accepted ? QStringLiteral("/nonexistent") : QString();
    });
  }
  void TearDown() override {
    suite::test::cancelModalWaits();
    MsgBoxRecorder::setShowBoxes(false);
    hox::SetConfigFolderPicker({});
    CallWindowFixture::TearDown();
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
    {"registration usurped", 0, "Registration Usurped, Shutdown Initiated.",
     [](hox::frmMain *w) { emit w->IPPort()->SBStatusChange(-2); }},
    {"link shut down (No, or the program's end)", 0, "",
     [](hox::frmMain *w) { w->IPPort()->DisconnectExtension(); }},
    {"listener failed", 1, "Critical IP Daemon Error!",
     [](hox::frmMain *w) { emit w->Daemon()->DaemonError(); }},
};

// The questions and boxes of the running program, each opened as the user or the program opens
// it; open() returns once it has closed (or at once, where the program opens it by itself).
struct Question {
  const char *name;
  std::function<bool(QWidget *)> isUp;
  std::function<void(ProgramEnds *, hox::frmMain *)> open;
};

TEST_F(ProgramEnds, EveryEndEndsTheProgramWithEveryQuestionOpen) {
  const Question questions[] = {
      {"Exit Hoxline?", boxTitled(QStringLiteral("Exit Hoxline?")),
       [](ProgramEnds *, hox::frmMain *w) { closeAsUser(w); }},
      {"Extension In Use", boxTitled(QStringLiteral("Extension In Use")),
       [](ProgramEnds *t, hox::frmMain *) { t->inUseOnTheNextRegistration(); }},
      {"Export Configuration folder",
       [](QWidget *w) { return w->windowTitle() == QStringLiteral("Export Configuration"); },
       [](ProgramEnds *, hox::frmMain *w) { w->mnuExport->trigger(); }},
      {"Import Configuration folder",
       [](QWidget *w) { return w->windowTitle() == QStringLiteral("Import Configuration"); },
       [](ProgramEnds *, hox::frmMain *w) { w->mnuImport->trigger(); }},
      {"a notice (the listener cannot listen)",
       boxSaying(QStringLiteral("The Hox Client cannot listen")),
       [](ProgramEnds *, hox::frmMain *w) {
         emit w->Daemon()->ResumeFailed(QStringLiteral("Address in use"));
       }},
  };
  for (const End &end : kEnds) {
    for (const Question &question : questions) {
      SCOPED_TRACE(std::string(end.name) + " while " + question.name + " is open");
      MsgBoxRecorder::clear();
      normalSwitchboard();
      ASSERT_NE(openWindow(), nullptr);
      window->show();
      MsgBoxRecorder::setShowBoxes(true);
      hox::frmMain *w = window.get();
      auto asked = std::make_shared<bool>(false);
      auto endsBoxSeen = std::make_shared<bool>(false);
      QPointer<QWidget> open;
      whenUp(question.isUp, [&, w, asked, endsBoxSeen](QWidget *q) {
        open = q;
        *asked = true;
        if (*end.box != '\0')
          whenUp(
              boxSaying(QLatin1String(end.box)),
              [endsBoxSeen](QWidget *box) { press(box, QMessageBox::Ok); }, endsBoxSeen);
        end.fire(w);
      });
      question.open(this, w);
      ASSERT_TRUE(plat::ui::waitFor([&] { return *asked; }, 20000))
          << "the question came up; boxes: " << MsgBoxRecorder::texts().join('|').toStdString()
          << " ended " << window->ProgramEnded();
      EXPECT_TRUE(ended()) << "the program ends";
      EXPECT_TRUE(open.isNull() || !open->isVisible()) << "the end closed the question";
      if (*end.box != '\0') {
        EXPECT_TRUE(*endsBoxSeen);
      }
      EXPECT_EQ(window->ExitCode(), end.exitCode);
      EXPECT_FALSE(window->isVisible());
      EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
      // The question's default answer did nothing: nothing taken over, nothing reported.
      const QString log = hoxtest::todaysLog();
      EXPECT_FALSE(log.contains(QLatin1String("msgCSRegistrationOverride")));
      EXPECT_TRUE(MsgBoxRecorder::texts().filter(QStringLiteral("Error Exporting")).isEmpty());
      EXPECT_TRUE(MsgBoxRecorder::texts().filter(QStringLiteral("Error Importing")).isEmpty());
      EXPECT_EQ(boxesTitled(QStringLiteral("Exit Hoxline?")),
                QString::fromLatin1(question.name) == QStringLiteral("Exit Hoxline?") ? 1 : 0);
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
    EXPECT_EQ(pressedYes, row.yesAfter);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->tmrReconnect->isActive());
    EXPECT_EQ(window->ExitCode(), 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    MsgBoxRecorder::setShowBoxes(false);
    window.reset();
    server.clearFaults();
  }
}

} // namespace
