#include "call_config/modKeptRecordings.h"

#include "call_client/link/modMain.h"
#include "call_config/modMain.h"
#include "platform/fs/Folders.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

namespace hoxcfg {

namespace {

constexpr auto kFolder = "KeptRecordings";

void log(int category, const QString &text, const QString &procedure) {
  LogEvent(hox::SrcClient, category, text, QStringLiteral("modKeptRecordings.") + procedure);
}

QString metaOf(const QString &wave) {
  return wave.left(wave.size() - 3) + QStringLiteral("txt");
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

} // namespace

QString KeptRecordingsFolder() {
  const QString folder = hox::g_strAppPath + QLatin1Char('/') + QLatin1String(kFolder);
  plat::fs::ensureFolder(folder, true);
  return folder;
}

std::vector<KeptRecording> KeptRecordings() {
  std::vector<KeptRecording> kept;
  if (hox::g_strAppPath.isEmpty())
    return kept;
  const QDir dir(KeptRecordingsFolder());
  const QStringList files = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
  for (const QString &file : files) {
    const QString path = dir.filePath(file);
    // One HoxConfig runs per user, and it reads the folder between its writes: a part is what
    // an end during a write left.
    if (file.endsWith(QLatin1String(".part"))) {
      QFile::remove(path);
      continue;
    }
    if (file.endsWith(QLatin1String(".wav"))) {
      if (!files.contains(QFileInfo(metaOf(path)).fileName()))
        QFile::remove(path); // its description never came: no recording
      continue;
    }
    if (!file.endsWith(QLatin1String(".txt")))
      continue;
    const QString wave = path.left(path.size() - 3) + QStringLiteral("wav");
    QFile meta(path);
    const QJsonObject about = meta.open(QIODevice::ReadOnly)
                                  ? QJsonDocument::fromJson(meta.readAll()).object()
                                  : QJsonObject();
    meta.close();
    const QString name = about.value(QStringLiteral("prompt")).toString();
    if (!QFileInfo::exists(wave) || name.isEmpty()) {
      // An end between the description and the recording, or a description that does not read:
      // no recording.
      QFile::remove(wave);
      QFile::remove(path);
      continue;
    }
    const QString extension = about.value(QStringLiteral("extension")).toString();
    if (extension == g_strExtension)
      kept.push_back({name, wave, extension});
  }
  return kept;
}

bool KeepRecording(const QString &name, const std::function<bool(const QString &file)> &write) {
  const QString procedure = QStringLiteral("KeepRecording");
  const std::vector<KeptRecording> earlier = KeptRecordings();
  const QString base = KeptRecordingsFolder() + QLatin1Char('/') + newId();
  const QString wave = base + QStringLiteral(".wav");
  const QString part = base + QStringLiteral(".part");
  const auto fail = [&](const QString &why) {
    QFile::remove(part);
    QFile::remove(wave);
    QFile::remove(metaOf(wave));
    log(hox::CatErro,
        QStringLiteral("Recording Not Kept, Prompt Name: ") + name + QStringLiteral(", ") + why,
        procedure);
    return false;
  };
  QSaveFile meta(metaOf(wave));
  QJsonObject about;
  about.insert(QStringLiteral("prompt"), name);
  about.insert(QStringLiteral("extension"), g_strExtension);
  if (!meta.open(QIODevice::WriteOnly) ||
      meta.write(QJsonDocument(about).toJson(QJsonDocument::Compact)) < 0 || !meta.commit())
    return fail(QStringLiteral("its description could not be written"));
  QFile::setPermissions(metaOf(wave), kPrivate);
  // The wave appears under its name only whole.
  if (!write(part) || !QFileInfo::exists(part))
    return fail(QStringLiteral("the recording could not be written"));
  QFile::setPermissions(part, kPrivate);
  if (!QFile::rename(part, wave))
    return fail(QStringLiteral("the recording could not be put in place"));
  for (const KeptRecording &k : earlier)
    if (k.name == name)
      DropKeptRecording(k.file);
  log(hox::CatSyst,
      QStringLiteral("Recording Kept, Prompt Name: ") + name + QStringLiteral(", File: ") +
          QDir::toNativeSeparators(wave),
      procedure);
  return true;
}

void DropKeptRecording(const QString &file) {
  // The wave first: a description alone is no recording.
  QFile::remove(file);
  QFile::remove(metaOf(file));
  log(hox::CatSyst, QStringLiteral("Kept Recording Let Go: ") + QDir::toNativeSeparators(file),
      QStringLiteral("DropKeptRecording"));
}

void ForgetKeptRecordings() {
  if (hox::g_strAppPath.isEmpty())
    return;
  QDir(hox::g_strAppPath + QLatin1Char('/') + QLatin1String(kFolder)).removeRecursively();
}

} // namespace hoxcfg
