#pragma once

#include "platform/audio/codec/AudioFile.h"
#include "platform/audio/codec/AudioInformation.h"

#include <QObject>
#include <QString>

#include <memory>

// The audio converter: turns the server's VOX recordings into the desktop's 8000 Hz 16-bit mono
// wave files and back (and to and from G.726), file to file through temporary copies in
// sTempDirectory, and reads and writes the message information of a voice-message wave file.
//
// Conversions never report failure: the target is simply not made, or keeps its old content
// when it already existed. Callers delete the target first and judge success by it.
// GetWaveFileInfo and SetWaveFileInfo throw plat::Error.
//
// One converter serves a whole program, and a conversion lets events run between its blocks, so
// a handler run meanwhile (a second call's name arriving during the first's) may convert too.
// Each conversion is a task of its own: its own pair of audio files and its own temporary folder
// below sTempDirectory (removed with what it holds when it ends), and the window its wait belongs
// to named by its caller for it alone. A conversion started meanwhile runs whole and the one it
// interrupted then goes on where it was: none is skipped, none takes another's files or window.
// The programs that share a temporary folder (HoxClient and HoxConfig) never meet in it either.
class clsAudioTools {
public:
  clsAudioTools();
  ~clsAudioTools();
  clsAudioTools(const clsAudioTools &) = delete;
  clsAudioTools &operator=(const clsAudioTools &) = delete;

  plat::audio::AudioInformation AudioFileInfo;
  // Folder of the temporary files, with its closing separator; each program sets its own
  // private temporary folder. While it is empty no conversion runs.
  QString sTempDirectory;

  // owner: the object whose window waits while the conversion lets events run (see
  // plat::ui::WaitGuard), for this conversion only; nullptr only where no window is shown.
  void ConvertVoxToWave(const QString &sVoxFileName, const QString &sWaveFileName,
                        const QObject *owner);
  void ConvertWaveToVox(const QString &sWaveFileName, const QString &sVoxFileName,
                        const QObject *owner);
  void ConvertWaveToG726(const QString &sWaveFileName, const QString &sG726FileName,
                         const QObject *owner);
  void ConvertVoxToG726(const QString &sVoxFileName, const QString &sG726FileName,
                        const QObject *owner);
  void ConvertG726ToVox(const QString &sG726FileName, const QString &sVoxFileName,
                        const QObject *owner);

  // Copies an opened input into a created output in blocks, letting the event loop run for
  // owner between blocks; the formats must already be set on both.
  static void ConvertFile(plat::audio::AudioFile &input, plat::audio::AudioFile &output,
                          const QString &sInFile, const QString &sOutFile, const QObject *owner);

  void GetWaveFileInfo(const QString &sFileName);
  void SetWaveFileInfo(const QString &sFileName);

  // How many conversions are under way (one inside another's blocks counts too).
  int conversionsRunning() const { return *m_running; }

private:
  enum class Format { Vox, Wave, G726 };

  void convert(const QString &source, const QString &target, Format from, Format to,
               const QObject *owner);
  static void setFormat(plat::audio::AudioFile &file, Format format);
  template <typename Operation>
  void onWaveName(const QString &sFileName, const QString &source, Operation operation);

  // Shared with each conversion, which may outlive the converter by the end of its blocks.
  std::shared_ptr<int> m_running = std::make_shared<int>(0);
};
