// Windows on a real desktop: run by with_window_manager.sh on a display of its own with openbox,
// which frames every window with a title bar and borders. Each program's windows open several
// times through the program's own position load and save, put by the user between openings at a
// chosen place and once partly off the screen; the frame must come up on the screen, centred on
// its laid-out size the first time and where it closed every later time (moved the least that
// brings it whole onto the screen). TLX's Play / Record window shows all of itself in both its
// modes. The programs themselves start once each to show that their titles are the captions
// alone.
#include "call_client/link/modFirstStart.h"
#include "call_client/link/modMain.h"
#include "call_client/link/modMisc.h"
#include "call_config/modMain.h"
#include "mailbox_editor/core/clsRegistry.h"
#include "mailbox_editor/core/modGreetingLoader.h"
#include "mailbox_editor/core/modLoaderFamily.h"
#include "mailbox_editor/core/modTLXGlobals.h"
#include "mailbox_editor/core/modUtils.h"
#include "mailbox_editor/settings_dialogs/dlgAdvGreetings.h"
#include "mailbox_editor/settings_dialogs/dlgEditGreetings.h"
#include "mailbox_editor/settings_dialogs/dlgPlayRecord.h"
#include "platform/db/Connection.h"
#include "platform/db/Recordset.h"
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
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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

// How long a window may take to come up, be framed or move on a loaded machine; a wait ends as
// soon as what it waits for has happened.
constexpr int kWindowWaitMs = 30000;

// Framed by the window manager and placed where the program put it.
bool settled(QWidget *window) {
  return QTest::qWaitFor(
      [window] {
        return window->windowHandle() != nullptr &&
               !window->windowHandle()->frameMargins().isNull() &&
               window->findChild<QObject *>(QStringLiteral("plat_ui_FramePlacer")) == nullptr;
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
  // Every line of the logs in the folder.
  QString logs() const {
    QString text;
    QDirIterator it(folder + QStringLiteral("/Logs"), QDir::Files);
    while (it.hasNext()) {
      QFile file(it.next());
      if (file.open(QIODevice::ReadOnly))
        text += QString::fromUtf8(file.readAll());
    }
    return text;
  }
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

QString xprop(const QStringList &arguments) {
  QProcess p;
  p.start(QStringLiteral("xprop"), arguments);
  p.waitForFinished(5000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The titles the window manager shows for the windows of a process.
QStringList titlesOf(qint64 pid) {
  QStringList titles;
  const QString list = xprop({QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")});
  static const QRegularExpression idPattern(QStringLiteral("0x[0-9a-fA-F]+"));
  for (auto it = idPattern.globalMatch(list.section(u'#', 1)); it.hasNext();) {
    const QString id = it.next().captured();
    const QString owner = xprop({QStringLiteral("-id"), id, QStringLiteral("_NET_WM_PID")});
    if (owner.section(u'=', 1).trimmed().toLongLong() != pid)
      continue;
    const QString name = xprop({QStringLiteral("-id"), id, QStringLiteral("_NET_WM_NAME")});
    const QString title = name.section(u'=', 1).trimmed();
    titles << title.mid(1, title.size() - 2); // without its quotes
  }
  return titles;
}

TEST(ProgramTitles, AreTheCaptionsAlone) {
  REQUIRE_DESKTOP();
  for (const char *program : {"tlx", "hoxclient", "hoxconfig", "zrkplayer"}) {
    SCOPED_TRACE(program);
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral(SUITE_BIN_DIR "/") + QLatin1String(program), {});
    ASSERT_TRUE(process.waitForStarted(10000));
    QStringList titles;
    // A window the system has mapped may not carry its name yet; one that keeps no name fails
    // below once the wait is over.
    const bool shown = QTest::qWaitFor(
        [&] {
          titles = titlesOf(process.processId());
          return !titles.isEmpty() && !titles.contains(QString());
        },
        30000);
    EXPECT_TRUE(shown)
        << "no window came up; the program "
        << (process.state() == QProcess::Running
                ? std::string("still runs")
                : "ended, exit code " + std::to_string(process.exitCode()))
        << "; the window manager's windows: "
        << xprop({QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")}).toStdString();
    for (const QString &title : titles) {
      EXPECT_FALSE(title.isEmpty());
      EXPECT_FALSE(title.contains(QChar(0x2014))) << "a name added: " << title.toStdString();
    }
    process.kill();
    process.waitForFinished(10000);
  }
}

} // namespace
