/*
 * Carries the HOX configuration out to a folder the user picks and back in, and clears old logs
 * and recordings. Export and import both pause the call window's links through the registered
 * hooks, ask for a folder, move HoxConfig.mdb with CopyDatabaseFile and the Sounds folder with
 * copyFolder, then resume the links or, after an import, close the call window. Every copied file
 * is written as a hidden part file beside its target, flushed, and renamed over the target. The
 * hooks, the folder picker and the desktop opener are process-wide function slots; while they are
 * unset, pausing does nothing and the desktop's own dialog or xdg-open is used.
 */
#include "call_client/link/modFileAccess.h"

#include "call_client/link/HoxConfigRules.h"
#include "call_client/link/HoxConfigSchema.h"
#include "call_client/link/modConfigDatabase.h"
#include "call_client/link/modMain.h"
#include "platform/db/Connection.h"
#include "platform/fs/FileLock.h"
#include "platform/fs/Folders.h"
#include "platform/runtime/Error.h"
#include "platform/ui/MsgBox.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStorageInfo>

#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hox {

namespace {

const QString kProcedure = QStringLiteral("modFileAccess.LogCleanup");
const QString kExport = QStringLiteral("Export Configuration");
const QString kImport = QStringLiteral("Import Configuration");
constexpr qint64 kExportFreeBytes = 1200000;

// Function-local statics are built on first use, so each slot exists before any setter runs; an
// empty std::function means the slot is unset.
ConfigTransferHooks &transferHooks() {
  static ConfigTransferHooks hooks;
  return hooks;
}

std::function<QString(const QString &, const QString &)> &folderPicker() {
  static std::function<QString(const QString &, const QString &)> picker;
  return picker;
}

std::function<bool(const QUrl &)> &desktopOpener() {
  static std::function<bool(const QUrl &)> opener;
  return opener;
}

// A path that cannot be opened is skipped silently, so the flush never turns a finished copy into
// an error. O_CLOEXEC keeps the descriptor out of any program started meanwhile.
void syncPath(const QString &path, int flags) {
  const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
  if (fd < 0)
    return;
  ::fsync(fd);
  ::close(fd);
}

// Example: target /data/HoxConfig.mdb in process 4242 gives /data/.HoxConfig.mdb.4242.part. Being
// in the same folder keeps the later rename on one file system, and the process id keeps the part
// files of two programs apart.
QString besideName(const QString &target) {
  const QFileInfo info(target);
  return info.absolutePath() + QStringLiteral("/.") + info.fileName() +
         QStringLiteral(".%1.part").arg(QCoreApplication::applicationPid());
}

// Puts a finished file in the target's place in one step and makes the rename durable.
void replaceWith(const QString &written, const QString &target) {
  ::chmod(QFile::encodeName(written).constData(), S_IRUSR | S_IWUSR);
  // The part file is made owner-only and flushed before the rename, so the name never points at
  // data still in the cache.
  syncPath(written, O_RDONLY);
  // The rename swaps the target in one step. When it fails, the part is removed and the old target
  // stays as it was.
  if (::rename(QFile::encodeName(written).constData(), QFile::encodeName(target).constData()) !=
      0) {
    QFile::remove(written);
    throw plat::Error(75, QStringLiteral("Path/File access error: ") + target);
  }
  // Flushing the folder makes the new directory entry survive a power loss.
  syncPath(QFileInfo(target).absolutePath(), O_RDONLY | O_DIRECTORY);
}

void copyFileReplacing(const QString &source, const QString &target) {
  const QString part = besideName(target);
  // QFile::copy will not overwrite an existing file, so a part file left by an earlier run is
  // removed first.
  QFile::remove(part);
  if (!QFile::copy(source, part)) {
    QFile::remove(part);
    throw plat::Error(75, QStringLiteral("Path/File access error: ") + target);
  }
  replaceWith(part, target);
}

// Copies every file of a folder (and its subfolders) into another, overwriting files of the
// same names and keeping the others.
void copyFolder(const QString &source, const QString &target) {
  const QDir from(source);
  if (!from.exists())
    throw plat::Error(76, QStringLiteral("Path not found: ") + source);
  if (!plat::fs::ensureFolder(target))
    throw plat::Error(75, QStringLiteral("Path/File access error: ") + target);
  // Only files are listed, so empty subfolders of the source are not made in the target; each
  // file's own folder is made as that file comes up.
  QDirIterator it(source, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    // Example: Custom/Ring.wav under the source lands at target + "/Custom/Ring.wav".
    const QString relative = from.relativeFilePath(file);
    const QString destination = target + QLatin1Char('/') + relative;
    if (!plat::fs::ensureFolder(QFileInfo(destination).absolutePath()))
      throw plat::Error(75, QStringLiteral("Path/File access error: ") + destination);
    copyFileReplacing(file, destination);
  }
}

QString askFolder(const QString &title) {
  // A picker set by tests takes the place of the dialog; both start in RemovableMediaFolder.
  if (folderPicker())
    return folderPicker()(title, RemovableMediaFolder());
  return QFileDialog::getExistingDirectory(nullptr, title, RemovableMediaFolder());
}

void logTransfer(const QString &procedure, int category, const QString &text, int level) {
  // Lines go to the client log under modFileAccess.<procedure>, with no connection id and no body.
  LogEvent(SrcClient, category, 0, text, QStringLiteral("modFileAccess.") + procedure, QString(),
           level);
}

void pauseComm(bool bPause) {
  // With no hook set, pausing and resuming do nothing.
  if (transferHooks().pauseComm)
    transferHooks().pauseComm(bPause);
}

// The way out of a failed transfer resumes the links; a second failure there changes nothing.
void resumeQuietly() {
  try {
    pauseComm(false);
  } catch (const plat::Error &) {
  }
}

} // namespace

// The writer is built on the first call and kept for the life of the process; LogEvent and
// LogCleanup both write through it.
HoxLogWriter &ClientLog() {
  static HoxLogWriter log(HoxLogWriter::Variant::Client);
  return log;
}

void LogEvent(int source, int category, int connectionId, const QString &text,
              const QString &procedure, const QString &body, int level) {
  ClientLog().LogEvent(source, category, connectionId, text, procedure, body, level);
}

void LogCleanup() {
  HoxLogWriter &log = ClientLog();
  // Today's date is taken from the log writer's clock, so the age check matches the dates in the
  // log names.
  LogCleanup(log, plat::fs::hoxTempFolder(), log.now().date());
}

void LogCleanup(HoxLogWriter &log, const QString &tempFolder, const QDate &today) {
  auto note = [&log](int category, const QString &text, int level) {
    log.LogEvent(SrcClient, category, 0, text, kProcedure, QString(), level);
  };
  note(CatSyst, QStringLiteral("Log File Cleanup Processing"), 2);
  const QDir logs(log.LogsFolder());
  // A missing Logs folder is logged as error 76 and ends the whole clean-up, so the Temp folder is
  // not cleared either.
  if (!logs.exists()) {
    note(CatErro,
         QStringLiteral("Error Accessing Log Files, Error: 76, Description: Path not found"), 1);
    return;
  }
  const QStringList names =
      logs.entryList({QStringLiteral("HoxC*.log")}, QDir::Files | QDir::Hidden, QDir::Name);
  for (const QString &name : names) {
    // HoxConfig's files carry three more letters before the date.
    const int at = name.contains(QLatin1String("HoxCfg")) ? 6 : 4;
    bool yearOk = false, monthOk = false, dayOk = false;
    // The eight characters after the prefix are read as a four-digit year, a two-digit month and a
    // two-digit day. A non-number or an impossible date, such as month 13, is logged as error 13
    // and the file is kept.
    const int year = name.mid(at, 4).toInt(&yearOk);
    const int month = name.mid(at + 4, 2).toInt(&monthOk);
    const int day = name.mid(at + 6, 2).toInt(&dayOk);
    const QDate dated(year, month, day);
    if (!yearOk || !monthOk || !dayOk || !dated.isValid()) {
      note(CatErro,
           QStringLiteral("Error Purging Log File: %1, Error: 13, Description: Type mismatch")
               .arg(name),
           1);
      continue;
    }
    // A file dated exactly 60 days before today stays, and one dated 61 days before is removed. A
    // file dated after today gives a negative count and stays.
    if (dated.daysTo(today) <= 60)
      continue;
    if (!QFile::remove(logs.filePath(name))) {
      note(CatErro,
           QStringLiteral("Error Purging Log File: %1, Error: 75, Description: Path/File access "
                          "error")
               .arg(name),
           1);
      continue;
    }
    note(CatSyst, QStringLiteral("Outdated Log File Purged: %1").arg(name), 2);
  }
  const QDir temp(tempFolder);
  // The pattern matches any name ending in one character followed by "rec". The first file that
  // cannot be removed logs one error without its name and stops the Temp clean-up.
  const QStringList recordings = temp.entryList({QStringLiteral("*.?rec")}, QDir::Files);
  for (const QString &name : recordings) {
    if (!QFile::remove(temp.filePath(name))) {
      note(CatErro,
           QStringLiteral("Error Purging Temporary Files, Error: 75, Description: Path/File "
                          "access error"),
           1);
      return;
    }
  }
}

void SetConfigTransferHooks(const ConfigTransferHooks &hooks) {
  transferHooks() = hooks;
}

void SetConfigFolderPicker(std::function<QString(const QString &, const QString &)> picker) {
  folderPicker() = std::move(picker);
}

QString RemovableMediaFolder() {
  QStringList found;
  for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
    const QString root = volume.rootPath();
    if (volume.isValid() && volume.isReady() &&
        (root.startsWith(QLatin1String("/media/")) ||
         root.startsWith(QLatin1String("/run/media/"))))
      found << root;
  }
  // Sorting keeps the choice stable when several media are mounted: the alphabetically first root
  // wins. Volumes that are not ready are skipped.
  found.sort();
  return found.isEmpty() ? QDir::homePath() : found.first();
}

bool IsConfigDatabase(const QString &path) {
  QFile file(path);
  // The first 16 bytes must be SQLite's header string; a shorter file or any other header is
  // refused without opening a connection.
  if (!file.open(QIODevice::ReadOnly) || file.read(16) != QByteArray("SQLite format 3\0", 16))
    return false;
  file.close();
  try {
    plat::db::Connection cn;
    cn.open(path);
    // Every column the programs read must be there; the values are read through the schema,
    // so a Null or odd value there starts as a new configuration's.
    return config::MissingColumns(cn).isEmpty();
  } catch (const plat::Error &) {
    // Any plat::Error from opening the file or reading its schema means the file is not a
    // configuration database; the error is not passed on.
    return false;
  }
}

void RefuseUnstorableValues(const QString &path) {
  plat::db::Connection cn;
  cn.open(path);
  // Prompts live on the server, which the import does not touch: only their names are checked.
  std::vector<config::Refusal> refused =
      config::StoreRefusals(config::ReadStore(cn), {g_lngDialRestriction, std::nullopt});
  if (refused.empty())
    return;
  // Example: 13 refusals give more = 3, the list is cut to the first 10, and the message ends with
  // "; and 3 more". With 10 or fewer, all are named and nothing is added.
  constexpr size_t kNamed = 10;
  const size_t more = refused.size() > kNamed ? refused.size() - kNamed : 0;
  refused.resize(refused.size() - more);
  QStringList lines;
  for (const config::Refusal &r : refused)
    lines << r.line();
  QString named = lines.join(QStringLiteral("; "));
  if (more > 0)
    named += QStringLiteral("; and %1 more").arg(more);
  throw plat::Error(3317, QStringLiteral("One or more values are prohibited by the rules of the "
                                         "configuration: ") +
                              named);
}

void CopyDatabaseFile(const QString &source, const QString &target) {
  // This error comes before any part file is made, so nothing is left beside the target.
  if (!QFileInfo(source).isFile())
    throw plat::Error(53, QStringLiteral("File not found: ") + source);
  const QString part = besideName(target);
  // VACUUM INTO refuses an existing non-empty file, so a leftover part file is removed first.
  QFile::remove(part);
  try {
    plat::db::Connection cn;
    cn.open(source);
    // SQLite writes a consistent image of the database, with no journal beside it.
    cn.execute(QStringLiteral("VACUUM INTO ?"), {part});
    cn.close();
  } catch (const plat::Error &e) {
    // The part file is removed before the error goes on; its number and description are kept for
    // the caller's message.
    QFile::remove(part);
    throw plat::Error(e.number(), e.description());
  }
  replaceWith(part, target);
}

void ExportConfig(QWidget *window) {
  const QString procedure = QStringLiteral("ExportConfig");
  try {
    // The links are paused before the dialog opens and resumed on every way out: cancel, success,
    // and failure through resumeQuietly.
    pauseComm(true);
    QString folder;
    for (;;) {
      folder = askFolder(kExport);
      if (folder.isEmpty()) {
        pauseComm(false);
        return;
      }
      const QFileInfo info(folder);
      const QStorageInfo volume(folder);
      // The dialog comes back until the folder is a writable directory on a ready volume with at
      // least kExportFreeBytes free. Cancelling leaves nothing written.
      if (info.isDir() && info.isWritable() && volume.isValid() && volume.isReady() &&
          volume.bytesAvailable() >= kExportFreeBytes)
        break;
    }
    CopyDatabaseFile(g_strConfigDB, folder + QStringLiteral("/HoxConfig.mdb"));
    copyFolder(g_strSoundPath, folder + QStringLiteral("/Sounds"));
    const QString done = QStringLiteral("Configuration successfully exported to %1.")
                             .arg(QDir::toNativeSeparators(folder));
    plat::ui::msgBox(window, done, plat::ui::OKOnly, kExport);
    logTransfer(procedure, CatSyst, done, LevelDetailed);
    pauseComm(false);
  } catch (const plat::Error &e) {
    const QString text = QStringLiteral("Error Exporting Configuration, Error: %1, Description: %2")
                             .arg(e.number())
                             .arg(e.description());
    plat::ui::msgBox(window, text, plat::ui::Critical, kExport);
    logTransfer(procedure, CatErro, text, LevelStandard);
    resumeQuietly();
  }
}

void ImportConfig(QWidget *window) {
  const QString procedure = QStringLiteral("ImportConfig");
  try {
    pauseComm(true);
    QString folder;
    for (;;) {
      folder = askFolder(kImport);
      if (folder.isEmpty()) {
        pauseComm(false);
        return;
      }
      const QFileInfo info(folder);
      if (info.isDir() && info.isReadable())
        break;
    }
    // These three checks run before the lock is taken. A missing file (53), a file that is not a
    // configuration database (3343) or a refused value (3317) ends the import with the local files
    // untouched.
    const QString database = folder + QStringLiteral("/HoxConfig.mdb");
    if (!QFileInfo(database).isFile())
      throw plat::Error(53, QStringLiteral("File not found: ") + database);
    if (!IsConfigDatabase(database))
      throw plat::Error(3343, QStringLiteral("Unrecognized database format '%1'.").arg(database));
    RefuseUnstorableValues(database);
    {
      // Not while HoxConfig puts its working copy in place: it then merges onto the import. The
      // lock is waited for once with the window's events running; another program keeping it
      // leaves everything as it was and the program running, for the user to import again.
      const std::unique_ptr<plat::fs::FileLock> lock =
          TakeConfigDatabaseLock(window, g_strConfigDB);
      if (!lock) {
        const QString held = plat::fs::FileLock::heldText(
            QDir::toNativeSeparators(g_strConfigDB), plat::fs::FileLock::beside(g_strConfigDB));
        logTransfer(procedure, CatErro, QStringLiteral("Configuration Not Imported: ") + held,
                    LevelStandard);
        plat::ui::msgBox(window,
                         held + QStringLiteral("\r\nThe configuration was not imported and "
                                               "nothing was changed: import it again once that "
                                               "program has finished."),
                         plat::ui::Exclamation, kImport);
        resumeQuietly();
        return;
      }
      // The lock covers only the database replacement. It is released at the end of this block,
      // before the Sounds copy.
      CopyDatabaseFile(database, g_strConfigDB);
    }
    // The imported sounds are copied over the local ones and the rest are kept. A Sounds folder
    // missing from the source raises 76 and takes the error path.
    copyFolder(folder + QStringLiteral("/Sounds"), g_strSoundPath);
    plat::ui::msgBox(window,
                     QStringLiteral("Configuration successfully imported.\r\nApplication will "
                                    "now terminate, new configuration will be in effect after "
                                    "restart."),
                     plat::ui::OKOnly, kImport);
    logTransfer(procedure, CatSyst, QStringLiteral("Configuration successfully imported."),
                LevelDetailed);
  } catch (const plat::Error &e) {
    plat::ui::msgBox(window,
                     QStringLiteral("Error Importing Configuration, Application will now "
                                    "terminate, Error: %1, Description: %2")
                         .arg(e.number())
                         .arg(e.description()),
                     plat::ui::Critical, kImport);
    logTransfer(procedure, CatErro,
                QStringLiteral("Error Importing Configuration, Error: %1, Description: %2")
                    .arg(e.number())
                    .arg(e.description()),
                LevelStandard);
    resumeQuietly();
  }
  // This is reached after success and after any plat::Error alike, so the program ends either way.
  // The cancel and lock-held paths return earlier and leave it running.
  if (transferHooks().closeMainWindow)
    transferHooks().closeMainWindow();
}

void OpenWithDesktop(const QUrl &url, QObject *context, std::function<void(bool opened)> done) {
  // A set opener answers at once, and so do Qt's desktop services when no xdg-open is found on the
  // PATH.
  if (desktopOpener()) {
    done(desktopOpener()(url));
    return;
  }
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) {
    done(QDesktopServices::openUrl(url));
    return;
  }
  // The process is a child of context, so it is deleted with context at the latest.
  auto *process = new QProcess(context);
  process->setProgram(opener);
  // A local file is passed as a plain path; anything else is passed as its fully encoded URL.
  process->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
  // The handler may outlive the program: it is given no pipe of ours.
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  // done is shared by the two handlers below. A failed start never emits finished, and
  // errorOccurred leaves every other error to finished, so done is called once.
  auto report = std::make_shared<std::function<void(bool)>>(std::move(done));
  // Because context is the receiver, the handlers are dropped once context is destroyed, and done
  // is never called for a destroyed owner.
  QObject::connect(process, &QProcess::finished, context,
                   [process, report](int code, QProcess::ExitStatus status) {
                     process->deleteLater();
                     (*report)(status == QProcess::NormalExit && code == 0);
                   });
  QObject::connect(process, &QProcess::errorOccurred, context,
                   [process, report](QProcess::ProcessError error) {
                     if (error != QProcess::FailedToStart)
                       return; // a crash also ends it: finished reports it
                     process->deleteLater();
                     (*report)(false);
                   });
  // The owner going first ends only the opener; a handler it started keeps running.
  QObject::connect(context, &QObject::destroyed, process, [process] {
    // The handlers are disconnected first, so the kill below reports nothing to them.
    process->disconnect();
    if (process->state() != QProcess::NotRunning) {
      process->kill();
      process->waitForFinished(1000);
    }
  });
  process->start();
}

void SetDesktopOpener(std::function<bool(const QUrl &)> opener) {
  desktopOpener() = std::move(opener);
}

} // namespace hox
