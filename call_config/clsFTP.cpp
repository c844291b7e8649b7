#include "call_config/clsFTP.h"

#include "audio_media/clsAudioTools.h"
#include "call_client/link/PromptName.h"
#include "call_client/link/modMain.h"
#include "call_config/modMain.h"
#include "platform/fs/Folders.h"
#include "platform/net/FtpControl.h"
#include "platform/net/FtpListing.h"
#include "platform/runtime/Error.h"

#include <QDir>
#include <QFile>

namespace hoxcfg {

using hox::CatErro;
using hox::CatSyst;
using hox::SrcDataService;

namespace {

void log(int category, const QString &text, const QString &procedure) {
  LogEvent(SrcDataService, category, text, QStringLiteral("clsFTP.") + procedure);
}

QString errorText(const QString &what, const plat::Error &e) {
  return hox::DataServiceLink::formatError(what, e.number(), e.description());
}

// Removes the folder's files that match pattern, but for those named in kept.
void removeOthers(const QString &folder, const QString &pattern, const QStringList &kept) {
  const QDir dir(folder);
  for (const QString &name : dir.entryList({pattern}, QDir::Files | QDir::Hidden))
    if (!kept.contains(name) && !QFile::remove(dir.filePath(name)))
      throw plat::Error(75, QStringLiteral("Path/File access error"));
}

} // namespace

clsFTP::clsFTP(QObject *parent)
    : QObject(parent), DataServiceLink(
                           QStringLiteral("clsFTP"),
                           [](int category, int, const QString &text, const QString &procedure) {
                             LogEvent(SrcDataService, category, text, procedure);
                           },
                           Listing::FilesLowerCase,
                           [] {
                             return Login{g_strSBIPAddress, g_strExtension, hox::g_strPassword};
                           }) {}

clsFTP::~clsFTP() = default;

bool clsFTP::IsPlainPromptName(const QString &name) {
  return hox::IsValidPromptFile(name, QStringLiteral(".vox"));
}

bool clsFTP::LocateDataServer(const QString &User, const QString &Pass, const QString &Host) {
  return locate(User, Pass, Host);
}

void clsFTP::Logon() {
  try {
    logOn(user(), password(), host());
  } catch (const plat::Error &) {
    m_uctlFTPPort.reset();
    throw;
  }
  try {
    ensurePromptFolder(user());
  } catch (const plat::Error &e) {
    log(CatErro, errorText(QStringLiteral("Error Logging on to DataServer"), e),
        QStringLiteral("Logon"));
    throw plat::Error(e.number(), QStringLiteral("Error Logging on to DataServer"),
                      QStringLiteral("clsFTP.Logon"));
  }
}

void clsFTP::Logoff() {
  logOff();
}

void clsFTP::GetSLSysData() {
  downloadSysData(g_strCfgSysDataDB);
}

void clsFTP::GetCommandFiles(plat::db::Recordset &rsCommandFiles) {
  listCommandFiles(rsCommandFiles);
}

void clsFTP::changeToPromptFolder() {
  m_uctlFTPPort->setRemotePath(QStringLiteral("/"));
  m_uctlFTPPort->setRemotePath(QStringLiteral("HOX/UserPrompts/") + user());
}

void clsFTP::GetPrompts() {
  const QString procedure = QStringLiteral("GetPrompts");
  m_missingPrompts.clear();
  try {
    requireLogon();
    m_listing.clear();
    m_listing.reserve(101);
    changeToPromptFolder();
    m_uctlFTPPort->setRemoteFile(QStringLiteral("*.vox"));
    m_uctlFTPPort->setAction(plat::net::FtpControl::ActListDirectoryLong);
    log(CatSyst, QStringLiteral("Prompt Listing Downloaded from DataServer"), procedure);
    plat::fs::ensureFolder(hox::g_strPromptPath, true);
    // A local prompt goes only once its replacement has arrived, or when the server no longer
    // lists it; one the server will not give stays as it was.
    QStringList kept;
    const std::vector<ListingRow> rows = m_listing;
    for (const ListingRow &row : rows) {
      if (!IsPlainPromptName(row.name)) {
        log(CatErro,
            QStringLiteral("Prompt Listing Entry Skipped, Not a Prompt File Name: ") + row.name,
            procedure);
        m_missingPrompts << row.name;
        continue;
      }
      const QString waveName = row.name.left(row.name.size() - 3) + QStringLiteral("wav");
      kept << waveName << row.name;
      const QString vox = hox::g_strTempPath + QLatin1Char('/') + row.name;
      m_uctlFTPPort->setRemoteFile(row.name);
      m_uctlFTPPort->setLocalFile(vox);
      try {
        m_uctlFTPPort->setAction(plat::net::FtpControl::ActDownload);
      } catch (const plat::Error &e) {
        // The server refusing one file leaves the others to fetch; a lost connection does not.
        if (e.number() != plat::net::ErrServerReply || !m_uctlFTPPort->Connected())
          throw;
        log(CatErro,
            errorText(QStringLiteral("Prompt: ") + row.name +
                          QStringLiteral(" Could Not Be Downloaded from DataServer"),
                      e),
            procedure);
        m_missingPrompts << row.name;
        continue;
      }
      const QString wave = hox::g_strPromptPath + QLatin1Char('/') + waveName;
      const QString converted = hox::g_strTempPath + QLatin1Char('/') + waveName;
      QFile::remove(converted);
      if (g_objAudioTools)
        g_objAudioTools->ConvertVoxToWave(vox, converted);
      if (!QFile::exists(converted)) {
        log(CatErro,
            QStringLiteral("Prompt: ") + row.name + QStringLiteral(" Could Not Be Converted"),
            procedure);
        m_missingPrompts << row.name;
        continue;
      }
      if ((QFile::exists(wave) && !QFile::remove(wave)) || !QFile::rename(converted, wave))
        throw plat::Error(75, QStringLiteral("Path/File access error"));
      SetPromptDate(wave, plat::net::parseListingTime(row.time));
      log(CatSyst,
          QStringLiteral("Prompt: ") + waveName + QStringLiteral(" Downloaded from DataServer"),
          procedure);
    }
    removeOthers(hox::g_strTempPath, QStringLiteral("*.vox"), kept);
    removeOthers(hox::g_strPromptPath, QStringLiteral("*.wav"), kept);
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

} // namespace hoxcfg
