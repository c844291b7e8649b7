// Another program holding the configuration's lock (HoxConfig.mdb's, which every writer honours)
// for longer than a writer waits, while the user leaves the editor each way that stores: Done
// keeps the window and the edits and says another program holds the configuration; a close asks
// before it drops what was applied; the program's end says what was not stored. Once the other
// program lets go, the same road stores. Nothing is written while it holds the lock.

#include "tests/call_config/ConfigTestSupport.h"

#include "call_config/frmConfig.h"
#include "call_config/modMain.h"
#include "platform/ui/Events.h"
#include "platform/ui/ProgramEnd.h"
#include "tests/support/WaitActions.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <csignal>
#include <functional>

namespace {

using hoxcfg::frmConfig;
using plat::ui::MsgBoxRecorder;
using plat::ui::ProgramEnd;

class ConfigLock : public cfgtest::ConfigFixture {
protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    hoxcfg::EndOnStopSignals();
  }
  void TearDown() override {
    ProgramEnd::reset();
    ConfigFixture::TearDown();
  }
  int holdTimeOut() { return value(QStringLiteral("SELECT HoldTimeOut FROM Options")).toInt(); }
};

// The roads that store once the user applied, each taken while the other program holds the lock.
struct Road {
  const char *name;
  std::function<void(frmConfig *)> take;
  bool apply; // Apply first (Done applies by itself)
  bool asks;  // a close that would drop the applied changes asks first
  bool ends;  // the program's end: it cannot stay
};

TEST_F(ConfigLock, AConfigurationHeldByAnotherProgramKeepsTheWindowAndItsEdits) {
  hoxcfg::SetStoreLockWait(400);
  const Road roads[] = {
      {"Done", [](frmConfig *f) { QTest::mouseClick(f->cmdOk, Qt::LeftButton); }, false, false,
       false},
      {"the close box after Apply", [](frmConfig *f) { suite::test::closeAsWindowManager(f); },
       true, true, false},
      {"Cancel after Apply", [](frmConfig *f) { QTest::mouseClick(f->cmdCancel, Qt::LeftButton); },
       true, true, false},
      {"a stop signal after Apply", [](frmConfig *) { ::raise(SIGTERM); }, true, false, true},
  };
  int n = 0;
  for (const Road &road : roads) {
    for (const bool closeAnyway : {false, true}) {
      if (closeAnyway && !road.asks)
        continue;
      SCOPED_TRACE(std::string(road.name) + (closeAnyway ? ", closed without storing" : ""));
      config.reset();
      ProgramEnd::reset();
      ended = false;
      exitCode = -1;
      const int stored = holdTimeOut();
      const QString typed = QString::number(40 + ++n);
      frmConfig *form = openConfig();
      ASSERT_FALSE(hoxcfg::KillAppPending()) << errors();
      form->txtHold->setText(typed);
      if (road.apply)
        QTest::mouseClick(form->cmdApply, Qt::LeftButton);
      MsgBoxRecorder::clear();
      if (road.asks)
        MsgBoxRecorder::answerTo(QStringLiteral("Another program is using the configuration"),
                                 closeAnyway ? plat::ui::Yes : plat::ui::No);
      cfgtest::OtherWriter other(hox::g_strConfigDB);
      ASSERT_TRUE(other.holding());
      road.take(form);
      if (road.ends) {
        ASSERT_TRUE(plat::ui::waitFor([this] { return ended; }, 20000));
        EXPECT_EQ(exitCode, 1);
        EXPECT_EQ(
            boxes().filter(QStringLiteral("could not be stored before the program ended")).size(),
            1)
            << boxes().join('|').toStdString();
        EXPECT_EQ(holdTimeOut(), stored);
        continue;
      }
      const QStringList told = boxes().filter(QStringLiteral("Another program is using the "
                                                             "configuration"));
      ASSERT_EQ(told.size(), 1) << boxes().join('|').toStdString();
      EXPECT_TRUE(boxes().filter(QStringLiteral("System Database Error")).isEmpty());
      EXPECT_EQ(holdTimeOut(), stored) << "nothing written while it holds the lock";
      if (closeAnyway) {
        EXPECT_TRUE(ended) << "closed without storing, as the user chose";
        EXPECT_EQ(exitCode, 0);
        other.release();
        EXPECT_EQ(holdTimeOut(), stored);
        continue;
      }
      // The window stays with the session's work.
      EXPECT_FALSE(ended);
      EXPECT_TRUE(form->isVisible());
      EXPECT_EQ(form->txtHold->text(), typed);
      EXPECT_TRUE(form->SaveFlag() || !road.apply);
      // The other program lets go: the same road stores.
      other.release();
      MsgBoxRecorder::clear();
      road.take(form);
      EXPECT_TRUE(ended) << boxes().join('|').toStdString();
      EXPECT_EQ(exitCode, 0);
      EXPECT_EQ(holdTimeOut(), typed.toInt());
    }
  }
}

// Nothing applied: the close has nothing to lose and asks nothing, whoever holds the lock.
TEST_F(ConfigLock, ACloseWithNothingAppliedDoesNotAsk) {
  hoxcfg::SetStoreLockWait(400);
  frmConfig *form = openConfig();
  ASSERT_FALSE(hoxcfg::KillAppPending()) << errors();
  form->txtHold->setText(QStringLiteral("77"));
  MsgBoxRecorder::clear();
  cfgtest::OtherWriter other(hox::g_strConfigDB);
  QTest::mouseClick(form->cmdCancel, Qt::LeftButton);
  EXPECT_TRUE(ended);
  EXPECT_EQ(exitCode, 0);
  EXPECT_TRUE(boxes().isEmpty()) << boxes().join('|').toStdString();
}

} // namespace
