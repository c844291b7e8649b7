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
#include <QtEndian>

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

// A RIFF wave whose sound chunk names more bytes than the file holds: cut short (a copy or a
// disk that failed), though the part left plays. The reader would take what is left as whole.
bool cutShort(const QString &wave) {
  QFile file(wave);
  if (!file.open(QIODevice::ReadOnly))
    return true;
  const qint64 size = file.size();
  const QByteArray head = file.read(12);
  if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
    return false;
  qint64 at = 12;
  while (at + 8 <= size && file.seek(at)) {
    const QByteArray chunk = file.read(8);
    if (chunk.size() < 8)
      return true;
    const qint64 length = qFromLittleEndian<quint32>(chunk.constData() + 4);
    if (chunk.startsWith("data"))
      return at + 8 + length > size;
    at += 8 + length + (length & 1);
  }
  return true; // no sound chunk within the file
}

// What is wrong with a kept recording whose description reads: empty when it is whole.
QString damageOf(const QString &wave) {
  if (!QFileInfo::exists(wave))
    return QStringLiteral("its sound file is gone");
  if (!playable(wave))
    return QStringLiteral("its file holds no sound that plays");
  if (cutShort(wave))
    return QStringLiteral("its file holds less sound than it says: it was cut short");
  return {};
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
    // A description in place is a keep that completed: its user was told the recording is kept
    // (a drop removes the description first). Whatever is wrong with it is told, never tidied.
    whole << file << QFileInfo(wave).fileName();
    const QString damage =
        name.isEmpty() ? QStringLiteral("its description does not read") : damageOf(wave);
    listing.kept.push_back({name, wave, about.value(QStringLiteral("extension")).toString(),
                            about.value(QStringLiteral("unknown")).toBool(), !damage.isEmpty(),
                            damage});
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
  // One whose description does not read may be any extension's: every extension's editor tells it.
  for (KeptRecording &k : listing.kept)
    if (k.extension == g_strExtension || (k.name.isEmpty() && k.damaged))
      kept.push_back(std::move(k));
  return kept;
}

QString KeptRecordingLabel(const KeptRecording &kept) {
  const QString name = kept.name.isEmpty() ? QFileInfo(metaOf(kept.file)).fileName() : kept.name;
  if (kept.damaged)
    return name + QStringLiteral(" (damaged)");
  if (kept.unknown)
    return name + QStringLiteral(" (may have been stored)");
  return name;
}

QString KeptRecordingTitle(const KeptRecording &kept) {
  return kept.name.isEmpty()
             ? QStringLiteral("kept in ") + QDir::toNativeSeparators(metaOf(kept.file))
             : QStringLiteral("prompt ") + kept.name;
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

bool DropKeptRecording(const QString &file, QString *why) {
  const QString procedure = QStringLiteral("DropKeptRecording");
  const auto fail = [&](const QString &reason) {
    if (why != nullptr)
      *why = reason;
    log(hox::CatErro,
        QStringLiteral("Kept Recording Not Let Go, It Stays Kept: ") +
            QDir::toNativeSeparators(file) + QStringLiteral(", ") + reason,
        procedure);
    return false;
  };
  const plat::fs::FileLock lock(lockPath());
  if (!lock)
    return fail(plat::fs::FileLock::heldText(QStringLiteral("the kept recordings"), lockPath()));
  step("letting go");
  // The description first: while it stays, the recording is kept whole; a wave alone is no
  // recording, and is tidied away under the lock.
  const QString meta = metaOf(file);
  QFile description(meta);
  if (description.exists() && !description.remove())
    return fail(QStringLiteral("its description could not be deleted (") +
                description.errorString() + QLatin1Char(')'));
  QFile wave(file);
  if (wave.exists() && !wave.remove())
    log(hox::CatErro,
        QStringLiteral("Kept Recording Let Go, Its Sound File Left for a Later Tidy: ") +
            QDir::toNativeSeparators(file) + QStringLiteral(", ") + wave.errorString(),
        procedure);
  log(hox::CatSyst, QStringLiteral("Kept Recording Let Go: ") + QDir::toNativeSeparators(file),
      procedure);
  return true;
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
