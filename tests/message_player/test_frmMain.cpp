// The main window: the start modes, a received message shown, its marking on the simulator's POP
// service, the window position, the closing question, Help > About and two players at once.
#include "audio_media/MediaControl.h"
#include "audio_media/MediaPanelControls.h"
#include "message_player/General.h"
#include "message_player/SettingsSchema.h"
#include "message_player/frmMain.h"
#include "platform/media/WaveDeviceCount.h"
#include "platform/ui/Events.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/Twips.h"
#include "platform/ui/WaitGuard.h"
#include "tests/message_player/PlayerTestSupport.h"
#include "tests/support/TestHelpers.h"
#include "tools/server_sim/MailStore.h"
#include "tools/server_sim/ServerSim.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <iostream>

namespace {

using plat::ui::MsgBoxRecorder;
using zrk::frmMain;
using Mode = frmMain::StartMode;

using MainWindow = zrktest::PlayerWindowFixture;

// Each command line is classified by frmMain::ReadCommandLine alone, without opening a window. The
// table shows the rule: text starting with "/" or "\" and then "C" in either case selects
// configuration, even "/cdrom/none.ZRK", because only the first two characters decide. A quoted
// "/C" counts as a file name. An empty line, or a file that does not exist, gives originate mode,
// and an existing file, quoted or not, gives player mode.
TEST_F(MainWindow, CommandLineModes) {
  // The name holds a space, so the quoted case checks that the quotes are removed before the file
  // is looked up.
  const QString message = dir + QStringLiteral("/a message.ZRK");
  zrktest::writeMessage(message, {}, {}, {}, 0, QStringLiteral("x"));
  // Never written, so it exercises the branch for a missing file.
  const QString missing = dir + QStringLiteral("/missing.ZRK");
  // A file whose relative name starts like the switch still opens.
  QDir::setCurrent(dir);
  // A backslash is an ordinary file-name character here, so this creates a file literally named
  // "\Cmsg.ZRK". With the current directory set to dir, the relative entry in the table finds it,
  // and the existing file wins over the switch.
  zrktest::writeMessage(dir + QStringLiteral("/\\Cmsg.ZRK"), {}, {}, {}, 0, QStringLiteral("x"));
  struct Case {
    QString line;
    Mode mode;
  };
  const Case cases[] = {
      {QStringLiteral("/C"), Mode::Configuration},
      {QStringLiteral("/c"), Mode::Configuration},
      {QStringLiteral("\\C"), Mode::Configuration},
      {QStringLiteral("\\c"), Mode::Configuration},
      {QStringLiteral("/cdrom/none.ZRK"), Mode::Configuration},
      {QStringLiteral("\"/C\""), Mode::Originate},
      {QString(), Mode::Originate},
      {missing, Mode::Originate},
      {message, Mode::Player},
      {u'"' + message + u'"', Mode::Player},
      {QStringLiteral("\\Cmsg.ZRK"), Mode::Player},
  };
  // The path written out is not checked here; only the mode each line selects is.
  for (const Case &c : cases) {
    QString path;
    EXPECT_EQ(frmMain::ReadCommandLine(c.line, &path), c.mode) << c.line.toStdString();
  }
  // The path out-parameter receives the bare file name, without the surrounding quotes.
  QString path;
  frmMain::ReadCommandLine(u'"' + message + u'"', &path);
  EXPECT_EQ(path, message);
}

TEST_F(MainWindow, ConfigurationOnlyEndsAfterUnloading) {
  // The handler must be in place before start, because the configuration dialog opens modally
  // inside it and would otherwise wait.
  suite::test::onModal(QStringLiteral("frmConfig"), [](QWidget *dialog) {
    dialog->findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click();
  });
  start(QStringLiteral("/c"));
  EXPECT_EQ(result, frmMain::StartResult::Ended);
  EXPECT_EQ(MsgBoxRecorder::texts(), QStringList({QStringLiteral("unloading")}));
  EXPECT_FALSE(window->isVisible());
  // Passes whether no settings file exists at all or it lacks the flag, since Cancel stores
  // nothing.
  EXPECT_FALSE(QFile::exists(zrktest::settingsFile()) &&
               zrktest::settingsText().contains(QStringLiteral("AutoCloseFlag")));
}

// Named row: the "/C" unloading box showed its title cut to "...". The box is shown for real and
// is at least as wide as its title needs, whatever its short text.
TEST_F(MainWindow, TheUnloadingBoxShowsItsWholeTitle) {
  suite::test::onModal(QStringLiteral("frmConfig"), [](QWidget *dialog) {
    dialog->findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click();
  });
  // Real boxes are shown, so the box's width is a measured value rather than one taken from the
  // recorder.
  MsgBoxRecorder::setShowBoxes(true);
  QString title;
  int width = 0;
  int needed = 0;
  // Title and width are read inside the handler because the box no longer exists once it has been
  // closed.
  suite::test::onModal(QStringLiteral("MsgBox"), [&](QWidget *box) {
    title = box->windowTitle();
    width = box->width();
    QFont bold = QApplication::font("QMdiSubWindowTitleBar");
    bold.setBold(true);
    // The title's text and the window frame's buttons beside it.
    needed = QFontMetrics(bold).horizontalAdvance(title) + 100;
    // Clicking the box's only push button closes it and lets start return.
    box->findChild<QPushButton *>()->click();
  });
  start(QStringLiteral("/C"));
  EXPECT_TRUE(suite::test::allModalsSeen());
  EXPECT_EQ(result, frmMain::StartResult::Ended);
  // If the box handler never ran, the title is empty and width and needed are both 0, which would
  // let the width check pass with nothing tested.
  EXPECT_FALSE(title.isEmpty());
  EXPECT_GE(width, needed) << title.toStdString();
}

TEST_F(MainWindow, OriginateModeForNoFileOrAMissingOne) {
  // A missing file and no file at all both open the same new-message window; Mode() is 0 for
  // originate, as against 1 for player.
  for (const QString &line : {QString(), dir + QStringLiteral("/missing.ZRK")}) {
    frmMain &w = start(line);
    EXPECT_EQ(result, frmMain::StartResult::Running);
    EXPECT_EQ(w.Mode(), 0);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("New Message"));
    EXPECT_EQ(w.txtOriginatorSubject->text(), QStringLiteral("New Message"));
    EXPECT_TRUE(w.fmeOriginate->isVisible());
    EXPECT_FALSE(w.fmePlayer->isVisible());
    EXPECT_TRUE(w.sNewRecording.endsWith(QStringLiteral("/VoiceMsg.wav")));
    // Starting the window stores AutoCloseFlag, unlike a cancelled configuration start.
    EXPECT_TRUE(zrktest::settingsText().contains(QStringLiteral("\"AutoCloseFlag\"=\"True\"")));
    w.txtOriginatorSubject->setText(QStringLiteral("Lunch"));
    // The window title follows each edit of the subject box.
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Lunch"));
    zrktest::picture(&w, QStringLiteral("frmMain_originate"));
    // Closing without a recording asks nothing, which the empty box list checked after the loop
    // confirms.
    w.close();
    EXPECT_FALSE(w.isVisible());
  }
  EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty());
}

// A file that cannot be opened reads as an empty array rather than failing the test, so
// comparisons still work on a missing file.
QByteArray readAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(MainWindow, ClosingWithARecordingAsksFirst) {
  frmMain &w = start(QString());
  zrktest::recordTone(w);
  const QString recording = w.sNewRecording;
  // No and Cancel must both keep the window, the recording file and the loaded wave, so each is
  // tried in turn against the same recording.
  for (const int answer : {plat::ui::No, plat::ui::Cancel}) {
    MsgBoxRecorder::clear();
    // Queues the reply that the next box returns instead of waiting for a user.
    MsgBoxRecorder::answerNext(answer);
    w.mnuFileExit->trigger();
    ASSERT_EQ(MsgBoxRecorder::texts(),
              QStringList({QStringLiteral("Do you want to cancel the current message?")}));
    EXPECT_TRUE(w.isVisible()) << answer;
    EXPECT_TRUE(QFile::exists(recording)) << answer;
    EXPECT_GT(w.objMC->WaveLength(), 0) << answer;
  }
  // Only Yes closes the window, and it deletes the recording file with it.
  MsgBoxRecorder::answerNext(plat::ui::Yes);
  w.mnuFileExit->trigger();
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(QFile::exists(recording));
}

TEST_F(MainWindow, WindowPositionIsStoredAndRestored) {
  // Where a centred window goes.
  frmMain &centred = start(QString());
  // The centred position is the reference for every start that has no usable stored position.
  const QPoint centre = centred.pos();
  window.reset();

  // Closing stores the position the user left the window at, in twips.
  zrk::SaveSettingValue(QStringLiteral("FormLeft"), QStringLiteral("Default"));
  frmMain &w = start(QString());
  // Halving the centre, plus 7 on y, gives a spot that differs from the centre on both axes.
  w.move(centre.x() / 2, centre.y() / 2 + 7);
  const QPoint moved = w.frameGeometry().topLeft();
  w.close();
  ASSERT_FALSE(w.isVisible());
  // The stored values are the frame's top-left converted to twips and rounded. For example, if the
  // conversion were 15 twips per pixel, a frame at x = 100 would be stored as "1500".
  EXPECT_EQ(zrk::StoredSetting(QStringLiteral("FormLeft")),
            QString::number(qRound(plat::ui::pixelsToTwipsX(moved.x()))));
  EXPECT_EQ(zrk::StoredSetting(QStringLiteral("FormTop")),
            QString::number(qRound(plat::ui::pixelsToTwipsY(moved.y()))));
  window.reset();
  // Reopening converts the twips back to pixels, and the window must land exactly where it was
  // left.
  EXPECT_EQ(start(QString()).frameGeometry().topLeft(), moved);
  window.reset();

  // A position off the screen, negative or not a number is centred instead.
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // Ten pixels past the screen's width and height, converted to twips, gives coordinates just off
  // the right and bottom edges.
  const QString beyondWidth =
      QString::number(qRound(plat::ui::pixelsToTwipsX(screen.width() + 10)));
  const QString beyondHeight =
      QString::number(qRound(plat::ui::pixelsToTwipsY(screen.height() + 10)));
  // Each pair spoils one coordinate (negative, past the edge, or not a number) and keeps the other
  // at a plain "300", so each check alone must force centring.
  const std::pair<QString, QString> offScreen[] = {
      {QStringLiteral("-15"), QStringLiteral("300")},
      {beyondWidth, QStringLiteral("300")},
      {QStringLiteral("300"), beyondHeight},
      {QStringLiteral("300"), QStringLiteral("-15")},
      {QStringLiteral("left"), QStringLiteral("300")},
      {QStringLiteral("300"), QStringLiteral("top")},
  };
  for (const auto &[left, top] : offScreen) {
    zrk::SaveSettingValue(QStringLiteral("FormLeft"), left);
    zrk::SaveSettingValue(QStringLiteral("FormTop"), top);
    EXPECT_EQ(start(QString()).pos(), centre) << left.toStdString() << "," << top.toStdString();
    window.reset();
  }
}

TEST_F(MainWindow, HelpAboutShowsTheBuildOverTheWindow) {
  frmMain &w = start(QString());
  // Closed by OK, by Enter and by Escape; the main window stays.
  const std::function<void(QWidget *)> closers[] = {
      [](QWidget *about) { about->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click(); },
      [](QWidget *about) { QTest::keyClick(about, Qt::Key_Return); },
      [](QWidget *about) { QTest::keyClick(about, Qt::Key_Escape); },
  };
  for (const auto &closeIt : closers) {
    bool closed = false;
    // The handler is registered again on each pass, because the About box opens modally inside the
    // trigger below.
    suite::test::onModal(QStringLiteral("frmAbout"), [&](QWidget *about) {
      EXPECT_EQ(about->windowTitle(), QStringLiteral("About ZRKPlayer"));
      EXPECT_EQ(about->parentWidget(), &w);
      EXPECT_EQ(about->findChild<QLabel *>(QStringLiteral("lblTitle"))->text(),
                QStringLiteral("Tamrik Voice Message Player"));
      const QString version = about->findChild<QLabel *>(QStringLiteral("lblVersion"))->text();
      // The build number varies, so only the form "Build" followed by digits is checked.
      EXPECT_TRUE(QRegularExpression(QStringLiteral("^Build [0-9]+$")).match(version).hasMatch())
          << version.toStdString();
      // Centred over the main window.
      EXPECT_LE(std::abs(about->frameGeometry().center().x() - w.frameGeometry().center().x()), 1);
      zrktest::picture(about, QStringLiteral("frmAbout"));
      closeIt(about);
      // True only if the closer really hid the box before the handler returned.
      closed = !about->isVisible();
    });
    w.mnuAbout->trigger();
    EXPECT_TRUE(suite::test::allModalsSeen());
    EXPECT_TRUE(closed);
  }
  EXPECT_TRUE(w.isVisible());
}

// With TrackDelay stored as "True", opening a message shows three timing boxes, all titled
// "Tracking Delay": one at the start, one after ReadAudioInfo and one after LoadWaveFile. The
// second count is matched as any digits because it depends on the machine.
TEST_F(MainWindow, TrackDelayShowsTheTimingBoxes) {
  zrk::SaveSettingValue(QStringLiteral("TrackDelay"), QStringLiteral("True"));
  const QString file = zrktest::writeMessage(dir + QStringLiteral("/m.ZRK"), {}, {}, {}, 0,
                                             QStringLiteral("x; [V1]"));
  start(file);
  ASSERT_EQ(MsgBoxRecorder::texts().size(), 3);
  EXPECT_EQ(MsgBoxRecorder::texts()[0], QStringLiteral("Delay Track: ZRKPlayer is started."));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^Delay Track: ReadAudioInfo=\\d+ secs$"))
                  .match(MsgBoxRecorder::texts()[1])
                  .hasMatch())
      << MsgBoxRecorder::texts()[1].toStdString();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^Delay Track: LoadWaveFile=\\d+ secs$"))
                  .match(MsgBoxRecorder::texts()[2])
                  .hasMatch())
      << MsgBoxRecorder::texts()[2].toStdString();
  for (const auto &box : MsgBoxRecorder::shown())
    EXPECT_EQ(box.title, QStringLiteral("Tracking Delay"));
  window.reset();

  // Without a file no audio is read, so only the start box appears.
  MsgBoxRecorder::clear();
  start(QString());
  EXPECT_EQ(MsgBoxRecorder::texts(),
            QStringList({QStringLiteral("Delay Track: ZRKPlayer is started.")}));
}

// Text that is not a wave makes start return Failed after two boxes: the load error first, then
// the file's full path followed by a period.
TEST_F(MainWindow, AFileThatCannotBePlayedEndsTheProgram) {
  const QString file = dir + QStringLiteral("/broken.ZRK");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not a wave file");
  f.close();
  start(file);
  EXPECT_EQ(result, frmMain::StartResult::Failed);
  ASSERT_EQ(MsgBoxRecorder::texts().size(), 2);
  EXPECT_TRUE(MsgBoxRecorder::texts()[0].startsWith(QStringLiteral("Cannot Load Message: ")));
  EXPECT_EQ(MsgBoxRecorder::texts()[1], QStringLiteral("Cannot Load File: ") + file + u'.');
  // The failed file is not kept as the window's message.
  EXPECT_TRUE(window->sMessageFile.isEmpty());
  // Ending at once stores no window position.
  window->close();
  // FormLeft still reads "Default", so nothing was written on that close.
  EXPECT_EQ(zrk::StoredSetting(QStringLiteral("FormLeft")), QStringLiteral("Default"));
}

// The second player of the test below, run in a process of its own.
constexpr const char *kFirstPlayerRuntime = "ZRK_FIRST_PLAYER_RUNTIME";

// This test runs itself twice. The first run records a tone and starts the same test binary as a
// second process with the variable set. That child takes the early branch, opens a new-message
// window, prints its recording path and closes. The parent then checks that the two recordings are
// in different folders under TempPath(), that the child's folder is gone, and that its own
// recording is unchanged.
TEST_F(MainWindow, TwoPlayersKeepTheirOwnRecordings) {
  if (qEnvironmentVariableIsSet(kFirstPlayerRuntime)) {
    // The same user's temporary folders as the first player's.
    qputenv("XDG_RUNTIME_DIR", qgetenv(kFirstPlayerRuntime));
    frmMain &second = start(QString());
    // std::endl flushes the line before the process ends; the parent finds it with the
    // SECOND_RECORDING pattern.
    std::cout << "SECOND_RECORDING=" << second.sNewRecording.toStdString() << std::endl;
    second.close();
    return;
  }
  frmMain &w = start(QString());
  zrktest::recordTone(w);
  const QByteArray recorded = readAll(w.sNewRecording);

  QProcess second;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kFirstPlayerRuntime), qEnvironmentVariable("XDG_RUNTIME_DIR"));
  // The one test runs whole, and reports nowhere but to this process.
  for (const char *name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_OUTPUT"})
    env.remove(QString::fromLatin1(name));
  second.setProcessEnvironment(env);
  // The filter runs only this test in the child, so it takes the child branch and nothing else.
  second.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--gtest_filter=MainWindow.TwoPlayersKeepTheirOwnRecordings")});
  // Waits up to 120 seconds; a false result means the child did not finish in time.
  ASSERT_TRUE(second.waitForFinished(120000));
  const QString output = QString::fromUtf8(second.readAllStandardOutput());
  ASSERT_EQ(second.exitCode(), 0) << output.toStdString();
  // The capture stops at the newline after the path, leaving out any later output.
  const auto match = QRegularExpression(QStringLiteral("SECOND_RECORDING=(.*)\n")).match(output);
  ASSERT_TRUE(match.hasMatch()) << output.toStdString();
  const QString theirs = match.captured(1);

  // Byte-for-byte equality shows the second player did not write over this player's file.
  EXPECT_EQ(readAll(w.sNewRecording), recorded);
  EXPECT_NE(QFileInfo(theirs).path(), QFileInfo(w.sNewRecording).path());
  EXPECT_TRUE(theirs.startsWith(zrk::TempPath())) << theirs.toStdString();
  // The second player's folder went with it.
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(theirs).path())) << theirs.toStdString();
  // And this player's recording still goes out.
  w.objMC->CloseWaveFile();
  EXPECT_TRUE(QFile::exists(w.sNewRecording));
}

TEST_F(MainWindow, ReceivedMessageShowsItsInformation) {
  const QString file = zrktest::writeMessage(
      dir + QStringLiteral("/m.ZRK"), QStringLiteral("John Smith (101)"),
      QStringLiteral("ann@example.org"), QStringLiteral("2003.02.28 13:05:09"), 11,
      QStringLiteral("Quarterly figures; [V1234]"));
  // The stamp "yyyy.MM.dd HH:mm:ss" is turned into a localized date and time, and the status line
  // is built from the message's flags value.
  frmMain &w = start(file);
  ASSERT_EQ(result, frmMain::StartResult::Running);
  EXPECT_EQ(w.Mode(), 1);
  EXPECT_EQ(w.lblPlayerTo->text(), QStringLiteral("John Smith (101)"));
  EXPECT_EQ(w.lblPlayerFrom->text(), QStringLiteral("ann@example.org"));
  EXPECT_EQ(w.lblPlayerSubject->text(), QStringLiteral("Quarterly figures; [V1234]"));
  const QLocale locale;
  // The expected text is the locale's long date, a space, then the time in the locale's long time
  // format, so the test holds under any locale.
  EXPECT_EQ(w.lblPlayerDate->text(),
            locale.toString(QDate(2003, 2, 28), QLocale::LongFormat) + u' ' +
                locale.toString(QDateTime(QDate(2003, 2, 28), QTime(13, 5, 9)),
                                locale.timeFormat(QLocale::LongFormat)));
  EXPECT_EQ(w.lblPlayerStatus->text(), QStringLiteral("Urgent Private New "));
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Quarterly figures; [V1234]"));
  EXPECT_NE(key("SAVE"), nullptr);
  EXPECT_NE(key("DELETE"), nullptr);
  // The tag is returned without its brackets.
  EXPECT_EQ(frmMain::GetMessageTag(w.lblPlayerSubject->text(), QStringLiteral("Not Found")),
            QStringLiteral("V1234"));
  zrktest::picture(&w, QStringLiteral("frmMain_player"));
  window.reset();

  // Any other date text is shown as it is; a tag not set off by ";" cannot be marked.
  const QString other = zrktest::writeMessage(dir + QStringLiteral("/n.ZRK"), {}, {},
                                              QStringLiteral("abcd.ef.gh ij:kl:mn"), 0,
                                              QStringLiteral("Hello [V1234]"));
  frmMain &w2 = start(other);
  // A stamp that cannot be parsed is shown exactly as written.
  EXPECT_EQ(w2.lblPlayerDate->text(), QStringLiteral("abcd.ef.gh ij:kl:mn"));
  EXPECT_EQ(w2.lblPlayerStatus->text(), QString());
  // Without a ";" before the tag there are no SAVE or DELETE keys, since there is nothing to mark.
  EXPECT_EQ(key("SAVE"), nullptr);
  EXPECT_EQ(key("DELETE"), nullptr);
}

// A date is the wall-clock reading of its own day, with its own day's zone: on the days the
// clocks change the time shown is the time stamped, a reading in the skipped hour is the first
// instant after it and one in the hour passed twice the earlier.
TEST_F(MainWindow, DatesShowTheirOwnWallClockTimeAndZone) {
  // The zone override pins Europe/Berlin, two hours ahead of UTC in summer and one in winter. For
  // example, 13:05:09 on a summer day is 11:05:09 UTC. A 02:30 reading in the hour skipped in
  // spring becomes 03:00:00 CEST (01:00 UTC). A 02:30 reading in the hour repeated in autumn takes
  // the earlier pass, CEST (00:30 UTC). Hour 26 rolls over to 02:30 on the next day.
  const suite::test::ZoneOverride zone("Europe/Berlin");
  const struct {
    const char *stamp;
    QDate date;
    const char *shown; // the time and the zone, as the label ends
    QDateTime utc;
  } cases[] = {
      {"2003.03.30 13:05:09", {2003, 3, 30}, "13:05:09 CEST", {{2003, 3, 30}, {11, 5, 9}, Qt::UTC}},
      {"2003.10.26 13:05:09",
       {2003, 10, 26},
       "13:05:09 CET",
       {{2003, 10, 26}, {12, 5, 9}, Qt::UTC}},
      {"2003.07.01 13:05:09", {2003, 7, 1}, "13:05:09 CEST", {{2003, 7, 1}, {11, 5, 9}, Qt::UTC}},
      {"2003.01.15 13:05:09", {2003, 1, 15}, "13:05:09 CET", {{2003, 1, 15}, {12, 5, 9}, Qt::UTC}},
      {"2003.03.30 02:30:00", {2003, 3, 30}, "03:00:00 CEST", {{2003, 3, 30}, {1, 0}, Qt::UTC}},
      {"2003.10.26 02:30:00", {2003, 10, 26}, "02:30:00 CEST", {{2003, 10, 26}, {0, 30}, Qt::UTC}},
      {"2003.10.25 26:30:00", {2003, 10, 26}, "02:30:00 CEST", {{2003, 10, 26}, {0, 30}, Qt::UTC}},
  };
  const QLocale locale;
  ASSERT_EQ(locale.timeFormat(QLocale::LongFormat), QStringLiteral("HH:mm:ss t"))
      << "the table is written for the C locale's long time";
  for (const auto &c : cases) {
    QDateTime parsed;
    ASSERT_TRUE(zrk::ParseDateStamp(QString::fromLatin1(c.stamp), parsed)) << c.stamp;
    // Comparing in UTC pins the exact instant, which the local text alone would leave unclear in
    // the repeated hour.
    EXPECT_EQ(parsed.toUTC(), c.utc) << c.stamp;
    // Every case reuses one file name, and the window is destroyed before the next case opens it
    // again.
    const QString file =
        zrktest::writeMessage(dir + QStringLiteral("/d.ZRK"), {}, {}, QString::fromLatin1(c.stamp),
                              0, QStringLiteral("x"));
    frmMain &w = start(file);
    EXPECT_EQ(w.lblPlayerDate->text(),
              locale.toString(c.date, QLocale::LongFormat) + u' ' + QString::fromLatin1(c.shown))
        << c.stamp;
    window.reset();
  }
}

// Without a sound input and output the start says so in words, as the suite's other programs do
// ("Missing Sound Device"), and Record cannot be pressed, in a new message, a reply or after a
// refused Send, so no silence goes out as a message; Send does not ask for a recording that
// cannot be made, nor a forward for a preamble; playing a received message still works.
TEST_F(MainWindow, WithoutASoundDeviceRecordIsDisabled) {
  // With no sound devices, both device counts become zero. The scope guard puts them back even
  // when an ASSERT leaves the test early, so later tests still have devices.
  plat::media::setNullDevicesPresent(false);
  const auto restore = qScopeGuard([] { plat::media::setNullDevicesPresent(true); });
  ASSERT_EQ(plat::media::waveInDeviceCount(), 0);
  const QString missing =
      QStringLiteral("No sound board detected.\r\nYou can not record or listen to sound files.");
  // The key is looked up afresh on each call, because the window is replaced between the three
  // parts of the test.
  const auto recordKey = [this] {
    return media_panel::findKey(window->tlbMediaControl, QStringLiteral("RECORD"));
  };
  const auto recordButton = [&] { return window->tlbMediaControl->widgetForAction(recordKey()); };
  frmMain &n = start(QString());
  ASSERT_EQ(result, frmMain::StartResult::Running);
  ASSERT_EQ(MsgBoxRecorder::shown().size(), 1);
  EXPECT_EQ(MsgBoxRecorder::shown()[0].title, QStringLiteral("Missing Sound Device"));
  EXPECT_EQ(MsgBoxRecorder::shown()[0].text, missing);
  MsgBoxRecorder::clear();
  EXPECT_FALSE(recordKey()->isEnabled());
  EXPECT_TRUE(recordKey()->toolTip().contains(QLatin1String("No sound board")));
  // Neither a mouse click on the disabled button nor a direct trigger may start a recording. The
  // pause gives any recording time to begin, so a length of 0 shows that none did.
  QTest::mouseClick(recordButton(), Qt::LeftButton);
  recordKey()->trigger();
  plat::ui::pause(300);
  EXPECT_EQ(n.objMC->WaveLength(), 0);
  n.txtOriginatorTo->setText(QStringLiteral("101"));
  // With a recipient but no recording, Send refuses with a single box that gives the missing sound
  // board as the reason.
  n.Key(n.tlbOriginate, QStringLiteral("SEND"))->trigger();
  EXPECT_EQ(MsgBoxRecorder::texts(),
            QStringList{QStringLiteral("There is nothing to send - No sound board detected, so no "
                                       "message can be recorded.")});
  // The refused Send must not re-enable Record.
  EXPECT_FALSE(recordKey()->isEnabled());
  window.reset();
  MsgBoxRecorder::clear();

  const QString file =
      zrktest::writeMessage(dir + QStringLiteral("/m.ZRK"), QStringLiteral("JOHN SMITH (101)"),
                            QStringLiteral("MARY JONES (102)"), {}, 0, QStringLiteral("x"));
  frmMain &r = start(file);
  ASSERT_EQ(result, frmMain::StartResult::Running);
  // A received message still gets the missing-device box but opens normally, because playing needs
  // no input device.
  EXPECT_EQ(MsgBoxRecorder::texts(), QStringList{missing});
  // Reply switches the same window to originate mode, where Record must also stay disabled.
  r.Key(r.tlbPlayer, QStringLiteral("REPLY"))->trigger();
  EXPECT_EQ(r.Mode(), 0);
  EXPECT_FALSE(recordKey()->isEnabled());
  QTest::mouseClick(recordButton(), Qt::LeftButton);
  EXPECT_EQ(r.objMC->WaveLength(), 0);
  window.reset();
  MsgBoxRecorder::clear();

  // A forward needs no recording: it goes without asking for a preamble that cannot be made.
  frmMain &f = start(file);
  ASSERT_EQ(result, frmMain::StartResult::Running);
  // The missing-device box is cleared so that only what forward and Send report is checked.
  MsgBoxRecorder::clear();
  f.Key(f.tlbPlayer, QStringLiteral("FORWARD"))->trigger();
  f.txtOriginatorTo->setText(QStringLiteral("101"));
  f.Key(f.tlbOriginate, QStringLiteral("SEND"))->trigger();
  // Whatever Send reports, it must neither ask for a preamble nor say there is nothing to send.
  for (const QString &text : MsgBoxRecorder::texts()) {
    EXPECT_FALSE(text.contains(QLatin1String("preamble"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("nothing to send"))) << text.toStdString();
  }
}

// The message information must be read where the file lies. In one case the folder cannot be
// written; in the other a file named "<name>.wav" already sits beside the message. Neither the
// folder's entries, its time stamp nor the neighbouring file may change.
TEST_F(MainWindow, MessageInformationIsReadInPlace) {
  struct Case {
    const char *what;
    bool readOnly;
    bool besideAWave;
  };
  const Case cases[] = {{"read-only folder", true, false}, {"beside <name>.wav", false, true}};
  for (const Case &c : cases) {
    const QString folder = dir + u'/' + QString::fromLatin1(c.what).replace(u' ', u'_');
    QDir().mkpath(folder);
    const QString file = zrktest::writeMessage(
        folder + QStringLiteral("/m.ZRK"), QStringLiteral("JOHN SMITH (101)"),
        QStringLiteral("MARY JONES (102)"), {}, 2, QStringLiteral("Budget; [V12]"));
    const QString beside = file + QStringLiteral(".wav");
    if (c.besideAWave) {
      QFile other(beside);
      ASSERT_TRUE(other.open(QIODevice::WriteOnly));
      other.write("another file");
    }
    // An old time stamp on the folder, so that any change of its entries shows.
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    // Setting both the access and modification times to a fixed old value means any entry created,
    // renamed or removed would move the modification time.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(folder).constData(), old, 0), 0);
    const QStringList entries = QDir(folder).entryList(QDir::Files);
    // Owner read and execute only: the folder can be listed and its files read, but nothing can be
    // created in it.
    if (c.readOnly)
      QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);

    frmMain &w = start(file);
    EXPECT_EQ(w.lblPlayerTo->text(), QStringLiteral("JOHN SMITH (101)")) << c.what;
    EXPECT_EQ(w.lblPlayerFrom->text(), QStringLiteral("MARY JONES (102)")) << c.what;
    EXPECT_EQ(w.lblPlayerSubject->text(), QStringLiteral("Budget; [V12]")) << c.what;
    EXPECT_EQ(w.lblPlayerStatus->text(), QStringLiteral("New ")) << c.what;
    EXPECT_NE(key("SAVE"), nullptr) << c.what;
    EXPECT_NE(key("DELETE"), nullptr) << c.what;
    window.reset();

    // Write permission is restored before checking, so the comparison and the fixture's clean-up
    // can reach the folder.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), entries) << c.what;
    EXPECT_EQ(QFileInfo(folder).lastModified().toSecsSinceEpoch(), 1000000000) << c.what;
    if (c.besideAWave) {
      EXPECT_EQ(readAll(beside), QByteArray("another file"));
    }
  }
}

// Only "; [V" followed by digits and "]" counts as a markable tag. Letters after the digits, no
// digits, a missing "]", a minus sign or no ";" each leave out SAVE and DELETE.
TEST_F(MainWindow, MarkingButtonsOnlyForATagTheMarkingTakes) {
  const std::pair<const char *, bool> subjects[] = {
      {"Budget; [V12]", true}, {"Budget; [V12a]", false}, {"Budget; [V]", false},
      {"Budget; [V", false},   {"Budget; [V-3]", false},  {"Budget [V12]", false},
  };
  for (const auto &[subject, buttons] : subjects) {
    const QString file = zrktest::writeMessage(dir + QStringLiteral("/m.ZRK"), {}, {}, {}, 0,
                                               QString::fromLatin1(subject));
    start(file);
    EXPECT_EQ(key("SAVE") != nullptr, buttons) << subject;
    EXPECT_EQ(key("DELETE") != nullptr, buttons) << subject;
    window.reset();
  }
}

// ShowMessageState appends the outcome after a status such as "Urgent New " and replaces an
// earlier " - Message ..." outcome while keeping the words before it. Text it does not recognize,
// or an empty status, is replaced by the outcome alone. An unknown state leaves the status as it
// was.
TEST_F(MainWindow, StatusOutcomes) {
  const QString file = zrktest::writeMessage(dir + QStringLiteral("/m.ZRK"), {}, {}, {}, 0,
                                             QStringLiteral("x; [V1]"));
  frmMain &w = start(file);
  struct Case {
    const char *before;
    const char *state;
    const char *after;
  };
  const Case cases[] = {
      {"Urgent New ", "DELETE", "Urgent New - Message Deleted on voice server"},
      {"Private - Message Deleted on voice server", "SAVE",
       "Private - Message marked as Saved on voice server"},
      {"", "SAVE", "Message marked as Saved on voice server"},
      {"Something else", "DELETE", "Message Deleted on voice server"},
      {"New ", "OTHER", "New "},
  };
  for (const Case &c : cases) {
    w.lblPlayerStatus->setText(QString::fromLatin1(c.before));
    w.ShowMessageState(QString::fromLatin1(c.state));
    EXPECT_EQ(w.lblPlayerStatus->text(), QString::fromLatin1(c.after)) << c.before;
  }
}

TEST_F(MainWindow, SaveThenDeleteMarkTheServersCopy) {
  startServer();
  // AutoCloseSave is turned off so the window stays open after SAVE and DELETE can still be
  // pressed.
  zrk::SaveSettingValue(QStringLiteral("AutoCloseSave"), QStringLiteral("False"));
  frmMain &w = start(demoMessage());
  ASSERT_EQ(result, frmMain::StartResult::Running);
  // The server's copy starts as new; each marking changes the letter it holds.
  EXPECT_EQ(stateLetter(), QStringLiteral("N"));
  key("SAVE")->trigger();
  EXPECT_EQ(stateLetter(), QStringLiteral("S"));
  EXPECT_TRUE(w.lblPlayerStatus->text().endsWith(
      QStringLiteral("- Message marked as Saved on voice server")));
  // A saved message cannot be saved again, but it can still be deleted.
  EXPECT_FALSE(key("SAVE")->isEnabled());
  EXPECT_TRUE(key("DELETE")->isEnabled());
  EXPECT_TRUE(w.isVisible());

  // DELETE asks first, and the queued Yes lets the request go out.
  MsgBoxRecorder::answerNext(plat::ui::Yes);
  key("DELETE")->trigger();
  EXPECT_EQ(stateLetter(), QStringLiteral("D"));
  EXPECT_EQ(MsgBoxRecorder::shown().size(), 1);
  EXPECT_EQ(MsgBoxRecorder::shown()[0].title, QStringLiteral("Delete Message on Voice Server?"));
  EXPECT_FALSE(w.isVisible()); // AutoCloseDel
  const QStringList pop = server.receivedLines(QStringLiteral("pop"));
  // Two XMSGSTATE commands reached the POP service, one for each marking.
  EXPECT_EQ(pop.filter(QStringLiteral("XMSGSTATE")).size(), 2);
}

TEST_F(MainWindow, RefusedMarkingIsReportedAndTheWindowStays) {
  startServer();
  // Every XMSGSTATE now gets this error line, which is passed on verbatim in the box.
  server.setErrorReply(QStringLiteral("XMSGSTATE"), QStringLiteral("-ERR Message is locked"));
  frmMain &w = start(demoMessage());
  const QString status = w.lblPlayerStatus->text();
  key("SAVE")->trigger();
  ASSERT_EQ(MsgBoxRecorder::shown().size(), 1);
  EXPECT_EQ(MsgBoxRecorder::texts()[0],
            QStringLiteral("Message may not have been saved.\r\n-ERR Message is locked"));
  EXPECT_EQ(MsgBoxRecorder::shown()[0].title, QStringLiteral("Error Sending request"));
  // A refused marking keeps the status unchanged and SAVE enabled, so the user can try again.
  EXPECT_TRUE(w.isVisible()); // despite AutoCloseSave
  EXPECT_EQ(w.lblPlayerStatus->text(), status);
  EXPECT_TRUE(key("SAVE")->isEnabled());
  EXPECT_EQ(stateLetter(), QStringLiteral("N"));
}

TEST_F(MainWindow, WrongPopPasswordIsReportedAndTheWindowStays) {
  startServer();
  // A wrong POP password makes the log-on fail. With ConfirmDelete off, DELETE asks nothing, so
  // the refusal is the only box.
  zrk::SaveSettingValue(QStringLiteral("POPPassword"), QStringLiteral("wrong"));
  zrk::SaveSettingValue(QStringLiteral("ConfirmDelete"), QStringLiteral("False"));
  frmMain &w = start(demoMessage());
  key("DELETE")->trigger();
  ASSERT_EQ(MsgBoxRecorder::shown().size(), 1);
  EXPECT_TRUE(MsgBoxRecorder::texts()[0].startsWith(
      QStringLiteral("The voice server refused the log-on.\r\n-ERR")));
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(stateLetter(), QStringLiteral("N"));
}

TEST_F(MainWindow, NoServerIsReportedAsConnectionFailure) {
  zrk::SaveSettingValue(QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
  // Nothing listens on port 1, so the connection is refused. The box names the configured server
  // and then gives the reason.
  qputenv("SUITE_POP_PORT", "1");
  const QString file = zrktest::writeMessage(dir + QStringLiteral("/m.ZRK"), {}, {}, {}, 0,
                                             QStringLiteral("x; [V7]"));
  frmMain &w = start(file);
  key("SAVE")->trigger();
  EXPECT_EQ(MsgBoxRecorder::texts(),
            QStringList({QStringLiteral(
                "Could not connect to server: 127.0.0.1.\r\nConnection refused.")}));
  EXPECT_TRUE(w.isVisible());
}

TEST_F(MainWindow, DeleteAnsweredNoSendsNothingAndStillAutoCloses) {
  startServer();
  frmMain &w = start(demoMessage());
  // Answering No sends no command but still closes the window, because the automatic close after
  // delete applies either way.
  MsgBoxRecorder::answerNext(plat::ui::No);
  key("DELETE")->trigger();
  ASSERT_EQ(MsgBoxRecorder::shown().size(), 1);
  EXPECT_EQ(MsgBoxRecorder::shown()[0].title, QStringLiteral("Delete Message on Voice Server?"));
  EXPECT_FALSE(w.isVisible()); // AutoCloseDel
  EXPECT_TRUE(
      server.receivedLines(QStringLiteral("pop")).filter(QStringLiteral("XMSGSTATE")).isEmpty());
  EXPECT_EQ(stateLetter(), QStringLiteral("N"));
}

TEST_F(MainWindow, RefusedLogOnOfTheNetworkedMailboxLookUpIsSilent) {
  startServer();
  // The look-up logs on to POP with the stored password, which is then made wrong.
  useMailbox101();
  zrk::SaveSettingValue(QStringLiteral("POPPassword"), QStringLiteral("wrong"));
  frmMain &w = start(QString());
  w.txtOriginatorTo->setText(QStringLiteral("5001"));
  // A refused log-on during the check gives no box of its own; the number is simply reported as
  // unresolved.
  w.mnuCheck->trigger();
  // Only the number that did not resolve is told.
  EXPECT_EQ(MsgBoxRecorder::texts(),
            QStringList({QStringLiteral("Cannot resolve mailbox: Mailbox (5001)")}));
}

TEST_F(MainWindow, NetworkedMailboxLookUp) {
  startServer();
  window = std::make_unique<frmMain>();
  // The look-up is a wait of the window whose command asks it.
  const plat::ui::WaitGuard asking(window.get());
  QString address;
  // Only the number in parentheses is sent to the server. A networked number yields a true result
  // and an address ending in it, with no leading blank.
  EXPECT_TRUE(window->func_bCheckVPIM(QStringLiteral("Lena (5001)"), address));
  EXPECT_TRUE(address.endsWith(QStringLiteral("(5001)")));
  EXPECT_FALSE(address.startsWith(u' '));
  // A mailbox the server does not report as networked yields false and clears the address, without
  // showing any box.
  EXPECT_FALSE(window->func_bCheckVPIM(QStringLiteral("101"), address));
  EXPECT_TRUE(address.isEmpty());
  EXPECT_TRUE(MsgBoxRecorder::texts().isEmpty());
  EXPECT_EQ(server.receivedLines(QStringLiteral("pop")).filter(QStringLiteral("XVPIMCHECK")),
            QStringList({QStringLiteral("XVPIMCHECK 5001"), QStringLiteral("XVPIMCHECK 101")}));
}

} // namespace
