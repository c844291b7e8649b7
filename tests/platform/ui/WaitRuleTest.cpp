// The rule every wait obeys, over every kind of wait: each can be left. A wait with a bound ends
// within it; one without has a live Cancel of its window, which the window's Cancel, Escape and
// close each run. A wait that is neither is reported when it starts (in the test programs, a
// failure of the test that walked it), and only such a wait. Generated over the kinds: bounded or
// not, with a cancel or not, of a window, of no window, or of an object outside every window that
// was named to belong to one; each waits on a silent peer and is left in each of the three ways.
#include "platform/runtime/WaitNotice.h"
#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/WaitGuard.h"
#include "tests/platform/ui/WaitReports.h"
#include "tests/support/ModalDriver.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QMessageBox>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using plat::ui::WaitGuard;

namespace {

using Reports = suite::test::WaitReports;

enum class Place { Window, BelongsTo, NoWindow };
enum class Way { Close, Escape, Cancel };

const char *nameOf(Place place) {
  switch (place) {
  case Place::Window:
    return "window";
  case Place::BelongsTo:
    return "object named to belong to the window";
  case Place::NoWindow:
    return "no window";
  }
  return "";
}

const char *nameOf(Way way) {
  switch (way) {
  case Way::Close:
    return "close";
  case Way::Escape:
    return "Escape";
  case Way::Cancel:
    return "Cancel";
  }
  return "";
}

struct Kind {
  bool bounded;
  bool cancel;
  Place place;
  // The rule: a bound, or a cancel of the wait's window (a wait of no window has no window to
  // leave it from: only its bound ends it).
  bool leavable() const { return bounded || (cancel && place != Place::NoWindow); }
  // Ended by the user's way within a second.
  bool endedByTheUser() const { return cancel && place != Place::NoWindow; }
};

constexpr int kBoundMs = 600;
constexpr int kLeaveMs = 1000;

class WaitRuleTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_peer.listen(QHostAddress::LocalHost, 0));
    // The peer accepts and never answers.
    QObject::connect(&m_peer, &QTcpServer::newConnection, &m_peer, [this] {
      while (QTcpSocket *socket = m_peer.nextPendingConnection())
        socket->setParent(&m_peer);
    });
  }
  QTcpServer m_peer;
};

TEST_F(WaitRuleTest, EveryKindOfWaitCanBeLeftOrIsReported) {
  for (const bool bounded : {true, false})
    for (const bool cancel : {true, false})
      for (const Place place : {Place::Window, Place::BelongsTo, Place::NoWindow})
        for (const Way way : {Way::Close, Way::Escape, Way::Cancel}) {
          const Kind kind{bounded, cancel, place};
          SCOPED_TRACE(std::string(bounded ? "bounded" : "unbounded") +
                       (cancel ? ", with a cancel, " : ", no cancel, ") + nameOf(place) + ", " +
                       nameOf(way));
          QDialog window;
          window.setObjectName(QStringLiteral("dlgWaiting"));
          auto *cmdCancel = new QPushButton(QStringLiteral("Cancel"), &window);
          cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
          window.show();
          ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

          QObject inside(&window);
          QObject outside; // a connection the window opened, outside every window
          if (place == Place::BelongsTo)
            WaitGuard::belongsTo(&outside, &window);
          const QObject *owner = place == Place::Window ? &inside : &outside;

          bool cancelled = false;
          std::function<void()> cancelRun;
          if (cancel)
            cancelRun = [&cancelled] { cancelled = true; };
          QObject::connect(cmdCancel, &QPushButton::clicked, &window, [&] {
            if (cancelRun)
              cancelRun();
          });

          QTcpSocket link;
          link.connectToHost(QHostAddress::LocalHost, m_peer.serverPort());
          ASSERT_TRUE(plat::ui::waitFor(
              [&] { return link.state() == QAbstractSocket::ConnectedState; }, 10000));
          link.write("HELLO\r\n");

          Reports reports;
          std::optional<WaitGuard> guard;
          if (place == Place::NoWindow)
            guard.emplace(WaitGuard::NoWindow{}, QStringLiteral("Wait"), cancelRun);
          else
            guard.emplace(&window, QStringLiteral("Wait"), cancelRun);
          ASSERT_TRUE(guard->started());
          if (cancel && place != Place::NoWindow)
            guard->cancelWidget(cmdCancel);

          // The user acts once the wait runs; a wait the user cannot end is ended here, so that
          // the test goes on to see it reported.
          bool forced = false;
          QElapsedTimer sinceAction;
          QTimer::singleShot(0, &window, [&] {
            sinceAction.start();
            switch (way) {
            case Way::Close:
              window.windowHandle()->close();
              break;
            case Way::Escape:
              QTest::keyClick(window.focusWidget() != nullptr ? window.focusWidget()
                                                              : static_cast<QWidget *>(&window),
                              Qt::Key_Escape);
              break;
            case Way::Cancel:
              QTest::mouseClick(cmdCancel, Qt::LeftButton);
              break;
            }
            if (!kind.leavable())
              QTimer::singleShot(kBoundMs, &window, [&] { forced = true; });
          });
          QElapsedTimer waited;
          waited.start();
          const bool answered = plat::ui::waitFor(
              owner, [&] { return cancelled || forced || link.bytesAvailable() > 0; },
              bounded ? kBoundMs : -1);
          const qint64 elapsed = waited.elapsed();
          guard.reset();

          EXPECT_FALSE(link.bytesAvailable() > 0) << "the peer is silent";
          if (kind.endedByTheUser()) {
            EXPECT_TRUE(answered && cancelled) << "the wait's cancel ended it";
            EXPECT_LT(sinceAction.elapsed(), kLeaveMs);
          } else if (bounded) {
            if (place != Place::NoWindow) {
              EXPECT_FALSE(cancelled) << "a window's wait with no cancel takes no Cancel";
            }
            EXPECT_LT(elapsed, kBoundMs + kLeaveMs) << "it ends within its bound";
            if (place != Place::NoWindow && way != Way::Cancel) {
              // It only reads: its window's close or Escape cuts it short.
              EXPECT_FALSE(answered);
              EXPECT_LT(elapsed, kBoundMs) << "cut at once";
            }
          }
          const QStringList cannotBeLeft =
              reports.texts.filter(QStringLiteral("A wait that cannot be left"));
          EXPECT_EQ(cannotBeLeft.size(), kind.leavable() ? 0 : 1)
              << reports.texts.join('\n').toStdString();
          EXPECT_EQ(reports.texts.size(), cannotBeLeft.size())
              << reports.texts.join('\n').toStdString();
          if (!cannotBeLeft.isEmpty() && place != Place::NoWindow) {
            EXPECT_TRUE(cannotBeLeft.first().contains(QStringLiteral("dlgWaiting")));
          }
          // A held close is carried out once the wait has ended.
          if (way == Way::Close && place != Place::NoWindow) {
            EXPECT_TRUE(plat::ui::waitFor([&] { return !window.isVisible(); }, 5000));
          }
        }
}

// A wait whose window's guard holds a change under way has no live Cancel (a close waits for the
// change's outcome): it must end within its bound, and an unbounded one is reported.
TEST_F(WaitRuleTest, AChangeUnderWayLeavesOnlyTheBound) {
  for (const bool bounded : {true, false}) {
    SCOPED_TRACE(bounded ? "bounded" : "unbounded");
    QWidget window;
    window.setObjectName(QStringLiteral("frmChanging"));
    window.show();
    Reports reports;
    {
      WaitGuard guard(&window, QStringLiteral("Save"), [] {});
      guard.holdForChange();
      const plat::WaitNotice notice(&window, "change reply",
                                    bounded ? kBoundMs : plat::WaitNotice::kUnbounded);
    }
    EXPECT_EQ(reports.texts.size(), bounded ? 0 : 1) << reports.texts.join('\n').toStdString();
  }
}

// Escape on a window that waits while only reads are under way (no cancel of its own) cuts its
// waits short, and those it starts until its last guard ends, and no change leaves meanwhile; the
// window stays, boxes reporting the interruption are not shown, and once the guard has ended a
// wait runs as usual. Once a change has left, Escape is dropped: the change's wait runs to its
// answer.
TEST_F(WaitRuleTest, EscapeCutsAWaitThatOnlyReadsAndNeverAChangeThatLeft) {
  for (const bool changeLeft : {false, true}) {
    SCOPED_TRACE(changeLeft ? "a change has left" : "only reads");
    QDialog window;
    window.setObjectName(QStringLiteral("dlgLoading"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QObject connection(&window);
    Reports reports;
    plat::ui::MsgBoxRecorder::clear();
    bool escaped = false;
    bool cutAfter = false;
    bool changeLet = true;
    bool quietMeanwhile = false;
    QElapsedTimer clock;
    {
      WaitGuard guard(&window, QStringLiteral("Load"));
      if (changeLeft) {
        ASSERT_TRUE(plat::WaitNotice::changeLeaves(&connection));
      }
      QTimer::singleShot(0, &window, [&] {
        clock.start();
        QTest::keyClick(&window, Qt::Key_Escape);
        escaped = true;
      });
      const bool answered = plat::ui::waitFor(
          &connection, [&] { return escaped && clock.elapsed() > kBoundMs; }, 2 * kBoundMs);
      EXPECT_EQ(answered, changeLeft) << "a read is cut; a change's wait runs on";
      EXPECT_EQ(clock.elapsed() < kBoundMs, !changeLeft);
      EXPECT_EQ(WaitGuard::cutShort(&window), !changeLeft);
      // A later step of the same command.
      cutAfter = !plat::ui::waitFor(
          &connection, [] { return false; }, kBoundMs);
      quietMeanwhile = WaitGuard::cutShort(&window);
      if (!changeLeft)
        changeLet = plat::WaitNotice::changeLeaves(&connection);
      plat::ui::msgBox(&window, QStringLiteral("Error 20302: The action was interrupted."));
      // Another window's box is its own business.
      QWidget other;
      other.setObjectName(QStringLiteral("frmOther"));
      other.show();
      plat::ui::msgBox(&other, QStringLiteral("Elsewhere."));
    }
    EXPECT_TRUE(plat::ui::MsgBoxRecorder::texts().contains(QStringLiteral("Elsewhere.")));
    EXPECT_TRUE(window.isVisible()) << "Escape never closes the waiting window";
    EXPECT_TRUE(cutAfter);
    EXPECT_EQ(changeLet, changeLeft) << "no change leaves after the cut";
    EXPECT_EQ(quietMeanwhile, !changeLeft);
    EXPECT_EQ(plat::ui::MsgBoxRecorder::texts().filter(QStringLiteral("interrupted")).isEmpty(),
              !changeLeft)
        << plat::ui::MsgBoxRecorder::texts().join('|').toStdString();
    EXPECT_FALSE(WaitGuard::cutShort(&window)) << "the cut ends with the wait";
    // The next command's wait runs as usual.
    {
      WaitGuard guard(&window, QStringLiteral("Load"));
      QElapsedTimer next;
      next.start();
      EXPECT_FALSE(plat::ui::waitFor(
          &connection, [] { return false; }, 200));
      EXPECT_GE(next.elapsed(), 200);
    }
    EXPECT_TRUE(reports.texts.isEmpty()) << reports.texts.join('\n').toStdString();
    plat::ui::MsgBoxRecorder::clear();
  }
}

// Escape on a waiting window whose waits cannot be cut short (nothing under way but a moment's
// painting) leaves nothing behind: the window's next wait runs, and a change may leave.
TEST_F(WaitRuleTest, EscapeWithNothingToCutLeavesNoMark) {
  QDialog window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QObject connection(&window);
  WaitGuard guard(&window, QStringLiteral("Load"));
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_FALSE(WaitGuard::cutShort(&window));
  EXPECT_TRUE(plat::WaitNotice::changeLeaves(&connection));
  EXPECT_TRUE(window.isVisible());
}

// A wait that only reads and can be neither cut short nor cancelled, and lasts longer than a
// moment, is reported when it starts: a close or Escape could not leave it at once. A short one,
// one with a cancel, and one whose change has left are not.
TEST_F(WaitRuleTest, AReadThatCannotBeLeftAtOnceIsReported) {
  const struct {
    const char *name;
    qint64 boundMs;
    bool interruptible;
    bool cancel;
    bool changeLeft;
    bool reported;
  } rows[] = {
      {"long, neither cut nor cancelled", 5000, false, false, false, true},
      {"over within a moment", 100, false, false, false, false},
      {"can be cut short", 5000, true, false, false, false},
      {"with a cancel", 5000, false, true, false, false},
      {"a change has left", 5000, false, false, true, false},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    QWidget window;
    window.setObjectName(QStringLiteral("frmReading"));
    window.show();
    Reports reports;
    WaitGuard guard(&window, QStringLiteral("Read"),
                    row.cancel ? std::function<void()>([] {}) : std::function<void()>());
    if (row.changeLeft)
      guard.holdForChange();
    {
      const plat::WaitNotice notice(&window, "peer reply", row.boundMs,
                                    row.interruptible ? std::function<void()>([] {})
                                                      : std::function<void()>());
    }
    const QStringList found = reports.texts.filter(QStringLiteral("cannot be left at once"));
    EXPECT_EQ(found.size(), row.reported ? 1 : 0) << reports.texts.join('\n').toStdString();
    if (!found.isEmpty()) {
      EXPECT_TRUE(found.first().contains(QStringLiteral("frmReading")));
    }
    EXPECT_EQ(reports.texts.size(), found.size()) << reports.texts.join('\n').toStdString();
  }
}

// The bounds the primitives announce: processEvents none, a pause its time, waitFor its deadline
// (none for a negative one), a reply wait its deadline.
TEST_F(WaitRuleTest, EachPrimitiveAnnouncesItsBound) {
  struct Seen : plat::WaitNotice::Watcher {
    QList<qint64> bounds;
    void waitStarted(plat::WaitNotice &notice) override { bounds << notice.bound(); }
    void waitEnded(plat::WaitNotice &) override {}
  };
  QWidget window;
  window.show();
  WaitGuard guard(&window, QStringLiteral("Probe"), [] {});
  Seen seen;
  plat::WaitNotice::setWatcher(&seen);
  plat::ui::doEvents(&window);
  plat::ui::pause(&window, 20);
  plat::ui::waitFor(
      &window, [] { return true; }, 300);
  plat::ui::waitFor(
      &window, [] { return true; }, -1);
  EXPECT_EQ(plat::WaitNotice::boundOf(QDeadlineTimer(QDeadlineTimer::Forever)),
            plat::WaitNotice::kUnbounded);
  EXPECT_LE(plat::WaitNotice::boundOf(QDeadlineTimer(2000)), 2000);
  EXPECT_GT(plat::WaitNotice::boundOf(QDeadlineTimer(2000)), 1000);
  // Back to the window layer's watcher, which a guard installs again.
  plat::WaitNotice::setWatcher(nullptr);
  (void)WaitGuard::setUnguardedWaitHandler(WaitGuard::setUnguardedWaitHandler({}));
  EXPECT_EQ(seen.bounds, (QList<qint64>{0, 20, 300, plat::WaitNotice::kUnbounded}));
}

// A box belongs to the window its caller names, whichever window is active; one whose named window
// is missing while a window is shown is reported, one said to belong to no window is not.
TEST_F(WaitRuleTest, ABoxBelongsToTheWindowItNamesNeverTheActiveOne) {
  QWidget named;
  named.setObjectName(QStringLiteral("frmNamed"));
  named.show();
  QWidget active;
  active.setObjectName(QStringLiteral("frmActive"));
  active.show();
  active.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&active));
  QObject connection; // an object of the named window outside every window
  WaitGuard::belongsTo(&connection, &named);
  const QObject *const owners[] = {&named, &connection};
  for (const QObject *owner : owners) {
    plat::ui::MsgBoxRecorder::setShowBoxes(true);
    QWidget *parent = nullptr;
    suite::test::onModal(QStringLiteral("MsgBox"), [&](QWidget *box) {
      parent = box->parentWidget();
      static_cast<QMessageBox *>(box)->button(QMessageBox::Yes)->click();
    });
    EXPECT_EQ(plat::ui::msgBox(owner, QStringLiteral("Go on?"), plat::ui::YesNo), plat::ui::Yes);
    EXPECT_TRUE(suite::test::allModalsSeen());
    EXPECT_EQ(parent, &named);
    plat::ui::MsgBoxRecorder::clear();
  }
  Reports reports;
  QWidget *missing = nullptr;
  plat::ui::msgBox(missing, QStringLiteral("Lost."));
  EXPECT_EQ(reports.texts.size(), 1) << "a box whose window is missing";
  plat::ui::msgBox(plat::ui::NoWindow{}, QStringLiteral("Already running."));
  EXPECT_EQ(reports.texts.size(), 1) << "one said to belong to no window is fine";
  plat::ui::MsgBoxRecorder::clear();
}

} // namespace
