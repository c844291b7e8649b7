// Every window of HoxConfig that keeps a place (those its list of states names: the editor, the
// recorder) x every way it is left (its close box, Cancel, Done or Save, Escape, a stop signal):
// moved, then left, the next start opens it where it closed, whether the session stored its
// working copy or not.

#include "tests/call_config/RecorderFixture.h"

#include "call_config/frmConfig.h"
#include "call_config/frmRecord.h"
#include "call_config/modMain.h"
#include "call_config/modProgramStates.h"
#include "platform/media/WaveDevice.h"
#include "platform/ui/Events.h"
#include "platform/ui/ProgramEnd.h"
#include "platform/ui/Twips.h"
#include "platform/ui/WindowPlace.h"
#include "tests/support/WaitActions.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <csignal>
#include <functional>

namespace {

using hoxcfg::frmConfig;
using hoxcfg::frmRecord;
using plat::ui::MsgBoxRecorder;
using plat::ui::ProgramEnd;

class WindowPlaces : public cfgtest::RecorderFixture {
protected:
  void SetUp() override {
    RecorderFixture::SetUp();
    hoxcfg::EndOnStopSignals();
  }
  void TearDown() override {
    ProgramEnd::reset();
    RecorderFixture::TearDown();
  }

public:
  // The recorder New Prompt opens, once it is up.
  void inRecorder(frmConfig *form, const std::function<void(frmRecord *)> &action) {
    suite::test::onModal(QStringLiteral("frmRecord"), [this, action](QWidget *w) {
      auto *r = static_cast<frmRecord *>(w);
      r->findChild<plat::media::WaveDevice *>(QStringLiteral("MMControl1"))->setTimeSource(clock);
      action(r);
    });
    QTest::mouseClick(form->cmdNewPrompt, Qt::LeftButton);
    EXPECT_TRUE(suite::test::allModalsSeen());
  }
};

// A way out of a window: what the user (or the system) does to it; whether the window stays
// (Escape leaves it open: the window is then closed by its close box); whether it ends the program
// itself.
struct WayOut {
  const char *name;
  std::function<void(QWidget *window, QPushButton *ok, QPushButton *cancel)> take;
  bool stays = false;
  bool ends = false;
};

const WayOut kWaysOut[] = {
    {"its close box",
     [](QWidget *w, QPushButton *, QPushButton *) { suite::test::closeAsWindowManager(w); }},
    {"Cancel", [](QWidget *, QPushButton *,
                  QPushButton *cancel) { QTest::mouseClick(cancel, Qt::LeftButton); }},
    {"Done or Save",
     [](QWidget *, QPushButton *ok, QPushButton *) { QTest::mouseClick(ok, Qt::LeftButton); }},
    {"Escape", [](QWidget *w, QPushButton *, QPushButton *) { QTest::keyClick(w, Qt::Key_Escape); },
     true},
    {"a stop signal", [](QWidget *, QPushButton *, QPushButton *) { ::raise(SIGTERM); }, false,
     true},
};

// The windows that keep a place, each left by way while the start that opened it runs.
struct Window {
  const char *objectName;
  const char *name;
  // Opens the window in a start, moves it to place, takes way out; the editor is left by Cancel
  // when it is still open after the recorder.
  std::function<void(WindowPlaces *, frmConfig *, QPoint place, const WayOut &way)> leave;
  // Where the next start opens it.
  std::function<QPoint(WindowPlaces *, frmConfig *)> placeAtStart;
};

TEST_F(WindowPlaces, EveryWindowOpensWhereItClosedWhicheverWayItWasLeft) {
  const auto move = [](QWidget *w, QPoint place) {
    plat::ui::placeFrame(w, place);
    ASSERT_EQ(plat::ui::framePosition(w), place);
  };
  const Window windows[] = {
      {"frmConfig", "the editor",
       [move](WindowPlaces *, frmConfig *form, QPoint place, const WayOut &way) {
         move(form, place);
         way.take(form, form->cmdOk, form->cmdCancel);
         if (way.stays) {
           EXPECT_TRUE(form->isVisible()) << "Escape leaves the editor open";
           suite::test::closeAsWindowManager(form);
         }
       },
       [](WindowPlaces *, frmConfig *form) { return plat::ui::framePosition(form); }},
      {"frmRecord", "the recorder",
       [this, move](WindowPlaces *t, frmConfig *form, QPoint place, const WayOut &way) {
         bool stayed = false;
         t->inRecorder(form, [&](frmRecord *r) {
           move(r, place);
           record(*r, 1000);
           r->txtPrompt->setText(QStringLiteral("placed"));
           way.take(r, r->cmdSave, r->cmdCancel);
           if (way.stays) {
             stayed = r->isVisible();
             suite::test::closeAsWindowManager(r);
           }
         });
         if (way.stays) {
           EXPECT_TRUE(stayed) << "Escape leaves the recorder open";
         }
         if (!way.ends) {
           EXPECT_FALSE(ended);
           QTest::mouseClick(form->cmdCancel, Qt::LeftButton);
         }
       },
       [](WindowPlaces *t, frmConfig *form) {
         QPoint at;
         t->inRecorder(form, [&at](frmRecord *r) {
           at = plat::ui::framePosition(r);
           QTest::mouseClick(r->cmdCancel, Qt::LeftButton);
         });
         return at;
       }},
  };
  // Every window of the running program that its list of states names has a row (the start-up's
  // windows, the splash, the wizard and the login, keep no place: they open centred).
  QStringList listed;
  for (const plat::ui::ProgramState &state : hoxcfg::kProgramStates)
    if (!state.startUp && QLatin1String(state.window) != QLatin1String("MsgBox") &&
        !listed.contains(QLatin1String(state.window)))
      listed << QLatin1String(state.window);
  QStringList driven;
  for (const Window &window : windows)
    driven << QLatin1String(window.objectName);
  EXPECT_EQ(driven, listed) << "a window of the program without a row here";
  int n = 0;
  for (const Window &window : windows) {
    for (const WayOut &way : kWaysOut) {
      SCOPED_TRACE(std::string(window.name) + " left by " + way.name);
      ++n;
      // Near the screen's corner, where the widest window stays whole; a place of its own.
      const QPoint place(plat::ui::twipsToPixelsX(30 * n), plat::ui::twipsToPixelsY(45 * n));
      frmConfig *form = newStart();
      window.leave(this, form, place, way);
      ASSERT_TRUE(plat::ui::waitFor([this] { return ended; }, 20000)) << "the program ended";
      EXPECT_TRUE(
          plat::ui::waitFor([] { return QApplication::activeModalWidget() == nullptr; }, 10000));
      form = newStart();
      EXPECT_EQ(window.placeAtStart(this, form), place) << errors();
      QTest::mouseClick(form->cmdCancel, Qt::LeftButton);
      server.clearTranscript();
    }
  }
}

// A window that was never shown (a load that failed) keeps the place it had.
TEST_F(WindowPlaces, AnEditorNeverShownLeavesItsPlaceAsStored) {
  execute(QStringLiteral("UPDATE Positions SET frmConfigLeft = 2400, frmConfigTop = 1200"));
  server.setRefuseLogin(true);
  hoxcfg::SetKillAppDelay(0);
  openConfig();
  ASSERT_TRUE(plat::ui::waitFor([this] { return ended; }, 10000));
  EXPECT_EQ(value(QStringLiteral("SELECT frmConfigLeft FROM Positions")).toInt(), 2400);
  EXPECT_EQ(value(QStringLiteral("SELECT frmConfigTop FROM Positions")).toInt(), 1200);
}

} // namespace
