#pragma once

#include "audio_media/MediaPanel.h"

#include <QString>

class QWidget;

// The media panel of ZRKPlayer's main window and TLX's recording dialog. It binds the host's
// controls when it is made and starts closed; releasing it closes the file.
class MediaControl : public MediaPanel {
  Q_OBJECT
public:
  // Where RECORD starts: ZRKPlayer records from the position slider; TLX starts a new
  // recording each time, replacing what was recorded before.
  enum class RecordStart { FromSlider, Anew };

  // Throws plat::Error (730) when host lacks one of the panel's controls.
  explicit MediaControl(QWidget *host, RecordStart recordStart = RecordStart::FromSlider);
  ~MediaControl() override;

  bool LoadWaveFile(const QString &FileName, bool AutoPlay);
  void RecordWaveFile(const QString &FileName);
  void CloseWaveFile();
  void SaveWaveFile();
  void StopWaveFile();
  int WaveLength() const;

protected:
  void recordKey() override;
  void clearKey() override;

private:
  RecordStart m_recordStart;
};
