#include "call_config/modKeptRecordings.h"

#include "call_client/link/modMain.h"
#include "call_config/modMain.h"
#include "platform/fs/FileLock.h"
#include "platform/fs/Folders.h"
#include "platform/media/WaveData.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace hoxcfg {

namespace {

constexpr auto kFolder = "KeptRecordings";
// A reader that finds leftovers waits this long at most for the lock; held longer (another
// program keeping), the leftovers are tidied by a later read.
constexpr int kTidyWaitMs = 200;

void log(int category, const QString &text, const QString &procedure) {
  LogEvent(hox::SrcClient, category, text, QStringLiteral("modKeptRecordings.") + procedure);
}

QString metaOf(const QString &wave) {
  return wave.left(wave.size() - 3) + QStringLiteral("txt");
}

QString idOf(const QString &file) {
  const QString name = QFileInfo(file).fileName();
  return name.left(name.indexOf(QLatin1Char('.')));
}

// The ids this process is writing now: a listing of this process (its lock nests) leaves them.
QSet<QString> &writing() {
  static QSet<QString> ids;
  return ids;
}

std::function<void(const char *)> &stepHook() {
  static std::function<void(const char *)> hook;
  return hook;
}

void step(const char *name) {
  if (stepHook())
    stepHook()(name);
}

// An id that no other recording of this or another run takes: the moment, the process, a count.
QString newId() {
  static int count = 0;
  return QStringLiteral("%1-%2-%3")
      .arg(QDateTime::currentMSecsSinceEpoch(), 14, 10, QLatin1Char('0'))
      .arg(QCoreApplication::applicationPid())
      .arg(++count);
}

constexpr QFileDevice::Permissions kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString folderPath() {
  return hox::g_strAppPath + QLatin1Char('/') + QLatin1String(kFolder);
}

QString lockPath() {
  return plat::fs::FileLock::beside(folderPath());
}

// On the disk before it is named: an end of the machine keeps what the user was told is kept.
bool syncFile(const QString &path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

QJsonObject readDescription(const QString &path) {
  QFile meta(path);
  return meta.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(meta.readAll()).object()
                                        : QJsonObject();
}

bool playable(const QString &wave) {
  plat::media::WaveData data;
  return plat::media::readWaveFile(wave, data) == plat::media::WaveReadStatus::Ok &&
         data.frames() > 0;
}

QByteArray bytesOf(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Listing {
  std::vector<KeptRecording> kept; // every extension's
  QStringList leftovers;           // files of no whole recording
};

Listing list() {
  Listing listing;
  const QDir dir(folderPath());
  const QStringList files = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  QSet<QString> whole;
  for (const QString &file : files) {
    if (!file.endsWith(QLatin1String(".txt")) || writing().contains(idOf(file)))
      continue;
    const QString path = dir.filePath(file);
    const QString wave = path.left(path.size() - 3) + QStringLiteral("wav");
    const QJsonObject about = readDescription(path);
    const QString name = about.value(QStringLiteral("prompt")).toString();
    // A description names a wave put in place before it; one without (a drop between its two
    // removals) or one that does not read is no recording.
    if (name.isEmpty() || !QFileInfo::exists(wave))
      continue;
    whole << file << QFileInfo(wave).fileName();
    listing.kept.push_back({name, wave, about.value(QStringLiteral("extension")).toString(),
                            about.value(QStringLiteral("unknown")).toBool(), !playable(wave)});
  }
  for (const QString &file : files)
    if (!whole.contains(file) && !writing().contains(idOf(file)))
      listing.leftovers << dir.filePath(file);
  return listing;
}

} // namespace

QString KeptRecordingsFolder() {
  const QString folder = folderPath();
  plat::fs::ensureFolder(folder, true);
  return folder;
}

std::vector<KeptRecording> KeptRecordings() {
  std::vector<KeptRecording> kept;
  if (hox::g_strAppPath.isEmpty())
    return kept;
  KeptRecordingsFolder();
  Listing listing = list();
  if (!listing.leftovers.isEmpty()) {
    // What an end between the steps of a keep or a drop left, removed only while no program
    // keeps or drops: under the lock, a part is no other program's write under way.
    const plat::fs::FileLock lock(lockPath(), kTidyWaitMs);
    if (lock) {
      listing = list();
      for (const QString &file : std::as_const(listing.leftovers)) {
        QFile::remove(file);
        log(hox::CatSyst,
            QStringLiteral("Leftover of an Unfinished Keep Removed: ") +
                QDir::toNativeSeparators(file),
            QStringLiteral("KeptRecordings"));
      }
    }
  }
  for (KeptRecording &k : listing.kept)
    if (k.extension == g_strExtension)
      kept.push_back(std::move(k));
  return kept;
}

QString KeptRecordingLabel(const KeptRecording &kept) {
  if (kept.damaged)
    return kept.name + QStringLiteral(" (damaged)");
  if (kept.unknown)
    return kept.name + QStringLiteral(" (may have been stored)");
  return kept.name;
}

bool KeepRecording(const QString &name, const std::function<bool(const QString &file)> &write,
                   bool unknown, QString *keptFile) {
  const QString procedure = QStringLiteral("KeepRecording");
  if (keptFile != nullptr)
    keptFile->clear();
  const QString id = newId();
  const QString base = KeptRecordingsFolder() + QLatin1Char('/') + id;
  const QString wave = base + QStringLiteral(".wav");
  const QString meta = metaOf(wave);
  const QString wavePart = wave + QStringLiteral(".part");
  const QString metaPart = meta + QStringLiteral(".part");
  writing().insert(id);
  const auto fail = [&](const QString &why) {
    QFile::remove(metaPart);
    QFile::remove(meta);
    QFile::remove(wavePart);
    QFile::remove(wave);
    writing().remove(id);
    log(hox::CatErro,
        QStringLiteral("Recording Not Kept, Prompt Name: ") + name + QStringLiteral(", ") + why,
        procedure);
    return false;
  };
  const plat::fs::FileLock lock(lockPath());
  if (!lock)
    return fail(plat::fs::FileLock::heldText(QStringLiteral("the kept recordings"), lockPath()));
  // The wave first, whole under its name before its description names it.
  if (!write(wavePart) || !QFileInfo::exists(wavePart))
    return fail(QStringLiteral("the recording could not be written"));
  QFile::setPermissions(wavePart, kPrivate);
  step("wave written");
  if (!syncFile(wavePart) || !QFile::rename(wavePart, wave))
    return fail(QStringLiteral("the recording could not be put in place"));
  step("wave in place");
  QJsonObject about;
  about.insert(QStringLiteral("prompt"), name);
  about.insert(QStringLiteral("extension"), g_strExtension);
  if (unknown)
    about.insert(QStringLiteral("unknown"), true);
  {
    QFile out(metaPart);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(QJsonDocument(about).toJson(QJsonDocument::Compact)) < 0 || !out.flush())
      return fail(QStringLiteral("its description could not be written"));
  }
  QFile::setPermissions(metaPart, kPrivate);
  step("description written");
  if (!syncFile(metaPart) || !QFile::rename(metaPart, meta))
    return fail(QStringLiteral("its description could not be put in place"));
  writing().remove(id);
  log(hox::CatSyst,
      QStringLiteral("Recording Kept, Prompt Name: ") + name +
          (unknown ? QStringLiteral(" (may have been stored)") : QString()) +
          QStringLiteral(", File: ") + QDir::toNativeSeparators(wave),
      procedure);
  // The same recording kept before under the same name is this one now.
  const QByteArray bytes = bytesOf(wave);
  for (const KeptRecording &k : list().kept)
    if (k.file != wave && k.name == name && k.extension == g_strExtension &&
        bytesOf(k.file) == bytes)
      DropKeptRecording(k.file);
  step("done");
  if (keptFile != nullptr)
    *keptFile = wave;
  return true;
}

void DropKeptRecording(const QString &file) {
  const plat::fs::FileLock lock(lockPath());
  // The description first: a wave alone is no recording, and is tidied away under the lock.
  QFile::remove(metaOf(file));
  QFile::remove(file);
  log(hox::CatSyst, QStringLiteral("Kept Recording Let Go: ") + QDir::toNativeSeparators(file),
      QStringLiteral("DropKeptRecording"));
}

void ForgetKeptRecordings() {
  if (hox::g_strAppPath.isEmpty())
    return;
  QDir(folderPath()).removeRecursively();
}

void SetKeepStepHook(std::function<void(const char *step)> hook) {
  stepHook() = std::move(hook);
}

} // namespace hoxcfg
