// Windows on a real desktop: run by with_window_manager.sh on a display of its own with openbox,
// which frames every window with a title bar and borders. Each program's windows open several
// times through the program's own position load and save; the frame must come up on the screen,
// centred on its laid-out size the first time and where it closed every later time. The
// programs themselves start once each to show that their titles are the captions alone.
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
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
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

// Framed by the window manager and placed where the program put it.
bool settled(QWidget *window) {
  const bool done = QTest::qWaitFor(
      [window] {
        return window->windowHandle() != nullptr &&
               !window->windowHandle()->frameMargins().isNull() &&
               window->findChild<QObject *>(QStringLiteral("plat_ui_FramePlacer")) == nullptr;
      },
      10000);
  QTest::qWait(100); // the last configure from the window manager
  return done;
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

// The frames of `count` openings of a fresh dialog, placed by `restore` before it shows and
// stored by `save` before it closes.
std::vector<QRect> openings(int count, const Hook &restore, const Hook &save) {
  std::vector<QRect> frames;
  for (int i = 0; i < count; ++i) {
    auto dialog = makeDialog();
    restore(dialog.get());
    dialog->show();
    EXPECT_TRUE(settled(dialog.get())) << "opening " << i;
    frames.push_back(dialog->frameGeometry());
    save(dialog.get());
    dialog->close();
  }
  return frames;
}

// On the screen every time, where it closed from the second opening on, and (when asked)
// centred the first time on the size it shows with.
void expectSteady(const std::vector<QRect> &frames, bool firstCentred) {
  ASSERT_FALSE(frames.empty());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(testing::Message()
                 << "opening " << i << " frame " << frames[i].x() << "," << frames[i].y() << " "
                 << frames[i].width() << "x" << frames[i].height());
    EXPECT_TRUE(workArea().contains(frames[i])) << "the whole frame is on the screen";
    if (i > 0) {
      EXPECT_EQ(frames[i].topLeft(), frames[0].topLeft()) << "opens where it closed";
    }
  }
  if (firstCentred) {
    const QPoint offCentre = frames[0].center() - workArea().center();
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
  expectSteady(openings(4, restore, save), true);

  // A place above and left of the screen, as a frame placed by its inner area once stored.
  tlxtest::storeValue(QStringLiteral("EditName Left"), QStringLiteral("-15"));
  tlxtest::storeValue(QStringLiteral("EditName Top"), QStringLiteral("-300"));
  expectSteady(openings(3, restore, save), false);
}

// Signatures & Greetings and its Advanced window, as the user opens them against the simulator:
// each placed as it shows, the Advanced window from inside the first one's modal wait.
class GreetingsWindows : public dialogs_test::DialogTest {
protected:
  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_TRUE(tlx::DSGetGreetings(tlx::LoaderView{&status, &progress}));
  }
  QStatusBar status;
  QProgressBar progress;
};

TEST_F(GreetingsWindows, OpenOnTheScreenThenWhereTheyClosed) {
  REQUIRE_DESKTOP();
  std::vector<QRect> greetings, advanced;
  for (int i = 0; i < 3; ++i) {
    tlx::dlgEditGreetings dlg;
    dlg.show();
    ASSERT_TRUE(settled(&dlg)) << "opening " << i;
    greetings.push_back(dlg.frameGeometry());
    suite::test::onModal(QStringLiteral("dlgAdvGreetings"), [&advanced](QWidget *w) {
      EXPECT_TRUE(settled(w));
      advanced.push_back(w->frameGeometry());
      qobject_cast<QDialog *>(w)->reject();
    });
    dlg.btnAdvanced->click();
    dlg.btnCancel->click();
  }
  expectSteady(greetings, true);
  ASSERT_EQ(advanced.size(), 3u);
  expectSteady(advanced, true);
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
    expectSteady(openings(4, restore, save), true);
  else
    openings(1, restore, save);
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
  expectSteady(openings(4, restore, save), true);
}

// ---- ZRKPlayer -------------------------------------------------------------------------------

class PlayerWindows : public zrktest::PlayerWindowFixture {};

TEST_F(PlayerWindows, MainWindowOpensCentredThenWhereItClosed) {
  REQUIRE_DESKTOP();
  std::vector<QRect> frames;
  for (int i = 0; i < 4; ++i) {
    zrk::frmMain &w = start(QString());
    ASSERT_TRUE(w.isVisible());
    EXPECT_TRUE(settled(&w)) << "opening " << i;
    frames.push_back(w.frameGeometry());
    w.close();
    window.reset();
  }
  expectSteady(frames, true);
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
    EXPECT_TRUE(shown) << "no window came up";
    for (const QString &title : titles) {
      EXPECT_FALSE(title.isEmpty());
      EXPECT_FALSE(title.contains(QChar(0x2014))) << "a name added: " << title.toStdString();
    }
    process.kill();
    process.waitForFinished(10000);
  }
}

} // namespace
