// The keyboard against the mouse in HoxConfig's windows: every list, grid and tab bar taken
// both ways with the same result, the Tab key round each window, Ctrl+Tab round the tabs, and a
// refused entry holding every change of tab, whatever starts it.

#include "tests/call_config/RecorderFixture.h"
#include "tests/support/KeyboardReach.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>

#include <functional>

namespace {

using cfgtest::RecorderFixture;
using hoxcfg::frmConfig;
using plat::ui::MsgBoxRecorder;

class Keyboard : public RecorderFixture {
public:
  void SetUp() override {
    RecorderFixture::SetUp();
    if (HasFatalFailure())
      return;
    // Rows enough in each grid for a move between them.
    execute(QStringLiteral("INSERT INTO Actions (Name, Function, Data, Interactive, FIndex) VALUES "
                           "('Desk', 'Transfer to Extension', '102', 0, 0), "
                           "('Lobby', 'Send To Menu', 'MAIN', 0, 4)"));
    execute(QStringLiteral("INSERT INTO Contacts (Name, Phone, Priority, Prompt, Action) VALUES "
                           "('Ann', '555-1010', 0, 'None', 'Desk'), "
                           "('Bob', '555-1020', -1, 'None', 'Lobby'), "
                           "('Cy', '555-1030', 0, 'None', 'Desk')"));
  }
  frmConfig *openEditor() {
    frmConfig *form = openConfig();
    QApplication::setActiveWindow(form);
    return form;
  }
  std::unique_ptr<hoxcfg::frmRecord> recorder;
};

struct Window {
  const char *name;
  std::function<QWidget *(Keyboard &)> open;
};

const Window kWindows[] = {
    {"frmConfig", [](Keyboard &t) -> QWidget * { return t.openEditor(); }},
    {"frmRecord",
     [](Keyboard &t) -> QWidget * {
       t.recorder = std::make_unique<hoxcfg::frmRecord>();
       t.recorder->show();
       QApplication::setActiveWindow(t.recorder.get());
       return t.recorder.get();
     }},
};

TEST_F(Keyboard, EveryWindowActsTheSameByKeyboardAsByMouseAndTabReachesEveryControl) {
  for (const Window &w : kWindows) {
    SCOPED_TRACE(w.name);
    QWidget *window = w.open(*this);
    suite::test::expectKeyboardReach(window);
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
    window->close();
  }
}

TEST_F(Keyboard, CtrlTabGoesRoundEveryTab) {
  frmConfig *form = openEditor();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  ASSERT_EQ(form->SSTab1->currentIndex(), int(frmConfig::TabGeneral));
  QList<int> visited;
  for (int i = 0; i < form->SSTab1->count(); ++i) {
    suite::test::pressKey(Qt::Key_Tab, Qt::ControlModifier);
    visited << form->SSTab1->currentIndex();
  }
  EXPECT_EQ(visited, (QList<int>{1, 2, 3, 4, 5, 0}));
  for (int i = 0; i < form->SSTab1->count(); ++i) {
    suite::test::pressKey(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    visited << form->SSTab1->currentIndex();
  }
  EXPECT_EQ(visited.mid(6), (QList<int>{5, 4, 3, 2, 1, 0}));
  form->cmdCancel->click();
}

// Each road to another tab, with "abc" in the hold time-out: one refusal, the tab kept, the focus
// left in the box, and the buttons working once the entry is corrected.
TEST_F(Keyboard, ARefusedEntryHoldsEveryChangeOfTab) {
  struct Road {
    const char *name;
    std::function<void(frmConfig *)> change;
  };
  const Road roads[] = {
      {"mouse press",
       [](frmConfig *form) {
         QTabBar *bar = form->SSTab1->tabBar();
         QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(frmConfig::TabActions).center());
       }},
      {"wheel over the tab bar",
       [](frmConfig *form) {
         QTabBar *bar = form->SSTab1->tabBar();
         const QPointF at = bar->tabRect(0).center();
         QWheelEvent wheel(at, bar->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton,
                           Qt::NoModifier, Qt::NoScrollPhase, false);
         QApplication::sendEvent(bar, &wheel);
       }},
      {"Ctrl+Tab", [](frmConfig *) { suite::test::pressKey(Qt::Key_Tab, Qt::ControlModifier); }},
      {"Ctrl+Shift+Tab",
       [](frmConfig *) {
         suite::test::pressKey(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
       }},
  };
  for (const Road &road : roads) {
    SCOPED_TRACE(road.name);
    frmConfig *form = openEditor();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    form->txtHold->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), form->txtHold);
    form->txtHold->setText(QStringLiteral("abc"));
    MsgBoxRecorder::clear();
    road.change(form);
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes(), QStringList{QStringLiteral("You must use numbers for TimeOuts!")});
    EXPECT_EQ(form->SSTab1->currentIndex(), int(frmConfig::TabGeneral));
    EXPECT_EQ(QApplication::focusWidget(), form->txtHold);

    // Corrected, the same road changes the tab and Cancel answers at once.
    form->txtHold->setText(QStringLiteral("30"));
    MsgBoxRecorder::clear();
    road.change(form);
    QCoreApplication::processEvents();
    EXPECT_NE(form->SSTab1->currentIndex(), int(frmConfig::TabGeneral));
    form->cmdCancel->click();
    EXPECT_TRUE(boxes().isEmpty()) << boxes().join('\n').toStdString();
    EXPECT_FALSE(form->isVisible());
    config.reset();
  }
}

// The tab bar's check sees a grid that keeps Ctrl+Tab to itself.
TEST_F(Keyboard, TheCheckFindsATabStopThatIsPlanted) {
  frmConfig *form = openEditor();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  form->gridActions->setTabKeyNavigation(true);
  const QStringList differences = suite::test::mouseKeyboardDifferences(form);
  EXPECT_TRUE(differences.join('\n').contains(QLatin1String("Ctrl+Tab from tab 3 reached tab 3")))
      << differences.join('\n').toStdString();
  form->cmdCancel->click();
}

} // namespace
