// Windows on a real desktop: run by with_window_manager.sh on a display of its own with openbox,
// which frames every window with a title bar and borders. Each program's windows open several
// times through the program's own position load and save, put by the user between openings at a
// chosen place and once partly off the screen; the frame must come up on the screen, centred on
// its laid-out size the first time and where it closed every later time (moved the least that
// brings it whole onto the screen). TLX's Play / Record window shows all of itself in both its
// modes. The programs themselves start once each to show that their titles are the captions
// alone. Every window any test here shows, and every window of the programs it starts, is checked
// once the window manager has framed it: the hints its flags declare, and the minimise and maximise
// the window manager allows it exactly where its title bar has them (WindowHints below). A window
// shown over another of its program has the keyboard.
#include "call_client/console/frmAbout.h"
#include "call_client/console/frmMain.h"
#include "call_client/link/frmLogin.h"
#include "call_client/link/frmWizard.h"
#include "call_client/link/modFirstStart.h"
#include "call_client/link/modMain.h"
#include "call_client/link/modMisc.h"
#include "call_config/frmConfig.h"
#include "call_config/modMain.h"
#include "mailbox_editor/core/clsRegistry.h"
#include "mailbox_editor/core/modGreetingLoader.h"
#include "mailbox_editor/core/modLoaderFamily.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modUtils.h"
#include "mailbox_editor/settings_dialogs/dlgAdvGreetings.h"
#include "mailbox_editor/settings_dialogs/dlgEditGreetings.h"
#include "mailbox_editor/settings_dialogs/dlgPlayRecord.h"
#include "message_player/frmAbout.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/WindowButtons.h"
#include "tests/mailbox_editor/core/TlxTestSupport.h"
#include "tests/mailbox_editor/settings_dialogs/DialogDriver.h"
#include "tests/message_player/PlayerTestSupport.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/SimStart.h"
#include "tests/support/TestEnvironment.h"

#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

bool onDesktop() {
  return QGuiApplication::platformName() == QLatin1String("xcb");
}

#define REQUIRE_DESKTOP()                                                                          \
  if (!onDesktop())                                                                                \
  GTEST_SKIP() << "needs X11 with a window manager: ctest -L desktop runs it under openbox"

QRect workArea() {
  return QGuiApplication::primaryScreen()->availableGeometry();
}

// xprop's answer; nothing when it failed (a window gone meanwhile leaves its answer cut).
QString xprop(const QStringList &arguments) {
  QProcess p;
  p.start(QStringLiteral("xprop"), arguments);
  if (!p.waitForFinished(5000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

// ---- the hints of every window shown ----------------------------------------------------------

// What the window manager allows a window (_NET_WM_ALLOWED_ACTIONS, as xprop shows it).
QStringList allowedActions(const QString &props) {
  static const QRegularExpression line(QStringLiteral("_NET_WM_ALLOWED_ACTIONS\\(ATOM\\) = (.*)"));
  return line.match(props).captured(1).split(QStringLiteral(", "), Qt::SkipEmptyParts);
}

// The window manager offers minimise and maximise exactly where the window has those buttons: the
// actions it allows are the buttons its title bar shows (a maximise it does not allow is at most a
// disabled button).
void expectAllowed(const QString &props, plat::ui::TitleButtons buttons, const std::string &where) {
  const QStringList allowed = allowedActions(props);
  EXPECT_FALSE(allowed.isEmpty()) << "no actions from the window manager: " << where;
  EXPECT_EQ(allowed.contains(QStringLiteral("_NET_WM_ACTION_MINIMIZE")), buttons.minimise)
      << "minimise: " << where;
  EXPECT_EQ(allowed.contains(QStringLiteral("_NET_WM_ACTION_MAXIMIZE_HORZ")), buttons.maximise)
      << "maximise across: " << where;
  EXPECT_EQ(allowed.contains(QStringLiteral("_NET_WM_ACTION_MAXIMIZE_VERT")), buttons.maximise)
      << "maximise down: " << where;
}

// One field of a window's Motif hints as xprop shows them (0 without the hints).
int motifField(const QString &props, int index) {
  static const QRegularExpression motif(QStringLiteral("_MOTIF_WM_HINTS\\S* = (.*)"));
  const QStringList fields = motif.match(props).captured(1).split(QLatin1Char(','));
  return fields.value(index).trimmed().toInt(nullptr, 16);
}

// Equal minimum and maximum sizes in WM_NORMAL_HINTS, as xprop shows them.
bool fixedForTheWindowManager(const QString &props) {
  static const QRegularExpression minSize(QStringLiteral("minimum size: (\\d+) by (\\d+)"));
  static const QRegularExpression maxSize(QStringLiteral("maximum size: (\\d+) by (\\d+)"));
  const QRegularExpressionMatch low = minSize.match(props), high = maxSize.match(props);
  return low.hasMatch() && high.hasMatch() && low.captured(1) == high.captured(1) &&
         low.captured(2) == high.captured(2);
}

// Every top-level window with a title bar that a test shows is looked at once the window manager
// has framed it: a window its flags declare fixed (the programs' MSWindowsFixedSizeDialogHint, or a
// minimum size equal to its maximum) is fixed for the window manager too (its minimum and maximum
// sizes equal, so it allows no resize); the Motif hints declare a minimise or maximise button only
// where the flags give one; and the window manager allows minimise and maximise exactly there. A
// breach fails the test that showed the window.
class WindowHints : public QObject, public ::testing::Environment {
public:
  void SetUp() override {
    if (!onDesktop())
      return;
    qApp->installEventFilter(this);
    m_poll.setInterval(20);
    QObject::connect(&m_poll, &QTimer::timeout, this, [this] { checkFramed(); });
  }
  void TearDown() override {
    if (!onDesktop())
      return;
    qApp->removeEventFilter(this);
    std::string list;
    for (const auto &[name, count] : m_checked)
      list += "\n  " + name + " x" + std::to_string(count);
    std::cout << "Window hints checked on " << m_checked.size() << " kinds of window:" << list
              << std::endl;
  }

  // True while a shown window waits for its check.
  bool pending(const QWidget *w) const {
    return std::any_of(m_pending.begin(), m_pending.end(),
                       [w](const Pending &p) { return p.window == w; });
  }

  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
      auto *w = static_cast<QWidget *>(watched);
      const Qt::WindowType type = w->windowType();
      if (w->isWindow() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen &&
          type != Qt::Desktop && !w->windowFlags().testFlag(Qt::FramelessWindowHint) &&
          !pending(w)) {
        m_pending.append({w, 0});
        m_poll.start();
      }
    }
    return false;
  }

private:
  void checkFramed() {
    for (qsizetype i = m_pending.size() - 1; i >= 0; --i) {
      QWidget *w = m_pending[i].window;
      if (w == nullptr || !w->isVisible()) {
        m_pending.removeAt(i);
        continue;
      }
      if (w->windowHandle() == nullptr || w->windowHandle()->frameMargins().isNull())
        continue;
      if (!check(w, ++m_pending[i].rounds))
        continue;
      m_pending.removeAt(i);
    }
    if (m_pending.isEmpty())
      m_poll.stop();
  }

  // False while the window manager has not yet told what it allows the window (it manages the
  // window again each time the window is shown): looked at again on the next round, for a while.
  bool check(QWidget *w, int round) {
    const QString props =
        xprop({QStringLiteral("-id"), QString::number(w->winId()),
               QStringLiteral("WM_NORMAL_HINTS"), QStringLiteral("_NET_WM_ALLOWED_ACTIONS"),
               QStringLiteral("_MOTIF_WM_HINTS"), QStringLiteral("_NET_WM_WINDOW_TYPE")});
    constexpr int kRounds = 250;
    if (allowedActions(props).isEmpty() && round < kRounds)
      return false;
    const std::string name =
        w->metaObject()->className() +
        (w->objectName().isEmpty() ? std::string() : " " + w->objectName().toStdString());
    ++m_checked[name];
    const Qt::WindowFlags flags = w->windowFlags();
    const bool fixed =
        flags.testFlag(Qt::MSWindowsFixedSizeDialogHint) || w->minimumSize() == w->maximumSize();
    const std::string where =
        name + " \"" + w->windowTitle().toStdString() + "\"\n" + props.toStdString();
    // Motif: flags, functions (minimise 8, maximise 16), decorations (minimise 32, maximise 64).
    const int functions = motifField(props, 1);
    const int decorations = motifField(props, 2);
    const plat::ui::TitleButtons buttons = plat::ui::titleButtons(w);
    EXPECT_EQ((decorations & 32) != 0, buttons.minimise) << "minimise button: " << where;
    EXPECT_EQ((functions & 8) != 0, buttons.minimise) << "minimise: " << where;
    EXPECT_EQ((decorations & 64) != 0, buttons.maximise) << "maximise button: " << where;
    EXPECT_EQ((functions & 16) != 0, buttons.maximise) << "maximise: " << where;
    expectAllowed(props, buttons, where);
    if (fixed) {
      EXPECT_TRUE(fixedForTheWindowManager(props))
          << "a fixed window's size is fixed for the window manager: " << where;
      EXPECT_FALSE(allowedActions(props).contains(QStringLiteral("_NET_WM_ACTION_RESIZE")))
          << where;
    }
    return true;
  }

public:
  // A window of a program the tests started, by what the program declared for it.
  void note(const std::string &kind) { ++m_checked[kind]; }

private:
  // A shown window waiting for its check, with the rounds it has waited.
  struct Pending {
    QPointer<QWidget> window;
    int rounds;
  };
  QList<Pending> m_pending;
  QTimer m_poll;
  std::map<std::string, int> m_checked;
};

WindowHints *const g_windowHints = [] {
  auto *hints = new WindowHints;
  ::testing::AddGlobalTestEnvironment(hints);
  return hints;
}();

// How long a window may take to come up, be framed or move on a loaded machine; a wait ends as
// soon as what it waits for has happened.
constexpr int kWindowWaitMs = 30000;

// Framed by the window manager and placed where the program put it.
bool settled(QWidget *window) {
  return QTest::qWaitFor(
      [window] {
        return window->windowHandle() != nullptr &&
               !window->windowHandle()->frameMargins().isNull() &&
               window->findChild<QObject *>(QStringLiteral("plat_ui_FramePlacer")) == nullptr &&
               !g_windowHints->pending(window);
      },
      kWindowWaitMs);
}

// A dialog as the programs build theirs: a layout, no size of its own before it shows.
std::unique_ptr<QDialog> makeDialog() {
  auto dialog = std::make_unique<QDialog>();
  dialog->setWindowTitle(QStringLiteral("Notification Settings"));
  auto *layout = new QVBoxLayout(dialog.get());
  layout->addWidget(new QLabel(QStringLiteral("A dialog whose size comes from its layout")));
  for (int i = 0; i < 6; ++i)
    layout->addWidget(new QLineEdit(dialog.get()));
  layout->addWidget(new QPushButton(QStringLiteral("Done")));
  return dialog;
}

using Hook = std::function<void(QWidget *)>;

// Where a frame is expected to come up; the test waits for the window manager to put it there
// (the window's configure events arrive after it shows), and checks the frame it then has.
using Expected = std::function<bool(const QRect &frame)>;

// One opening of a window: its frame as it came up, and as it closed after the user (maybe) put
// it somewhere else.
struct Opening {
  QRect shown;
  QRect closed;
};

// Where the user puts the window before each closing, as a drag of its title bar would (nothing:
// it closes where it came up). Between the openings of `placesFor`: one chosen place, then one
// partly off the bottom right of the screen, then left where it comes back.
using Places = std::vector<std::optional<QPoint>>;
Places placesFor(int count) {
  const QRect area = workArea();
  Places places(static_cast<std::size_t>(count));
  if (count > 1)
    places[1] = area.topLeft() + QPoint(37, 53);
  if (count > 2)
    places[2] = area.bottomRight() - QPoint(60, 40);
  return places;
}

// `frame` moved the least that puts it whole on the work area.
QRect wholeOnScreen(QRect frame) {
  const QRect area = workArea();
  frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() - frame.width() + 1)));
  frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() - frame.height() + 1)));
  return frame;
}

// Centred on the work area, to the pixel or two of an odd size.
bool centred(const QRect &frame) {
  const QPoint offCentre = frame.center() - workArea().center();
  return std::abs(offCentre.x()) <= 2 && std::abs(offCentre.y()) <= 2;
}

// Where the frame that closed at `closed` comes back: there, moved the least onto the screen.
Expected whereClosed(const QRect &closed) {
  const QPoint back = wholeOnScreen(closed).topLeft();
  return [back](const QRect &frame) { return frame.topLeft() == back; };
}

// Moves the window's frame to `place` as the user would (the window manager may keep it whole on
// the screen itself) and waits for the window manager to have moved it, there or as near as
// keeps it whole on the screen; nothing leaves it where it is. The frame where it stands then.
QRect putAt(QWidget *window, const std::optional<QPoint> &place) {
  const QRect before = window->frameGeometry();
  if (place) {
    window->move(*place);
    const QPoint kept = wholeOnScreen(QRect(*place, before.size())).topLeft();
    static_cast<void>(QTest::qWaitFor(
        [&] {
          const QPoint at = window->frameGeometry().topLeft();
          return at == *place || at == kept;
        },
        kWindowWaitMs));
    // A window that did not move would test nothing.
    EXPECT_NE(window->frameGeometry().topLeft(), before.topLeft()) << "not moved";
  }
  return window->frameGeometry();
}

// Waits for the window to come up framed (and, when `expected` is given, for its frame to stand
// there), notes its frame, and puts it at `place`.
Opening observe(QWidget *window, const std::optional<QPoint> &place,
                const Expected &expected = nullptr) {
  Opening opening;
  EXPECT_TRUE(settled(window));
  if (expected)
    static_cast<void>(
        QTest::qWaitFor([&] { return expected(window->frameGeometry()); }, kWindowWaitMs));
  opening.shown = window->frameGeometry();
  opening.closed = putAt(window, place);
  return opening;
}

// The frame each opening is expected at: `first` for the first one (nothing: anywhere), then
// where the one before closed.
Expected expectedAt(const std::vector<Opening> &before, const Expected &first) {
  return before.empty() ? first : whereClosed(before.back().closed);
}

// The frames of the openings of a fresh dialog, placed by `restore` before it shows, moved to
// each of `places` and stored by `save` before it closes.
std::vector<Opening> openings(const Places &places, const Hook &restore, const Hook &save,
                              const Expected &first = centred) {
  std::vector<Opening> result;
  for (std::size_t i = 0; i < places.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "opening " << i);
    auto dialog = makeDialog();
    restore(dialog.get());
    dialog->show();
    result.push_back(observe(dialog.get(), places[i], expectedAt(result, first)));
    save(dialog.get());
    dialog->close();
  }
  return result;
}

// On the screen every time; from the second opening on where the one before closed, moved the
// least that brings it whole onto the screen when it closed partly off it; and (when asked)
// centred the first time on the size it shows with.
void expectRemembered(const std::vector<Opening> &frames, bool firstCentred) {
  ASSERT_FALSE(frames.empty());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const QRect shown = frames[i].shown;
    SCOPED_TRACE(testing::Message() << "opening " << i << " frame " << shown.x() << "," << shown.y()
                                    << " " << shown.width() << "x" << shown.height());
    EXPECT_TRUE(workArea().contains(shown)) << "the whole frame is on the screen";
    if (i > 0) {
      const QRect closed = frames[i - 1].closed;
      EXPECT_EQ(shown.topLeft(), wholeOnScreen(closed).topLeft())
          << "opens where it closed, at " << closed.x() << "," << closed.y();
    }
  }
  if (firstCentred) {
    const QPoint offCentre = frames[0].shown.center() - workArea().center();
    EXPECT_LE(std::abs(offCentre.x()), 2) << "centred across";
    EXPECT_LE(std::abs(offCentre.y()), 2) << "centred down";
  }
}

// ---- TLX ----------------------------------------------------------------------------------------

class TlxWindows : public tlxtest::TlxFixture {
protected:
  void SetUp() override {
    TlxFixture::SetUp();
    tlx::gobjRegistry = std::make_unique<tlx::clsRegistry>();
  }
};

TEST_F(TlxWindows, OpenCentredThenWhereTheyClosed) {
  REQUIRE_DESKTOP();
  const Hook restore = [](QWidget *w) {
    tlx::PositionThisForm(w, QStringLiteral("EditName"), false);
  };
  const Hook save = [](QWidget *w) { tlx::SaveThePositionThisForm(w, QStringLiteral("EditName")); };
  expectRemembered(openings(placesFor(5), restore, save), true);

  // A place above and left of the screen, as a frame placed by its inner area once stored.
  tlxtest::storeValue(QStringLiteral("EditName Left"), QStringLiteral("-15"));
  tlxtest::storeValue(QStringLiteral("EditName Top"), QStringLiteral("-300"));
  expectRemembered(openings(Places(3), restore, save, nullptr), false);
}

// TLX's Play / Record window on a fresh TLX.ini, opened for Record, for Play and for Record
// again, as the desktop frames it: every key of the mode and the position slider in view, at one
// size in both modes.
TEST_F(TlxWindows, PlayRecordShowsEveryKeyInBothModes) {
  REQUIRE_DESKTOP();
  const QString wave =
      suite::test::freshDir(QStringLiteral("playrecord")) + QStringLiteral("/101.GRS.wav");
  std::vector<QSize> sizes;
  for (const bool record : {true, false, true}) {
    SCOPED_TRACE(record ? "Record" : "Play");
    tlx::dlgPlayRecord dlg;
    dlg.bAllowRecord = record;
    dlg.strVoxFileName = QStringLiteral("101.GRS");
    dlg.strWaveFileName = wave;
    suite::test::onModal(QStringLiteral("dlgPlayRecord"), [&sizes, record](QWidget *w) {
      auto *window = qobject_cast<tlx::dlgPlayRecord *>(w);
      EXPECT_TRUE(settled(w));
      dialogs_test::expectEveryKeyInView(window);
      sizes.push_back(w->size());
      if (record)
        dialogs_test::recordAndKeep(window);
      else
        window->btnDone->click();
    });
    dlg.exec();
  }
  ASSERT_EQ(sizes.size(), 3u);
  EXPECT_EQ(sizes[0], sizes[1]) << "Record and Play";
  EXPECT_EQ(sizes[2], sizes[1]) << "Record again and Play";
}

// Signatures & Greetings and its Advanced window, as the user opens them against the simulator:
// each placed as it shows, the Advanced window from inside the first one's modal wait.
class GreetingsWindows : public dialogs_test::DialogTest {
protected:
  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_TRUE(tlx::DSGetGreetings(tlx::LoaderView{}));
  }
};

TEST_F(GreetingsWindows, OpenOnTheScreenThenWhereTheyClosed) {
  REQUIRE_DESKTOP();
  const Places places = placesFor(5);
  std::vector<Opening> greetings, advanced;
  for (const std::optional<QPoint> &place : places) {
    SCOPED_TRACE(testing::Message() << "opening " << greetings.size());
    tlx::dlgEditGreetings dlg;
    dlg.show();
    Opening opening = observe(&dlg, std::nullopt, expectedAt(greetings, centred));
    suite::test::onModal(QStringLiteral("dlgAdvGreetings"), [&advanced, place](QWidget *w) {
      advanced.push_back(observe(w, place, expectedAt(advanced, centred)));
      qobject_cast<QDialog *>(w)->reject();
    });
    dlg.btnAdvanced->click();
    // Moved once the window over it has closed.
    opening.closed = putAt(&dlg, place);
    greetings.push_back(opening);
    dlg.btnCancel->click();
  }
  expectRemembered(greetings, true);
  ASSERT_EQ(advanced.size(), places.size());
  expectRemembered(advanced, true);
}

// Every line of the logs in a HOX folder.
QString logsIn(const QString &folder) {
  QString text;
  QDirIterator it(folder + QStringLiteral("/Logs"), QDir::Files);
  while (it.hasNext()) {
    QFile file(it.next());
    if (file.open(QIODevice::ReadOnly))
      text += QString::fromUtf8(file.readAll());
  }
  return text;
}

// ---- HoxClient and HoxConfig ------------------------------------------------------------------

// The shipped HoxConfig.mdb, whose Positions row holds zeros, with its Positions open as the
// programs keep them.
class HoxWindows : public ::testing::Test {
protected:
  void SetUp() override {
    hox::ResetProgramState();
    hoxcfg::ResetProgramState();
    folder = suite::test::freshDir(QStringLiteral("hox-") + suite::test::currentTestName());
    hox::SetProgramPaths(folder);
    QString error;
    ASSERT_TRUE(hox::PrepareHoxFolder(folder, &error)) << error.toStdString();
  }
  void TearDown() override {
    hox::ResetProgramState();
    hoxcfg::ResetProgramState();
  }
  static plat::db::Recordset positions(const QString &database) {
    plat::db::Connection cn;
    cn.open(database);
    plat::db::Recordset rs =
        cn.openRecordset(QStringLiteral("Positions"), {}, plat::db::LockType::BatchOptimistic);
    rs.disconnect();
    cn.close();
    return rs;
  }
  QString logs() const { return logsIn(folder); }
  QString folder;
};

TEST_F(HoxWindows, ClientWindowsOpenCentredThenWhereTheyClosed) {
  hox::g_lngLoggingDetail = 3;
  hox::g_rsPositions = positions(hox::g_strConfigDB);
  const Hook restore = [](QWidget *w) { hox::RestoreFormPosition(w, QStringLiteral("frmAbout")); };
  const Hook save = [](QWidget *w) { hox::SaveFormPosition(w, QStringLiteral("frmAbout")); };
  if (onDesktop())
    expectRemembered(openings(placesFor(5), restore, save), true);
  else
    openings(Places(1), restore, save);
  // Zero is "not placed yet", not an error.
  EXPECT_FALSE(logs().contains(QStringLiteral("8410"))) << logs().toStdString();
}

TEST_F(HoxWindows, ConfigWindowsOpenCentredThenWhereTheyClosed) {
  REQUIRE_DESKTOP();
  hoxcfg::SetProgramPaths(folder);
  hoxcfg::g_rsPositions = positions(hox::g_strConfigDB);
  const Hook restore = [](QWidget *w) {
    hoxcfg::RestoreFormPosition(w, QStringLiteral("frmRecord"));
  };
  const Hook save = [](QWidget *w) { hoxcfg::SaveFormPosition(w, QStringLiteral("frmRecord")); };
  expectRemembered(openings(placesFor(5), restore, save), true);
}

// HoxConfig's editor, as its start shows it.
TEST_F(HoxWindows, TheConfigurationEditorComesUpFramed) {
  REQUIRE_DESKTOP();
  hoxcfg::SetProgramPaths(folder);
  hoxcfg::frmConfig editor;
  editor.show();
  EXPECT_TRUE(settled(&editor));
  editor.hide();
}

// The windows the HOX programs and the player open that the tests above do not, shown as their
// programs show them: each goes through the check of the hints every shown window gets.
TEST_F(HoxWindows, TheOtherFixedWindowsComeUpFramed) {
  REQUIRE_DESKTOP();
  const std::vector<std::function<QWidget *()>> windows = {
      [] { return new hox::frmMain; }, // the call window, as its load shows it
      [] { return new hox::frmWizard; }, [] { return new hox::frmLogin; },
      [] { return new hox::frmAbout; },  [] { return new zrk::frmAbout; },
  };
  for (const auto &make : windows) {
    std::unique_ptr<QWidget> window(make());
    SCOPED_TRACE(window->metaObject()->className());
    window->show();
    EXPECT_TRUE(settled(window.get()));
    window->hide();
  }
}

// ---- the keyboard
// --------------------------------------------------------------------------------

// True once the window manager has made the window the active one (it has the keyboard), within
// the wait; says which one is active else.
bool activeAtTheWindowManager(QWidget *window) {
  const QString id = QStringLiteral("0x%1").arg(window->winId(), 0, 16);
  QString active;
  const bool met = QTest::qWaitFor(
      [&] {
        active = xprop({QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")})
                     .section(u'#', 1)
                     .trimmed();
        return active == id;
      },
      kWindowWaitMs);
  EXPECT_TRUE(met) << "the active window: " << active.toStdString() << ", not " << id.toStdString()
                   << " \"" << window->windowTitle().toStdString() << "\"";
  return met;
}

// A window without minimise and maximise shown over another window of its program, modal or not,
// has the keyboard once it is up, as a dialog has: also when it shows as the program's window
// comes up, before that one has the keyboard. (The window type that takes those buttons off under
// openbox makes it a helper window, which openbox maps without the keyboard unless the window it
// helps has it.)
TEST(WindowKeyboard, AWindowShownOverItsProgramsWindowHasTheKeyboard) {
  REQUIRE_DESKTOP();
  for (const bool mainFirst : {true, false}) {
    for (const bool modal : {false, true}) {
      SCOPED_TRACE(testing::Message() << (modal ? "modal" : "modeless") << ", "
                                      << (mainFirst ? "over the active window" : "at once"));
      QWidget main;
      main.setWindowTitle(QStringLiteral("Main window"));
      main.resize(500, 300);
      main.show();
      if (mainFirst) {
        ASSERT_TRUE(activeAtTheWindowManager(&main));
      }
      auto dialog = makeDialog();
      dialog->setParent(&main, dialog->windowFlags());
      dialog->setModal(modal);
      dialog->show();
      EXPECT_TRUE(settled(&main));
      EXPECT_TRUE(settled(dialog.get()));
      EXPECT_TRUE(activeAtTheWindowManager(dialog.get()));
      dialog->close();
      EXPECT_TRUE(activeAtTheWindowManager(&main)) << "back to the main window";
    }
  }
}

// ---- message boxes ----------------------------------------------------------------------------

// A box raised for a window that is not shown yet (the start's "Missing Sound Device" comes while
// the window loads) opens centred on the screen; one over a shown window, centred over it.
TEST(MessageBoxes, ABoxOpensCentredOnTheScreenOrOverItsShownWindow) {
  REQUIRE_DESKTOP();
  plat::ui::MsgBoxRecorder::setShowBoxes(true);
  auto window = makeDialog();
  const QSize size(520, 420);
  window->resize(size);
  for (const bool windowShown : {false, true}) {
    SCOPED_TRACE(windowShown ? "over its window" : "before its window shows");
    if (windowShown) {
      window->move(workArea().topLeft() + QPoint(30, 40));
      window->show();
      ASSERT_TRUE(settled(window.get()));
      // The box is placed over the frame the window has then: the window manager's configure of
      // the window at its size is waited for, not taken for granted once the window is framed.
      ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() == size; }, kWindowWaitMs))
          << "the window is " << window->width() << "x" << window->height();
    }
    // The box and what it is centred over, both as they stand once the box is placed.
    QRect frame;
    QRect over;
    suite::test::onModal(QStringLiteral("MsgBox"), [&](QWidget *box) {
      EXPECT_TRUE(settled(box));
      frame = box->frameGeometry();
      over = windowShown ? window->frameGeometry() : workArea();
      qobject_cast<QDialog *>(box)->reject();
    });
    plat::ui::msgBox(window.get(), QStringLiteral("No Wave Output Device Found"),
                     plat::ui::Exclamation, QStringLiteral("Missing Sound Device"));
    const QPoint off = frame.center() - over.center();
    EXPECT_TRUE(std::abs(off.x()) <= 2 && std::abs(off.y()) <= 2)
        << "box at " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
        << frame.height() << " over " << over.x() << "," << over.y() << " " << over.width() << "x"
        << over.height();
  }
  plat::ui::MsgBoxRecorder::clear();
}

// ---- ZRKPlayer -------------------------------------------------------------------------------

class PlayerWindows : public zrktest::PlayerWindowFixture {};

TEST_F(PlayerWindows, MainWindowOpensCentredThenWhereItClosed) {
  REQUIRE_DESKTOP();
  std::vector<Opening> frames;
  for (const std::optional<QPoint> &place : placesFor(5)) {
    SCOPED_TRACE(testing::Message() << "opening " << frames.size());
    zrk::frmMain &w = start(QString());
    ASSERT_TRUE(w.isVisible());
    frames.push_back(observe(&w, place, expectedAt(frames, centred)));
    w.close();
    window.reset();
  }
  expectRemembered(frames, true);
}

// ---- the programs' titles -----------------------------------------------------------------------

// The windows the window manager manages for a process.
QStringList windowsOf(qint64 pid) {
  QStringList windows;
  const QString list = xprop({QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")});
  static const QRegularExpression idPattern(QStringLiteral("0x[0-9a-fA-F]+"));
  for (auto it = idPattern.globalMatch(list.section(u'#', 1)); it.hasNext();) {
    const QString id = it.next().captured();
    const QString owner = xprop({QStringLiteral("-id"), id, QStringLiteral("_NET_WM_PID")});
    if (owner.section(u'=', 1).trimmed().toLongLong() == pid)
      windows << id;
  }
  return windows;
}

// The titles the window manager shows for the windows of a process.
QStringList titlesOf(qint64 pid) {
  QStringList titles;
  for (const QString &id : windowsOf(pid)) {
    const QString name = xprop({QStringLiteral("-id"), id, QStringLiteral("_NET_WM_NAME")});
    const QString title = name.section(u'=', 1).trimmed();
    titles << title.mid(1, title.size() - 2); // without its quotes
  }
  return titles;
}

// Starts a program of the suite as the user does, but for the tests' private folders: its message
// boxes show on the screen, as the user's do.
void startProgram(QProcess &process, const char *program) {
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("SUITE_SHOW_BOXES"), QStringLiteral("1"));
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral(SUITE_BIN_DIR "/") + QLatin1String(program), {});
}

// How a started program stands, for a failure's message.
std::string howItStands(const QProcess &process) {
  return process.state() == QProcess::Running
             ? std::string("still runs")
             : "ended, exit code " + std::to_string(process.exitCode());
}

// A window of a program the tests started, as xprop shows what the program declared for it and
// what the window manager allows it; nothing for a splash, a window without a title bar, or one
// not managed (yet, or any more).
QString framedWindowProps(const QString &id) {
  const QString props =
      xprop({QStringLiteral("-id"), id, QStringLiteral("_NET_WM_NAME"),
             QStringLiteral("_NET_WM_WINDOW_TYPE"), QStringLiteral("_MOTIF_WM_HINTS"),
             QStringLiteral("WM_NORMAL_HINTS"), QStringLiteral("_NET_WM_ALLOWED_ACTIONS")});
  // Motif: flags (functions 1, decorations 2), decorations (all 1, resize handles 4, title 8).
  const int decorations = (motifField(props, 0) & 2) != 0 ? motifField(props, 2) : 1;
  if (allowedActions(props).isEmpty() ||
      props.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_SPLASH")) ||
      (decorations & (1 | 4 | 8)) == 0)
    return {};
  return props;
}

// The windows of a program the tests started go through the hints check too, by what the program
// declared for each (its Motif hints, as Qt writes them from the window's flags, and its size
// hints): the window manager allows minimise and maximise exactly where the title bar has them.
// Waits for the program's first window with a title bar (past its splash).
void expectProgramWindowsAllowedAsDeclared(const QProcess &process, const char *program) {
  std::vector<QString> framed;
  const bool up = QTest::qWaitFor(
      [&] {
        framed.clear();
        for (const QString &id : windowsOf(process.processId()))
          if (QString props = framedWindowProps(id); !props.isEmpty())
            framed.push_back(props);
        return !framed.empty();
      },
      30000);
  EXPECT_TRUE(up) << program << " showed no window with a title bar; it " << howItStands(process);
  for (const QString &props : framed) {
    // Motif: flags (functions 1), functions (all 1, minimise 8, maximise 16).
    const int functions = (motifField(props, 0) & 1) != 0 ? motifField(props, 1) : 1;
    plat::ui::TitleButtons declared;
    declared.minimise = (functions & (1 | 8)) != 0;
    declared.maximise = (functions & (1 | 16)) != 0 && !fixedForTheWindowManager(props);
    const QString name =
        props.section(QStringLiteral("_NET_WM_NAME(UTF8_STRING) = "), 1).section(u'\n', 0, 0);
    const std::string where =
        std::string(program) + " " + name.toStdString() + "\n" + props.toStdString();
    expectAllowed(props, declared, where);
    g_windowHints->note(std::string(program) + " " + name.toStdString());
  }
}

// The titles of the process's windows once they meet `done` (`met` says whether they did within
// the wait).
QStringList titlesWhen(const QProcess &process,
                       const std::function<bool(const QStringList &)> &done, bool *met) {
  QStringList titles;
  *met = QTest::qWaitFor(
      [&] {
        titles = titlesOf(process.processId());
        return done(titles);
      },
      30000);
  return titles;
}

// The one title of the boxes a start that ends shows.
const QString kStartFailed = QStringLiteral("Application Error");

TEST(ProgramTitles, AreTheCaptionsAlone) {
  REQUIRE_DESKTOP();
  for (const char *program : {"tlx", "hoxclient", "hoxconfig", "zrkplayer"}) {
    SCOPED_TRACE(program);
    QProcess process;
    startProgram(process, program);
    ASSERT_TRUE(process.waitForStarted(10000));
    // A window the system has mapped may not carry its name yet; one that keeps no name fails
    // below once the wait is over.
    bool shown = false;
    const QStringList titles = titlesWhen(
        process, [](const QStringList &t) { return !t.isEmpty() && !t.contains(QString()); },
        &shown);
    EXPECT_TRUE(shown)
        << "no window came up; the program " << howItStands(process)
        << "; the window manager's windows: "
        << xprop({QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")}).toStdString();
    for (const QString &title : titles) {
      EXPECT_FALSE(title.isEmpty());
      EXPECT_FALSE(title.contains(QChar(0x2014))) << "a name added: " << title.toStdString();
      EXPECT_NE(title, kStartFailed) << "the start ended, saying why on the screen";
    }
    expectProgramWindowsAllowedAsDeclared(process, program);
    process.kill();
    process.waitForFinished(10000);
  }
}

// A HOX program whose start cannot go on (here its configuration is no database) says why on the
// screen before it ends, and in its log.
TEST(ProgramStarts, AStartThatEndsSaysWhyOnTheScreen) {
  REQUIRE_DESKTOP();
  const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/selvane/HOX");
  for (const char *program : {"hoxclient", "hoxconfig"}) {
    SCOPED_TRACE(program);
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Logs")));
    const QString database = folder + QStringLiteral("/HoxConfig.mdb");
    {
      QFile file(database);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write(QByteArray(4096, 'x'));
    }
    QProcess process;
    startProgram(process, program);
    ASSERT_TRUE(process.waitForStarted(10000));
    bool told = false;
    const QStringList titles = titlesWhen(
        process, [](const QStringList &t) { return t.contains(kStartFailed); }, &told);
    EXPECT_TRUE(told) << "the program " << howItStands(process)
                      << " with the windows: " << titles.join(QStringLiteral(", ")).toStdString();
    expectProgramWindowsAllowedAsDeclared(process, program);
    process.kill();
    process.waitForFinished(10000);
    const QString logs = logsIn(folder);
    EXPECT_TRUE(logs.contains(QStringLiteral("Unrecognized database format")))
        << logs.toStdString();
    // The next start makes the configuration again.
    QFile::remove(database);
  }
}

} // namespace
