// The rules of the programs' one end that hold for every window: a box goes with the window it
// was raised for, the end's close of a window is never refused but by a wait of it, a second stop
// signal ends the program at once, and an end that overruns the process's bound ends the process.

#include "platform/ui/ProgramEnd.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/ProgramLoop.h"
#include "platform/ui/WaitGuard.h"
#include "tests/platform/ui/WaitReports.h"
#include "tests/support/ModalDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

using plat::ui::MsgBoxRecorder;
using plat::ui::ProgramEnd;

class ProgramEndTest : public ::testing::Test {
protected:
  void SetUp() override {
    MsgBoxRecorder::clear();
    ProgramEnd::reset();
  }
  void TearDown() override {
    suite::test::cancelModalWaits();
    MsgBoxRecorder::clear();
    ProgramEnd::reset();
  }
};

// A box open over a window, and the window goes: hidden, closed, deleted, or the window it lies
// in goes. The box closes with the answer that changes nothing. A minimised window keeps its box.
TEST_F(ProgramEndTest, ABoxGoesWithTheWindowItWasRaisedFor) {
  const struct {
    const char *name;
    // Makes the window go; the outer window holds the box's window.
    std::function<void(std::unique_ptr<QWidget> &outer, QPointer<QWidget> inner)> go;
  } ways[] = {
      {"hidden", [](auto &, QPointer<QWidget> inner) { inner->hide(); }},
      {"closed", [](auto &, QPointer<QWidget> inner) { inner->close(); }},
      {"deleted", [](auto &, QPointer<QWidget> inner) { delete inner.data(); }},
      {"the window it lies in closed", [](auto &outer, QPointer<QWidget>) { outer->close(); }},
      {"the window it lies in deleted", [](auto &outer, QPointer<QWidget>) { outer.reset(); }},
  };
  const struct {
    int flags;
    int answer;
  } boxes[] = {
      {plat::ui::OKOnly, plat::ui::OK},
      {plat::ui::YesNo, plat::ui::No},
      {plat::ui::YesNoCancel, plat::ui::Cancel},
      {plat::ui::OKCancel, plat::ui::Cancel},
  };
  for (const auto &way : ways) {
    for (const auto &box : boxes) {
      SCOPED_TRACE(std::string(way.name) + ", flags " + std::to_string(box.flags));
      auto outer = std::make_unique<QWidget>();
      outer->setObjectName(QStringLiteral("frmOuter"));
      outer->show();
      // A picker: a window of its own that lies in the outer one.
      QPointer<QWidget> inner = new QWidget(outer.get(), Qt::Dialog);
      inner->setObjectName(QStringLiteral("frmInner"));
      inner->show();
      MsgBoxRecorder::setShowBoxes(true);
      QPointer<QWidget> shown;
      bool stayed = false;
      suite::test::onModal(QStringLiteral("MsgBox"), [&](QWidget *w) {
        shown = w;
        // A box left behind is answered later, as its user would, so that the test ends.
        QTimer::singleShot(5000, w, [w, &stayed] {
          stayed = true;
          static_cast<QMessageBox *>(w)->escapeButton()->click();
        });
        way.go(outer, inner);
      });
      EXPECT_EQ(plat::ui::msgBox(inner.data(), QStringLiteral("The phone number holds nothing."),
                                 box.flags),
                box.answer);
      EXPECT_TRUE(suite::test::allModalsSeen());
      EXPECT_FALSE(stayed) << "the box went with its window";
      EXPECT_TRUE(shown.isNull() || !shown->isVisible());
      MsgBoxRecorder::clear();
    }
  }

  // Minimised, the window is still there: its box stays until the user answers it.
  QWidget window;
  window.setObjectName(QStringLiteral("frmMinimised"));
  window.show();
  MsgBoxRecorder::setShowBoxes(true);
  bool stayed = false;
  suite::test::onModal(QStringLiteral("MsgBox"), [&](QWidget *w) {
    window.showMinimized();
    QPointer<QMessageBox> box = static_cast<QMessageBox *>(w);
    QTimer::singleShot(200, [&stayed, box] {
      stayed = box != nullptr && box->isVisible();
      if (box != nullptr)
        box->button(QMessageBox::Yes)->click();
    });
  });
  EXPECT_EQ(plat::ui::msgBox(&window, QStringLiteral("Go on?"), plat::ui::YesNo), plat::ui::Yes);
  EXPECT_TRUE(stayed);
}

// Refuses every close, as a window whose own rule forgot the program's end would.
class Stubborn : public QWidget {
protected:
  void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

// Escape and a box's close answer a question as the end does: Cancel, else No; never a Yes the
// user did not give, whatever the default button.
TEST_F(ProgramEndTest, EscapeAnswersAQuestionAsTheEndDoes) {
  const struct {
    int flags;
    int answer;
  } boxes[] = {
      {plat::ui::OKOnly, plat::ui::OK},
      {plat::ui::YesNo | plat::ui::Question, plat::ui::No},
      {plat::ui::YesNo | plat::ui::DefaultButton2, plat::ui::No},
      {plat::ui::YesNoCancel, plat::ui::Cancel},
      {plat::ui::OKCancel, plat::ui::Cancel},
      {plat::ui::RetryCancel, plat::ui::Cancel},
  };
  for (const auto &box : boxes) {
    for (const bool byClose : {false, true}) {
      SCOPED_TRACE(std::to_string(box.flags) + (byClose ? ", its close" : ", Escape"));
      QWidget window;
      window.setObjectName(QStringLiteral("frmAsking"));
      window.show();
      MsgBoxRecorder::setShowBoxes(true);
      suite::test::onModal(QStringLiteral("MsgBox"), [byClose](QWidget *w) {
        if (byClose)
          w->close();
        else
          QTest::keyClick(w, Qt::Key_Escape);
      });
      EXPECT_EQ(plat::ui::msgBox(&window, QStringLiteral("Delete it?"), box.flags), box.answer);
      EXPECT_TRUE(suite::test::allModalsSeen());
      MsgBoxRecorder::clear();
    }
  }
}

TEST_F(ProgramEndTest, TheEndsCloseIsHeldOnlyByAWaitOfTheWindow) {
  Stubborn stubborn;
  stubborn.setObjectName(QStringLiteral("frmStubborn"));
  stubborn.show();
  {
    suite::test::WaitReports reports;
    // While a wait of it runs, the close is held: the end asks again once the wait is over.
    plat::ui::WaitGuard wait(&stubborn, QStringLiteral("Login"));
    EXPECT_FALSE(ProgramEnd::closeWindow(&stubborn));
    EXPECT_TRUE(stubborn.isVisible());
    EXPECT_TRUE(reports.texts.isEmpty()) << reports.texts.join('\n').toStdString();
  }
  suite::test::WaitReports reports;
  // With no wait running, a refusal breaks the rule: reported, and the end goes on.
  EXPECT_TRUE(ProgramEnd::closeWindow(&stubborn));
  EXPECT_FALSE(stubborn.isVisible());
  ASSERT_EQ(reports.texts.size(), 1);
  EXPECT_TRUE(reports.texts[0].contains(QLatin1String("frmStubborn")));
  // A window that closes, or is not shown, is simply closed.
  QWidget plain;
  plain.show();
  EXPECT_TRUE(ProgramEnd::closeWindow(&plain));
  EXPECT_FALSE(plain.isVisible());
  EXPECT_TRUE(ProgramEnd::closeWindow(nullptr));
  EXPECT_EQ(reports.texts.size(), 1);
}

// The death tests run in a process of their own, started afresh.
class ProgramEndDeathTest : public ProgramEndTest {
protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ProgramEndTest::SetUp();
  }
};

// What the program under test does in the process the death test starts: the breach report goes
// to the process's error output.
void reportToStandardError() {
  plat::ui::WaitGuard::setUnguardedWaitHandler([](const QString &report) {
    std::fprintf(stderr, "%s\n", report.toLocal8Bit().constData());
    std::fflush(stderr);
  });
}

// The first stop signal runs the end; should that end not be over, a second one ends the process
// at once, by the signal.
TEST_F(ProgramEndDeathTest, ASecondStopSignalEndsTheProgramAtOnce) {
  EXPECT_EXIT(
      {
        reportToStandardError();
        ProgramEnd::endOnStopSignals();
        // An end that does not leave: a window's unload still waiting on its peer, say.
        ProgramEnd::setFinish([](int) {});
        ::raise(SIGTERM);
        QTest::qWait(300);
        std::fprintf(stderr, "the first signal ran the end: %d\n", int(ProgramEnd::finished()));
        std::fflush(stderr);
        ::raise(SIGTERM);
        QTest::qWait(10000);
        std::fprintf(stderr, "still running\n");
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "the first signal ran the end: 1");
}

// An end whose finish never leaves the event loop ends the process within the bound main() set,
// with the code asked for, and says why.
TEST_F(ProgramEndDeathTest, AnEndThatOverrunsTheProcesssBoundEndsTheProcess) {
  EXPECT_EXIT(
      {
        reportToStandardError();
        ProgramEnd::boundTheProcess(300);
        ProgramEnd::setFinish([](int) {});
        ProgramEnd::request(3);
        QTest::qWait(20000);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(3), "did not finish within");
  // A stop signal's end ends by the signal, as the signal would have.
  EXPECT_EXIT(
      {
        reportToStandardError();
        ProgramEnd::boundTheProcess(300);
        ProgramEnd::endOnStopSignals();
        ProgramEnd::setFinish([](int) {});
        ::raise(SIGHUP);
        QTest::qWait(20000);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGHUP), "did not finish within");
}

} // namespace

namespace {

// A wait as the programs run one: a loop of its own that a timer ends with this code.
int nestedLoopEndedWith(int code) {
  QEventLoop loop;
  QTimer::singleShot(0, &loop, [&loop, code] { loop.exit(code); });
  return loop.exec();
}

} // namespace

// The end ends the program's own loop only, with its code, from inside a box's or a wait's loop
// too; with no program loop running (a start-up's end, or windows driven from a test's waits) it
// ends nothing, and every later wait still waits.
TEST_F(ProgramEndTest, AnEndEndsTheProgramsOwnLoopOnlyAndEveryLaterWaitStillWaits) {
  const struct {
    const char *name;
    std::function<void()> end; // asked for from inside a wait's loop
    int code;
  } ends[] = {
      {"the program's end with its code", [] { plat::ui::endProgramLoop(3); }, 3},
      {"the one end with no finish of a window", [] { ProgramEnd::request(5); }, 5},
  };
  for (const auto &end : ends) {
    SCOPED_TRACE(end.name);
    ProgramEnd::reset();
    // No program loop: the end leaves nothing behind.
    QEventLoop wait;
    QTimer::singleShot(0, &wait, [&] {
      end.end();
      QTimer::singleShot(50, &wait, [&wait] { wait.exit(1); });
    });
    EXPECT_EQ(wait.exec(), 1) << "the wait ran to its own end";
    EXPECT_EQ(nestedLoopEndedWith(7), 7) << "a later wait waits";
    ProgramEnd::reset();
    // The program's loop: the end asked for inside a wait ends the wait, then the program.
    bool waitLeft = false;
    QTimer::singleShot(0, qApp, [&] {
      QEventLoop inner;
      QTimer::singleShot(0, &inner, end.end);
      inner.exec();
      waitLeft = true;
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    limit.start(10000);
    EXPECT_EQ(plat::ui::runProgramLoop(), end.code);
    EXPECT_TRUE(waitLeft) << "the wait inside was left first";
    EXPECT_EQ(nestedLoopEndedWith(7), 7) << "a later wait waits";
  }
}
