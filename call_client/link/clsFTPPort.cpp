/*
 * Gives the call client a data-service connection built on DataServiceLink. The constructor hands
 * the link a logging callback, the listing mode and a login taken from the program-wide
 * switchboard address, extension and password, and most public methods pass straight through to
 * the link's logon, logoff, download and listing steps. func_bGetNameRecording fetches a caller's
 * recorded name: SplitRecordingPath checks the path, the file is downloaded into a unique
 * temporary .vrec and converted to a .wrec in the temp folder, and the .wrec path is handed back
 * through the argument. Its failures are caught, logged and reported as false, while Logoff
 * rethrows the link's failure under its own procedure name.
 */
#include "call_client/link/clsFTPPort.h"

#include "audio_media/clsAudioTools.h"
#include "call_client/link/HoxLogWriter.h"
#include "call_client/link/modFileAccess.h"
#include "call_client/link/modMain.h"
#include "platform/fs/Folders.h"
#include "platform/net/FtpControl.h"
#include "platform/runtime/Error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QWidget>

namespace hox {

namespace {

// Every entry from this file gets a procedure prefixed with "clsFTPPort.", event number 0 and no
// body.
void log(int source, int category, const QString &text, const QString &procedure, int level) {
  LogEvent(source, category, 0, text, QStringLiteral("clsFTPPort.") + procedure, QString(), level);
}

// DataServiceLink::formatError builds the text, so these messages match the link's own error
// format.
QString errorText(const QString &what, const plat::Error &e) {
  return DataServiceLink::formatError(what, e.number(), e.description());
}

} // namespace

clsFTPPort::clsFTPPort(QObject *parent)
    : QObject(parent),
      DataServiceLink(
          QStringLiteral("clsFTPPort"),
          [](int category, int level, const QString &text, const QString &procedure) {
            // The link's own log lines go under the data-service source, with the procedure name
            // passed through unprefixed.
            LogEvent(SrcDataService, category, 0, text, procedure, QString(), level);
          },
          Listing::AsListed,
          [] {
            // The lambda reads the globals each time it is called, so a call made after they
            // change sees the new values.
            return Login{g_strSBIPAddress, QString::number(g_lngExtension), g_strPassword};
          }) {
  log(SrcClient, CatSyst, QStringLiteral("Initializing clsFTPPort"),
      QStringLiteral("Class_Initialize"), LevelDetailed);
}

clsFTPPort::~clsFTPPort() {
  // The FTP control is dropped before the termination line is logged.
  m_uctlFTPPort.reset();
  log(SrcClient, CatSyst, QStringLiteral("clsFTP Object Instance Terminated"),
      QStringLiteral("Class_Terminate"), LevelStandard);
}

bool clsFTPPort::LocateDataServer(const QString &User, const QString &Pass, const QString &Host) {
  return locate(User, Pass, Host);
}

void clsFTPPort::Logon() {
  // Uses the current login values, which are the program-wide ones unless setLogin changed them;
  // if logOn throws, the prompt folder is not checked.
  logOn(user(), password(), host());
  ensurePromptFolder(user());
}

void clsFTPPort::Logoff() {
  // logOff reports its failure as a value rather than throwing; the rethrow keeps the number and
  // description and names Logoff as the source.
  if (const std::optional<plat::Error> failure = logOff())
    throw plat::Error(failure->number(), failure->description(),
                      QStringLiteral("clsFTPPort.Logoff"));
}

void clsFTPPort::GetSLSysData() {
  downloadSysData(g_strSysDataDB);
}

void clsFTPPort::GetCommandFiles(plat::db::Recordset &rsCommandFiles) {
  listCommandFiles(rsCommandFiles);
}

// Example: "\HOX\Names\123.vox" loses its leading "\" and gives the file name "123.vox" and the
// folder "HOX/Names", while "123.vox" alone gives an empty folder. An empty path, a doubled or
// trailing "\", ".", "..", or a segment holding "/", ":" or NUL makes it return false, so no
// segment can climb out of the tree or smuggle in another separator.
bool clsFTPPort::SplitRecordingPath(const QString &path, QString *folder, QString *fileName) {
  QString work = path;
  if (work.startsWith(QLatin1Char('\\')))
    work.remove(0, 1);
  const QStringList parts = work.split(QLatin1Char('\\'));
  for (const QString &part : parts) {
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") ||
        part.contains(QLatin1Char('/')) || part.contains(QLatin1Char(':')) ||
        part.contains(QChar(0)))
      return false;
  }
  *fileName = parts.last();
  *folder = parts.mid(0, parts.size() - 1).join(QLatin1Char('/'));
  return true;
}

bool clsFTPPort::func_bGetNameRecording(QString &strRecordingPath) {
  try {
    // One leading "\" names the root; SplitRecordingPath takes it off.
    QString folder, fileName;
    if (!SplitRecordingPath(strRecordingPath, &folder, &fileName))
      throw plat::Error(52, QStringLiteral("Bad file name or number"));
    // Only the first dot counts; a name without one is refused.
    const int dot = fileName.indexOf(QLatin1Char('.'));
    if (dot < 0)
      throw plat::Error(5, QStringLiteral("Invalid procedure call or argument"));
    // Removes just that first dot, so "123.vox" gives the base "123vox" and the .wrec name
    // "123vox.wrec", and "a.b.c" gives "ab.c".
    const QString base = QString(fileName).remove(dot, 1);
    // An empty result from joinRelative is treated as a bad file name.
    const auto wrec = plat::fs::joinRelative(g_strTempPath, base + QStringLiteral(".wrec"));
    if (!wrec)
      throw plat::Error(52, QStringLiteral("Bad file name or number"));
    // The download comes into a file of its own: another call's download of the same name may
    // run meanwhile (during this one's transfer or conversion).
    QTemporaryFile download(g_strTempPath + QLatin1Char('/') + base +
                            QStringLiteral(".XXXXXX.vrec"));
    // QTemporaryFile replaces XXXXXX with unique characters and creates the file on open. Closing
    // it lets the FTP control write to the name, and the object still removes the file when it
    // goes out of scope, including when an error is thrown.
    if (!download.open())
      throw plat::Error(75, QStringLiteral("Path/File access error"));
    download.close();
    const QString vrec = download.fileName();
    requireLogon();
    // Starting from "/" on every call means a name with no folder is fetched from the root, not
    // from the remote path the previous transfer left behind.
    m_uctlFTPPort->setRemotePath(QStringLiteral("/"));
    if (!folder.isEmpty())
      m_uctlFTPPort->setRemotePath(folder);
    m_uctlFTPPort->setRemoteFile(fileName);
    m_uctlFTPPort->setLocalFile(vrec);
    m_uctlFTPPort->setAction(plat::net::FtpControl::ActDownload);
    log(SrcDataService, CatMesg, QStringLiteral("Caller Name Recording Downloaded from DataServer"),
        QStringLiteral("func_bGetNameRecording"), LevelDetailed);
    // The player is closed and the old .wrec deleted before the conversion, so the existence check
    // below can only be satisfied by this conversion's output.
    if (closeNamePlayer)
      closeNamePlayer(*wrec);
    QFile::remove(*wrec);
    // With no audio tools there is no conversion, and the missing .wrec ends the call with "File
    // not found".
    if (g_objAudioTools)
      g_objAudioTools->ConvertVoxToWave(vrec, *wrec, window());
    QFile::remove(vrec);
    // The converter keeps its failures to itself: without the wave file there is no name.
    if (!QFile::exists(*wrec))
      throw plat::Error(53, QStringLiteral("File not found"));
    log(SrcClient, CatSyst, QStringLiteral("Converted Caller Name Recording from VOX to WAV"),
        QStringLiteral("func_bGetNameRecording"), LevelDebug);
    // The argument is replaced only on success; on failure it keeps the server path.
    strRecordingPath = *wrec;
    return true;
  } catch (const plat::Error &e) {
    log(SrcClient, CatErro, errorText(QStringLiteral("Error Getting Caller Name Recording"), e),
        QStringLiteral("func_bGetNameRecording"), LevelStandard);
    return false;
  }
}

} // namespace hox
