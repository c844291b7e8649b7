#include "call_config/clsFTP.h"

#include "audio_media/clsAudioTools.h"
#include "call_client/link/clsFTPPort.h"
#include "call_client/link/modMain.h"
#include "call_config/modMain.h"
#include "platform/fs/Folders.h"
#include "platform/net/FtpControl.h"
#include "platform/net/FtpListing.h"
#include "platform/runtime/Error.h"

#include <QDir>
#include <QFile>

namespace hoxcfg {

using hox::CatConn;
using hox::CatDisc;
using hox::CatErro;
using hox::CatSyst;
using hox::SrcDataService;

namespace {

void log(int category, const QString &text, const QString &procedure) {
  LogEvent(SrcDataService, category, text, QStringLiteral("clsFTP.") + procedure);
}

QString errorText(const QString &what, const plat::Error &e) {
  return QStringLiteral("%1, Error: %2, Description: %3")
      .arg(what)
      .arg(e.number())
      .arg(e.description());
}

void removeMatching(const QString &folder, const QString &pattern) {
  const QDir dir(folder);
  for (const QString &name : dir.entryList({pattern}, QDir::Files | QDir::Hidden))
    if (!QFile::remove(dir.filePath(name)))
      throw plat::Error(75, QStringLiteral("Path/File access error"));
}

} // namespace

clsFTP::clsFTP(QObject *parent) : QObject(parent) {}

clsFTP::~clsFTP() = default;

QString clsFTP::host() const {
  return m_haveLogin ? m_host : g_strSBIPAddress;
}
QString clsFTP::user() const {
  return m_haveLogin ? m_user : g_strExtension;
}
QString clsFTP::password() const {
  return m_haveLogin ? m_password : hox::g_strPassword;
}

void clsFTP::setLogin(const QString &host, const QString &user, const QString &password) {
  m_haveLogin = true;
  m_host = host;
  m_user = user;
  m_password = password;
}

bool clsFTP::IsPlainPromptName(const QString &name) {
  if (!name.endsWith(QLatin1String(".vox")) || name.size() <= 4)
    return false;
  for (const QChar c : name)
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
        c.unicode() < 0x20)
      return false;
  return !name.contains(QLatin1String(".."));
}

std::unique_ptr<plat::net::FtpControl> clsFTP::newControl(const QString &user,
                                                          const QString &password) {
  auto control = std::make_unique<plat::net::FtpControl>();
  connect(control.get(), &plat::net::FtpControl::DirList, this, &clsFTP::onDirList);
  control->setRemotePort(hox::clsFTPPort::DataServicePort());
  control->setUser(user);
  control->setPassword(password);
  return control;
}

void clsFTP::requireLogon() const {
  if (!m_uctlFTPPort)
    throw plat::Error(91, QStringLiteral("Object variable or With block variable not set"));
}

bool clsFTP::LocateDataServer(const QString &User, const QString &Pass, const QString &Host) {
  bool located = false;
  auto control = newControl(User, Pass);
  control->setRemoteHost(Host);
  try {
    control->setAction(plat::net::FtpControl::ActLogon);
    located = true;
    log(CatConn, QStringLiteral("DataServer Located"), QStringLiteral("LocateDataServer"));
  } catch (const plat::Error &e) {
    log(CatErro, errorText(QStringLiteral("Error Locating DataServer"), e),
        QStringLiteral("LocateDataServer"));
  }
  try {
    if (control->Connected())
      control->setAction(plat::net::FtpControl::ActLogoff);
  } catch (const plat::Error &) {
  }
  control->setWinsockLoaded(false);
  return located;
}

void clsFTP::Logon() {
  m_uctlFTPPort = newControl(user(), password());
  m_uctlFTPPort->setRemoteHost(host());
  try {
    m_uctlFTPPort->setAction(plat::net::FtpControl::ActLogon);
  } catch (const plat::Error &e) {
    log(CatErro, errorText(QStringLiteral("Error Logging on to DataServer"), e),
        QStringLiteral("Logon"));
    m_uctlFTPPort.reset();
    throw plat::Error(e.number(), QStringLiteral("Error Logging on to DataServer"),
                      QStringLiteral("clsFTP.Logon"));
  }
  log(CatConn, QStringLiteral("DataServer Logon Successful"), QStringLiteral("Logon"));
  bool missing = false;
  try {
    m_uctlFTPPort->setRemotePath(QStringLiteral("/"));
    m_uctlFTPPort->setRemotePath(QStringLiteral("HOX/UserPrompts/") + user());
  } catch (const plat::Error &) {
    missing = true;
  }
  if (missing) {
    try {
      m_uctlFTPPort->setRemotePath(QStringLiteral("/"));
      m_uctlFTPPort->setRemotePath(QStringLiteral("HOX/UserPrompts"));
      m_uctlFTPPort->setRemoteFile(user());
      m_uctlFTPPort->setAction(plat::net::FtpControl::ActMakeDirectory);
    } catch (const plat::Error &e) {
      log(CatErro, errorText(QStringLiteral("Error Logging on to DataServer"), e),
          QStringLiteral("Logon"));
      throw plat::Error(e.number(), QStringLiteral("Error Logging on to DataServer"),
                        QStringLiteral("clsFTP.Logon"));
    }
    log(CatSyst, QStringLiteral("User Directory Created On DataServer"), QStringLiteral("Logon"));
  }
}

void clsFTP::Logoff() {
  if (m_uctlFTPPort) {
    try {
      if (m_uctlFTPPort->Connected())
        m_uctlFTPPort->setAction(plat::net::FtpControl::ActLogoff);
    } catch (const plat::Error &) {
    }
    m_uctlFTPPort.reset();
  }
  log(CatDisc, QStringLiteral("DataServer Logoff"), QStringLiteral("Logoff"));
}

void clsFTP::GetSLSysData() {
  try {
    requireLogon();
    m_uctlFTPPort->setRemotePath(QStringLiteral("/"));
    for (const char *query :
         {"qryMakeTmpCOS", "qryMakeTmpMBXEXT", "qryMakeTmpMENUS", "qryMakeTmpTIMECTRL"})
      m_uctlFTPPort->setCommand(QStringLiteral("DCMD QRY ") + QLatin1String(query));
    m_uctlFTPPort->setRemoteFile(QStringLiteral("$p/selvane.mdb"));
    m_uctlFTPPort->setLocalFile(g_strCfgSysDataDB);
    m_uctlFTPPort->setAction(plat::net::FtpControl::ActDownload);
  } catch (const plat::Error &e) {
    log(CatErro, errorText(QStringLiteral("Error Downloading SysData From DataServer"), e),
        QStringLiteral("GetSLSysData"));
    throw plat::Error(e.number(), e.description(), QStringLiteral("clsFTP.GetSLSysData"));
  }
  log(CatSyst, QStringLiteral("SysData Downloaded from DataServer"),
      QStringLiteral("GetSLSysData"));
}

void clsFTP::GetCommandFiles(plat::db::Recordset &rsCommandFiles) {
  try {
    requireLogon();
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
    log(CatErro, errorText(QStringLiteral("Error Downloading Command Files From DataServer"), e),
        QStringLiteral("GetCommandFiles"));
    throw plat::Error(e.number(), e.description(), QStringLiteral("clsFTP.GetCommandFiles"));
  }
  log(CatSyst, QStringLiteral("Command File Listing Downloaded from DataServer"),
      QStringLiteral("GetCommandFiles"));
}

void clsFTP::changeToPromptFolder() {
  m_uctlFTPPort->setRemotePath(QStringLiteral("/"));
  m_uctlFTPPort->setRemotePath(QStringLiteral("HOX/UserPrompts/") + user());
}

void clsFTP::GetPrompts() {
  const QString procedure = QStringLiteral("GetPrompts");
  try {
    requireLogon();
    m_listing.clear();
    m_listing.reserve(101);
    changeToPromptFolder();
    m_uctlFTPPort->setRemoteFile(QStringLiteral("*.vox"));
    m_uctlFTPPort->setAction(plat::net::FtpControl::ActListDirectoryLong);
    log(CatSyst, QStringLiteral("Prompt Listing Downloaded from DataServer"), procedure);
    plat::fs::ensureFolder(hox::g_strPromptPath, true);
    removeMatching(hox::g_strTempPath, QStringLiteral("*.vox"));
    removeMatching(hox::g_strPromptPath, QStringLiteral("*.wav"));
    const std::vector<ListingRow> rows = m_listing;
    for (const ListingRow &row : rows) {
      if (!IsPlainPromptName(row.name)) {
        log(CatErro,
            QStringLiteral("Prompt Listing Entry Skipped, Not a Prompt File Name: ") + row.name,
            procedure);
        continue;
      }
      const QString vox = hox::g_strTempPath + QLatin1Char('/') + row.name;
      m_uctlFTPPort->setRemoteFile(row.name);
      m_uctlFTPPort->setLocalFile(vox);
      m_uctlFTPPort->setAction(plat::net::FtpControl::ActDownload);
      const QString waveName = row.name.left(row.name.size() - 3) + QStringLiteral("wav");
      const QString wave = hox::g_strPromptPath + QLatin1Char('/') + waveName;
      QFile::remove(wave);
      if (g_objAudioTools)
        g_objAudioTools->ConvertVoxToWave(vox, wave);
      SetPromptDate(wave, plat::net::parseListingTime(row.time));
      log(CatSyst,
          QStringLiteral("Prompt: ") + waveName + QStringLiteral(" Downloaded from DataServer"),
          procedure);
    }
    log(CatSyst, QStringLiteral("All Prompts Downloaded from DataServer"), procedure);
  } catch (const plat::Error &e) {
    log(CatErro, errorText(QStringLiteral("Error Getting Prompts From DataServer"), e), procedure);
    throw plat::Error(e.number(), e.description(), QStringLiteral("clsFTP.GetPrompts"));
  }
}

void clsFTP::SavePrompt(const QString &strPrompt) {
  const QString file = strPrompt + QStringLiteral(".vox");
  try {
    requireLogon();
    if (!IsPlainPromptName(file))
      throw plat::Error(52, QStringLiteral("Bad file name or number"));
    const QString vox = hox::g_strTempPath + QLatin1Char('/') + file;
    QFile::remove(vox);
    if (g_objAudioTools)
      g_objAudioTools->ConvertWaveToVox(
          hox::g_strPromptPath + QLatin1Char('/') + strPrompt + QStringLiteral(".wav"), vox);
    // The converter keeps its failures to itself: without the VOX file there is nothing to send.
    if (!QFile::exists(vox))
      throw plat::Error(53, QStringLiteral("File not found"));
    changeToPromptFolder();
    m_uctlFTPPort->setLocalFile(vox);
    m_uctlFTPPort->setRemoteFile(file);
    m_uctlFTPPort->setAction(plat::net::FtpControl::ActUpload);
  } catch (const plat::Error &e) {
    log(CatErro,
        errorText(QStringLiteral("Error Uploading Prompt: ") + file +
                      QStringLiteral(" to DataServer"),
                  e),
        QStringLiteral("SavePrompt"));
    throw plat::Error(e.number(), e.description(), QStringLiteral("clsFTP.SavePrompt"));
  }
  log(CatSyst, QStringLiteral("Prompt: ") + file + QStringLiteral(" Uploaded to DataServer"),
      QStringLiteral("SavePrompt"));
}

void clsFTP::DeletePrompt(const QString &strPrompt) {
  const QString serverName = strPrompt.left(strPrompt.size() - 3) + QStringLiteral("vox");
  try {
    requireLogon();
    if (!IsPlainPromptName(serverName))
      throw plat::Error(52, QStringLiteral("Bad file name or number"));
    changeToPromptFolder();
    m_uctlFTPPort->setRemoteFile(serverName);
    m_uctlFTPPort->setAction(plat::net::FtpControl::ActDeleteFile);
    const QString vox = hox::g_strTempPath + QLatin1Char('/') + serverName;
    if (QFile::exists(vox) && !QFile::remove(vox))
      throw plat::Error(75, QStringLiteral("Path/File access error"));
    const QString wave = hox::g_strPromptPath + QLatin1Char('/') + strPrompt;
    if (QFile::exists(wave) && !QFile::remove(wave))
      throw plat::Error(75, QStringLiteral("Path/File access error"));
  } catch (const plat::Error &e) {
    log(CatErro, errorText(QStringLiteral("Error Deleting Prompt From DataServer"), e),
        QStringLiteral("DeletePrompt"));
    throw plat::Error(e.number(), e.description(), QStringLiteral("clsFTP.DeletePrompt"));
  }
  log(CatSyst, QStringLiteral("Prompt: ") + serverName + QStringLiteral(" Deleted."),
      QStringLiteral("DeletePrompt"));
}

void clsFTP::onDirList(const QString &, const QString &FileName, bool IsDir, qint64 FileSize,
                       const QString &FileTime) {
  if (IsDir)
    return;
  m_listing.push_back({FileName.toLower(), QString::number(FileSize), FileTime});
}

} // namespace hoxcfg
