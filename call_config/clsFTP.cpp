/*
 * Moves prompt recordings between the user's prompt folder on the data server and the local
 * Prompts folder. It works through a DataServiceLink whose FtpControl, m_uctlFTPPort, runs each
 * listing or transfer as a setAction call, with listings arriving in m_listing. GetPrompts lists
 * the *.vox files, downloads each one into Temp, converts it to a wave in Prompts and then deletes
 * the local files the listing no longer names. SavePrompt goes the other way, converting a wave to
 * VOX and uploading it. Prompts that could not be fetched are recorded in m_missingPrompts. A
 * deletion removes the server file first and the local files after it. Failures are logged and
 * rethrown under a clsFTP procedure name.
 */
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

#include <algorithm>

#include <unistd.h>

namespace hoxcfg {

using hox::CatErro;
using hox::CatSyst;
using hox::SrcDataService;

namespace {

void log(int category, const QString &text, const QString &procedure) {
  // The procedure is prefixed with "clsFTP." so that each log line names the class.
  LogEvent(SrcDataService, category, text, QStringLiteral("clsFTP.") + procedure);
}

QString errorText(const QString &what, const plat::Error &e) {
  return hox::DataServiceLink::formatError(what, e.number(), e.description());
}

// Removes the folder's files that match pattern, but for those named in kept.
void removeOthers(const QString &folder, const QString &pattern, const QStringList &kept) {
  const QDir dir(folder);
  // Hidden files are matched as well. The first file that cannot be removed stops the sweep with
  // error 75 and leaves the rest in place.
  for (const QString &name : dir.entryList({pattern}, QDir::Files | QDir::Hidden))
    if (!kept.contains(name) && !QFile::remove(dir.filePath(name)))
      throw plat::Error(75, QStringLiteral("Path/File access error"));
}

} // namespace

// The link is given a log callback, the FilesLowerCase listing mode and a login provider. The
// provider reads the server address, the extension and the password when it is called, not when
// the object is built.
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

// The limit is the smallest NAME_MAX of Temp and Prompts (255 when neither answers) minus the 16
// bytes of the temporary download suffix: with NAME_MAX 255, the result is 255 − 16 = 239 bytes.
int clsFTP::PromptNameByteLimit() {
  // FtpControl downloads into "<target>.part-XXXXXX" beside the target, Temp/<name>.vox.
  static const int suffix = int(qstrlen(".vox.part-XXXXXX"));
  long limit = 255;
  for (const QString &folder : {hox::g_strTempPath, hox::g_strPromptPath}) {
    const QByteArray path = QFile::encodeName(folder);
    // An empty path, or a pathconf result of 0 or −1, leaves the limit as it was.
    const long max = path.isEmpty() ? -1 : ::pathconf(path.constData(), _PC_NAME_MAX);
    if (max > 0)
      limit = std::min(limit, max);
  }
  return int(limit) - suffix;
}

bool clsFTP::PromptNameFits(const QString &name) {
  // The comparison is in encoded bytes, not characters, so a name with multi-byte characters
  // reaches the limit with fewer characters.
  return QFile::encodeName(name).size() <= PromptNameByteLimit();
}

bool clsFTP::LocateDataServer(const QString &User, const QString &Pass, const QString &Host) {
  return locate(User, Pass, Host);
}

void clsFTP::Logon() {
  // When the log-on fails, the FTP control is released and the same error goes on unchanged.
  try {
    logOn(user(), password(), host());
  } catch (const plat::Error &) {
    m_uctlFTPPort.reset();
    throw;
  }
  // A failure to make the prompt folder is logged and rethrown with a fixed description; the
  // log-on that has already succeeded is not undone.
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

QStringList clsFTP::MissingPrompts() const {
  QStringList names;
  for (const MissingPrompt &missing : m_missingPrompts)
    names << missing.serverName;
  return names;
}

void clsFTP::changeToPromptFolder() {
  // The path is first set to the server root, so the relative prompt path below lands in the same
  // place whatever folder was current before.
  m_uctlFTPPort->setRemotePath(QStringLiteral("/"));
  m_uctlFTPPort->setRemotePath(QStringLiteral("HOX/UserPrompts/") + user());
}

void clsFTP::GetPrompts() {
  const QString procedure = QStringLiteral("GetPrompts");
  // Cleared on every call, so MissingPrompts reports only the latest run.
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
    // The loop works on a copy of the listing.
    const std::vector<ListingRow> rows = m_listing;
    for (const ListingRow &row : rows) {
      if (!IsPlainPromptName(row.name)) {
        log(CatErro,
            QStringLiteral("Prompt Listing Entry Skipped, Not a Prompt File Name: ") + row.name,
            procedure);
        m_missingPrompts.push_back(
            {row.name, true, QStringLiteral("its name is none a prompt can have")});
        continue;
      }
      // A name the recorder's Save refuses as too long: its files cannot be made here.
      if (!PromptNameFits(row.name.left(row.name.size() - 4))) {
        log(CatErro,
            QStringLiteral("Prompt Listing Entry Skipped, Name Too Long for the Files: ") +
                row.name,
            procedure);
        m_missingPrompts.push_back(
            {row.name, true, QStringLiteral("its name is longer than the files here allow")});
        continue;
      }
      // "hello.vox" gives "hello.wav". Both names enter kept before the download is tried, so the
      // sweep below spares the old local files of a prompt whose fetch fails.
      const QString waveName = row.name.left(row.name.size() - 3) + QStringLiteral("wav");
      kept << waveName << row.name;
      const QString vox = hox::g_strTempPath + QLatin1Char('/') + row.name;
      m_uctlFTPPort->setRemoteFile(row.name);
      m_uctlFTPPort->setLocalFile(vox);
      try {
        m_uctlFTPPort->setAction(plat::net::FtpControl::ActDownload);
      } catch (const plat::Error &e) {
        // The server refusing one file, or the local disk refusing its copy, leaves the others
        // to fetch; a lost connection does not.
        const bool oneFile =
            e.number() == plat::net::ErrLocalFile ||
            (e.number() == plat::net::ErrServerReply && m_uctlFTPPort->Connected());
        // Any other error leaves the loop through the outer catch, and the sweep of stale files at
        // the end is then skipped as well.
        if (!oneFile)
          throw;
        log(CatErro,
            errorText(QStringLiteral("Prompt: ") + row.name +
                          QStringLiteral(" Could Not Be Downloaded from DataServer"),
                      e),
            procedure);
        m_missingPrompts.push_back(
            {row.name, false,
             e.number() == plat::net::ErrLocalFile
                 ? QStringLiteral("it could not be written here: ") + e.description()
                 : QStringLiteral("its download failed: ") + e.description()});
        continue;
      }
      const QString wave = hox::g_strPromptPath + QLatin1Char('/') + waveName;
      const QString converted = hox::g_strTempPath + QLatin1Char('/') + waveName;
      // An earlier converted file is deleted first, so its existence afterwards shows this
      // conversion made it. Without audio tools nothing is made, and the prompt is reported as not
      // converted.
      QFile::remove(converted);
      if (g_objAudioTools)
        g_objAudioTools->ConvertVoxToWave(vox, converted, window());
      if (!QFile::exists(converted)) {
        log(CatErro,
            QStringLiteral("Prompt: ") + row.name + QStringLiteral(" Could Not Be Converted"),
            procedure);
        m_missingPrompts.push_back(
            {row.name, false, QStringLiteral("it could not be converted to a wave file")});
        continue;
      }
      // The old wave is removed first because QFile::rename does not overwrite an existing file;
      // on failure the converted file is cleaned up.
      if ((QFile::exists(wave) && !QFile::remove(wave)) || !QFile::rename(converted, wave)) {
        QFile::remove(converted);
        log(CatErro,
            QStringLiteral("Prompt: ") + row.name +
                QStringLiteral(" Could Not Be Stored in the Prompts Folder"),
            procedure);
        m_missingPrompts.push_back(
            {row.name, false, QStringLiteral("it could not be stored in the Prompts folder")});
        continue;
      }
      // The local wave takes the time given in the server's listing.
      SetPromptDate(wave, plat::net::parseListingTime(row.time));
      log(CatSyst,
          QStringLiteral("Prompt: ") + waveName + QStringLiteral(" Downloaded from DataServer"),
          procedure);
    }
    // Every *.vox in Temp and every *.wav in Prompts not named in kept is deleted. Rows skipped as
    // not plain or too long never entered kept, so local files with those names are deleted too.
    removeOthers(hox::g_strTempPath, QStringLiteral("*.vox"), kept);
    removeOthers(hox::g_strPromptPath, QStringLiteral("*.wav"), kept);
    log(CatSyst, QStringLiteral("All Prompts Downloaded from DataServer"), procedure);
  } catch (const plat::Error &e) {
    log(CatErro, errorText(QStringLiteral("Error Getting Prompts From DataServer"), e), procedure);
    // The error is rethrown with its original number and description, now naming
    // clsFTP.GetPrompts.
    throw plat::Error(e.number(), e.description(), QStringLiteral("clsFTP.GetPrompts"));
  }
}

void clsFTP::SavePrompt(const QString &strPrompt) {
  // strPrompt is a base name: "greeting" sends Temp/greeting.vox, converted from
  // Prompts/greeting.wav, as greeting.vox.
  const QString file = strPrompt + QStringLiteral(".vox");
  try {
    requireLogon();
    if (!IsPlainPromptName(file))
      throw plat::Error(52, QStringLiteral("Bad file name or number"));
    const QString vox = hox::g_strTempPath + QLatin1Char('/') + file;
    // Removed first, so a stale VOX from an earlier save cannot pass the existence check below.
    QFile::remove(vox);
    if (g_objAudioTools)
      g_objAudioTools->ConvertWaveToVox(hox::g_strPromptPath + QLatin1Char('/') + strPrompt +
                                            QStringLiteral(".wav"),
                                        vox, window());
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
  // Logged only once the upload has succeeded.
  log(CatSyst, QStringLiteral("Prompt: ") + file + QStringLiteral(" Uploaded to DataServer"),
      QStringLiteral("SavePrompt"));
}

void clsFTP::DeletePrompt(const QString &strPrompt) {
  // The last three characters are replaced by "vox": "greeting.wav" gives "greeting.vox".
  DeleteServerPrompt(strPrompt.left(strPrompt.size() - 3) + QStringLiteral("vox"));
}

QStringList clsFTP::ServerNamesFor(const QString &serverName) {
  // The name listing gives each name whole, with any blank at its ends that the full listing
  // drops.
  m_listing.clear();
  changeToPromptFolder();
  m_uctlFTPPort->setRemoteFile(QStringLiteral("*.vox"));
  m_uctlFTPPort->setAction(plat::net::FtpControl::ActListDirectory);
  QStringList names;
  // Every row that Lists matches is kept, so variants of the name that differ in case or in blanks
  // at the ends are all returned.
  for (const ListingRow &row : m_listing)
    if (Lists(row, serverName))
      names << row.name;
  return names;
}

void clsFTP::DeleteServerPrompt(const QString &serverName) {
  // The server copy goes first; when that throws, the local files stay. A failure to remove the
  // local files is logged and rethrown.
  DeleteOnServer(serverName);
  try {
    RemoveLocalPrompt(serverName);
  } catch (const plat::Error &e) {
    log(CatErro, errorText(QStringLiteral("Error Deleting Prompt From DataServer"), e),
        QStringLiteral("DeletePrompt"));
    throw plat::Error(e.number(), e.description(), QStringLiteral("clsFTP.DeletePrompt"));
  }
}

void clsFTP::RemoveLocalPrompt(const QString &serverName) {
  // For "x.vox", Temp/x.vox and Prompts/x.wav are removed; a file that is not there is no error.
  const QString vox = hox::g_strTempPath + QLatin1Char('/') + serverName;
  if (QFile::exists(vox) && !QFile::remove(vox))
    throw plat::Error(75, QStringLiteral("Path/File access error"));
  const QString wave = hox::g_strPromptPath + QLatin1Char('/') +
                       serverName.left(serverName.size() - 3) + QStringLiteral("wav");
  if (QFile::exists(wave) && !QFile::remove(wave))
    throw plat::Error(75, QStringLiteral("Path/File access error"));
}

std::vector<clsFTP::ListingRow> clsFTP::PromptFolderRows() {
  // Needs a log-on. It returns a copy of the long *.vox listing, so a later listing cannot change
  // what the caller holds.
  requireLogon();
  m_listing.clear();
  changeToPromptFolder();
  m_uctlFTPPort->setRemoteFile(QStringLiteral("*.vox"));
  m_uctlFTPPort->setAction(plat::net::FtpControl::ActListDirectoryLong);
  return m_listing;
}

bool clsFTP::Lists(const ListingRow &row, const QString &serverName) {
  // The full listing drops blanks at a name's ends; the server matches names without regard to
  // case.
  return row.name.trimmed().compare(serverName.trimmed(), Qt::CaseInsensitive) == 0;
}

QStringList clsFTP::HeldOnServer(const QStringList &serverNames) {
  const std::vector<ListingRow> rows = PromptFolderRows();
  QStringList held;
  for (const QString &serverName : serverNames)
    if (std::any_of(rows.begin(), rows.end(),
                    [&serverName](const ListingRow &row) { return Lists(row, serverName); }))
      held << serverName;
  return held;
}

// Absent when no row matches. Other when a row matches but there is no sent file or its size
// differs. AsSent only when the copy read back equals the sent file byte for byte. The first
// matching row decides.
PromptHeld clsFTP::HeldOnServer(const QString &serverName, const QString &sentFile) {
  const std::vector<ListingRow> rows = PromptFolderRows();
  for (const ListingRow &row : rows) {
    if (!Lists(row, serverName))
      continue;
    if (sentFile.isEmpty())
      return PromptHeld::Other;
    // What cannot be compared is not read back: never "not held".
    QFile sent(sentFile);
    if (!sent.open(QIODevice::ReadOnly))
      throw plat::Error(75, QStringLiteral("Path/File access error"));
    const QByteArray bytes = sent.readAll();
    bool sized = false;
    // A size column that does not parse leaves sized false, so the bytes are compared instead of
    // returning Other.
    if (row.size.trimmed().toLongLong(&sized) != bytes.size() && sized)
      return PromptHeld::Other;
    // The same size: its bytes tell a re-recording of the same length from the prompt sent.
    const QString copy = hox::g_strTempPath + QStringLiteral("/readback.vox");
    // Removed first, so that the file compared can only come from this download.
    QFile::remove(copy);
    m_uctlFTPPort->setRemoteFile(serverName);
    m_uctlFTPPort->setLocalFile(copy);
    m_uctlFTPPort->setAction(plat::net::FtpControl::ActDownload);
    QFile held(copy);
    if (!held.open(QIODevice::ReadOnly))
      throw plat::Error(75, QStringLiteral("Path/File access error"));
    const bool same = held.readAll() == bytes;
    held.close();
    // The read-back copy is deleted once it has been compared.
    QFile::remove(copy);
    return same ? PromptHeld::AsSent : PromptHeld::Other;
  }
  return PromptHeld::Absent;
}

void clsFTP::DeleteOnServer(const QString &serverName) {
  const QString procedure = QStringLiteral("DeletePrompt");
  try {
    requireLogon();
    // Any name the listing gave can go (one the start could not fetch among them), but never
    // one that reaches outside the prompt folder.
    if (!serverName.endsWith(QLatin1String(".vox")) || serverName.contains(QLatin1Char('/')) ||
        serverName.contains(QLatin1Char('\\')) || serverName.trimmed().isEmpty() ||
        std::any_of(serverName.begin(), serverName.end(),
                    [](QChar c) { return c.category() == QChar::Other_Control; }))
      throw plat::Error(52, QStringLiteral("Bad file name or number"));
    changeToPromptFolder();
    m_uctlFTPPort->setRemoteFile(serverName);
    try {
      m_uctlFTPPort->setAction(plat::net::FtpControl::ActDeleteFile);
    } catch (const plat::Error &e) {
      // Only a server refusal while still connected is looked into; any other error goes straight
      // to the outer catch.
      if (e.number() != plat::net::ErrServerReply || !m_uctlFTPPort->Connected())
        throw;
      // A prompt already gone from the server is deleted as far as the user is concerned; one
      // whose stored name has a blank at an end goes by that name; a refusal of one that is
      // still there stands.
      const QStringList names = ServerNamesFor(serverName);
      if (names.contains(serverName))
        throw;
      // Each listed variant, such as " x.vox" for "x.vox", is deleted by its stored name. A
      // failure here goes to the outer catch.
      for (const QString &name : names) {
        m_uctlFTPPort->setRemoteFile(name);
        m_uctlFTPPort->setAction(plat::net::FtpControl::ActDeleteFile);
      }
      // The absence is logged only when no variant was listed; deleting a variant adds no line of
      // its own here.
      if (names.isEmpty())
        log(CatSyst,
            QStringLiteral("Prompt: ") + serverName +
                QStringLiteral(" Was No Longer on the DataServer, Deleted Locally"),
            procedure);
    }
  } catch (const plat::Error &e) {
    log(CatErro, errorText(QStringLiteral("Error Deleting Prompt From DataServer"), e), procedure);
    throw plat::Error(e.number(), e.description(), QStringLiteral("clsFTP.DeletePrompt"));
  }
  // Also reached when the prompt was already gone from the server.
  log(CatSyst, QStringLiteral("Prompt: ") + serverName + QStringLiteral(" Deleted."), procedure);
}

} // namespace hoxcfg
