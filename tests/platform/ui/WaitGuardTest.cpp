// The rule every wait obeys: a close of the waiting window is held (or turned into the wait's
// cancel) and carried out afterwards, the same command cannot start twice, and a message box
// never belongs to a window that may go while it is open.
#include "platform/ui/WaitGuard.h"
#include "platform/runtime/WaitNotice.h"
#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "tests/platform/ui/WaitReports.h"
#include "tests/support/ModalDriver.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using plat::ui::MsgBoxRecorder;
using plat::ui::WaitGuard;

namespace {

// A window that frees what its waits use when it closes, as the programs' main windows do.
class Owner : public QWidget {
public:
  std::unique_ptr<int> used = std::make_unique<int>(7);
  int closes = 0;

protected:
  void closeEvent(QCloseEvent *event) override {
    ++closes;
    used.reset();
    event->accept();
  }
};

// A window that closes itself when it stops being active, deleted on closing.
class SelfClosing : public QDialog {
public:
  using QDialog::QDialog;

protected:
  void changeEvent(QEvent *event) override {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible() &&
        !plat::ui::hasOpenBox(this))
      close();
  }
};

class WaitGuardTest : public ::testing::Test {
protected:
  void TearDown() override {
    suite::test::cancelModalWaits();
    MsgBoxRecorder::clear();
  }
};

TEST_F(WaitGuardTest, CloseDuringAWaitIsHeldOrCancelsAndIsCarriedOutAfterwards) {
  const struct {
    const char *name;
    bool windowManager; // the close as a window manager sends it, else close()
    bool cancellable;
  } cases[] = {
      {"close(), held", false, false},
      {"window manager, held", true, false},
      {"close(), cancel", false, true},
      {"window manager, cancel", true, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Owner window;
    window.show();
    bool done = false;
    int cancels = 0;
    int usedAtEnd = 0;
    {
      WaitGuard wait(&window, QStringLiteral("Send"),
                     c.cancellable ? std::function<void()>([&] {
                       ++cancels;
                       done = true;
                     })
                                   : std::function<void()>());
      ASSERT_TRUE(wait.started());
      QTimer::singleShot(20, &window, [&] {
        if (c.windowManager)
          window.windowHandle()->close();
        else
          window.close();
      });
      QTimer::singleShot(c.cancellable ? 5000 : 200, &window, [&] { done = true; });
      plat::ui::waitFor([&] { return done; }, 10000);
      EXPECT_TRUE(wait.closeHeld());
      EXPECT_EQ(cancels, c.cancellable ? 1 : 0);
      EXPECT_TRUE(window.isVisible());
      ASSERT_NE(window.used, nullptr) << "what the wait uses outlives it";
      usedAtEnd = *window.used;
    }
    EXPECT_EQ(usedAtEnd, 7);
    EXPECT_EQ(window.closes, 0) << "not carried out under the code that waited";
    plat::ui::waitFor([&] { return !window.isVisible(); }, 5000);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.closes, 1);
    EXPECT_EQ(window.used, nullptr);
  }
}

TEST_F(WaitGuardTest, AHeldCloseWaitsForAModalWindowOverIt) {
  Owner window;
  window.show();
  {
    WaitGuard wait(&window, QStringLiteral("Load"));
    window.close();
    EXPECT_TRUE(wait.closeHeld());
  }
  QDialog modal(&window);
  modal.setObjectName(QStringLiteral("modal"));
  bool visibleUnderModal = false;
  suite::test::onModal(QStringLiteral("modal"), [&](QWidget *dialog) {
    QTimer::singleShot(100, dialog, [&, dialog] {
      visibleUnderModal = window.isVisible() && window.used != nullptr;
      dialog->close();
    });
  });
  modal.exec();
  EXPECT_TRUE(visibleUnderModal) << "not closed under the modal window's caller";
  EXPECT_TRUE(plat::ui::waitFor([&] { return !window.isVisible(); }, 5000));
  EXPECT_EQ(window.closes, 1);
}

TEST_F(WaitGuardTest, TheSameCommandCannotStartUntilItsWaitEnds) {
  QWidget window;
  QWidget other;
  std::unique_ptr<WaitGuard> first = std::make_unique<WaitGuard>(&window, QStringLiteral("Save"));
  ASSERT_TRUE(first->started());
  const struct {
    QWidget *window;
    const char *command;
    bool starts;
  } cases[] = {
      {&window, "Save", false}, {&window, "Delete", true}, {&window, "", true},
      {&other, "Save", true},   {nullptr, "Save", true},
  };
  for (const auto &c : cases) {
    WaitGuard again(c.window, QString::fromLatin1(c.command));
    EXPECT_EQ(again.started(), c.starts) << c.command;
  }
  EXPECT_TRUE(WaitGuard::busy(&window));
  EXPECT_TRUE(WaitGuard::busy(&window, QStringLiteral("Save")));
  EXPECT_FALSE(WaitGuard::busy(&window, QStringLiteral("Delete")));
  first.reset();
  EXPECT_FALSE(WaitGuard::busy(&window));
  EXPECT_TRUE(WaitGuard(&window, QStringLiteral("Save")).started());
}

TEST_F(WaitGuardTest, EscapeOnAWaitingDialogIsDropped) {
  QDialog dialog;
  dialog.show();
  {
    WaitGuard wait(&dialog, QStringLiteral("Done"));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &escape);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(wait.closeHeld());
  }
  plat::ui::pause(50);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), 0);
}

TEST_F(WaitGuardTest, BoxRaisedFromASelfClosingWindowIsNotItsChild) {
  QWidget main;
  main.show();
  const struct {
    const char *name;
    bool fromTheWindow; // raised by the window's own button, else by another event meanwhile
  } cases[] = {{"own button", true}, {"event meanwhile", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QPointer<SelfClosing> about = new SelfClosing(&main);
    about->setAttribute(Qt::WA_DeleteOnClose);
    auto *button = new QPushButton(QStringLiteral("System Info..."), about);
    int answer = 0;
    QObject::connect(button, &QPushButton::clicked, about, [&] {
      answer = plat::ui::msgBox(about.data(), QStringLiteral("Unavailable"));
    });
    about->show();
    about->activateWindow();
    plat::ui::waitFor([&] { return QApplication::activeWindow() == about; }, 5000);
    ASSERT_EQ(QApplication::activeWindow(), about.data());

    MsgBoxRecorder::setShowBoxes(true);
    QWidget *owner = nullptr;
    bool aboutOpenMeanwhile = false;
    suite::test::onModal(QStringLiteral("MsgBox"), [&](QWidget *box) {
      owner = box->parentWidget();
      aboutOpenMeanwhile = about != nullptr && about->isVisible();
      static_cast<QMessageBox *>(box)->button(QMessageBox::Ok)->click();
    });
    if (c.fromTheWindow)
      button->click();
    else
      answer = plat::ui::msgBox(&main, QStringLiteral("Registration Usurped, Shutdown Initiated."));
    EXPECT_EQ(answer, plat::ui::OK);
    EXPECT_TRUE(suite::test::allModalsSeen());
    EXPECT_EQ(owner, &main);
    if (c.fromTheWindow) {
      EXPECT_TRUE(aboutOpenMeanwhile) << "the window stays for the box it raised";
    }
    MsgBoxRecorder::clear();
    if (about)
      about->close();
    plat::ui::waitFor([&] { return about == nullptr; }, 5000);
  }
  EXPECT_TRUE(main.isVisible());
}

} // namespace

namespace {

// Records what the unguarded-wait check reports while it lives, in place of the test's failure.
class UnguardedReports {
public:
  UnguardedReports()
      : m_previous(WaitGuard::setUnguardedWaitHandler(
            [this](const QString &report) { reports << report; })) {}
  ~UnguardedReports() { WaitGuard::setUnguardedWaitHandler(m_previous); }
  UnguardedReports(const UnguardedReports &) = delete;
  UnguardedReports &operator=(const UnguardedReports &) = delete;
  QStringList reports;

private:
  WaitGuard::UnguardedWaitHandler m_previous;
};

TEST_F(WaitGuardTest, AWaitThatRunsEventsWithNoGuardOfItsWindowIsReported) {
  const struct {
    const char *name;
    bool ownerInWindow; // the waiting object is inside the window, else belongs to no window
    bool windowShown;
    bool guardOfWindow; // a guard of the window lives, else one of another window or none
    bool guardElsewhere;
    bool noWindowGuard; // a guard that says it belongs to no window lives
    bool reported;
  } cases[] = {
      {"window's wait, guarded", true, true, true, false, false, false},
      {"window's wait, no guard", true, true, false, false, false, true},
      {"window's wait, only another window's guard", true, true, false, true, false, true},
      {"window's wait, only a NoWindow guard", true, true, false, false, true, true},
      {"hidden window's wait, no guard", true, false, false, false, false, true},
      {"windowless wait, only another window's guard", false, true, false, true, false, true},
      {"windowless wait, a NoWindow guard", false, true, false, false, true, false},
      {"windowless wait, no guard, a window shown", false, true, false, false, false, true},
      {"windowless wait, no window shown", false, false, false, false, false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    window.setObjectName(QStringLiteral("frmWaiting"));
    QWidget other;
    QObject inside(&window);
    QObject loose;
    if (c.windowShown)
      window.show();
    std::unique_ptr<WaitGuard> guard;
    if (c.guardOfWindow)
      guard = std::make_unique<WaitGuard>(&window);
    else if (c.guardElsewhere)
      guard = std::make_unique<WaitGuard>(&other);
    else if (c.noWindowGuard)
      guard = std::make_unique<WaitGuard>(WaitGuard::NoWindow{});
    UnguardedReports seen;
    const QObject *owner = c.ownerInWindow ? &inside : &loose;
    plat::ui::doEvents(owner);
    plat::ui::waitFor(
        owner, [] { return false; }, 10);
    plat::ui::pause(owner, 10);
    {
      const plat::WaitNotice notice(owner, "FTP reply", 1000, [] {});
    }
    EXPECT_EQ(seen.reports.size(), c.reported ? 4 : 0) << seen.reports.join('\n').toStdString();
    if (c.reported && c.ownerInWindow) {
      EXPECT_TRUE(seen.reports.value(0).contains(QStringLiteral("frmWaiting")));
    }
  }
}

// A wait of owner held open while the test looks at it: announced at construction, ended at
// destruction; interrupted tells whether it was cut short meanwhile.
struct InterruptibleWaitProbe {
  explicit InterruptibleWaitProbe(const QObject *owner)
      : notice(owner, "FTP reply", 1000, [this] { interrupted = true; }) {}
  bool interrupted = false;
  plat::WaitNotice notice;
};

// A connection outside every window that a window opened (named with belongsTo) waits as that
// window's: only a guard of that window guards it, whichever window is active or guards
// something else, and a close of that window is what cuts it short. A guard that names no window
// while a window is shown is reported; one that says it belongs to no window is not.
TEST_F(WaitGuardTest, AWaitIsJudgedByTheWindowItNamesNeverTheActiveOne) {
  const struct {
    const char *name;
    bool guardOfNamedWindow;
    bool guardOfActiveWindow;
    bool reported;
  } cases[] = {
      {"named window guarded", true, false, false},
      {"only the active window guarded", false, true, true},
      {"both guarded", true, true, false},
      {"no guard", false, false, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QWidget named;
    named.setObjectName(QStringLiteral("dlgNamed"));
    named.show();
    QWidget active;
    active.setObjectName(QStringLiteral("frmActive"));
    active.show();
    active.activateWindow();
    QObject connection; // outside every window
    WaitGuard::belongsTo(&connection, &named);
    std::unique_ptr<WaitGuard> guardNamed;
    std::unique_ptr<WaitGuard> guardActive;
    if (c.guardOfNamedWindow)
      guardNamed = std::make_unique<WaitGuard>(&named);
    if (c.guardOfActiveWindow)
      guardActive = std::make_unique<WaitGuard>(&active);
    UnguardedReports seen;
    InterruptibleWaitProbe probe(&connection);
    EXPECT_EQ(seen.reports.size(), c.reported ? 1 : 0) << seen.reports.join('\n').toStdString();
    if (c.reported) {
      EXPECT_TRUE(seen.reports.value(0).contains(QStringLiteral("dlgNamed")))
          << seen.reports.value(0).toStdString();
    }
    if (c.guardOfNamedWindow) {
      EXPECT_TRUE(WaitGuard::interruptWaits(&named)) << "the named window's close cuts it short";
      EXPECT_TRUE(probe.interrupted);
    }
    if (c.guardOfActiveWindow && !c.guardOfNamedWindow) {
      EXPECT_FALSE(WaitGuard::interruptWaits(&active)) << "not the active window's wait";
    }
  }
  {
    QWidget shown;
    shown.show();
    UnguardedReports seen;
    QWidget *missing = nullptr;
    { const WaitGuard lost(missing, QStringLiteral("Done")); }
    EXPECT_EQ(seen.reports.size(), 1) << "a guard that names no window while one is shown";
    { const WaitGuard none{WaitGuard::NoWindow{}}; }
    EXPECT_EQ(seen.reports.size(), 1) << "one that says it belongs to no window is fine";
  }
}

TEST_F(WaitGuardTest, AHeldCloseIsCarriedOutForAHiddenWindowToo) {
  for (bool hiddenBeforeTheClose : {true, false}) {
    SCOPED_TRACE(hiddenBeforeTheClose ? "hidden, then closed" : "closed, then hidden");
    Owner window;
    window.show();
    {
      WaitGuard wait(&window, QStringLiteral("Name"));
      if (hiddenBeforeTheClose)
        window.hide(); // to the tray
      window.close();
      if (!hiddenBeforeTheClose)
        window.hide();
      EXPECT_TRUE(wait.closeHeld());
      EXPECT_EQ(window.closes, 0);
    }
    EXPECT_TRUE(plat::ui::waitFor([&] { return window.closes == 1; }, 5000));
    EXPECT_EQ(window.used, nullptr);
  }
}

// A wait that runs until it is interrupted, as a protocol control's reply wait does.
struct InterruptibleWait {
  bool interrupted = false;
  void run(const QObject *owner, bool interruptible, int ms) {
    std::function<void()> interrupt;
    if (interruptible)
      interrupt = [this] { interrupted = true; };
    const plat::WaitNotice notice(owner, "test reply", ms, interrupt);
    plat::ui::waitFor([this] { return interrupted; }, ms);
  }
};

// A close cuts a wait that only reads short; one that cannot be cut greys the window until it
// ends, and is reported: a wait that only reads must be left at once.
TEST_F(WaitGuardTest, ACloseCutsAnInterruptibleWaitShortWithNoBoxElseGreysTheWindow) {
  for (bool interruptible : {true, false}) {
    SCOPED_TRACE(interruptible ? "interruptible" : "not interruptible");
    MsgBoxRecorder::clear();
    Owner window;
    window.show();
    suite::test::WaitReports reports;
    InterruptibleWait reply;
    bool greyedMeanwhile = false;
    QElapsedTimer clock;
    clock.start();
    {
      WaitGuard wait(&window, QStringLiteral("Check"));
      QTimer::singleShot(20, &window, [&] {
        window.windowHandle()->close();
        greyedMeanwhile = !window.isEnabled();
      });
      reply.run(&window, interruptible, 1500);
      // What the program says of the failed wait, and of a step it tries after it.
      plat::ui::msgBox(&window, QStringLiteral("Error 20302: The action was interrupted."));
      InterruptibleWait next;
      next.run(&window, true, 1500);
      EXPECT_TRUE(next.interrupted) << "a later step of the closing window ends at once";
    }
    EXPECT_EQ(reply.interrupted, interruptible);
    EXPECT_EQ(greyedMeanwhile, !interruptible) << "it shows that it closes when the wait ends";
    EXPECT_EQ(reports.texts.filter(QStringLiteral("cannot be left at once")).size(),
              interruptible ? 0 : 1)
        << reports.texts.join('\n').toStdString();
    EXPECT_TRUE(plat::ui::waitFor([&] { return window.closes == 1; }, 5000));
    if (interruptible) {
      EXPECT_LT(clock.elapsed(), 1000);
    }
    EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty())
        << MsgBoxRecorder::texts().join('|').toStdString();
    // Boxes are shown again once the close is carried out.
    plat::ui::msgBox(&window, QStringLiteral("Later."));
    EXPECT_TRUE(MsgBoxRecorder::texts().contains(QStringLiteral("Later.")));
  }
}

// A window that refuses its close (it asks first, and the user says no).
class Refusing : public QWidget {
protected:
  void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

TEST_F(WaitGuardTest, AGreyedWindowWhoseCloseIsRefusedIsUsableAgain) {
  Refusing window;
  window.show();
  {
    WaitGuard wait(&window, QStringLiteral("Load"));
    window.windowHandle()->close();
    EXPECT_FALSE(window.isEnabled());
  }
  plat::ui::pause(100);
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(window.isEnabled());
}

TEST_F(WaitGuardTest, DisabledCommandsComeBackAsTheyWereAndEscapeIsTheCancel) {
  QDialog dialog;
  auto *done = new QPushButton(QStringLiteral("Done"), &dialog);
  auto *accounts = new QPushButton(QStringLiteral("My Accounts"), &dialog);
  auto *erase = new QPushButton(QStringLiteral("Erase"), &dialog);
  erase->setEnabled(false);
  dialog.show();
  int cancels = 0;
  {
    WaitGuard wait(&dialog, QStringLiteral("Done"), [&] { ++cancels; });
    wait.disable({accounts, erase, done});
    EXPECT_FALSE(accounts->isEnabled());
    EXPECT_FALSE(done->isEnabled());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &escape);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(dialog.isVisible());
  }
  EXPECT_TRUE(accounts->isEnabled());
  EXPECT_TRUE(done->isEnabled());
  EXPECT_FALSE(erase->isEnabled()) << "what was disabled before stays so";
}

} // namespace
