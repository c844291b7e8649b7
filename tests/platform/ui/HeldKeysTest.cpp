#include "platform/ui/HeldKeys.h"
#include "platform/ui/Events.h"

#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// A window with a line edit and a default button, as a login or a question is.
struct Window {
  QDialog dialog;
  QLineEdit *edit = new QLineEdit(&dialog);
  QPushButton *button = new QPushButton(QStringLiteral("OK"), &dialog);
  int pressed = 0;

  Window() {
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(edit);
    layout->addWidget(button);
    button->setDefault(true);
    QObject::connect(button, &QPushButton::clicked, [this] { ++pressed; });
  }
  void show() {
    dialog.show();
    dialog.activateWindow();
    EXPECT_TRUE(plat::ui::waitFor([this] { return dialog.isActiveWindow(); }, 5000));
  }
};

// A key event as the window system delivers it: to the window first, stamped with its instant.
void deliver(QWidget *window, QEvent::Type type, Qt::Key key, quint64 instant, bool marked) {
  const QString text = key == Qt::Key_Return      ? QStringLiteral("\r")
                       : key == Qt::Key_Backspace ? QStringLiteral("\b")
                                                  : QString();
  QKeyEvent event(type, key, Qt::NoModifier, text, marked);
  event.setTimestamp(instant);
  QCoreApplication::sendEvent(window->windowHandle(), &event);
}

// The desktop's repeats of a key still down: marked as such, or (some desktops) a release and a
// press of one instant with no mark.
void repeat(QWidget *window, Qt::Key key, quint64 &instant, bool marked, int times = 5) {
  for (int i = 0; i < times; ++i) {
    instant += 33;
    deliver(window, QEvent::KeyRelease, key, instant, marked);
    deliver(window, QEvent::KeyPress, key, instant, marked);
  }
}

TEST(HeldKeys, ARepeatOfAPressMadeBeforeAWindowShowedNeverReachesIt) {
  enum class Down { InTheFirstWindow, InAnotherProgram, InTheNextWindow };
  struct Case {
    const char *name;
    Down down;
    bool marked;
    bool presses;
  };
  const Case cases[] = {
      {"held from the first window, marked repeats", Down::InTheFirstWindow, true, false},
      {"held from the first window, unmarked repeats", Down::InTheFirstWindow, false, false},
      {"held in another program", Down::InAnotherProgram, true, false},
      {"held in another program, unmarked repeats", Down::InAnotherProgram, false, false},
      {"pressed once the next window is there", Down::InTheNextWindow, false, true},
  };
  quint64 instant = 1000;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Window first;
    first.show();
    if (c.down == Down::InTheFirstWindow)
      deliver(&first.dialog, QEvent::KeyPress, Qt::Key_Return, instant += 500, false);
    else if (c.down == Down::InAnotherProgram && !c.marked)
      deliver(&first.dialog, QEvent::KeyRelease, Qt::Key_Return, instant += 500, false);
    // The first press went to the first window; the next one comes up over it.
    const int firstPressed = first.pressed;
    Window next;
    next.show();
    if (c.down == Down::InTheNextWindow)
      deliver(&next.dialog, QEvent::KeyPress, Qt::Key_Return, instant += 500, false);
    repeat(&next.dialog, Qt::Key_Return, instant, c.marked);
    deliver(&next.dialog, QEvent::KeyRelease, Qt::Key_Return, instant += 33, false);
    EXPECT_EQ(next.pressed > 0, c.presses) << next.pressed;
    EXPECT_LE(first.pressed, firstPressed + (c.down == Down::InTheFirstWindow ? 1 : 0));
  }
}

// A press that closes its window (a dialog's Done, a box's OK): its repeats go to the window
// under it, which the key never went down in.
TEST(HeldKeys, ARepeatNeverGoesOnIntoTheWindowUnderTheOneItClosed) {
  for (const bool marked : {true, false}) {
    SCOPED_TRACE(marked ? "marked repeats" : "unmarked repeats");
    Window under;
    under.show();
    Window box;
    QObject::connect(box.button, &QPushButton::clicked, &box.dialog, &QDialog::accept);
    box.show();
    quint64 instant = 90000;
    deliver(&box.dialog, QEvent::KeyPress, Qt::Key_Return, instant, false);
    EXPECT_EQ(box.pressed, 1);
    EXPECT_FALSE(box.dialog.isVisible());
    under.show();
    repeat(&under.dialog, Qt::Key_Return, instant, marked);
    deliver(&under.dialog, QEvent::KeyRelease, Qt::Key_Return, instant += 33, false);
    EXPECT_EQ(under.pressed, 0);
    // A press of its own there is the user's.
    deliver(&under.dialog, QEvent::KeyPress, Qt::Key_Return, instant += 400, false);
    EXPECT_EQ(under.pressed, 1);
  }
}

TEST(HeldKeys, AKeyHeldInItsOwnWindowKeepsRepeating) {
  for (const bool marked : {true, false}) {
    SCOPED_TRACE(marked ? "marked repeats" : "unmarked repeats");
    Window window;
    window.show();
    window.edit->setFocus();
    window.edit->setText(QStringLiteral("1234567"));
    quint64 instant = 50000;
    deliver(&window.dialog, QEvent::KeyPress, Qt::Key_Backspace, instant, false);
    repeat(&window.dialog, Qt::Key_Backspace, instant, marked, 4);
    deliver(&window.dialog, QEvent::KeyRelease, Qt::Key_Backspace, instant += 33, false);
    EXPECT_EQ(window.edit->text(), QStringLiteral("12"));
  }
}

TEST(HeldKeys, ARepeatIsKnownByItsMarkOrByItsInstant) {
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
  release.setTimestamp(777);
  Window window;
  window.show();
  QCoreApplication::sendEvent(window.dialog.windowHandle(), &release);
  QKeyEvent same(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
  same.setTimestamp(777);
  QKeyEvent later(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
  later.setTimestamp(840);
  QKeyEvent marked(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(), true);
  QKeyEvent unstamped(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
  EXPECT_TRUE(plat::ui::isKeyRepeat(&same));
  EXPECT_FALSE(plat::ui::isKeyRepeat(&later));
  EXPECT_TRUE(plat::ui::isKeyRepeat(&marked));
  EXPECT_FALSE(plat::ui::isKeyRepeat(&unstamped));
}

} // namespace
