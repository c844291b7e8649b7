#pragma once

#include "audio_media/MediaPanel.h"

#include <QPointer>
#include <QString>

class QWidget;

// HoxConfig's media panel: one class for every window that carries the panel's controls,
// bound by Initialize. Until Initialize has succeeded its file operations do nothing.
class clsMMControl : public MediaPanel {
  Q_OBJECT
public:
  clsMMControl();
  ~clsMMControl() override;

  // HoxConfig's program-wide sound-device flag, which Initialize reads. Without one bound the
  // flag is whether the system has a wave output device.
  static void bindSoundDeviceFlag(const bool *flag);

  bool Initialize(QWidget *frmSource);
  bool LoadWaveFile(const QString &FileName, bool AutoPlay);
  void RecordWaveFile(const QString &FileName);
  void CloseWaveFile();
  // False when the device did not save the file (error 286); any other device error is thrown
  // as plat::Error with the device's number and text.
  bool SaveWaveFile(const QString &FileName = QString());
  void StopWaveFile();
  int WaveLength() const;

protected:
  void recordKey() override;
  void clearKey() override;
};
