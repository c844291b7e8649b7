// ZRKPlayer's run folders across processes: a folder left by a player that no longer runs goes at
// the next start, one of a running player stays, and a stop signal takes the player's own; a
// message that cannot be played ends the program with a failure status.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

class RunFolders : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir().mkpath(root.path() + QStringLiteral("/runtime")));
    QFile::setPermissions(root.path() + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  void TearDown() override {
    for (QProcess *player : players)
      if (player->state() != QProcess::NotRunning) {
        player->kill();
        player->waitForFinished(10000);
      }
    qDeleteAll(players);
  }

  // The folder the players of this test keep their run folders in.
  QString shared() const { return root.path() + QStringLiteral("/runtime/selvane/ZRKPlayer"); }

  QProcessEnvironment playerEnvironment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.path() + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("SUITE_NULL_AUDIO"), QStringLiteral("1"));
    env.insert(QStringLiteral("SUITE_TEST_MODE"), QStringLiteral("1"));
    // A player killed here has nothing to report on its way out.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    return env;
  }

  QProcess *startPlayer(const QStringList &arguments = {}) {
    auto *player = new QProcess;
    players << player;
    player->setProcessEnvironment(playerEnvironment());
    player->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    player->start(QStringLiteral(ZRKPLAYER_PROGRAM), arguments);
    EXPECT_TRUE(player->waitForStarted(10000));
    return player;
  }

  // The run folder that names the process, once the player has made it.
  QString folderOf(const QProcess *player, int timeoutMs = 60000) const {
    const QString pid = QString::number(player->processId());
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
      for (const QFileInfo &folder :
           QDir(shared()).entryInfoList({QStringLiteral("run-*")}, QDir::Dirs)) {
        QFile owner(folder.absoluteFilePath() + QStringLiteral("/player.pid"));
        if (owner.open(QIODevice::ReadOnly) &&
            QString::fromLatin1(owner.readAll()).section(u' ', 0, 0) == pid)
          return folder.absoluteFilePath();
      }
      QThread::msleep(50);
    }
    return {};
  }

  static bool waitFor(const std::function<bool()> &done, int timeoutMs = 60000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
      if (clock.elapsed() > timeoutMs)
        return false;
      QThread::msleep(50);
    }
    return true;
  }

  // A run folder as another player would have left it: owner text (none: no file), its age.
  QString plant(const char *name, const QString &owner, bool withOwner, int ageSeconds) const {
    const QString path = shared() + u'/' + QString::fromLatin1(name);
    EXPECT_TRUE(QDir().mkpath(path));
    QFile message(path + QStringLiteral("/NewMsg.Mime"));
    EXPECT_TRUE(message.open(QIODevice::WriteOnly));
    message.write("a whole message");
    message.close();
    if (withOwner) {
      QFile file(path + QStringLiteral("/player.pid"));
      EXPECT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(owner.toLatin1());
    }
    if (ageSeconds > 0) {
      struct timeval times[2];
      ::gettimeofday(&times[0], nullptr);
      times[0].tv_sec -= ageSeconds;
      times[1] = times[0];
      EXPECT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
    }
    return path;
  }

  QTemporaryDir root;
  QList<QProcess *> players;
};

TEST_F(RunFolders, AStartRemovesWhatPlayersThatNoLongerRunLeft) {
  QProcess *killed = startPlayer();
  const QString left = folderOf(killed);
  ASSERT_FALSE(left.isEmpty());
  ::kill(pid_t(killed->processId()), SIGKILL);
  ASSERT_TRUE(killed->waitForFinished(10000));
  ASSERT_TRUE(QFileInfo(left).isDir()) << "nothing removes a folder at a kill -9";

  const QString self = QString::number(::getpid());
  const QString running = plant("run-running", self, true, 7200);
  // The same process id with another start time: a later process that was given the id.
  const QString reused = plant("run-reused", self + QStringLiteral(" 1"), true, 0);
  const QString unnamedNew = plant("run-unnamed-new", {}, false, 0);
  const QString unnamedOld = plant("run-unnamed-old", {}, false, 7200);
  const QString garbled = plant("run-garbled", QStringLiteral("no pid here"), true, 0);

  QProcess *next = startPlayer();
  const QString own = folderOf(next);
  ASSERT_FALSE(own.isEmpty());
  EXPECT_TRUE(waitFor([&left] { return !QFileInfo::exists(left); })) << left.toStdString();
  EXPECT_FALSE(QFileInfo::exists(reused));
  EXPECT_FALSE(QFileInfo::exists(unnamedOld));
  EXPECT_FALSE(QFileInfo::exists(garbled));
  EXPECT_TRUE(QFileInfo(running).isDir());
  EXPECT_TRUE(QFileInfo(unnamedNew).isDir()) << "a folder being made this moment";
  EXPECT_TRUE(QFileInfo(own).isDir());
  // Two players at once keep each their own.
  QProcess *third = startPlayer();
  const QString thirds = folderOf(third);
  ASSERT_FALSE(thirds.isEmpty());
  EXPECT_TRUE(QFileInfo(own).isDir());
}

TEST_F(RunFolders, AStopSignalRemovesThePlayersOwnFolder) {
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    QProcess *player = startPlayer();
    const QString own = folderOf(player);
    ASSERT_FALSE(own.isEmpty()) << number;
    ::kill(pid_t(player->processId()), number);
    ASSERT_TRUE(player->waitForFinished(30000)) << number;
    EXPECT_EQ(player->exitStatus(), QProcess::CrashExit) << number << ": ended by its signal";
    EXPECT_FALSE(QFileInfo::exists(own)) << number;
  }
}

TEST_F(RunFolders, AMessageThatCannotBePlayedEndsWithAFailureStatus) {
  const QString broken = root.path() + QStringLiteral("/broken.ZRK");
  QFile file(broken);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a wave file");
  file.close();
  QProcess *player = startPlayer({broken});
  ASSERT_TRUE(player->waitForFinished(60000));
  EXPECT_EQ(player->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(player->exitCode(), 1);
}

// A message file whose name is Latin-1 bytes, given to the program itself by the shell. The file
// cannot be played, so the program ends with status 1 once its start-up has found and read it;
// a name it did not find would open a new message and run on.
class Latin1Names : public RunFolders {
protected:
  void runWithLocale(const QString &locale) {
    const QByteArray folder = QFile::encodeName(root.path());
    const QByteArray name = folder + "/caf\xe9.ZRK";
    QFile file;
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(file.open(fd, QIODevice::WriteOnly, QFile::AutoCloseHandle));
    file.write("not a wave file");
    file.close();
    // The shell makes the byte (printf's octal escape): a QProcess argument is text, which
    // would be given as UTF-8.
    auto *shell = new QProcess;
    players << shell;
    QProcessEnvironment env = playerEnvironment();
    env.insert(QStringLiteral("LC_ALL"), locale);
    env.insert(QStringLiteral("LANG"), locale);
    shell->setProcessEnvironment(env);
    shell->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    shell->start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"),
                  QStringLiteral("exec \"$0\" \"$(printf '%s/caf\\351.ZRK' "
                                 "\"$1\")\""),
                  QStringLiteral(ZRKPLAYER_PROGRAM), root.path()});
    ASSERT_TRUE(shell->waitForStarted(10000));
    ASSERT_TRUE(shell->waitForFinished(60000)) << "the message was not found: a new message opened";
    EXPECT_EQ(shell->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(shell->exitCode(), 1);
  }
};

TEST_F(Latin1Names, OpenInAUtf8Locale) {
  runWithLocale(QStringLiteral("C.UTF-8"));
}

TEST_F(Latin1Names, OpenInALatin1Locale) {
  QProcess list;
  list.start(QStringLiteral("locale"), {QStringLiteral("-a")});
  list.waitForFinished(10000);
  QString latin1;
  for (const QString &locale : QString::fromLocal8Bit(list.readAllStandardOutput()).split(u'\n'))
    if (locale.contains(QLatin1String("8859-1"), Qt::CaseInsensitive) ||
        locale.contains(QLatin1String("88591"), Qt::CaseInsensitive))
      latin1 = locale.trimmed();
  if (latin1.isEmpty())
    GTEST_SKIP() << "no Latin-1 locale is installed here (locale -a)";
  runWithLocale(latin1);
}

} // namespace
