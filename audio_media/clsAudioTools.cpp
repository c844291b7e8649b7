#include "audio_media/clsAudioTools.h"

#include "platform/runtime/Error.h"
#include "platform/ui/Events.h"

#include <QFile>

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

void clsAudioTools::ConvertVoxToWave(const QString &sVoxFileName, const QString &sWaveFileName) {
  convert(sVoxFileName, sWaveFileName, Format::Vox, Format::Wave);
}

void clsAudioTools::ConvertWaveToVox(const QString &sWaveFileName, const QString &sVoxFileName) {
  convert(sWaveFileName, sVoxFileName, Format::Wave, Format::Vox);
}

void clsAudioTools::ConvertWaveToG726(const QString &sWaveFileName, const QString &sG726FileName) {
  convert(sWaveFileName, sG726FileName, Format::Wave, Format::G726);
}

void clsAudioTools::ConvertVoxToG726(const QString &sVoxFileName, const QString &sG726FileName) {
  convert(sVoxFileName, sG726FileName, Format::Vox, Format::G726);
}

void clsAudioTools::ConvertG726ToVox(const QString &sG726FileName, const QString &sVoxFileName) {
  convert(sG726FileName, sVoxFileName, Format::G726, Format::Vox);
}

QString clsAudioTools::tempPath(const QString &name) const {
  if (sTempDirectory.endsWith(QLatin1Char('/')))
    return sTempDirectory + name;
  return sTempDirectory + QLatin1Char('/') + name;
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

void clsAudioTools::convert(const QString &source, const QString &target, Format from, Format to) {
  // A handler run from the event loop during a conversion must not reuse its temporary files.
  if (m_converting || sTempDirectory.isEmpty())
    return;
  m_converting = true;
  m_sTempInFile = tempPath(QStringLiteral("in.") + extension(int(from)));
  m_sTempOutFile = tempPath(QStringLiteral("out.") + extension(int(to)));
  // Neither an earlier input nor an earlier result may stand in for this conversion's.
  const bool cleared = (!QFile::exists(m_sTempOutFile) || QFile::remove(m_sTempOutFile)) &&
                       (!QFile::exists(m_sTempInFile) || QFile::remove(m_sTempInFile));
  if (cleared && QFile::copy(source, m_sTempInFile)) {
    setFormat(AudioFileIn, from);
    setFormat(AudioFileOut, to);
    ConvertFile(m_sTempInFile, m_sTempOutFile);
    // Fails when the target exists; the result then stays in the temporary folder.
    QFile::rename(m_sTempOutFile, target);
  }
  m_converting = false;
}

void clsAudioTools::ConvertFile(const QString &sInFile, const QString &sOutFile) {
  AudioFileIn.openFile(sInFile);
  if (AudioFileIn.status() < 0)
    return;
  AudioFileOut.createFile(sOutFile);
  if (AudioFileOut.status() < 0) {
    AudioFileIn.close();
    return;
  }
  bool complete = false;
  try {
    AudioFileOut.setFormatValues(AudioFileIn.formatRate(), AudioFileIn.formatChannels());
    std::vector<int16_t> block;
    for (;;) {
      // A block holds whole units; an empty one is the end.
      if (AudioFileIn.readBlock(kBlockUnits, block) < 1)
        break;
      AudioFileOut.write(block);
      plat::ui::doEvents(WaitOwner.data());
    }
    plat::ui::doEvents(WaitOwner.data());
    complete = true;
  } catch (...) {
    // Ends the copy; the caller learns of it only by the missing target.
  }
  complete = AudioFileOut.close() == 0 && complete;
  AudioFileIn.close();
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
