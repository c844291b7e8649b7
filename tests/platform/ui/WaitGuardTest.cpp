// The rule every wait obeys: a close of the waiting window is held (or turned into the wait's
// cancel) and carried out afterwards, the same command cannot start twice, and a message box
// never belongs to a window that may go while it is open.
#include "platform/ui/WaitGuard.h"
#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "tests/support/ModalDriver.h"

#include <QApplication>
#include <QDialog>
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
    QObject::connect(button, &QPushButton::clicked, about,
                     [&] { answer = plat::ui::msgBox(QStringLiteral("Unavailable")); });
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
      answer = plat::ui::msgBox(QStringLiteral("Registration Usurped, Shutdown Initiated."));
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
