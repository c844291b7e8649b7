// FtpControl against the server simulator: the data service's commands, transfers, listings and
// the failures the programs must survive.
#include "platform/net/AnsiText.h"
#include "platform/net/ChangeOutcome.h"
#include "platform/net/FtpControl.h"
#include "platform/runtime/Error.h"
#include "tests/support/SimRows.h"
#include "tests/support/SimStart.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"
#include "tools/server_sim/ServerSim.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTimer>

#include <functional>
#include <memory>
#include <thread>

#include <sys/stat.h>

using plat::net::FtpControl;

namespace {

using suite::test::errorOf;

// Runs a real FtpControl against a local ServerSim to check its commands, transfers, listings and
// failure handling. SetUp starts the simulator, makes a per-test local folder and a control aimed
// at the simulator's FTP port with a fixed account, and records every PITrail line in trail. Each
// test sets properties and calls setAction, setCommand or setCommandBytes, which return when the
// step is over or throw plat::Error; errorOf yields that error's number, 0 on success. Checks read
// both sides' files, the server's received lines, LastReply and the trail, while simulated
// misbehaviour is armed per case and cleared with clearFaults.
QByteArray readAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates missing parent folders first. The ASSERTs end only this helper, not the calling test, so
// a failed write is recorded as a failure while the test runs on.
void writeAll(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

// Seeded with a fixed value, so equal sizes always give equal bytes and a shorter result is a
// prefix of a longer one; tests can regenerate or compare content without storing it.
QByteArray randomBytes(qsizetype size) {
  // Rounds up to whole 32-bit words, then the QByteArray keeps only size bytes: size 5 fills 2
  // words (8 bytes) and keeps the first 5; size 0 gives no words and an empty array.
  QList<quint32> words((size + 3) / 4);
  QRandomGenerator(42).fillRange(words.data(), words.size());
  return QByteArray(reinterpret_cast<const char *>(words.constData()), size);
}

// Partial downloads left behind in a folder.
QStringList partFiles(const QString &dir) {
  // QDir::Hidden also counts part files whose names start with a dot; only files are matched, so a
  // folder with such a name is ignored.
  return QDir(dir).entryList({QStringLiteral("*.part-*")}, QDir::Files | QDir::Hidden);
}

// One DirList signal's fields; time stays the server's raw listing text, which the listing test
// turns into a date with parseListingTime.
struct Entry {
  QString name;
  bool isDir = false;
  qint64 size = 0;
  QString time;
};

// Fixture shared by every test here and by FtpControlDrop; members are protected so test bodies
// reach server, ftp, local and trail directly.
class FtpControlSim : public ::testing::Test {
protected:
  // A failed simulator start ends the test before any control is made.
  void SetUp() override {
    ASSERT_TRUE(suite::test::startSimulator(server));
    // Each test gets its own folder named after it, so tests do not share local files or part
    // files.
    local = suite::test::freshDir(QStringLiteral("local-") + suite::test::currentTestName());
    ftp = std::make_unique<FtpControl>();
    ftp->setRemoteHost(QStringLiteral("127.0.0.1"));
    ftp->setRemotePort(server.ftpPort());
    // The log-on test expects this password in no trail line, only masked as "PASS ********".
    ftp->setUser(QStringLiteral("101"));
    ftp->setPassword(QStringLiteral("1234"));
    // Tests that exercise time-outs set 1 second themselves after this.
    ftp->setTimeout(20);
    // Direction 0 marks a line the client sent and 1 a reply from the server, as the log-on test
    // reads them. Using the control as context ties the connection's life to the control.
    QObject::connect(ftp.get(), &FtpControl::PITrail, ftp.get(), [this](int d, const QString &m) {
      trail.append({d, m});
    });
  }
  // The control goes first, while the simulator still runs, then the simulator stops. Where a test
  // has released ftp, reset does nothing.
  void TearDown() override {
    ftp.reset();
    server.stop();
  }

  // ASSERT_NO_THROW inside a helper only returns from the helper; the calling test records the
  // failure and continues.
  void logOn() { ASSERT_NO_THROW(ftp->setAction(FtpControl::ActLogon)); }

  // Collects the DirList entries raised while one listing action runs; setAction returns after its
  // signals, so entries is complete by the time the connection is dropped. The path is set first,
  // which changes the server folder, then the pattern goes in RemoteFile, then the action runs.
  QList<Entry> list(FtpControl::Actions action, const QString &folder, const QString &pattern) {
    QList<Entry> entries;
    auto c = QObject::connect(
        ftp.get(), &FtpControl::DirList, ftp.get(),
        [&](const QString &, const QString &name, bool isDir, qint64 size, const QString &time) {
          entries.append({name, isDir, size, time});
        });
    ftp->setRemotePath(folder);
    ftp->setRemoteFile(pattern);
    ftp->setAction(action);
    QObject::disconnect(c);
    return entries;
  }

  // Tests name remote files with backslashes, for example messages\1\0\copy.bin; this maps the
  // same file under the simulator's files root with forward slashes so the test can read or write
  // it directly.
  QString serverFile(const QString &relative) const {
    return server.filesRoot() + QLatin1Char('/') + relative;
  }
  // Matches direction and the whole line exactly; a prefix is not enough.
  bool trailHas(int direction, const QString &message) const {
    return trail.contains(qMakePair(direction, message));
  }

  // server is declared first so it is destroyed last; TearDown stops it explicitly after the
  // control is gone anyway.
  sim::ServerSim server;
  std::unique_ptr<FtpControl> ftp;
  QString local;
  // Pairs of direction and line in arrival order; some tests clear it to look only at what
  // follows.
  QList<QPair<int, QString>> trail;
};

TEST_F(FtpControlSim, LogsOnAndOffShowingEachLineButNotThePassword) {
  logOn();
  EXPECT_TRUE(ftp->Connected());
  EXPECT_EQ(ftp->RemotePath(), QStringLiteral("/"));
  EXPECT_TRUE(trailHas(0, QStringLiteral("USER 101")));
  // The password is masked in the trail while the server still receives the real one, as the 230
  // reply shows.
  EXPECT_TRUE(trailHas(0, QStringLiteral("PASS ********")));
  EXPECT_TRUE(trailHas(1, QStringLiteral("230 User 101 logged in")));
  // Checked over every line in both directions, so neither a sent command nor an echo in a reply
  // may show it.
  for (const auto &line : std::as_const(trail))
    EXPECT_FALSE(line.second.contains(QStringLiteral("1234"))) << line.second.toStdString();
  ftp->setAction(FtpControl::ActLogoff);
  EXPECT_FALSE(ftp->Connected());
  // LastReply keeps the server's goodbye even though the control no longer reports a connection.
  EXPECT_TRUE(server.receivedLines().contains(QStringLiteral("QUIT")));
  EXPECT_EQ(ftp->LastReply(), QStringLiteral("221 Goodbye"));
}

TEST_F(FtpControlSim, RefusedLogOnRaisesTheServersReplyAndClosesTheConnection) {
  // The spy counts Error signals, so the test can check that one refusal raises exactly one
  // besides the exception.
  QSignalSpy errors(ftp.get(), &FtpControl::Error);
  ftp->setPassword(QStringLiteral("9999"));
  try {
    ftp->setAction(FtpControl::ActLogon);
    FAIL() << "a wrong password logged on";
  } catch (const plat::Error &e) {
    // The thrown description is the server's reply line verbatim.
    EXPECT_EQ(e.number(), plat::net::ErrServerReply);
    EXPECT_EQ(e.description(), QStringLiteral("530 Login incorrect"));
  }
  EXPECT_EQ(ftp->LastReply(), QStringLiteral("530 Login incorrect"));
  EXPECT_TRUE(trailHas(1, QStringLiteral("530 Login incorrect")));
  // A refused log-on closes the connection.
  EXPECT_FALSE(ftp->Connected());
  ASSERT_EQ(errors.count(), 1);
  EXPECT_EQ(errors.at(0).at(0).toInt(), plat::net::ErrServerReply);

  // The control stays usable for the next attempt.
  ftp->setPassword(QStringLiteral("1234"));
  // Logging on with the right password on the same control must then succeed.
  logOn();
}

TEST_F(FtpControlSim, UploadsAndDownloadsBinaryFilesUnchanged) {
  logOn();
  // 3 MiB plus 17 ends off any round block size, and the appended CR, LF and NUL bytes would be
  // changed by an FTP text-mode transfer, so equality proves a byte-exact binary transfer.
  const QByteArray bytes = randomBytes(3 * 1024 * 1024 + 17) + QByteArray("\r\n\0\n\r", 5);
  writeAll(local + QStringLiteral("/out.bin"), bytes);
  ftp->setLocalFile(local + QStringLiteral("/out.bin"));
  // Backslashes in the remote name reach the server as folders: the file appears at
  // messages/1/0/copy.bin.
  ftp->setRemoteFile(QStringLiteral("messages\\1\\0\\copy.bin"));
  ftp->setAction(FtpControl::ActUpload);
  EXPECT_EQ(readAll(serverFile(QStringLiteral("messages/1/0/copy.bin"))), bytes);

  // RemoteFile still names copy.bin, so the download brings back what was uploaded. The existing
  // local file with a chosen mode must afterwards hold the new bytes, keep that mode, and leave no
  // part file.
  writeAll(local + QStringLiteral("/in.bin"), QByteArray("an older copy"));
  const auto permissions =
      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup;
  QFile::setPermissions(local + QStringLiteral("/in.bin"), permissions);
  ftp->setLocalFile(local + QStringLiteral("/in.bin"));
  ftp->setAction(FtpControl::ActDownload);
  EXPECT_EQ(readAll(local + QStringLiteral("/in.bin")), bytes);
  EXPECT_EQ(QFile::permissions(local + QStringLiteral("/in.bin")), permissions);
  EXPECT_TRUE(partFiles(local).isEmpty());

  // An empty file goes both ways too.
  writeAll(local + QStringLiteral("/empty"), {});
  ftp->setLocalFile(local + QStringLiteral("/empty"));
  ftp->setRemoteFile(QStringLiteral("empty"));
  ftp->setAction(FtpControl::ActUpload);
  ftp->setLocalFile(local + QStringLiteral("/empty-back"));
  ftp->setAction(FtpControl::ActDownload);
  EXPECT_TRUE(QFileInfo::exists(local + QStringLiteral("/empty-back")));
  EXPECT_EQ(QFileInfo(local + QStringLiteral("/empty-back")).size(), 0);
}

// A local file that cannot be sent straight from the page cache (a pipe) is read and sent.
TEST_F(FtpControlSim, UploadsWhatAPipeDelivers) {
  logOn();
  const QString pipe = local + QStringLiteral("/pipe");
  // mkfifo makes a named pipe readable and writable by the owner only.
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  const QByteArray bytes = randomBytes(3 * 1024 * 1024 + 5);
  // Opening a FIFO for writing blocks until a reader opens it, so this thread waits until the
  // control opens the pipe for the upload, then writes 3 MiB plus 5 bytes and closes, which gives
  // the reader end of file.
  std::thread writer([&] {
    QFile f(pipe);
    if (f.open(QIODevice::WriteOnly))
      f.write(bytes);
  });
  ftp->setLocalFile(pipe);
  ftp->setRemoteFile(QStringLiteral("piped.bin"));
  const int error = errorOf([&] { ftp->setAction(FtpControl::ActUpload); });
  // Joined only after the upload returns, since the writer cannot finish until the upload has read
  // what it wrote.
  writer.join();
  EXPECT_EQ(error, 0);
  EXPECT_EQ(readAll(serverFile(QStringLiteral("piped.bin"))), bytes);
}

TEST_F(FtpControlSim, AFailedDownloadLeavesTheLocalFileAsItWas) {
  logOn();
  writeAll(local + QStringLiteral("/keep.mdb"), QByteArray("previous cache"));
  ftp->setLocalFile(local + QStringLiteral("/keep.mdb"));
  // A name the server does not hold; its 550 reply is raised as ErrServerReply.
  ftp->setRemoteFile(QStringLiteral("no\\such\\file.mdb"));
  EXPECT_EQ(errorOf([&] { ftp->setAction(FtpControl::ActDownload); }), plat::net::ErrServerReply);
  EXPECT_TRUE(ftp->LastReply().startsWith(QStringLiteral("550")));
  // The old local content survives and no part file remains.
  EXPECT_EQ(readAll(local + QStringLiteral("/keep.mdb")), QByteArray("previous cache"));
  EXPECT_TRUE(partFiles(local).isEmpty());
  EXPECT_TRUE(ftp->Connected()); // an error reply leaves the session usable
  // NOOP throws if the session was lost, so reaching the next line proves the comment above.
  ftp->setCommand(QStringLiteral("NOOP"));

  // RemoteFile names a file the server holds, so only the local side can fail here: its folder
  // does not exist, which gives ErrLocalFile.
  ftp->setLocalFile(local + QStringLiteral("/no/such/folder/x"));
  ftp->setRemoteFile(QStringLiteral("messages\\1\\0\\101.GRS"));
  EXPECT_EQ(errorOf([&] { ftp->setAction(FtpControl::ActDownload); }), plat::net::ErrLocalFile);
  // Uploading from a local file that does not exist also fails locally, and neither local failure
  // drops the connection, as the check after shows.
  ftp->setLocalFile(local + QStringLiteral("/missing-source"));
  EXPECT_EQ(errorOf([&] { ftp->setAction(FtpControl::ActUpload); }), plat::net::ErrLocalFile);
  EXPECT_TRUE(ftp->Connected());
}

// A server that announces more than any download may hold, and then keeps sending, is held to
// the ceiling whatever it announced: the download fails before the data is written (a lying
// server cannot fill the disk), keeps the local file as it was and leaves no part behind.
TEST_F(FtpControlSim, ADownloadAnnouncedPastTheCeilingFailsBeforeAnythingIsWritten) {
  // Two announced sizes: one far past the ceiling and one a single byte past it, so the check
  // holds at the boundary and not only for huge values.
  const qint64 lies[] = {qint64(1) << 40, FtpControl::kMaxDownloadBytes + 1};
  for (const qint64 lie : lies) {
    SCOPED_TRACE(lie);
    // The simulator announces this size for the download whatever the file really holds.
    server.faults().setAnnouncedSize(lie);
    // Inside the loop because each refused download leaves the control disconnected, as checked at
    // the end of the pass.
    logOn();
    writeAll(local + QStringLiteral("/greeting.grs"), QByteArray("mine"));
    ftp->setLocalFile(local + QStringLiteral("/greeting.grs"));
    ftp->setRemoteFile(QStringLiteral("messages\\1\\0\\101.GRS"));
    // Made per pass, so the count covers this download only.
    QSignalSpy errors(ftp.get(), &FtpControl::Error);
    EXPECT_EQ(errorOf([&] { ftp->setAction(FtpControl::ActDownload); }), plat::net::ErrProtocol);
    ASSERT_EQ(errors.count(), 1);
    // The Error signal's second argument is its description; it names the announced size and the
    // remote name as given, backslashes included.
    EXPECT_EQ(errors.at(0).at(1).toString(),
              QStringLiteral("The server announced %1 bytes for messages\\1\\0\\101.GRS, more "
                             "than the 4294967296 a download may hold.")
                  .arg(lie));
    EXPECT_EQ(readAll(local + QStringLiteral("/greeting.grs")), QByteArray("mine"));
    EXPECT_TRUE(partFiles(local).isEmpty());
    EXPECT_FALSE(ftp->Connected());
  }
  // The same file announced as it is comes whole.
  server.faults().setAnnouncedSize(-1);
  logOn();
  ftp->setAction(FtpControl::ActDownload);
  EXPECT_EQ(readAll(local + QStringLiteral("/greeting.grs")),
            readAll(serverFile(QStringLiteral("messages/1/0/101.GRS"))));
}

// Data connections are asked for with EPSV, which names no address and so serves a server on an
// IPv6 address too; a server that refuses EPSV gets PASV, and is not asked EPSV again on that
// connection. A malformed answer to either fails the transfer with the answer.
TEST_F(FtpControlSim, DataConnectionsAskEpsvFirstAndPasvWhereItIsRefused) {
  using Malformed = sim::ServerSim::MalformedReply;
  // Each row arranges the simulator, expects the same error number for both the download and the
  // listing, and lists the passive commands the server should see: one each for the download, the
  // listing and the listing after the second log-on, with EPSV and PASV both counted where PASV
  // follows a refused EPSV.
  const struct {
    const char *name;
    std::function<void(sim::ServerSim &)> arrange;
    int error;           // of each transfer
    QStringList passive; // the passive commands the two transfers and a second log-on's sent
    // Expected Error text for the failing rows; left empty where the transfers succeed, and not
    // checked there.
    QString description = {};
  } cases[] = {
      {"EPSV answered",
       [](sim::ServerSim &) {},
       0,
       {QStringLiteral("EPSV"), QStringLiteral("EPSV"), QStringLiteral("EPSV")}},
      {"EPSV refused",
       [](sim::ServerSim &s) {
         // Trace: the download's EPSV gets 500 and PASV follows and works; the listing goes
         // straight to PASV; after logging off and on, EPSV is tried once more and PASV follows,
         // giving five lines.
         s.setErrorReply(QStringLiteral("EPSV"), QStringLiteral("500 'EPSV': command not "
                                                                "understood."));
       },
       0,
       {QStringLiteral("EPSV"), QStringLiteral("PASV"), QStringLiteral("PASV"),
        QStringLiteral("EPSV"), QStringLiteral("PASV")}},
      {"EPSV answered with a port out of range",
       [](sim::ServerSim &s) {
         // A malformed EPSV answer fails the transfer with ErrProtocol instead of falling back, so
         // each transfer still shows only EPSV.
         s.setMalformedReply(QStringLiteral("EPSV"), Malformed::BadPassive);
       },
       plat::net::ErrProtocol,
       {QStringLiteral("EPSV"), QStringLiteral("EPSV"), QStringLiteral("EPSV")},
       QStringLiteral("Unexpected reply to EPSV: 229 Entering Extended Passive Mode (|||99999|)")},
      {"EPSV refused and PASV answered with a port out of range",
       [](sim::ServerSim &s) {
         // Here PASV is reached and is itself malformed; the second line being PASV shows the
         // listing ran on the same connection and kept its memory of the refusal.
         s.setErrorReply(QStringLiteral("EPSV"), QStringLiteral("502 Command not implemented"));
         s.setMalformedReply(QStringLiteral("PASV"), Malformed::BadPassive);
       },
       plat::net::ErrProtocol,
       {QStringLiteral("EPSV"), QStringLiteral("PASV"), QStringLiteral("PASV"),
        QStringLiteral("EPSV"), QStringLiteral("PASV")},
       QStringLiteral("Unexpected reply to PASV: 227 Entering Passive Mode (127,0,0,1,256,999)")},
      {"EPSV failing for now",
       [](sim::ServerSim &s) {
         // The test expects a 425 to be raised as the server's reply with no PASV tried, unlike
         // the 500 and 502 rows.
         s.setErrorReply(QStringLiteral("EPSV"), QStringLiteral("425 Cannot open data connection"));
       },
       plat::net::ErrServerReply,
       {QStringLiteral("EPSV"), QStringLiteral("EPSV"), QStringLiteral("EPSV")},
       QStringLiteral("425 Cannot open data connection")},
  };
  // Read once, before any row, to compare with each successful download.
  const QByteArray expected = readAll(serverFile(QStringLiteral("messages/1/0/101.GRS")));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Faults go first, then the row's arrangement, then the transcript is cleared so receivedLines
    // holds only this row's commands.
    server.clearFaults();
    c.arrange(server);
    server.clearTranscript();
    QString description;
    // Keeps the latest Error description for rows expected to fail; disconnected at the end of the
    // row.
    auto connection = QObject::connect(ftp.get(), &FtpControl::Error, ftp.get(),
                                       [&](int, const QString &text) { description = text; });
    // A failed transfer may leave the control disconnected, so each step logs on again only when
    // needed.
    const auto transfers = [&] {
      if (!ftp->Connected())
        logOn();
      ftp->setLocalFile(local + QStringLiteral("/101.GRS"));
      ftp->setRemoteFile(QStringLiteral("messages\\1\\0\\101.GRS"));
      EXPECT_EQ(errorOf([&] { ftp->setAction(FtpControl::ActDownload); }), c.error);
      if (!ftp->Connected())
        logOn();
      ftp->setRemotePath(QStringLiteral("/messages/1/0"));
      // An empty RemoteFile lists the whole folder.
      ftp->setRemoteFile(QString());
      EXPECT_EQ(errorOf([&] { ftp->setAction(FtpControl::ActListDirectory); }), c.error);
    };
    transfers();
    if (c.error == 0) {
      EXPECT_EQ(readAll(local + QStringLiteral("/101.GRS")), expected);
    } else {
      EXPECT_EQ(description, c.description);
    }
    // A new connection asks EPSV again.
    ftp->setAction(FtpControl::ActLogoff);
    logOn();
    ftp->setRemoteFile(QString());
    // Only the passive command this listing sends matters here; its result is ignored.
    errorOf([&] { ftp->setAction(FtpControl::ActListDirectory); });
    ftp->setAction(FtpControl::ActLogoff);
    QObject::disconnect(connection);
    // Keeps the passive commands in order, dropping every other line the server received.
    QStringList passive;
    for (const QString &line : server.receivedLines())
      if (line == QLatin1String("EPSV") || line == QLatin1String("PASV"))
        passive << line;
    EXPECT_EQ(passive, c.passive);
  }
}

TEST_F(FtpControlSim, DeletesAndReportsAMissingFileWithTheServersExactReply) {
  logOn();
  // A file the simulator holds, since this first deletion must succeed and remove it.
  ftp->setRemoteFile(QStringLiteral("messages\\1\\0\\101.GR1"));
  ftp->setAction(FtpControl::ActDeleteFile);
  EXPECT_FALSE(QFileInfo::exists(serverFile(QStringLiteral("messages/1/0/101.GR1"))));

  try {
    // The same name again, now missing.
    ftp->setAction(FtpControl::ActDeleteFile);
    FAIL() << "deleting a missing file succeeded";
  } catch (const plat::Error &e) {
    EXPECT_EQ(e.number(), plat::net::ErrServerReply);
  }
  // LastReply holds the server's reply text exactly.
  EXPECT_EQ(ftp->LastReply(), QStringLiteral("500 Server Error: File not found"));
}

TEST_F(FtpControlSim, RenamesAndMakesFolders) {
  logOn();
  ftp->setRemoteFile(QStringLiteral("messages\\1\\0\\AU101.001"));
  ftp->setRenameTo(QStringLiteral("messages\\1\\0\\AD101.001"));
  ftp->setAction(FtpControl::ActRenameFile);
  EXPECT_TRUE(QFileInfo::exists(serverFile(QStringLiteral("messages/1/0/AD101.001"))));
  EXPECT_FALSE(QFileInfo::exists(serverFile(QStringLiteral("messages/1/0/AU101.001"))));
  // The same rename again: the source is gone, so the server refuses.
  EXPECT_EQ(errorOf([&] { ftp->setAction(FtpControl::ActRenameFile); }), plat::net::ErrServerReply);

  // Back to the root first, so the relative path below resolves against it.
  ftp->setRemotePath(QStringLiteral("/"));
  ftp->setRemotePath(QStringLiteral("HOX/UserPrompts"));
  ftp->setRemoteFile(QStringLiteral("103"));
  ftp->setAction(FtpControl::ActMakeDirectory);
  EXPECT_TRUE(QFileInfo(serverFile(QStringLiteral("HOX/UserPrompts/103"))).isDir());
  // A relative name goes below the current folder, giving the full path checked next.
  ftp->setRemotePath(QStringLiteral("103"));
  EXPECT_EQ(ftp->RemotePath(), QStringLiteral("/HOX/UserPrompts/103"));
}

TEST_F(FtpControlSim, AFolderChangeTheServerRefusesRaisesAndKeepsTheFolder) {
  logOn();
  // Backslashes, including a trailing one, are turned into an absolute slash path.
  ftp->setRemotePath(QStringLiteral("messages\\1\\0\\"));
  EXPECT_EQ(ftp->RemotePath(), QStringLiteral("/messages/1/0"));
  // A refused change raises, and RemotePath stays at the last folder the server accepted.
  EXPECT_EQ(errorOf([&] { ftp->setRemotePath(QStringLiteral("nowhere")); }),
            plat::net::ErrServerReply);
  EXPECT_EQ(ftp->RemotePath(), QStringLiteral("/messages/1/0"));
  ftp->setRemotePath(QStringLiteral("/"));
  EXPECT_EQ(ftp->RemotePath(), QStringLiteral("/"));
}

TEST_F(FtpControlSim, ListsFoldersFullyAndByName) {
  logOn();
  const QList<Entry> full =
      list(FtpControl::ActListDirectoryLong, QStringLiteral("cfiles"), QStringLiteral("*.cf"));
  ASSERT_EQ(full.size(), 3);
  QStringList names;
  for (const Entry &e : full) {
    names.append(e.name);
    EXPECT_FALSE(e.isDir);
    // Size and time are checked against the file on the simulator's disk, the time only to the
    // minute.
    EXPECT_EQ(e.size, QFileInfo(serverFile(QStringLiteral("cfiles/") + e.name)).size());
    EXPECT_EQ(plat::net::parseListingTime(e.time).toString(QStringLiteral("yyyy-MM-dd HH:mm")),
              QFileInfo(serverFile(QStringLiteral("cfiles/") + e.name))
                  .lastModified()
                  .toString(QStringLiteral("yyyy-MM-dd HH:mm")));
  }
  // Sorted case-insensitively so Default.cf comes first whatever order the server lists in.
  names.sort(Qt::CaseInsensitive);
  EXPECT_EQ(names, QStringList({QStringLiteral("Default.cf"), QStringLiteral("night.cf"),
                                QStringLiteral("special.cf")}));

  // The same folder named with a leading slash and other case; the name listing must give the same
  // three entries.
  const QList<Entry> byName =
      list(FtpControl::ActListDirectory, QStringLiteral("/CFiles"), QStringLiteral("*.cf"));
  EXPECT_EQ(byName.size(), 3);

  // An empty pattern lists everything in the root, folders included, so HOX must appear flagged as
  // a folder.
  const QList<Entry> root = list(FtpControl::ActListDirectoryLong, QStringLiteral("/"), {});
  const auto hox = std::find_if(root.begin(), root.end(),
                                [](const Entry &e) { return e.name == QLatin1String("HOX"); });
  ASSERT_NE(hox, root.end());
  EXPECT_TRUE(hox->isDir);

  // A folder with no matching file gives an empty list, not an error.
  EXPECT_TRUE(list(FtpControl::ActListDirectoryLong, QStringLiteral("/HOX/UserPrompts/102"),
                   QStringLiteral("*.vox"))
                  .isEmpty());
}

TEST_F(FtpControlSim, RunsDataServiceCommandsAndRaisesTheirErrorReplies) {
  logOn();
  // Cleared so the last trail line is this command's reply.
  trail.clear();
  ftp->setCommand(QStringLiteral("DCMD SQL SELECT MBXEXT.* INTO tmpMBXEXT FROM MBXEXT"));
  EXPECT_TRUE(ftp->LastReply().startsWith(QStringLiteral("200")));
  ASSERT_FALSE(trail.isEmpty());
  // The reply is recorded as direction 1 and matches LastReply.
  EXPECT_EQ(trail.back(), qMakePair(1, ftp->LastReply()));

  // After the command, a download on the same session must give a non-empty local file.
  ftp->setRemoteFile(QStringLiteral("$p\\selvane.mdb"));
  ftp->setLocalFile(local + QStringLiteral("/tlxdata.mdb"));
  ftp->setAction(FtpControl::ActDownload);
  EXPECT_GT(QFileInfo(local + QStringLiteral("/tlxdata.mdb")).size(), 0);

  try {
    // A statement the simulator cannot run; its 500 reply is raised and kept in LastReply.
    ftp->setCommand(QStringLiteral("DCMD SQL SELECT nothing FROM NoSuchTable"));
    FAIL() << "a bad statement succeeded";
  } catch (const plat::Error &e) {
    EXPECT_EQ(e.number(), plat::net::ErrServerReply);
    EXPECT_TRUE(e.description().startsWith(QStringLiteral("500 Server Error:")));
  }
  EXPECT_TRUE(ftp->LastReply().startsWith(QStringLiteral("500 Server Error:")));
}

TEST_F(FtpControlSim, ACommandWithALineBreakIsNeverSent) {
  logOn();
  // Cleared so the final check sees every line sent from here on.
  server.clearTranscript();
  // A line break would let one call put a second command on the wire, so the control refuses the
  // text before sending anything.
  EXPECT_EQ(errorOf([&] { ftp->setCommand(QStringLiteral("DCMD SQL x\r\nDELE y")); }),
            plat::net::ErrInvalidArgument);
  // The same holds for a remote file name that carries a line break.
  ftp->setRemoteFile(QStringLiteral("a\nDELE b"));
  EXPECT_EQ(errorOf([&] { ftp->setAction(FtpControl::ActDeleteFile); }),
            plat::net::ErrInvalidArgument);
  ftp->setCommand(QStringLiteral("NOOP"));
  // Only the NOOP reached the server.
  EXPECT_EQ(server.receivedLines(), QStringList{QStringLiteral("NOOP")});
}

// The data service reads a statement in the server's code page: each byte of a raw command
// reaches its database as the character of that byte, whether the line was given as bytes or as
// text of that code page.
TEST_F(FtpControlSim, ARawCommandReachesTheServerByteForByte) {
  logOn();
  QByteArray value;
  // Every byte value from 1 to 255 except CR and LF, which would end the command line, and the
  // single quote, which would end the SQL string: 252 bytes. NUL is left out; the next test shows
  // it refused.
  for (int b = 1; b < 256; ++b) {
    if (b != '\r' && b != '\n' && b != '\'')
      value.append(char(b));
  }
  // Reads the comment back from the simulator's database and converts it to code-page bytes, so it
  // compares with value byte for byte.
  const auto stored = [this] {
    return plat::net::toAnsi(
        suite::test::simRow(server.databasePath(),
                            QStringLiteral("SELECT Comment FROM Accounts WHERE RecordId = 1"))
            .value(QStringLiteral("Comment"))
            .toString());
  };
  // The statement itself is bytes, so no conversion stands between the value and the wire.
  const QByteArray line =
      "DCMD SQL UPDATE Accounts SET Comment = '" + value + "' WHERE RecordId = 1";
  // Cleared so exactly one received line, this statement, is expected.
  server.clearTranscript();
  ftp->setCommandBytes(line);
  EXPECT_TRUE(ftp->LastReply().startsWith(QStringLiteral("200")));
  EXPECT_EQ(stored(), value);
  ASSERT_EQ(server.receivedLines().size(), 1);
  EXPECT_EQ(plat::net::toAnsi(server.receivedLines().at(0)), line);
  // The trail shows the line as text converted from the code page, not as raw bytes.
  EXPECT_TRUE(trailHas(0, plat::net::fromAnsi(line)));

  // Text given as characters must be converted to the server's code page, each character arriving
  // as the single byte the literal below expects.
  const QString text = QStringLiteral("\u00c9t\u00e9 \u20ac \u0152uvre \u201cok\u201d \u2026");
  ftp->setCommand(QStringLiteral("DCMD SQL UPDATE Accounts SET Comment = '") + text +
                  QStringLiteral("' WHERE RecordId = 1"));
  EXPECT_EQ(stored(), QByteArray("\xc9t\xe9 \x80 \x8cuvre \x93ok\x94 \x85"));
}

TEST_F(FtpControlSim, ARawCommandTheServerCouldNotReadIsNeverSent) {
  logOn();
  server.clearTranscript();
  // Four byte lines the server could not read as one command: CR LF, a bare LF, an embedded NUL
  // (length 14 given so the NUL and what follows are kept) and an empty line.
  for (const QByteArray &bytes :
       {QByteArray("DCMD SQL x\r\nDELE y"), QByteArray("DCMD SQL x\nDELE y"),
        QByteArray("DCMD SQL 'a\0b'", 14), QByteArray()}) {
    // The hex dump names the failing input in the message.
    EXPECT_EQ(errorOf([&] { ftp->setCommandBytes(bytes); }), plat::net::ErrInvalidArgument)
        << bytes.toHex().toStdString();
  }
  // Sent in another code, the character would reach the server as other characters.
  EXPECT_EQ(errorOf([&] {
              // A character with no byte in the server's code page is refused rather than
              // replaced.
              ftp->setCommand(QStringLiteral("DCMD SQL UPDATE Accounts SET Comment = '\u0142'"));
            }),
            plat::net::ErrInvalidArgument);
  ftp->setCommand(QStringLiteral("NOOP"));
  // None of the refused lines reached the server.
  EXPECT_EQ(server.receivedLines(), QStringList{QStringLiteral("NOOP")});
}

// One direction of the dropped-transfer test; name becomes the instance's suffix.
struct DropCase {
  const char *name;
  bool upload;
};

// Runs the fixture's setup and teardown for each DropCase.
class FtpControlDrop : public FtpControlSim, public ::testing::WithParamInterface<DropCase> {};

TEST_P(FtpControlDrop, ADroppedTransferFailsAndTheControlRecovers) {
  logOn();
  // Larger than what the loopback socket buffers hold, so the client is still sending when
  // the server goes away.
  const QByteArray bytes = randomBytes(qsizetype(32) << 20);
  // Written in both directions, so a download has 32 MiB to fetch.
  writeAll(serverFile(QStringLiteral("source.bin")), bytes);
  // An upload sends the same 32 MiB; a download must leave the existing "mine" untouched.
  writeAll(local + QStringLiteral("/big.bin"), GetParam().upload ? bytes : QByteArray("mine"));
  // The simulator goes away after 300000 bytes, far short of 32 MiB.
  server.setDropAfterBytes(300000);
  QSignalSpy errors(ftp.get(), &FtpControl::Error);
  ftp->setLocalFile(local + QStringLiteral("/big.bin"));
  ftp->setRemoteFile(GetParam().upload ? QStringLiteral("big.bin") : QStringLiteral("source.bin"));
  const int number = errorOf(
      [&] { ftp->setAction(GetParam().upload ? FtpControl::ActUpload : FtpControl::ActDownload); });
  // The server may still get its "426" out before it vanishes.
  EXPECT_TRUE(number == plat::net::ErrConnectionReset || number == plat::net::ErrServerReply ||
              number == plat::net::ErrSocket)
      << number;
  // One Error signal per failed action, whichever of the three numbers came.
  EXPECT_EQ(errors.count(), 1);
  // The action property returns to 0 after the failure.
  EXPECT_EQ(ftp->Action(), 0);
  if (GetParam().upload) {
    // A failed upload leaves no partial file under the target name.
    EXPECT_FALSE(QFileInfo::exists(serverFile(QStringLiteral("big.bin"))));
  } else {
    EXPECT_EQ(readAll(local + QStringLiteral("/big.bin")), QByteArray("mine"));
    EXPECT_TRUE(partFiles(local).isEmpty());
  }

  // Cleared so only the lost connection, not a new drop, makes the next command fail.
  server.clearFaults();
  const int next = errorOf([&] { ftp->setCommand(QStringLiteral("NOOP")); });
  // Both numbers are accepted for the first command after the drop; in either case the control
  // ends disconnected and a new log-on works.
  EXPECT_TRUE(next == plat::net::ErrNotConnected || next == plat::net::ErrConnectionReset) << next;
  EXPECT_FALSE(ftp->Connected());
  logOn();
}

// Each instance is named after its DropCase, giving download and upload.
INSTANTIATE_TEST_SUITE_P(Directions, FtpControlDrop,
                         ::testing::Values(DropCase{"download", false}, DropCase{"upload", true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(FtpControlSim, ASilentServerTimesOut) {
  // The silent simulator sends no reply; with a 1-second time-out the log-on must fail with
  // ErrReplyTimeout and leave no connection.
  server.setSilent(true);
  ftp->setTimeout(1);
  EXPECT_EQ(errorOf([&] { ftp->setAction(FtpControl::ActLogon); }), plat::net::ErrReplyTimeout);
  EXPECT_FALSE(ftp->Connected());
}

// Data that moves renews no time-out: a transfer that drips ends at the first time-out window
// that moved too little, however long the whole would take, and leaves the local file as it
// was; one that keeps a pace runs past the time-out to its end.
TEST_F(FtpControlSim, ATransferThatDripsEndsAtItsPaceButASteadyOneRunsOn) {
  // Each row sends bytes in pieces every intervalMs. One byte each 100 ms is 10 bytes a second;
  // 4096 bytes each 100 ms is 40 KiB a second, so 96 KiB takes about 2.4 s.
  const struct {
    const char *name;
    qint64 bytes;   // each piece the server sends
    int intervalMs; // between pieces
    qsizetype size; // of the file
    // The listing row lists the current folder rather than a file, so its drip.bin stays empty.
    bool listing;
    bool completes;
  } cases[] = {
      // 400 bytes a byte at a time would take 40 s.
      {"download, a byte at a time", 1, 100, 400, false, false},
      {"listing, a byte at a time", 1, 100, 0, true, false},
      // 40 KiB a second for 2.4 s: past the 1 s time-out, yet always moving.
      {"download at a steady pace", 4096, 100, 96 * 1024, false, true},
  };
  logOn();
  // Set after log-on so every row starts with a 1-second window.
  ftp->setTimeout(1);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray bytes = randomBytes(c.size);
    writeAll(serverFile(QStringLiteral("drip.bin")), bytes);
    writeAll(local + QStringLiteral("/drip.bin"), QByteArray("mine"));
    server.faults().setDataDrip(c.bytes, c.intervalMs);
    ftp->setLocalFile(local + QStringLiteral("/drip.bin"));
    ftp->setRemoteFile(c.listing ? QString() : QStringLiteral("drip.bin"));
    // Times the action: a dripping transfer must end well before the 40 s its whole would take,
    // and a steady one must run past the 1 s time-out.
    QElapsedTimer clock;
    clock.start();
    const int number = errorOf([&] {
      ftp->setAction(c.listing ? FtpControl::ActListDirectoryLong : FtpControl::ActDownload);
    });
    const qint64 elapsed = clock.elapsed();
    // Cleared before the checks so the next row's log-on and transfer run without the drip.
    server.clearFaults();
    if (c.completes) {
      EXPECT_EQ(number, 0);
      EXPECT_GT(elapsed, 1000) << "the transfer outlasted the time-out";
      EXPECT_EQ(readAll(local + QStringLiteral("/drip.bin")), bytes);
    } else {
      EXPECT_EQ(number, plat::net::ErrReplyTimeout);
      // Under 4 s: room for a few windows, yet a tenth of the 40 s the dripping download would
      // need.
      EXPECT_LT(elapsed, 4000);
      EXPECT_EQ(readAll(local + QStringLiteral("/drip.bin")), QByteArray("mine"));
      EXPECT_TRUE(partFiles(local).isEmpty());
    }
    // A timed-out transfer may leave the control disconnected; the next row needs a session.
    if (!ftp->Connected())
      logOn();
    // Kept at 1 second for the next row after any log-on.
    ftp->setTimeout(1);
  }
}

// The programs keep one control for a session: a transfer that stalls ends at its own pace,
// with its own count, however much an earlier transfer on the same control moved. Were the
// earlier bytes counted, the stall would be credited for them (four time-outs instead of one)
// and reported as having moved them.
TEST_F(FtpControlSim, AStalledTransferEarnsNothingFromAnEarlierOneOnTheSameControl) {
  // stallAfter is how many bytes the second download moves before the server stops; error is the
  // expected description's start: a plain time-out when nothing moved, a moved-count message when
  // 1000 bytes did.
  const struct {
    const char *name;
    bool uploadFirst;
    qint64 stallAfter; // bytes the stalled download moves
    QString error;
  } cases[] = {
      {"stalled at once after a download", false, 0,
       QStringLiteral("Timed out waiting for the server.")},
      {"stalled at once after an upload", true, 0,
       QStringLiteral("Timed out waiting for the server.")},
      {"stalled after 1000 bytes after a download", false, 1000,
       QStringLiteral("The transfer moved only 1000 bytes in ")},
  };
  // A 1 MiB first transfer moves far more than the stalled one, so counting it would show.
  const QByteArray big = randomBytes(qsizetype(1) << 20);
  writeAll(serverFile(QStringLiteral("big.bin")), big);
  writeAll(serverFile(QStringLiteral("second.bin")), randomBytes(100000));
  // The same bytes locally, as the source for rows that upload first.
  writeAll(local + QStringLiteral("/big.bin"), big);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    server.clearFaults();
    logOn();
    ftp->setTimeout(1);
    ftp->setRemoteFile(QStringLiteral("big.bin"));
    ftp->setLocalFile(
        local + (c.uploadFirst ? QStringLiteral("/big.bin") : QStringLiteral("/big-back.bin")));
    // The first transfer must succeed; only then is the stall armed.
    ASSERT_EQ(errorOf([&] {
                ftp->setAction(c.uploadFirst ? FtpControl::ActUpload : FtpControl::ActDownload);
              }),
              0);

    // Only the second download stalls.
    server.setStallAfterBytes(c.stallAfter);
    writeAll(local + QStringLiteral("/second.bin"), QByteArray("mine"));
    ftp->setRemoteFile(QStringLiteral("second.bin"));
    ftp->setLocalFile(local + QStringLiteral("/second.bin"));
    QSignalSpy errors(ftp.get(), &FtpControl::Error);
    try {
      ftp->setAction(FtpControl::ActDownload);
      // ADD_FAILURE rather than FAIL, so the row's remaining checks still run and the loop goes
      // on.
      ADD_FAILURE() << "a stalled download succeeded";
    } catch (const plat::Error &e) {
      EXPECT_EQ(e.number(), plat::net::ErrReplyTimeout);
      // startsWith, because the moved-count message goes on with a part not fixed here.
      EXPECT_TRUE(e.description().startsWith(c.error)) << e.description().toStdString();
    }
    // One Error for the stalled download; the first transfer raised none.
    EXPECT_EQ(errors.count(), 1);
    EXPECT_EQ(readAll(local + QStringLiteral("/second.bin")), QByteArray("mine"));
    EXPECT_TRUE(partFiles(local).isEmpty());
  }
}

// A "200 OK" nobody asked for, sent late, comes in place of the answer to the deletion, with the
// server's real refusal right behind it: a change's answer with a line already behind it is out
// of step, so the deletion fails at once and the caller can tell it is not known to be done (a
// refusal that came later would be found by the log-off: FtpControlStep).
TEST_F(FtpControlSim, AnAnswerOutOfStepFailsTheChange) {
  logOn();
  // keep.bin must still exist at the end: the refused deletion did nothing.
  writeAll(serverFile(QStringLiteral("keep.bin")), QByteArray("kept"));
  // Sets up the late, unasked "200 OK" tied to NOOP that the comment above describes.
  server.faults().setLateUnaskedLine(QStringLiteral("NOOP"));
  server.setErrorReply(QStringLiteral("DELE"), QStringLiteral("550 Permission denied"));
  // The NOOP that the late line follows; it succeeds on its own reply.
  ftp->setCommand(QStringLiteral("NOOP"));
  ftp->setRemoteFile(QStringLiteral("keep.bin"));
  QSignalSpy errors(ftp.get(), &FtpControl::Error);
  // The DELE's answer comes with another line already behind it, so the control reports
  // ErrOutOfStep rather than success.
  EXPECT_EQ(errorOf([&] { ftp->setAction(FtpControl::ActDeleteFile); }), plat::net::ErrOutOfStep);
  // LastReply shows the stray 200 OK as the deletion's answer.
  EXPECT_EQ(ftp->LastReply(), QStringLiteral("200 OK")) << "the late line looks like a yes";
  // The log-off reads the queued 550 into the trail and still ends without an error; the single
  // Error is the out-of-step one.
  EXPECT_EQ(errorOf([&] { ftp->setAction(FtpControl::ActLogoff); }), 0);
  EXPECT_EQ(errors.count(), 1);
  EXPECT_TRUE(trailHas(FtpControl::TrailServer, QStringLiteral("550 Permission denied")));
  EXPECT_FALSE(ftp->Connected());
  EXPECT_TRUE(QFileInfo::exists(serverFile(QStringLiteral("keep.bin"))));

  // A server in step says goodbye as before.
  server.clearFaults();
  // Log-on and log-off without faults still succeed with no error.
  logOn();
  EXPECT_EQ(errorOf([&] { ftp->setAction(FtpControl::ActLogoff); }), 0);
}

TEST_F(FtpControlSim, ASecondActionWhileOneRunsIsRefusedAndTheFirstCompletes) {
  logOn();
  // Counts refusals made from inside the running download.
  int busyRefusals = 0;
  QObject::connect(ftp.get(), &FtpControl::PITrail, ftp.get(), [&](int d, const QString &m) {
    // Acts only on the server's 150, which arrives while the download is under way.
    if (d != 1 || !m.startsWith(QStringLiteral("150")))
      return;
    // A deletion, a command and a folder change are each tried from inside the handler; each must
    // be refused with ErrBusy, giving 3.
    busyRefusals +=
        errorOf([&] { ftp->setAction(FtpControl::ActDeleteFile); }) == plat::net::ErrBusy;
    busyRefusals += errorOf([&] { ftp->setCommand(QStringLiteral("NOOP")); }) == plat::net::ErrBusy;
    busyRefusals += errorOf([&] { ftp->setRemotePath(QStringLiteral("/")); }) == plat::net::ErrBusy;
  });
  ftp->setRemoteFile(QStringLiteral("messages\\1\\0\\101.GRS"));
  ftp->setLocalFile(local + QStringLiteral("/101.GRS"));
  ftp->setAction(FtpControl::ActDownload);
  EXPECT_EQ(busyRefusals, 3);
  // The download itself is unaffected and completes whole.
  EXPECT_EQ(readAll(local + QStringLiteral("/101.GRS")),
            readAll(serverFile(QStringLiteral("messages/1/0/101.GRS"))));
}

TEST_F(FtpControlSim, IdleInterruptsTheRunningAction) {
  logOn();
  // Setting ActIdle from inside the download, at the 150 reply, ends the running action.
  QObject::connect(ftp.get(), &FtpControl::PITrail, ftp.get(), [&](int d, const QString &m) {
    if (d == 1 && m.startsWith(QStringLiteral("150")))
      ftp->setAction(FtpControl::ActIdle);
  });
  ftp->setRemoteFile(QStringLiteral("messages\\1\\0\\101.GRS"));
  ftp->setLocalFile(local + QStringLiteral("/101.GRS"));
  // The download ends with ErrInterrupted; no local file is made and the connection is closed.
  EXPECT_EQ(errorOf([&] { ftp->setAction(FtpControl::ActDownload); }), plat::net::ErrInterrupted);
  EXPECT_FALSE(QFileInfo::exists(local + QStringLiteral("/101.GRS")));
  EXPECT_FALSE(ftp->Connected());
}

TEST_F(FtpControlSim, MayBeReleasedFromItsEventsWhileAnActionRuns) {
  logOn();
  // Released so the unique_ptr does not delete the control a second time; raw is now the only
  // pointer, and TearDown's reset finds ftp empty.
  FtpControl *raw = ftp.release();
  // The first listed entry deletes the control from inside its own signal; the listing call must
  // then return ErrInterrupted.
  QObject::connect(raw, &FtpControl::DirList, raw, [raw] { delete raw; });
  raw->setRemotePath(QStringLiteral("cfiles"));
  raw->setRemoteFile(QStringLiteral("*.cf"));
  EXPECT_EQ(errorOf([&] { raw->setAction(FtpControl::ActListDirectoryLong); }),
            plat::net::ErrInterrupted);

  // Released by a timer while the control waits for a silent server.
  ftp = std::make_unique<FtpControl>();
  ftp->setRemoteHost(QStringLiteral("127.0.0.1"));
  ftp->setRemotePort(server.ftpPort());
  // 30 s is far longer than the 50 ms timer, so the deletion, not a time-out, ends the wait.
  ftp->setTimeout(30);
  server.setSilent(true);
  // ftp is released again and stays empty to the end of the test.
  raw = ftp.release();
  QTimer::singleShot(50, [raw] { delete raw; });
  EXPECT_EQ(errorOf([&] { raw->setAction(FtpControl::ActLogon); }), plat::net::ErrInterrupted);
}

// A final reply outside its command's success class is a refusal, never a success, whatever the
// server meant by it; the server holds what it held. Named rows: DELE answered 350 was taken as
// done with the file still there, RNTO answered 350 as renamed, and a 350 in place of a
// download's 226 as complete.
TEST_F(FtpControlSim, AFinalReplyOutsideItsCommandsClassIsARefusal) {
  // A 350 reply asks for more before an action can finish, so for these commands it is never a
  // final success.
  const QString pending = QStringLiteral("350 Requested file action pending further information");
  const QByteArray bytes = randomBytes(40000);
  // Each row arms fault, runs act, which must throw, then checks held, which reads the simulator's
  // files or the local file directly.
  const struct {
    const char *name;
    std::function<void()> fault;
    std::function<void()> act;
    std::function<void()> held;
  } cases[] = {
      {"DELE answered 350", [&] { server.setErrorReply(QStringLiteral("DELE"), pending); },
       [&] {
         ftp->setRemoteFile(QStringLiteral("keep.bin"));
         ftp->setAction(FtpControl::ActDeleteFile);
       },
       [&] { EXPECT_EQ(readAll(serverFile(QStringLiteral("keep.bin"))), bytes); }},
      {"RNTO answered 350", [&] { server.setErrorReply(QStringLiteral("RNTO"), pending); },
       [&] {
         ftp->setRemoteFile(QStringLiteral("keep.bin"));
         ftp->setRenameTo(QStringLiteral("renamed.bin"));
         ftp->setAction(FtpControl::ActRenameFile);
       },
       [&] {
         EXPECT_EQ(readAll(serverFile(QStringLiteral("keep.bin"))), bytes);
         EXPECT_FALSE(QFileInfo::exists(serverFile(QStringLiteral("renamed.bin"))));
       }},
      {"a download's 226 replaced by 350",
       [&] { server.setDataDropAfterBytes(bytes.size(), QStringLiteral("RETR"), pending); },
       [&] {
         ftp->setRemoteFile(QStringLiteral("keep.bin"));
         ftp->setLocalFile(local + QStringLiteral("/keep.bin"));
         ftp->setAction(FtpControl::ActDownload);
       },
       [&] {
         EXPECT_EQ(readAll(local + QStringLiteral("/keep.bin")), QByteArray("mine"));
         EXPECT_TRUE(partFiles(local).isEmpty());
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    server.clearFaults();
    // Restored each row, since a row that went wrong could have changed them.
    writeAll(serverFile(QStringLiteral("keep.bin")), bytes);
    writeAll(local + QStringLiteral("/keep.bin"), QByteArray("mine"));
    // A fresh log-on per row, since each refusal leaves the control disconnected.
    logOn();
    c.fault();
    QSignalSpy errors(ftp.get(), &FtpControl::Error);
    try {
      c.act();
      ADD_FAILURE() << "taken as done";
    } catch (const plat::Error &e) {
      EXPECT_EQ(e.number(), plat::net::ErrServerReply);
      EXPECT_EQ(e.description(), pending);
      // changeOutcome classifies the error; a 350 refusal must read as "refused", so the caller
      // knows the change was not made.
      EXPECT_EQ(plat::net::changeOutcomeName(plat::net::changeOutcome(e)),
                QStringLiteral("refused"));
    }
    EXPECT_EQ(errors.count(), 1);
    // The server is not where the command left it: the connection is not used again.
    EXPECT_FALSE(ftp->Connected());
    // Faults cleared before held and before the next row's log-on.
    server.clearFaults();
    c.held();
  }
}

} // namespace
