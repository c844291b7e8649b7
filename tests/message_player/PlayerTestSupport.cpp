/*
 * Helpers shared by the player's tests. Each PlayerFixture test starts with no settings file, no
 * remembered unread settings, no recorded message boxes and no mailbox list files, and gets a
 * fresh folder named after the test. startServer and useMailbox101 then point the settings and the
 * SUITE_* port variables at the simulator; TearDown stops the simulator and unsets those
 * variables. PlayerWindowFixture adds a main window that start builds, keeping its Startup result,
 * and destroys that window before the base TearDown runs.
 */
#include "tests/message_player/PlayerTestSupport.h"

#include "audio_media/MediaControl.h"
#include "audio_media/clsAudioTools.h"
#include "message_player/General.h"
#include "message_player/SettingsSchema.h"
#include "platform/fs/Folders.h"
#include "platform/ui/MsgBox.h"
#include "tests/support/TestEnvironment.h"
#include "tools/server_sim/MailStore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

namespace zrktest {

QString settingsFile() {
  return plat::fs::configHome() + QStringLiteral("/ZRKPlayer/Settings.ini");
}

QString settingsText() {
  QFile f(settingsFile());
  // Gives an empty string when the file cannot be opened, as right after SetUp removed it.
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void picture(QWidget *window, const QString &name) {
  QDir().mkpath(QStringLiteral(ZRK_TEST_PICTURES));
  window->grab().save(QStringLiteral(ZRK_TEST_PICTURES "/") + name + QStringLiteral(".png"));
}

QString writeMessage(const QString &path, const QString &to, const QString &from,
                     const QString &date, int flags, const QString &subject) {
  QFile f(path);
  // The tone is written only if the file opens; the header fields below are set before
  // SetWaveFileInfo is given the path.
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    f.write(sim::waveTone(0.5, 440.0));
  f.close();
  clsAudioTools tools;
  tools.AudioFileInfo.setTo(to);
  tools.AudioFileInfo.setFrom(from);
  tools.AudioFileInfo.setDate(date);
  // Only the low 8 bits of flags are kept.
  tools.AudioFileInfo.setFlags(uint8_t(flags));
  tools.AudioFileInfo.setSubject(subject);
  tools.SetWaveFileInfo(path);
  return path;
}

void recordTone(zrk::frmMain &w, double seconds) {
  // The loaded wave is closed before sNewRecording is rewritten and reloaded. A failed ASSERT here
  // returns from this helper only, not from the calling test.
  w.objMC->CloseWaveFile();
  QFile f(w.sNewRecording);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(sim::waveTone(seconds, 440.0));
  f.close();
  ASSERT_TRUE(w.objMC->LoadWaveFile(w.sNewRecording, false));
  ASSERT_GT(w.objMC->WaveLength(), 0);
}

void PlayerFixture::SetUp() {
  QFile::remove(settingsFile());
  zrk::ForgetUnreadSettings();
  plat::ui::MsgBoxRecorder::clear();
  QFile::remove(zrk::TempPath() + QStringLiteral("ZRKMBLST.xml"));
  QFile::remove(zrk::TempPath() + QStringLiteral("ZRKMBLST.xml.server"));
  zrk::SetProgramTitle(QStringLiteral("ZRKPlayer"));
  dir = suite::test::freshDir(
      QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
}

void PlayerFixture::TearDown() {
  suite::test::cancelModalWaits();
  // Closing every visible top-level window keeps a dialog or window from outliving its test.
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->isVisible())
      w->close();
  server.stop();
  qunsetenv("SUITE_SMTP_PORT");
  qunsetenv("SUITE_POP_PORT");
  qunsetenv("SUITE_FTP_PORT");
}

QStringList serverMessages(const sim::ServerSim &server, const QString &mailbox) {
  const QString folder =
      server.filesRoot() +
      QStringLiteral("/messages/%1/%2").arg(mailbox.right(1), mailbox.right(2).left(1));
  return QDir(folder).entryList({QStringLiteral("??") + mailbox + QStringLiteral(".*")},
                                QDir::Files, QDir::Name);
}

void PlayerFixture::useMailbox101() {
  zrk::SaveSettingValue(QStringLiteral("Mailbox"), QStringLiteral("101"));
  zrk::SaveSettingValue(QStringLiteral("Password"), QStringLiteral("1234"));
  qputenv("SUITE_FTP_PORT", QByteArray::number(server.ftpPort()));
}

void PlayerFixture::startServer() {
  ASSERT_TRUE(server.start(dir + QStringLiteral("/sim"))) << server.errorString().toStdString();
  qputenv("SUITE_SMTP_PORT", QByteArray::number(server.smtpPort()));
  qputenv("SUITE_POP_PORT", QByteArray::number(server.popPort()));
  zrk::SaveSettingValue(QStringLiteral("Server"), QStringLiteral("127.0.0.1"));
  // The simulator's demo message is mailbox 101's: the player is set up for that mailbox.
  zrk::SaveSettingValue(QStringLiteral("Mailbox"), QStringLiteral("101"));
}

void PlayerWindowFixture::TearDown() {
  // The window goes first, while the simulator it may use still runs.
  window.reset();
  PlayerFixture::TearDown();
}

zrk::frmMain &PlayerWindowFixture::start(const QString &commandLine) {
  window = std::make_unique<zrk::frmMain>();
  result = window->Startup(commandLine);
  return *window;
}

QString PlayerWindowFixture::demoMessage() {
  const QString path = dir + QStringLiteral("/Welcome.ZRK");
  QFile::copy(sim::MailStore::demoMessagePath(server.dataDir()), path);
  return path;
}

QString PlayerWindowFixture::stateLetter() const {
  const QString subject = window->lblPlayerSubject->text();
  // For a subject ending "[V42]", the text after "[V" is "42]". Chopping the last character leaves
  // 42, and the state letter is the second character of message 42's file name.
  const int id = subject.mid(subject.lastIndexOf(QStringLiteral("[V")) + 2).chopped(1).toInt();
  return QFileInfo(sim::MailStore::messageFileOf(server.dataDir(), id)).fileName().mid(1, 1);
}

QAction *PlayerWindowFixture::key(const char *name) const {
  return window->Key(window->tlbPlayer, QString::fromLatin1(name));
}

} // namespace zrktest
