#include "audio_media/clsAudioTools.h"

#include "platform/runtime/Error.h"
#include "platform/ui/Events.h"

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <vector>

namespace {

// Up to this many units are read and written at a time, so a long recording never has to fit
// in memory and the window stays responsive between blocks.
constexpr int kBlockUnits = 10000;

QString extension(int format) {
  static const char *const names[] = {"vox", "wav", "g726"};
  return QString::fromLatin1(names[format]);
}

void renameOrThrow(const QString &from, const QString &to, const QString &source) {
  if (QFile::rename(from, to))
    return;
  if (!QFile::exists(from))
    throw plat::Error(53, QStringLiteral("File not found"), source);
  if (QFile::exists(to))
    throw plat::Error(58, QStringLiteral("File already exists"), source);
  throw plat::Error(75, QStringLiteral("Path/File access error"), source);
}

} // namespace

clsAudioTools::clsAudioTools() = default;

clsAudioTools::~clsAudioTools() = default;

void clsAudioTools::ConvertVoxToWave(const QString &sVoxFileName, const QString &sWaveFileName,
                                     const QObject *owner) {
  convert(sVoxFileName, sWaveFileName, Format::Vox, Format::Wave, owner);
}

void clsAudioTools::ConvertWaveToVox(const QString &sWaveFileName, const QString &sVoxFileName,
                                     const QObject *owner) {
  convert(sWaveFileName, sVoxFileName, Format::Wave, Format::Vox, owner);
}

void clsAudioTools::ConvertWaveToG726(const QString &sWaveFileName, const QString &sG726FileName,
                                      const QObject *owner) {
  convert(sWaveFileName, sG726FileName, Format::Wave, Format::G726, owner);
}

void clsAudioTools::ConvertVoxToG726(const QString &sVoxFileName, const QString &sG726FileName,
                                     const QObject *owner) {
  convert(sVoxFileName, sG726FileName, Format::Vox, Format::G726, owner);
}

void clsAudioTools::ConvertG726ToVox(const QString &sG726FileName, const QString &sVoxFileName,
                                     const QObject *owner) {
  convert(sG726FileName, sVoxFileName, Format::G726, Format::Vox, owner);
}

void clsAudioTools::setFormat(plat::audio::AudioFile &file, Format format) {
  switch (format) {
  case Format::Vox:
    file.setVoxFormat(6000);
    break;
  case Format::Wave:
    file.setPcmFormat(8000, 1, 16);
    break;
  case Format::G726:
    file.setG726Format(plat::audio::AudioFile::G726Format32k);
    break;
  }
}

void clsAudioTools::convert(const QString &source, const QString &target, Format from, Format to,
                            const QObject *owner) {
  if (sTempDirectory.isEmpty())
    return;
  // Everything the conversion uses is its own from here on: a handler run between its blocks
  // may start another, which works in a folder of its own with files of its own.
  QString folder = sTempDirectory;
  if (!folder.endsWith(QLatin1Char('/')))
    folder += QLatin1Char('/');
  QTemporaryDir work(folder + QStringLiteral("conversion-XXXXXX"));
  if (!work.isValid())
    return;
  const QString tempIn = work.filePath(QStringLiteral("in.") + extension(int(from)));
  const QString tempOut = work.filePath(QStringLiteral("out.") + extension(int(to)));
  if (!QFile::copy(source, tempIn))
    return;
  const std::shared_ptr<int> running = m_running;
  ++*running;
  plat::audio::AudioFile output;
  plat::audio::AudioFile input;
  setFormat(input, from);
  setFormat(output, to);
  ConvertFile(input, output, tempIn, tempOut, owner);
  --*running;
  // Fails when the target exists: the target keeps its content.
  QFile::rename(tempOut, target);
}

void clsAudioTools::ConvertFile(plat::audio::AudioFile &input, plat::audio::AudioFile &output,
                                const QString &sInFile, const QString &sOutFile,
                                const QObject *owner) {
  // The owner may go while events run (its window closed); its wait then names no window.
  const QPointer<const QObject> waitOwner(owner);
  input.openFile(sInFile);
  if (input.status() < 0)
    return;
  output.createFile(sOutFile);
  if (output.status() < 0) {
    input.close();
    return;
  }
  bool complete = false;
  try {
    output.setFormatValues(input.formatRate(), input.formatChannels());
    std::vector<int16_t> block;
    for (;;) {
      // A block holds whole units; an empty one is the end.
      if (input.readBlock(kBlockUnits, block) < 1)
        break;
      output.write(block);
      plat::ui::doEvents(waitOwner.data());
    }
    plat::ui::doEvents(waitOwner.data());
    complete = true;
  } catch (...) {
    // Ends the copy; the caller learns of it only by the missing target.
  }
  complete = output.close() == 0 && complete;
  input.close();
  // A result cut short must not pass for a conversion.
  if (!complete)
    QFile::remove(sOutFile);
}

template <typename Operation>
void clsAudioTools::onWaveName(const QString &sFileName, const QString &source,
                               Operation operation) {
  // The information is read and written only under a name that ends in ".wav".
  if (sFileName.endsWith(QStringLiteral(".wav"), Qt::CaseSensitive)) {
    operation(sFileName);
    return;
  }
  const QString waveName = sFileName + QStringLiteral(".wav");
  renameOrThrow(sFileName, waveName, source);
  try {
    operation(waveName);
  } catch (...) {
    QFile::rename(waveName, sFileName);
    throw;
  }
  renameOrThrow(waveName, sFileName, source);
}

void clsAudioTools::GetWaveFileInfo(const QString &sFileName) {
  onWaveName(sFileName, QStringLiteral("clsAudioTools.GetWaveFileInfo"),
             [this](const QString &name) { AudioFileInfo.readFromFile(name); });
}

void clsAudioTools::SetWaveFileInfo(const QString &sFileName) {
  onWaveName(sFileName, QStringLiteral("clsAudioTools.SetWaveFileInfo"),
             [this](const QString &name) { AudioFileInfo.writeToFile(name); });
}
