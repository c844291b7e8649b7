// While a window waits it takes no user input but its Cancel, its close and the widgets it names
// as independent; a question box is a wait of its window; a keyboard command ends an open editor
// first, as a click does; and a live input widget of a waiting window is reported.
#include "platform/runtime/WaitNotice.h"
#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/WaitGuard.h"
#include "tests/platform/ui/WaitReports.h"
#include "tests/support/ModalDriver.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using plat::ui::MsgBoxRecorder;
using plat::ui::WaitGuard;

namespace {

using Reports = suite::test::WaitReports;

// A dialog with a command, a box, a number, a shortcut, a Cancel and a command independent of
// its waits; each counts what reached it.
class Waiting : public QDialog {
public:
  Waiting() {
    setObjectName(QStringLiteral("frmWaiting"));
    cmdGo = add(QStringLiteral("&Go"), QStringLiteral("cmdGo"), &gone);
    cmdGo->setDefault(true);
    cmdCancel = add(QStringLiteral("Cancel"), QStringLiteral("cmdCancel"), &cancelled);
    cmdCall = add(QStringLiteral("Call"), QStringLiteral("cmdCall"), &called);
    txtName = new QLineEdit(this);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtName->move(0, 90);
    spnCount = new QSpinBox(this);
    spnCount->setObjectName(QStringLiteral("spnCount"));
    spnCount->move(0, 120);
    auto *action = new QAction(this);
    action->setShortcut(QKeySequence(QStringLiteral("Ctrl+K")));
    addAction(action);
    QObject::connect(action, &QAction::triggered, this, [this] { ++shortcuts; });
    WaitGuard::independent(cmdCall);
    resize(300, 200);
  }

  QPushButton *cmdGo;
  QPushButton *cmdCancel;
  QPushButton *cmdCall;
  QLineEdit *txtName;
  QSpinBox *spnCount;
  int gone = 0;
  int cancelled = 0;
  int called = 0;
  int shortcuts = 0;

private:
  QPushButton *add(const QString &caption, const QString &name, int *count) {
    auto *button = new QPushButton(caption, this);
    button->setObjectName(name);
    button->setAutoDefault(false);
    button->move(0, 30 * findChildren<QPushButton *>().size());
    QObject::connect(button, &QPushButton::clicked, this, [count] { ++*count; });
    return button;
  }
};

class WaitInputTest : public ::testing::Test {
protected:
  void TearDown() override {
    suite::test::cancelModalWaits();
    MsgBoxRecorder::clear();
  }
};

TEST_F(WaitInputTest, AWaitingWindowTakesOnlyItsCancelAndItsIndependentCommands) {
  const struct {
    const char *name;
    std::function<void(Waiting &)> input;
    std::function<bool(const Waiting &)> reached;
    bool takenWhileWaiting;
  } cases[] = {
      {"click on a command", [](Waiting &w) { QTest::mouseClick(w.cmdGo, Qt::LeftButton); },
       [](const Waiting &w) { return w.gone == 1; }, false},
      {"its mnemonic", [](Waiting &w) { QTest::keyClick(&w, Qt::Key_G, Qt::AltModifier); },
       [](const Waiting &w) {
         plat::ui::pause(300); // a mnemonic clicks after a short delay
         return w.gone == 1;
       },
       false},
      {"Enter on the default command", [](Waiting &w) { QTest::keyClick(&w, Qt::Key_Return); },
       [](const Waiting &w) { return w.gone == 1; }, false},
      {"a window shortcut", [](Waiting &w) { QTest::keyClick(&w, Qt::Key_K, Qt::ControlModifier); },
       [](const Waiting &w) { return w.shortcuts == 1; }, false},
      {"typing", [](Waiting &w) { QTest::keyClicks(w.txtName, QStringLiteral("abc")); },
       [](const Waiting &w) { return w.txtName->text() == QStringLiteral("abc"); }, false},
      {"a key on a number", [](Waiting &w) { QTest::keyClick(w.spnCount, Qt::Key_Up); },
       [](const Waiting &w) { return w.spnCount->value() == 1; }, false},
      {"the wheel on a number",
       [](Waiting &w) {
         const QPoint at = w.spnCount->rect().center();
         QWheelEvent wheel(at, w.spnCount->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton,
                           Qt::NoModifier, Qt::NoScrollPhase, false);
         QApplication::sendEvent(w.spnCount, &wheel);
       },
       [](const Waiting &w) { return w.spnCount->value() == 1; }, false},
      {"the wait's Cancel", [](Waiting &w) { QTest::mouseClick(w.cmdCancel, Qt::LeftButton); },
       [](const Waiting &w) { return w.cancelled == 1; }, true},
      {"a command named independent",
       [](Waiting &w) { QTest::mouseClick(w.cmdCall, Qt::LeftButton); },
       [](const Waiting &w) { return w.called == 1; }, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    for (bool waiting : {true, false}) {
      SCOPED_TRACE(waiting ? "while waiting" : "after the wait");
      Waiting window;
      window.show();
      window.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
      window.txtName->setFocus();
      {
        std::unique_ptr<WaitGuard> wait;
        if (waiting) {
          wait = std::make_unique<WaitGuard>(&window, QStringLiteral("Go"));
          wait->cancelWidget(window.cmdCancel);
          EXPECT_TRUE(WaitGuard::refusesInput(window.cmdGo));
          EXPECT_FALSE(WaitGuard::refusesInput(window.cmdCancel));
        }
        c.input(window);
        EXPECT_EQ(c.reached(window), !waiting || c.takenWhileWaiting);
      }
      EXPECT_FALSE(WaitGuard::refusesInput(window.cmdGo));
    }
  }
}

TEST_F(WaitInputTest, WindowsOverTheWaitingOneFeedItButThoseItOpensMeanwhileAreItsOwn) {
  QWidget main;
  main.setObjectName(QStringLiteral("frmMain"));
  main.show();
  auto *before = new QDialog(&main);
  auto *beforeButton = new QPushButton(QStringLiteral("Refresh"), before);
  int beforeClicks = 0;
  QObject::connect(beforeButton, &QPushButton::clicked, [&] { ++beforeClicks; });
  before->show();
  WaitGuard wait(&main, QStringLiteral("Check"));
  auto *meanwhile = new QDialog(&main);
  auto *meanwhileButton = new QPushButton(QStringLiteral("OK"), meanwhile);
  int meanwhileClicks = 0;
  QObject::connect(meanwhileButton, &QPushButton::clicked, [&] { ++meanwhileClicks; });
  meanwhile->setModal(true);
  meanwhile->show();
  QTest::mouseClick(beforeButton, Qt::LeftButton);
  QTest::mouseClick(meanwhileButton, Qt::LeftButton);
  EXPECT_EQ(beforeClicks, 0) << "a window open before the wait feeds the waiting one";
  EXPECT_EQ(meanwhileClicks, 1) << "a window the wait opens is its own";
  meanwhile->hide();
  wait.end();
  QTest::mouseClick(beforeButton, Qt::LeftButton);
  EXPECT_EQ(beforeClicks, 1);
}

TEST_F(WaitInputTest, EscapeIsTheWaitsCancelWhereverTheFocusIs) {
  Waiting window;
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  window.txtName->setFocus();
  int cancels = 0;
  {
    WaitGuard wait(&window, QStringLiteral("Go"), [&] { ++cancels; });
    QTest::keyClick(window.txtName, Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(window.isVisible());
  }
  EXPECT_EQ(window.result(), 0);
}

TEST_F(WaitInputTest, AQuestionIsAWaitOfItsWindowAndIsNotAskedTwice) {
  QWidget window;
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  MsgBoxRecorder::setShowBoxes(true);
  bool busyMeanwhile = false;
  int again = 0;
  int boxes = 0;
  suite::test::onModal(QStringLiteral("MsgBox"), [&](QWidget *box) {
    ++boxes;
    busyMeanwhile = WaitGuard::busy(&window);
    // The same question raised meanwhile (a timer, a message from a peer) is not shown again.
    again = plat::ui::msgBox(&window, QStringLiteral("Extension in use. Register?"),
                             plat::ui::YesNo | plat::ui::Question);
    static_cast<QMessageBox *>(box)->button(QMessageBox::Yes)->click();
  });
  const int answer = plat::ui::msgBox(&window, QStringLiteral("Extension in use. Register?"),
                                      plat::ui::YesNo | plat::ui::Question);
  EXPECT_EQ(answer, plat::ui::Yes);
  EXPECT_TRUE(busyMeanwhile);
  EXPECT_EQ(again, plat::ui::Yes) << "answers as Escape would, without a box";
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(MsgBoxRecorder::texts().size(), 2);
  EXPECT_FALSE(WaitGuard::busy(&window));
}

// A dialog with a grid whose cell is being typed, and a box that finishes its text on leaving.
class Editing : public QDialog {
public:
  Editing() {
    grid = new QTableWidget(1, 1, this);
    grid->setObjectName(QStringLiteral("DataGrid1"));
    grid->setItem(0, 0, new QTableWidgetItem(QStringLiteral("old")));
    grid->resize(200, 100);
    txtNote = new QLineEdit(this);
    txtNote->setObjectName(QStringLiteral("txtNote"));
    txtNote->move(0, 110);
    QObject::connect(txtNote, &QLineEdit::editingFinished, this,
                     [this] { noteFinished = txtNote->text(); });
    btnDone = new QPushButton(QStringLiteral("&Done"), this);
    btnDone->setObjectName(QStringLiteral("btnDone"));
    btnDone->move(0, 140);
    btnDone->setDefault(true);
    QObject::connect(btnDone, &QPushButton::clicked, this, [this] {
      cellAtDone = grid->item(0, 0)->text();
      noteAtDone = noteFinished;
    });
    resize(300, 200);
  }
  QTableWidget *grid;
  QLineEdit *txtNote;
  QPushButton *btnDone;
  QString cellAtDone;
  QString noteFinished;
  QString noteAtDone;
};

TEST_F(WaitInputTest, AKeyboardCommandEndsAnOpenEditorFirstAsAClickDoes) {
  const struct {
    const char *name;
    std::function<void(Editing &)> command;
  } commands[] = {
      {"click", [](Editing &d) { QTest::mouseClick(d.btnDone, Qt::LeftButton); }},
      {"mnemonic", [](Editing &d) { QTest::keyClick(&d, Qt::Key_D, Qt::AltModifier); }},
      {"Enter", [](Editing &d) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }},
  };
  for (const auto &c : commands) {
    for (bool inGrid : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (inGrid ? ", cell" : ", box"));
      Editing dialog;
      dialog.show();
      dialog.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
      if (inGrid) {
        dialog.grid->setCurrentCell(0, 0);
        dialog.grid->editItem(dialog.grid->item(0, 0));
        QWidget *editor = QApplication::focusWidget();
        ASSERT_NE(editor, nullptr);
        ASSERT_NE(editor, dialog.grid);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral("new"));
      } else {
        dialog.txtNote->setFocus();
        QTest::keyClicks(dialog.txtNote, QStringLiteral("typed"));
      }
      c.command(dialog);
      plat::ui::waitFor([&] { return !dialog.cellAtDone.isEmpty(); }, 2000);
      if (inGrid && QLatin1String(c.name) == QLatin1String("Enter")) {
        // Enter ends the cell's editing; Done, if it takes the key too, sees the cell.
        plat::ui::pause(50);
        EXPECT_EQ(dialog.grid->item(0, 0)->text(), QStringLiteral("new"));
        if (!dialog.cellAtDone.isEmpty()) {
          EXPECT_EQ(dialog.cellAtDone, QStringLiteral("new"));
        }
      } else if (inGrid) {
        EXPECT_EQ(dialog.cellAtDone, QStringLiteral("new"));
      } else {
        EXPECT_EQ(dialog.noteAtDone, QStringLiteral("typed"));
      }
    }
  }
}

TEST_F(WaitInputTest, AnInputWidgetLiveDuringAWaitIsReported) {
  const struct {
    const char *name;
    bool named; // the live widget is named as the wait's Cancel
  } cases[] = {{"not named", false}, {"named the wait's Cancel", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QWidget main;
    main.setObjectName(QStringLiteral("frmMain"));
    auto *go = new QPushButton(QStringLiteral("Go"), &main);
    go->setObjectName(QStringLiteral("cmdGo"));
    main.show();
    Reports seen;
    WaitGuard wait(&main, QStringLiteral("Send"));
    // A window without modality, opened during the wait over the waiting one.
    auto *progress = new QWidget(&main, Qt::Window);
    progress->setObjectName(QStringLiteral("frmProgress"));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), progress);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    progress->show();
    if (c.named)
      wait.cancelWidget(cancel);
    plat::ui::doEvents(&main);
    if (c.named) {
      EXPECT_TRUE(seen.texts.isEmpty()) << seen.texts.join('\n').toStdString();
    } else {
      ASSERT_EQ(seen.texts.size(), 1);
      EXPECT_TRUE(seen.texts.first().contains(QStringLiteral("frmProgress.cmdCancel")));
      EXPECT_FALSE(seen.texts.first().contains(QStringLiteral("cmdGo")));
    }
  }
}

} // namespace
