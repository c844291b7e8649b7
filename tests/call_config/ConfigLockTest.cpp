// Another program holding the configuration's lock (HoxConfig.mdb's, which every writer honours)
// for longer than a writer waits, while the user leaves the editor each way that stores: Done
// keeps the window and the edits and says another program holds the configuration; a close asks
// before it drops what was applied; the program's end says what was not stored. Once the other
// program lets go, the same road stores. Nothing is written while it holds the lock.

#include "tests/call_config/ConfigTestSupport.h"

#include "call_config/frmConfig.h"
#include "call_config/modMain.h"
#include "platform/db/Connection.h"
#include "platform/fs/FileLock.h"
#include "platform/ui/Events.h"
#include "platform/ui/ProgramEnd.h"
#include "tests/support/LockHolder.h"
#include "tests/support/WaitActions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <functional>
#include <memory>
#include <thread>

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

// Done's merge question (another program stored a contact of the same name while the window was
// open) waits for the user with no lock held: HoxClient's stores (its login's, its exit's) go on
// meanwhile, and the save reads the file again and stores both, asking once. Another program that
// takes the lock while the question is open and keeps it: the user is told, the working copy
// stays, and Retry stores once it is let go.
TEST_F(ConfigLock, AMergeQuestionWaitsForTheUserWithNoLockHeld) {
  hoxcfg::SetStoreLockWait(300);
  for (const bool keptHeld : {false, true}) {
    SCOPED_TRACE(keptHeld ? "another program takes the lock meanwhile and keeps it"
                          : "another program stores meanwhile");
    config.reset();
    ProgramEnd::reset();
    ended = false;
    exitCode = -1;
    execute(QStringLiteral("DELETE FROM Contacts WHERE Name = 'Sales Desk'"));
    execute(QStringLiteral("UPDATE Options SET LoggingDetail = 1"));
    frmConfig *form = openConfig();
    ASSERT_FALSE(hoxcfg::KillAppPending()) << errors();
    form->SSTab1->setCurrentIndex(frmConfig::TabContacts);
    form->cmdNewContact->click();
    form->txtContactName->setText(QStringLiteral("Sales Desk"));
    form->txtContactNumber->setText(QStringLiteral("555-4040"));
    form->cmdSaveContact->click();
    // The other program's contact of the same name, stored after the editor loaded.
    execute(QStringLiteral("INSERT INTO Contacts (Name, Phone, Priority, Prompt, Action) VALUES "
                           "('Sales Desk', '555-3030', 0, 'None', 'Send to My Voicemail')"));
    MsgBoxRecorder::clear();
    MsgBoxRecorder::setShowBoxes(true);
    bool asked = false;
    bool freeWhileAsked = false;
    bool told = false;
    std::unique_ptr<suite::test::LockHolder> holder;
    // The user at each box as it comes up: the question, the box saying another program holds
    // the configuration, and OK to the rest.
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
      auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible())
        return;
      if (box->text().startsWith(QStringLiteral("Another program stored the contact"))) {
        asked = true;
        if (keptHeld) {
          holder = std::make_unique<suite::test::LockHolder>(
              plat::fs::FileLock::beside(hox::g_strConfigDB));
          freeWhileAsked = holder->holding();
        } else {
          // HoxClient's store at its login or exit, from beside the editor: it takes the lock at
          // once and writes.
          std::thread client([&] {
            plat::fs::FileLock lock(plat::fs::FileLock::beside(hox::g_strConfigDB), 0);
            freeWhileAsked = lock.locked();
            if (!freeWhileAsked)
              return;
            plat::db::Connection cn;
            cn.open(hox::g_strConfigDB);
            cn.execute(QStringLiteral("UPDATE Options SET LoggingDetail = 3"));
          });
          client.join();
        }
        box->button(QMessageBox::Yes)->click();
      } else if (box->text().startsWith(QStringLiteral("Another program holds"))) {
        told = true;
        // The work is kept while the box waits: nothing was stored yet.
        EXPECT_EQ(value(QStringLiteral("SELECT Phone FROM Contacts WHERE Name = 'Sales Desk'")),
                  QVariant(QStringLiteral("555-3030")));
        if (holder)
          holder->release();
        box->button(QMessageBox::Retry)->click();
      } else if (QAbstractButton *ok = box->button(QMessageBox::Ok)) {
        ok->click();
      }
    });
    user.start(10);
    form->cmdOk->click();
    ASSERT_TRUE(plat::ui::waitFor([this] { return ended; }, 30000))
        << boxes().join('|').toStdString();
    user.stop();
    MsgBoxRecorder::setShowBoxes(false);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(freeWhileAsked) << "the lock is free while the question waits";
    EXPECT_EQ(told, keptHeld) << boxes().join('|').toStdString();
    EXPECT_EQ(exitCode, 0) << boxes().join('|').toStdString();
    EXPECT_EQ(boxes().filter(QStringLiteral("Another program stored the")).size(), 1)
        << "asked once: " << boxes().join('|').toStdString();
    EXPECT_TRUE(boxes().filter(QStringLiteral("System Database Error")).isEmpty());
    EXPECT_EQ(value(QStringLiteral("SELECT Phone FROM Contacts WHERE Name = 'Sales Desk'")),
              QVariant(QStringLiteral("555-4040")))
        << "the user's contact, as answered";
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM Contacts WHERE Name = 'Sales Desk'")),
              QVariant(1));
    if (!keptHeld) {
      EXPECT_EQ(value(QStringLiteral("SELECT LoggingDetail FROM Options")).toInt(), 3)
          << "the other program's store, made while the question was open, is kept";
    }
  }
  config.reset();
}

// The start while another program holds the configuration past the wait (HoxClient's exit or
// import storing): HoxConfig does not end on it. A box names the lock file; Retry tries again
// (and asks again while it is still held), and opens the window once it is let go; Cancel ends
// the start, as the user chose, with nothing written.
TEST_F(ConfigLock, AStartWhileAnotherProgramHoldsTheConfigurationAsksAndOpensOnRetry) {
  hoxcfg::SetStoreLockWait(200);
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "Cancel" : "Retry, held still, then Retry once let go");
    config.reset();
    ProgramEnd::reset();
    ended = false;
    exitCode = -1;
    auto holder =
        std::make_unique<suite::test::LockHolder>(plat::fs::FileLock::beside(hox::g_strConfigDB));
    ASSERT_TRUE(holder->holding());
    const int stored = holdTimeOut();
    MsgBoxRecorder::clear();
    MsgBoxRecorder::setShowBoxes(true);
    int asked = 0;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
      auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible() ||
          !box->text().startsWith(QStringLiteral("Another program holds")))
        return;
      ++asked;
      if (cancel) {
        box->button(QMessageBox::Cancel)->click();
        return;
      }
      if (asked == 2)
        holder->release();
      box->button(QMessageBox::Retry)->click();
    });
    user.start(10);
    frmConfig *form = openConfig();
    user.stop();
    MsgBoxRecorder::setShowBoxes(false);
    EXPECT_TRUE(boxes().filter(QStringLiteral("Error Initializing Configuration")).isEmpty())
        << boxes().join('|').toStdString();
    EXPECT_TRUE(boxes().front().contains(
        QDir::toNativeSeparators(plat::fs::FileLock::beside(hox::g_strConfigDB))));
    if (cancel) {
      EXPECT_EQ(asked, 1);
      EXPECT_TRUE(hoxcfg::KillAppPending());
      ASSERT_TRUE(plat::ui::waitFor([this] { return ended; }, 20000));
      holder->release();
      EXPECT_EQ(holdTimeOut(), stored);
      continue;
    }
    EXPECT_EQ(asked, 2);
    ASSERT_FALSE(hoxcfg::KillAppPending()) << errors();
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(ended);
  }
  config.reset();
}

} // namespace
