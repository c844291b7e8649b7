#pragma once

#include "platform/runtime/TestMode.h"
#include "platform/ui/NoWindow.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>

class QMessageBox;
class QObject;
class QWidget;

namespace plat::ui {

// Flags of a message box, added together: one button set, one icon, one default button.
enum MsgBoxFlags : int {
  OKOnly = 0,
  OKCancel = 1,
  AbortRetryIgnore = 2,
  YesNoCancel = 3,
  YesNo = 4,
  RetryCancel = 5,
  Critical = 16,
  Question = 32,
  Exclamation = 48,
  Information = 64,
  DefaultButton1 = 0,
  DefaultButton2 = 256,
  DefaultButton3 = 512,
};

// The button the user chose.
enum MsgBoxResult : int { OK = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

// Shows a modal message box and returns the chosen button. owner: the window the box is raised
// for, or an object of it (its window found as for a wait: WaitGuard::windowOf), named by the
// caller, never taken from which window is active; NoWindow for a box that belongs to no window
// (before the first window opens, a logging failure, a question from a link no window opened). An
// owner with no window while a window is shown is reported as a breach of the waits' rule (see
// WaitGuard). The box belongs to the owner's window unless that window may go while it is open
// (deleted on closing, or marked by markClosesItself): then to the nearest window above it that
// may not, or to none. The title defaults to the program's title
// (QGuiApplication::applicationDisplayName). Closing the box with Esc or the window's close
// button answers Cancel when the box has one (OK for an OK-only box, the default button
// otherwise). With SUITE_TEST_MODE=1 nothing is shown: the box is recorded and answered from the
// script of MsgBoxRecorder, or with its default button when nothing is scripted; with
// SUITE_SHOW_BOXES=1 as well (a program the tests run as a process) it is shown all the same.
// A box with more than one button is a question and a wait of its owner (see WaitGuard): the
// owner takes no input while it is open, and the same question asked again meanwhile is not
// shown; it answers as Escape would.
// A box goes with the window it was raised for: once that window (or a window it lies in) is
// hidden, closed or deleted while the box is open, the box closes, answered as answerBoxNoChange
// answers it.
int msgBox(const QObject *owner, const QString &prompt, int flags = 0, const QString &title = {});
int msgBox(NoWindow, const QString &prompt, int flags = 0, const QString &title = {});
// A box names its window: a null one cannot be written.
int msgBox(std::nullptr_t, const QString &, int = 0, const QString & = {}) = delete;

// Answers an open box as its "no change" answer: Cancel, else No, else its Escape answer.
// False when the box has none of them.
bool answerBoxNoChange(QMessageBox *box);

// The default button a box with these flags would answer.
int defaultButton(int flags);

// How many boxes have been raised so far (shown, or recorded in test mode): a click during
// whose press a box came up (a refused focus change, say) does not act (see WaitGuard).
int boxesRaised();

// Marks a window that closes itself (when it stops being active, say): no box belongs to it.
void markClosesItself(QWidget *window);
// True while a box raised for window (or a window inside it) is open: a window that closes itself
// on losing focus keeps open for the box it raised.
bool hasOpenBox(const QWidget *window);

using plat::isTestMode;

// What the tests see of the message boxes the program showed, and what they answer.
class MsgBoxRecorder {
public:
  struct Shown {
    QString text;
    QString title;
    int flags = 0;
  };

  // Queues the answer to the next box; answers are used in the order they were queued.
  static void answerNext(int button);
  // Answers the next box whose text starts with textStart, before any queued answer.
  static void answerTo(const QString &textStart, int button);
  // Every box shown since the last clear(), oldest first.
  static QList<Shown> shown();
  // Their texts, oldest first.
  static QStringList texts();
  // Shows the boxes for real (still recording them), so that a test answers them as a user
  // does, through the box named "MsgBox". Off again after clear().
  static void setShowBoxes(bool show);
  // Forgets the shown boxes and the queued answers.
  static void clear();
};

} // namespace plat::ui
