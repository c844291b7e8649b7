#pragma once

#include "platform/audio/codec/AudioFile.h"
#include "platform/audio/codec/AudioInformation.h"

#include <QPointer>
#include <QString>

// The audio converter: turns the server's VOX recordings into the desktop's 8000 Hz 16-bit mono
// wave files and back (and to and from G.726), file to file through temporary copies in
// sTempDirectory, and reads and writes the message information of a voice-message wave file.
//
// Conversions never report failure: the target is simply not made, or keeps its old content
// when it already existed (the result then stays as the temporary output). Callers delete the
// target first and judge success by it. GetWaveFileInfo and SetWaveFileInfo throw plat::Error.
class clsAudioTools {
public:
  clsAudioTools();
  ~clsAudioTools();
  clsAudioTools(const clsAudioTools &) = delete;
  clsAudioTools &operator=(const clsAudioTools &) = delete;

  // Made in this order: output, input, information.
  plat::audio::AudioFile AudioFileOut;
  plat::audio::AudioFile AudioFileIn;
  plat::audio::AudioInformation AudioFileInfo;
  // Folder of the temporary files, with its closing separator; each program sets its own
  // private temporary folder. While it is empty no conversion runs.
  QString sTempDirectory;
  // The object whose window waits while a conversion lets events run (see plat::ui::WaitGuard),
  // named by the caller before it converts; a conversion with none waits for no window.
  QPointer<const QObject> WaitOwner;

  void ConvertVoxToWave(const QString &sVoxFileName, const QString &sWaveFileName);
  void ConvertWaveToVox(const QString &sWaveFileName, const QString &sVoxFileName);
  void ConvertWaveToG726(const QString &sWaveFileName, const QString &sG726FileName);
  void ConvertVoxToG726(const QString &sVoxFileName, const QString &sG726FileName);
  void ConvertG726ToVox(const QString &sG726FileName, const QString &sVoxFileName);

  // Copies an opened input into a created output in blocks, letting the event loop run
  // between blocks; the formats must already be set on both.
  void ConvertFile(const QString &sInFile, const QString &sOutFile);

  void GetWaveFileInfo(const QString &sFileName);
  void SetWaveFileInfo(const QString &sFileName);

private:
  enum class Format { Vox, Wave, G726 };

  void convert(const QString &source, const QString &target, Format from, Format to);
  static void setFormat(plat::audio::AudioFile &file, Format format);
  QString tempPath(const QString &name) const;
  template <typename Operation>
  void onWaveName(const QString &sFileName, const QString &source, Operation operation);

  QString m_sTempInFile;
  QString m_sTempOutFile;
  bool m_converting = false;
};
