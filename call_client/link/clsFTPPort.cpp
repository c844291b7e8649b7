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

namespace hox {

namespace {

void log(int source, int category, const QString &text, const QString &procedure, int level) {
  LogEvent(source, category, 0, text, QStringLiteral("clsFTPPort.") + procedure, QString(), level);
}

QString errorText(const QString &what, const plat::Error &e) {
  return QStringLiteral("%1, Error: %2, Description: %3")
      .arg(what)
      .arg(e.number())
      .arg(e.description());
}

} // namespace

clsFTPPort::clsFTPPort(QObject *parent) : QObject(parent) {
  log(SrcClient, CatSyst, QStringLiteral("Initializing clsFTPPort"),
      QStringLiteral("Class_Initialize"), LevelDetailed);
}

clsFTPPort::~clsFTPPort() {
  m_uctlFTPPort.reset();
  log(SrcClient, CatSyst, QStringLiteral("clsFTP Object Instance Terminated"),
      QStringLiteral("Class_Terminate"), LevelStandard);
}

int clsFTPPort::DataServicePort() {
  bool ok = false;
  const int port = qEnvironmentVariable("SUITE_FTP_PORT").toInt(&ok);
  return ok && port >= 1 && port <= 65535 ? port : 21;
}

QString clsFTPPort::host() const {
  return m_haveLogin ? m_host : g_strSBIPAddress;
}
QString clsFTPPort::user() const {
  return m_haveLogin ? m_user : QString::number(g_lngExtension);
}
QString clsFTPPort::password() const {
  return m_haveLogin ? m_password : g_strPassword;
}

void clsFTPPort::setLogin(const QString &host, const QString &user, const QString &password) {
  m_haveLogin = true;
  m_host = host;
  m_user = user;
  m_password = password;
}

std::unique_ptr<plat::net::FtpControl> clsFTPPort::newControl(const QString &user,
                                                              const QString &password) {
  auto control = std::make_unique<plat::net::FtpControl>();
  connect(control.get(), &plat::net::FtpControl::DirList, this, &clsFTPPort::onDirList);
  control->setRemotePort(DataServicePort());
  control->setUser(user);
  control->setPassword(password);
  return control;
}

bool clsFTPPort::LocateDataServer(const QString &User, const QString &Pass, const QString &Host) {
  bool located = false;
  auto control = newControl(User, Pass);
  control->setRemoteHost(Host);
  try {
    control->setAction(plat::net::FtpControl::ActLogon);
    located = true;
    log(SrcDataService, CatConn, QStringLiteral("DataServer Located"),
        QStringLiteral("LocateDataServer"), LevelDetailed);
  } catch (const plat::Error &e) {
    log(SrcDataService, CatErro, errorText(QStringLiteral("Error Locating DataServer"), e),
        QStringLiteral("LocateDataServer"), LevelStandard);
  }
  try {
    if (control->Connected())
      control->setAction(plat::net::FtpControl::ActLogoff);
  } catch (const plat::Error &) {
  }
  control->setWinsockLoaded(false);
  return located;
}

void clsFTPPort::Logon() {
  m_uctlFTPPort = newControl(user(), password());
  m_uctlFTPPort->setRemoteHost(host());
  try {
    m_uctlFTPPort->setAction(plat::net::FtpControl::ActLogon);
  } catch (const plat::Error &e) {
    log(SrcDataService, CatErro, errorText(QStringLiteral("Error Logging on to DataServer"), e),
        QStringLiteral("Logon"), LevelStandard);
    throw plat::Error(e.number(), QStringLiteral("Error Logging on to DataServer"),
                      QStringLiteral("clsFTPPort.Logon"));
  }
  log(SrcDataService, CatConn, QStringLiteral("DataServer Logon Successful"),
      QStringLiteral("Logon"), LevelDetailed);
  bool missing = false;
  try {
    m_uctlFTPPort->setRemotePath(QStringLiteral("/"));
    m_uctlFTPPort->setRemotePath(QStringLiteral("HOX/UserPrompts/") + user());
  } catch (const plat::Error &) {
    missing = true;
  }
  if (missing) {
    m_uctlFTPPort->setRemotePath(QStringLiteral("/"));
    m_uctlFTPPort->setRemotePath(QStringLiteral("HOX/UserPrompts"));
    m_uctlFTPPort->setRemoteFile(user());
    m_uctlFTPPort->setAction(plat::net::FtpControl::ActMakeDirectory);
    log(SrcDataService, CatSyst, QStringLiteral("User Directory Created On DataServer"),
        QStringLiteral("Logon"), LevelStandard);
  }
}

void clsFTPPort::Logoff() {
  if (m_uctlFTPPort) {
    try {
      if (m_uctlFTPPort->Connected())
        m_uctlFTPPort->setAction(plat::net::FtpControl::ActLogoff);
    } catch (const plat::Error &) {
    }
    m_uctlFTPPort.reset();
  }
  log(SrcDataService, CatDisc, QStringLiteral("DataServer Logoff"), QStringLiteral("Logoff"),
      LevelDetailed);
}

void clsFTPPort::GetSLSysData() {
  try {
    if (!m_uctlFTPPort)
      throw plat::Error(91, QStringLiteral("Object variable or With block variable not set"));
    m_uctlFTPPort->setRemotePath(QStringLiteral("/"));
    for (const char *query :
         {"qryMakeTmpCOS", "qryMakeTmpMBXEXT", "qryMakeTmpMENUS", "qryMakeTmpTIMECTRL"})
      m_uctlFTPPort->setCommand(QStringLiteral("DCMD QRY ") + QLatin1String(query));
    const QString target = sysDataPath.isEmpty() ? g_strSysDataDB : sysDataPath;
    m_uctlFTPPort->setRemoteFile(QStringLiteral("$p/selvane.mdb"));
    m_uctlFTPPort->setLocalFile(target);
    m_uctlFTPPort->setAction(plat::net::FtpControl::ActDownload);
  } catch (const plat::Error &e) {
    log(SrcDataService, CatErro,
        errorText(QStringLiteral("Error Downloading SysData From DataServer"), e),
        QStringLiteral("GetSLSysData"), LevelStandard);
    throw plat::Error(e.number(), e.description(), QStringLiteral("clsFTPPort.GetSLSysData"));
  }
  log(SrcDataService, CatSyst, QStringLiteral("SysData Downloaded from DataServer"),
      QStringLiteral("GetSLSysData"), LevelDebug);
}

void clsFTPPort::GetCommandFiles(plat::db::Recordset &rsCommandFiles) {
  try {
    if (!m_uctlFTPPort)
      throw plat::Error(91, QStringLiteral("Object variable or With block variable not set"));
    m_listing.clear();
    m_uctlFTPPort->setRemotePath(QStringLiteral("/"));
    m_uctlFTPPort->setRemotePath(QStringLiteral("CFiles"));
    m_uctlFTPPort->setRemoteFile(QStringLiteral("*.cf"));
    m_uctlFTPPort->setAction(plat::net::FtpControl::ActListDirectory);
    rsCommandFiles = plat::db::Recordset::createDetached({QStringLiteral("Name")});
    for (const ListingRow &row : m_listing) {
      rsCommandFiles.addNew();
      rsCommandFiles.setField(0, row.name);
      rsCommandFiles.update();
    }
    if (rsCommandFiles.recordCount() > 0)
      rsCommandFiles.moveFirst();
  } catch (const plat::Error &e) {
    log(SrcDataService, CatErro,
        errorText(QStringLiteral("Error Downloading Command Files From DataServer"), e),
        QStringLiteral("GetCommandFiles"), LevelStandard);
    throw plat::Error(e.number(), e.description(), QStringLiteral("clsFTPPort.GetCommandFiles"));
  }
  log(SrcDataService, CatSyst, QStringLiteral("Command File Listing Downloaded from DataServer"),
      QStringLiteral("GetCommandFiles"), LevelDebug);
}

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
    const int dot = fileName.indexOf(QLatin1Char('.'));
    if (dot < 0)
      throw plat::Error(5, QStringLiteral("Invalid procedure call or argument"));
    const QString base = QString(fileName).remove(dot, 1);
    const auto vrec = plat::fs::joinRelative(g_strTempPath, base + QStringLiteral(".vrec"));
    const auto wrec = plat::fs::joinRelative(g_strTempPath, base + QStringLiteral(".wrec"));
    if (!vrec || !wrec)
      throw plat::Error(52, QStringLiteral("Bad file name or number"));
    if (!m_uctlFTPPort)
      throw plat::Error(91, QStringLiteral("Object variable or With block variable not set"));
    m_uctlFTPPort->setRemotePath(QStringLiteral("/"));
    if (!folder.isEmpty())
      m_uctlFTPPort->setRemotePath(folder);
    m_uctlFTPPort->setRemoteFile(fileName);
    m_uctlFTPPort->setLocalFile(*vrec);
    m_uctlFTPPort->setAction(plat::net::FtpControl::ActDownload);
    log(SrcDataService, CatMesg, QStringLiteral("Caller Name Recording Downloaded from DataServer"),
        QStringLiteral("func_bGetNameRecording"), LevelDetailed);
    if (closeNamePlayer)
      closeNamePlayer();
    QFile::remove(*wrec);
    if (g_objAudioTools)
      g_objAudioTools->ConvertVoxToWave(*vrec, *wrec);
    QFile::remove(*vrec);
    // The converter keeps its failures to itself: without the wave file there is no name.
    if (!QFile::exists(*wrec))
      throw plat::Error(53, QStringLiteral("File not found"));
    log(SrcClient, CatSyst, QStringLiteral("Converted Caller Name Recording from VOX to WAV"),
        QStringLiteral("func_bGetNameRecording"), LevelDebug);
    strRecordingPath = *wrec;
    return true;
  } catch (const plat::Error &e) {
    log(SrcClient, CatErro, errorText(QStringLiteral("Error Getting Caller Name Recording"), e),
        QStringLiteral("func_bGetNameRecording"), LevelStandard);
    return false;
  }
}

void clsFTPPort::onDirList(const QString &, const QString &FileName, bool, qint64 FileSize,
                           const QString &FileTime) {
  m_listing.push_back({FileName, QString::number(FileSize), FileTime});
}

} // namespace hox
